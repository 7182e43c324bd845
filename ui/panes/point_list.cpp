#include "ui/panes/point_list.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace {

// Lines show as selected by the sets' flags; the view's own selection model stays empty.
class SelectionFlagDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(PointListModel::kSelectedRole).toBool())
            option->state |= QStyle::State_Selected;
        else
            option->state &= ~QStyle::State_Selected;
    }
};

}  // namespace

PointListModel::PointListModel(DataSets& sets, Formatter format, QObject* parent)
    : QAbstractListModel(parent), sets_(sets), format_(std::move(format))
{
    rows_ = sets_.Current().Count();
}

int PointListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

QVariant PointListModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    // The sets may have changed since the last refill; lines beyond them show nothing.
    if (!index.isValid() || row < 0 || row >= sets_.Current().Count()) return {};
    if (role == Qt::DisplayRole) {
        const DataPoint& p = sets_.Current().points[static_cast<size_t>(row)];
        return QString::fromStdWString(format_ ? format_(p.dx, p.dy) : std::wstring());
    }
    if (role == kSelectedRole) return sets_.IsSelected(row);
    return {};
}

void PointListModel::Refill()
{
    beginResetModel();
    rows_ = sets_.Current().Count();
    endResetModel();
}

PointListView::PointListView(PointListModel* model, QWidget* parent) : QListView(parent), model_(model)
{
    setModel(model_);
    setItemDelegate(new SelectionFlagDelegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One line height for all: the view never asks for the size of every line.
    setUniformItemSizes(true);
}

void PointListView::Refill()
{
    model_->Refill();
    ShowSelection();
}

void PointListView::ShowSelection()
{
    viewport()->update();
    const int rows = model_->rowCount();
    int caret = rows - 1;
    const std::vector<uint8_t>& flags = Flags();
    for (int i = std::min(static_cast<int>(flags.size()), rows) - 1; i >= 0; --i)
        if (flags[static_cast<size_t>(i)]) {
            caret = i;
            break;
        }
    selection_.Reset(caret);
    if (caret < 0) return;
    const QModelIndex index = model_->index(caret, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    scrollTo(index);
}

QItemSelectionModel::SelectionFlags PointListView::selectionCommand(const QModelIndex&, const QEvent*) const
{
    return QItemSelectionModel::NoUpdate;  // the flags are written by the press, drag and key handlers
}

void PointListView::Edited()
{
    viewport()->update();
    emit selectionEdited();
}

void PointListView::mousePressEvent(QMouseEvent* event)
{
    QListView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || static_cast<size_t>(index.row()) >= Flags().size()) return;
    pressed_ = true;
    const Qt::KeyboardModifiers m = event->modifiers();
    selection_.Press(Flags(), index.row(), m & Qt::ControlModifier, m & Qt::ShiftModifier);
    Edited();
}

void PointListView::mouseMoveEvent(QMouseEvent* event)
{
    QListView::mouseMoveEvent(event);
    if (!pressed_ || !(event->buttons() & Qt::LeftButton)) {
        pressed_ = false;
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) return;
    if (selection_.DragTo(Flags(), index.row())) Edited();
}

void PointListView::mouseReleaseEvent(QMouseEvent* event)
{
    pressed_ = false;
    QListView::mouseReleaseEvent(event);
}

void PointListView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex before = currentIndex();
    QListView::keyPressEvent(event);
    const QModelIndex after = currentIndex();
    if (!after.isValid() || after == before) return;
    selection_.KeyTo(Flags(), after.row(), event->modifiers() & Qt::ShiftModifier);
    Edited();
}
