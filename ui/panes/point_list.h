#pragma once
// The data-set pane's point list: a list view over the current set of a window's sets. Lines
// are formatted only when they are shown, and the selection is the sets' own flags, so a set of
// a million points is shown, refilled and selected without a widget item or a selection range
// per point.

#include "appcore/data/data_sets.h"
#include "appcore/data/list_selection.h"

#include <QAbstractListModel>
#include <QAbstractItemView>

#include <functional>
#include <string>

class PointListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // Whether a line is selected, read by the list's painting.
    static constexpr int kSelectedRole = Qt::UserRole + 1;
    using Formatter = std::function<std::wstring(double X, double Y)>;

    // `sets` outlives the model; `format` gives a point's line.
    PointListModel(DataSets& sets, Formatter format, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Takes the current set's points as they are now.
    void Refill();
    DataSets& Sets() const { return sets_; }

private:
    DataSets& sets_;
    Formatter format_;
    int rows_ = 0;
};

// A list view that lays out nothing: every line is as high as the last, so where a line is,
// which line is at a point and the scroll range follow from the line count alone. A change of a
// million lines costs the lines on screen, where QListView would place every one of them. The
// scroll bars, keys and painting are those of a QListView with uniform item sizes.
class PointListView : public QAbstractItemView {
    Q_OBJECT
public:
    explicit PointListView(PointListModel* model, QWidget* parent = nullptr);

    PointListModel* Model() const { return model_; }
    // Refills from the sets, then shows the selection.
    void Refill();
    // Shows the flags as they are now, the lines unchanged: the caret goes to the last selected
    // line, or to the last line, and is scrolled into view.
    void ShowSelection();
    bool IsLineSelected(int line) const { return model_->Sets().IsSelected(line); }

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

signals:
    // The user changed the selection flags.
    void selectionEdited();

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect&, QItemSelectionModel::SelectionFlags) override {}
    QRegion visualRegionForSelection(const QItemSelection&) const override { return {}; }
    void updateGeometries() override;
    void initViewItemOption(QStyleOptionViewItem* option) const override;
    void reset() override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::vector<uint8_t>& Flags() const { return model_->Sets().EditSelectionFlags(); }
    void Edited();
    // The last line's size (as QListView takes it: the last is likely the widest), which every
    // line has; measured again after a refill or a style or font change.
    void MeasureLine();
    int Rows() const { return model_->rowCount(); }
    // Lines wholly inside the viewport, at least one.
    int WholeLinesShown() const;
    int LineWidth() const;

    PointListModel* model_;
    ListSelection selection_;
    bool pressed_ = false;
    QSize line_;
    int hoverLine_ = -1;
};
