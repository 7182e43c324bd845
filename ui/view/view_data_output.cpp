// The window's commands on the points of its sets: the three point deletions, Select All and
// Invert Selection, and the data leaving as text (clipboard, a text file, the report window).

#include "appcore/commands/command_ids.h"
#include "appcore/commands/message_box.h"
#include "appcore/settings/working_directory.h"
#include "appcore/data/data_text.h"
#include "appcore/data/point_deletion.h"
#include "appcore/data/set_commands.h"
#include "ui/dialogs/report_dlg.h"
#include "ui/framework/qt_clipboard.h"
#include "ui/framework/ui_services.h"
#include "ui/framework/busy_scope.h"
#include "ui/framework/win_app.h"
#include "ui/shell/never_show_dialog.h"
#include "ui/panes/pick_pane.h"
#include "ui/panes/user_controls.h"
#include "ui/view/koptra_view.h"

#include <algorithm>
#include <cstring>

namespace {

// Wraps wide text from the data layer so each status and box text below is built from it the same
// way.
QString Q(const std::wstring& text) { return QString::fromStdWString(text); }
// Copies each char into one wide character with no decoding; used only for the undo names passed
// to PushUndoSnapshot.
std::wstring Wide(const char* ascii) { return std::wstring(ascii, ascii + std::strlen(ascii)); }

// The text a copy writes in pieces, as the clipboard takes it.
template <class Write>
QString Gathered(Write write)
{
    // The write callback fills this through the TextPieces reference it is given; the whole text
    // is read back only once write has returned.
    Utf8PieceText text;
    write(text);
    return text.Text();
}

// Boxes and dialogs of these commands belong to the pane; before the panel exists, the window.
QWidget* Owner(CKoptraView& view)
{
    // The pane owns the boxes while it exists; until then they fall back to the window.
    if (CPickDlg* pane = view.DataPane()) return pane;
    return &view;
}

bool Ask(CKoptraView& view, const std::wstring& question, const char* key)
{
    // Only IDOK counts as yes: Cancel or closing the box leaves the points alone. The key lets the
    // user turn this question off.
    return ShowNeverShowDialog(Q(question), Q(kDeletePointsCaption), MB_OKCANCEL | MB_ICONINFORMATION, IDOK,
                               QString::fromLatin1(key), Owner(view)) == IDOK;
}

void OnDeleteSelected(CKoptraView& view)
{
    DataSets& sets = view.data.dataSets;
    const int count = sets.SelectedCount();
    // An empty selection returns before any question is asked.
    if (count == 0) return;
    if (!Ask(view, DeleteSelectedQuestion(count), kDeleteSelectedKey)) return;
    // The undo snapshot is pushed only after the user agreed, so a refused question leaves no undo
    // record.
    view.PushUndoSnapshot(Wide(kDeleteSelectedUndoName));
    const int deleted = DeleteSelectedPoints(sets);
    // The status reports the count DeleteSelectedPoints returns, not the count that was asked
    // about.
    SetStatusText(Q(DeletedPointsStatus(deleted)));
    view.DataSetsChanged();
}

void OnDeleteAll(CKoptraView& view)
{
    DataSets& sets = view.data.dataSets;
    // Only the current set is checked here and cleared below.
    if (sets.Current().Count() == 0) return;
    if (!Ask(view, kDeleteAllQuestion, kDeleteAllKey)) return;
    view.PushUndoSnapshot(Wide(kDeleteAllUndoName));
    DeleteAllPoints(sets);
    SetStatusText(kDeleteAllStatus);
    view.DataSetsChanged();
}

void OnDeleteLastPoint(CKoptraView& view)
{
    DataSets& sets = view.data.dataSets;
    if (sets.Current().Count() == 0) return;
    // Unlike the other two deletions there is no question; the snapshot pushed here is the way
    // back.
    view.PushUndoSnapshot(Wide(kDeleteLastUndoName));
    DeleteLastPoint(sets);
    SetStatusText(kDeleteLastStatus);
    view.DataSetsChanged();
}

void SelectAll(CKoptraView& view)
{
    DataSets& sets = view.data.dataSets;
    // Rebuilds the flags as one set flag per point of the current set, whatever size they had
    // before.
    sets.EditSelectionFlags().assign(sets.Current().points.size(), 1);
    view.SelectionChanged();
}

void InvertSelection(CKoptraView& view)
{
    DataSets& sets = view.data.dataSets;
    // Unlike SelectAll, which rebuilds the flags, this flips the stored ones, so they are
    // normalized before the flip.
    sets.Normalize();
    for (uint8_t& flag : sets.EditSelectionFlags()) flag = flag ? 0 : 1;
    view.SelectionChanged();
}

// Every output command formats with the clipboard-and-file format, never the on-screen one.
PointFormatter OutputFormatter(const CKoptraView& view) { return PointFormatter(view.data.outputFormat); }

void OnCopySelected(CKoptraView& view)
{
    // The busy scope is handed to CopyTextToClipboard, which ends it before any error box appears.
    BusyScope busy;
    int count = 0;
    const QString text = Gathered([&](TextPieces& take) {
        count = WriteSelectedPointsText(view.data.dataSets, OutputFormatter(view), take);
    });
    // With nothing selected nothing is copied and the clipboard keeps what it held; the busy scope
    // then ends with its destructor.
    if (count == 0) return;
    if (view.CopyTextToClipboard(text, busy)) SetStatusText(Q(CopiedSelectionStatus(count)));
}

void OnCopySet(CKoptraView& view)
{
    BusyScope busy;
    const QString text =
        Gathered([&](TextPieces& take) { WriteSetText(view.data.dataSets.Current(), OutputFormatter(view), take); });
    if (view.CopyTextToClipboard(text, busy)) SetStatusText(kCopiedSetStatus);
}

void OnCopyAllSets(CKoptraView& view)
{
    BusyScope busy;
    const QString text =
        Gathered([&](TextPieces& take) { WriteAllSetsText(view.data.dataSets.Sets(), OutputFormatter(view), take); });
    if (view.CopyTextToClipboard(text, busy)) SetStatusText(kCopiedAllSetsStatus);
}

void OnSaveSetAsText(CKoptraView& view)
{
    const DataSet& set = view.data.dataSets.Current();
    // An empty set asks for no file.
    if (set.Count() == 0) return;
    FileDialogRequest request;
    request.filter = QStringLiteral("Text files (*.txt)|*.txt|All files (*.*)|*.*|");
    // The dialog opens on the working directory with a *.txt pattern as the offered name.
    request.initialName = Q(GetWorkingDirectory()) + QStringLiteral("*.txt");
    request.defaultExtension = QStringLiteral("txt");
    const QString path = Ui().GetSaveFileName(Owner(view), request);
    // An empty path means the dialog was canceled.
    if (path.isEmpty()) return;
    SaveSetResult result;
    {
        // Scoped in its own block so the busy state ends before the result boxes below appear.
        BusyScope busy(DoingWithFile(QStringLiteral("Saving"), path));
        result = SaveSetAsText(path.toStdWString(), set, OutputFormatter(view));
    }
    // Three endings: a failure shows an error box, a save that brings a message shows a warning,
    // and a clean save shows none; the status is set in every case.
    if (result.outcome != TextFileOutcome::Saved)
        Ui().MessageBox(Owner(view), Q(result.message), Q(kSaveErrorCaption), MB_OK | MB_ICONERROR);
    else if (!result.message.empty())
        Ui().MessageBox(Owner(view), Q(result.message), QStringLiteral("Warning:"), MB_OK | MB_ICONWARNING);
    SetStatusText(Q(result.status));
}

void OnShowDataAsText(CKoptraView& view)
{
    std::wstring text;
    {
        // The busy state covers only the building of the text, not the dialog that shows it.
        BusyScope busy;
        text = ReportText(view.data.dataSets.Sets(), OutputFormatter(view));
    }
    CReportDlg dialog(std::move(text), Owner(view));
    Ui().ExecDialog(dialog);
}

}  // namespace

// Null until the controls exist; Owner relies on that to fall back to the window.
CPickDlg* CKoptraView::DataPane() const { return controls_ ? controls_->pickPane : nullptr; }

void CKoptraView::RegisterDataOutputCommands()
{
    // Most of these work on the pane's lists, so they are enabled only while the pane shows.
    auto whenShown = [this](bool (*rule)(const DataSets&)) {
        // rule is called unconditionally here, so every caller passes a non-null one.
        return [this, rule](CCmdUI& ui) { ui.Enable(DataPaneShown() && rule(data.dataSets)); };
    };
    auto selection = [](const DataSets& s) { return s.HasSelection(); };
    auto points = [](const DataSets& s) { return s.Current().Count() > 0; };

    OnCommand(ID_CLEAR_SELECTED, [this] { OnDeleteSelected(*this); }, whenShown(selection));
    OnCommand(ID_CLEAR_CURRENT_SET, [this] { OnDeleteAll(*this); }, whenShown(points));
    OnCommand(ID_DELETE_LAST_POINT, [this] { OnDeleteLastPoint(*this); }, whenShown(points));
    OnCommand(ID_SELECT_ALL, [this] { SelectAll(*this); }, whenShown(points));
    OnCommand(ID_INVERT_SELECTION, [this] { InvertSelection(*this); }, whenShown(points));
    OnCommand(ID_COPY_SELECTED, [this] { OnCopySelected(*this); }, whenShown(selection));
    OnCommand(ID_COPY_ALL_DATA, [this] { OnCopySet(*this); }, whenShown(points));
    OnCommand(ID_COPY_ALL_SETS, [this] { OnCopyAllSets(*this); }, whenShown(AnySetHoldsPoints));
    // The pane's button: it shows only with the pane.
    OnCommand(ID_SAVE_SET_AS_TEXT, [this] { OnSaveSetAsText(*this); },
              [this](CCmdUI& ui) { ui.Enable(data.dataSets.Current().Count() > 0); });
    // Always enabled, even with no points.
    OnCommand(ID_SHOW_DATA_AS_TEXT, [this] { OnShowDataAsText(*this); }, [](CCmdUI& ui) { ui.Enable(true); });
}
