#pragma once
// The trace pane of the mode panel: the window's anchors as a list, the direction of the line,
// and the buttons that move, delete and accept. Its rules live in TracePaneModel; the pane shows
// the anchors and passes the user's actions on.

#include "appcore/data/trace_point.h"
#include "ui/shell/styled_dialog.h"
#include "appcore/tracing/trace_pane_model.h"

#include <functional>
#include <vector>

class QComboBox;
class QListWidget;
class QToolButton;

class TracePane : public CStyledDialogEx {
    Q_OBJECT
public:
    // Control ids of the pane's children.
    enum Id { kList = 1090, kDirection = 1093, kMoveUp = 3, kMoveDown = 4, kDelete = 5, kAccept = 6, kReset = 7 };

    // `anchors` and `host` belong to the window and outlive the pane; `format` gives an
    // anchor's line (the window's on-screen point format).
    TracePane(std::vector<TracePoint>& anchors, TracePaneHost& host,
              std::function<QString(const TracePoint&)> format, QWidget* parent = nullptr);

    TraceDirection GetDirection() const;
    void DeselectAll();
    bool HasSelection() const;
    // What the buttons depend on beyond the anchors: the window's path and its worker.
    void SetTraceState(size_t pathSize, bool workerBusy);
    void UpdateButtons();
    // Refills the list when the pane is visible.
    void Refresh();
    void Refill();

    TracePaneModel& Model() { return model_; }
    QListWidget* List() const { return list_; }
    QComboBox* Direction() const { return direction_; }
    QToolButton* Button(Id id) const;

signals:
    // The anchors' selection changed (the window redraws them).
    void SelectionChanged();
    // Accept was clicked while it is allowed; the window accepts the path.
    void AcceptRequested();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Enter and Escape do nothing in a pane.
    void accept() override {}
    void reject() override {}

private:
    void OnListSelection();

    std::vector<TracePoint>& anchors_;
    TracePaneModel model_;
    std::function<QString(const TracePoint&)> format_;
    QListWidget* list_;
    QComboBox* direction_;
    std::vector<QToolButton*> buttons_;  // ids 3 .. 7
    size_t pathSize_ = 0;
    bool workerBusy_ = false;
    bool filling_ = false;
};
