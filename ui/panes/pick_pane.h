#pragma once
// The data-set pane of the mode panel: the current set's points and the window's sets as two
// lists, and nine buttons for the most used data-set commands. It is a view of the window's
// `data.dataSets`: it refills when the window says they changed, writes the selection the user
// makes in the point list into them, and runs its buttons as the window's commands.

#include "ui/shell/styled_dialog.h"

#include <vector>

class CKoptraView;
class HoverPrompts;
class PointListModel;
class PointListView;
class QListWidget;
class QToolButton;

class CPickDlg : public CStyledDialogEx {
    Q_OBJECT
public:
    // Control ids of the pane's children.
    enum Id {
        kPointList = 1007,
        kDeleteSelected = 1021,
        kSetList = 1022,
        kDeleteAll = 1029,
        kSort = 1030,
        kCopySelected = 1031,
        kCopySet = 1032,
        kSaveSet = 1033,
        kRenameSet = 1034,
        kNewSet = 1035,
        kDeleteSet = 1036,
    };

    CPickDlg(CKoptraView* view, QWidget* parent);

    CKoptraView* GetView() const { return view_; }
    // Both lists from the sets, then the buttons.
    void Refresh();
    // After a change of the selection flags alone.
    void RefreshSelection();
    void RefreshPointList();
    void RefreshSetList();
    // The buttons' enable rules, then the status bar's point count.
    void UpdateControls();
    bool HasSelection() const;

    PointListView* PointList() const { return points_; }
    QListWidget* SetList() const { return sets_; }
    QToolButton* Button(Id id) const;
    // The command a button runs.
    static int CommandOf(Id id);
    HoverPrompts* Prompts() const { return prompts_; }

    // Enter and Escape do nothing in a pane.
    void accept() override {}
    void reject() override {}

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnPointSelectionEdited();
    void OnSetSelChange(int row);
    void RunButton(Id id);

    CKoptraView* view_;
    PointListModel* model_;
    PointListView* points_;
    QListWidget* sets_;
    std::vector<QToolButton*> buttons_;
    HoverPrompts* prompts_;
    bool filling_ = false;
};
