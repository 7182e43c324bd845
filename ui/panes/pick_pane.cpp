/*
 * Builds the data-set pane as a grid holding the point list, the set list and nine tool buttons
 * described by one table, and keeps it in step with the view's data sets. The view's
 * dataSetsChanged refills both lists, while selectionChanged only reshows the selection; each path
 * ends in UpdateControls, which enables every button by its own rule and by the view's command
 * update. Clicks and set-list picks go back to the view as commands or as a new current set. The
 * filling_ flag and a signal blocker keep a refill from being taken for a user's pick.
 */
#include "ui/panes/pick_pane.h"

#include "appcore/commands/command_ids.h"
#include "ui/framework/cmd_target.h"
#include "ui/shell/koptra_app.h"
#include "ui/shell/main_frame.h"
#include "ui/panes/pane_icons.h"
#include "ui/panes/pane_prompts.h"
#include "ui/panes/point_list.h"
#include "ui/view/koptra_view.h"

#include <QGridLayout>
#include <QListWidget>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

// One button of the pane: its control id, its PaneButtonIcon image, its grid cell, and its tool
// tip and status prompt. Buttons are created in the table's order, which is also Qt's default
// focus order among them.
struct ButtonSpec {
    CPickDlg::Id id;
    int icon;
    int row, column;
    const char* tip;  // empty: none
    const char* prompt;
};

// In the order the tool tips were added; rows and columns of the pane's grid.
constexpr ButtonSpec kButtons[] = {
    {CPickDlg::kDeleteSelected, 0, 0, 1, "Delete selected data", "Delete the current selection"},
    {CPickDlg::kDeleteAll, 1, 1, 1, "Delete all data from current set", "Delete all points in the current data set"},
    {CPickDlg::kSort, 2, 2, 1, "Sort current set on X-coordinate", "Sort all data points on increasing X value"},
    {CPickDlg::kCopySet, 4, 1, 2, "Copy current data set", "Copy all data points in the current set to clipboard"},
    {CPickDlg::kCopySelected, 3, 0, 2, "Copy selected data", "Copy selected data point to clipboard"},
    {CPickDlg::kSaveSet, 5, 2, 2, "Save current data set to text file", "Save all data points in the current set as text file"},
    {CPickDlg::kRenameSet, 6, 2, 4, "Rename current data set", "Change the name of the current set"},
    {CPickDlg::kDeleteSet, 8, 2, 6, "Delete current data set", "Delete the current data set"},
    {CPickDlg::kNewSet, 7, 2, 5, "Add data set", "Create a new data set"},
};

// Buttons are square; the pane's height and the set list's width are each three buttons plus two
// spacings.
constexpr int kButtonSize = 28;
constexpr int kPointListWidth = 120;
constexpr int kMinPointListWidth = 60;

}  // namespace

int CPickDlg::CommandOf(Id id)
{
    switch (id) {
    case kDeleteSelected: return ID_CLEAR_SELECTED;
    case kDeleteAll: return ID_CLEAR_CURRENT_SET;
    case kSort: return ID_SORT_X_ASCENDING;
    case kCopySelected: return ID_COPY_SELECTED;
    case kCopySet: return ID_COPY_ALL_DATA;
    case kSaveSet: return ID_SAVE_SET_AS_TEXT;
    case kRenameSet: return ID_RENAME_SET;
    case kNewSet: return ID_NEW_SET;
    case kDeleteSet: return ID_DELETE_SET;
    // The two list ids run no command and give 0, as does any other id.
    default: return 0;
    }
}

CPickDlg::CPickDlg(CKoptraView* view, QWidget* parent)
    : CStyledDialogEx(parent), view_(view),
      model_(new PointListModel(view->data.dataSets, [view](double X, double Y) { return view->FormatScreenPoint(X, Y); }, this)),
      points_(new PointListView(model_, this)), sets_(new QListWidget(this)), prompts_(new HoverPrompts(this))
{
    // Shown as a plain child inside the panel rather than as a window of its own.
    setWindowFlags(Qt::Widget);
    setObjectName(QStringLiteral("pickPane"));
    // The controlId property is how Button and UpdateControls tell the children apart.
    points_->setProperty("controlId", kPointList);
    sets_->setProperty("controlId", kSetList);
    sets_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Delete and Ctrl keys belong to the frame's shortcuts, never to the lists' own handling.
    points_->installEventFilter(this);
    sets_->installEventFilter(this);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    grid->addWidget(points_, 0, 0, 3, 1);
    // The point list fills column 0 over all three rows, and the buttons take columns 1 and 2.
    // Column 3 is a gap at least 6 pixels wide. The set list spans rows 0 and 1 of columns 4 to 6,
    // whose row 2 holds the rename, new and delete set buttons.
    grid->addWidget(sets_, 0, 4, 2, 3);
    grid->setColumnMinimumWidth(3, 6);
    // The point list gives way first when the window is narrow; the buttons keep their size.
    points_->setMinimumWidth(kMinPointListWidth);
    points_->setMaximumWidth(kPointListWidth);
    for (const ButtonSpec& spec : kButtons) {
        auto* button = new QToolButton(this);
        button->setProperty("controlId", spec.id);
        button->setIcon(PaneButtonIcon(spec.icon));
        button->setIconSize(QSize(16, 16));
        button->setFixedSize(kButtonSize, kButtonSize);
        button->setToolTip(QString::fromLatin1(spec.tip));
        prompts_->Add(button, QString::fromLatin1(spec.prompt));
        grid->addWidget(button, spec.row, spec.column);
        buttons_.push_back(button);
        const Id id = spec.id;
        // The id is captured by value, so each lambda runs its own button's command.
        connect(button, &QToolButton::clicked, this, [this, id] { RunButton(id); });
    }
    prompts_->Add(points_, QStringLiteral("Current data set"));
    prompts_->Add(sets_, QStringLiteral("Select the current data set"));
    // 3 × 28 + 2 × 2 = 88 pixels, exactly three button rows; the set list gets the same width, so
    // it lines up with the three button columns beneath it.
    setFixedHeight(3 * kButtonSize + 2 * grid->spacing());
    sets_->setFixedWidth(3 * kButtonSize + 2 * grid->spacing());
    // Tab moves from the point list straight to the first button.
    setTabOrder(points_, Button(kDeleteSelected));

    connect(points_, &PointListView::selectionEdited, this, &CPickDlg::OnPointSelectionEdited);
    connect(sets_, &QListWidget::currentRowChanged, this, &CPickDlg::OnSetSelChange);
    connect(view_, &CKoptraView::dataSetsChanged, this, &CPickDlg::Refresh);
    connect(view_, &CKoptraView::selectionChanged, this, &CPickDlg::RefreshSelection);
    Refresh();
}

QToolButton* CPickDlg::Button(Id id) const
{
    // A linear search by controlId. It returns null for an id that is not a button, such as the
    // two list ids.
    for (QToolButton* b : buttons_)
        if (b->property("controlId").toInt() == id) return b;
    return nullptr;
}

void CPickDlg::Refresh()
{
    RefreshSetList();
    RefreshPointList();
    UpdateControls();
}

void CPickDlg::RefreshSelection()
{
    points_->ShowSelection();
    UpdateControls();
}

void CPickDlg::RefreshPointList() { points_->Refill(); }

void CPickDlg::RefreshSetList()
{
    const DataSets& sets = view_->data.dataSets;
    // The blocker and filling_ both keep the rows written here, and the current row set below,
    // from reaching OnSetSelChange as a user's pick.
    const QSignalBlocker blocker(sets_);
    filling_ = true;
    // Rewritten in place: the list keeps its scroll position while names and counts stay.
    while (sets_->count() > sets.SetCount()) delete sets_->takeItem(sets_->count() - 1);
    for (int i = 0; i < sets.SetCount(); ++i) {
        const QString name = QString::fromStdWString(sets.Sets()[static_cast<size_t>(i)].name);
        // Example: a list of three rows for two sets first loses its last row. The remaining two
        // keep their items and are renamed only where the name differs.
        if (i < sets_->count()) {
            if (sets_->item(i)->text() != name) sets_->item(i)->setText(name);
        } else {
            sets_->addItem(name);
        }
    }
    // Signals are still blocked, so this shows the current set without writing it back.
    sets_->setCurrentRow(sets.CurrentIndex());
    filling_ = false;
}

bool CPickDlg::HasSelection() const { return view_->data.dataSets.HasSelection(); }

void CPickDlg::UpdateControls()
{
    const DataSets& sets = view_->data.dataSets;
    const bool selection = sets.HasSelection();
    const bool points = sets.Current().Count() > 0;
    for (QToolButton* b : buttons_) {
        const Id id = static_cast<Id>(b->property("controlId").toInt());
        bool on = true;
        // The selection commands need a selection, and the whole-set commands need a point in the
        // current set. Deleting a set needs another set to remain. Rename and new set pass this
        // step unconditionally.
        switch (id) {
        case kDeleteSelected:
        case kCopySelected: on = selection; break;
        case kDeleteAll:
        case kSort:
        case kCopySet:
        case kSaveSet: on = points; break;
        case kDeleteSet: on = sets.SetCount() > 1; break;
        default: break;
        }
        // A command the window does not route yet stays disabled.
        CCmdUI ui(CommandOf(id));
        b->setEnabled(on && view_->OnUpdateCmdUI(ui));
    }
    // The main frame's status follows the same change; this is skipped while there is no app
    // instance or frame.
    if (CKoptraApp* app = CKoptraApp::Instance())
        if (CMainFrame* frame = app->MainFrame()) frame->UpdateViewStatus();
}

void CPickDlg::OnPointSelectionEdited()
{
    UpdateControls();
    view_->Redraw();
}

void CPickDlg::OnSetSelChange(int row)
{
    // Ignored during a refill, and for row -1, which the list reports when it has no current row.
    if (filling_ || row < 0) return;
    DataSets& sets = view_->data.dataSets;
    // Picking the set that is already current changes nothing, so the view is not told of a
    // change.
    if (row == sets.CurrentIndex()) return;
    sets.SetCurrent(row);
    view_->DataSetsChanged();
}

void CPickDlg::RunButton(Id id)
{
    // A click that lands after the rules changed does nothing.
    if (QToolButton* b = Button(id); !b || !b->isEnabled()) return;
    view_->OnCmdMsg(CommandOf(id));
}

void CPickDlg::showEvent(QShowEvent* event)
{
    // Refilled on every show, before the base handler, so the pane never shows sets that changed
    // while it was hidden.
    Refresh();
    CStyledDialogEx::showEvent(event);
}

bool CPickDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Only the two lists are filtered; a key swallowed here reaches neither the list nor its base
    // handler.
    if ((watched == points_ || watched == sets_) && KeyBelongsToShortcuts(event)) return true;
    return CStyledDialogEx::eventFilter(watched, event);
}
