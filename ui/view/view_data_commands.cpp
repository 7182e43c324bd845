// The window's data commands: the data-set commands (new, rename, duplicate, delete, sort,
// move, resample), the copy-as-table dialog with its preview, connecting lines, significant
// digits and the two printf formats. The pane's buttons run the same commands by id, so these
// handlers are the one place for each action.

#include "ui/view/koptra_view.h"
#include "ui/view/view_support.h"

#include "appcore/commands/command_ids.h"
#include "appcore/commands/message_box.h"
#include "appcore/data/set_commands.h"
#include "appcore/data/view_format_commands.h"
#include "ui/document/koptra_doc.h"
#include "ui/dialogs/copy_as_table_dlg.h"
#include "ui/dialogs/input_dlg.h"
#include "ui/dialogs/set_command_host.h"
#include "ui/framework/busy_scope.h"
#include "ui/framework/qt_clipboard.h"
#include "ui/framework/ui_services.h"
#include "ui/framework/win_app.h"
#include "ui/shell/main_frame.h"

#include <algorithm>

using view_support::FromWide;

namespace {

bool UseSpline()
{
    const AppSettings* s = view_support::Settings();
    return s && s->useSpline != 0;
}

// Boxes and prompts of the window's commands belong to the main window.
QWidget* MainWindowOr(QWidget* fallback)
{
    CMainFrame* frame = view_support::MainFrame();
    return frame ? static_cast<QWidget*>(frame) : fallback;
}

}  // namespace

bool CKoptraView::DataPaneShown() const
{
    // The pane stays up while the background colour is picked from the image.
    const int mode = SettledMode();
    return mode == ManualPick || mode == ViewMode::ScanForSymbols;
}

void CKoptraView::SetPointPreview(IPointPreview* preview)
{
    pointPreview = preview;
    Redraw();
}

void CKoptraView::RegisterDataCommands()
{
    // Runs a set command on this window's sets through the desktop host; a change refills the
    // pane and redraws.
    auto setCommand = [this](auto command) {
        return [this, command] {
            QtSetCommandHost host(this, [this](const std::wstring& name) { PushUndoSnapshot(name); });
            if (!command(data.dataSets, host)) return;
            MarkModified();  // also for a rename, which takes no undo record
            DataSetsChanged();
        };
    };
    // The points of the document outside this window's current set.
    auto otherPoints = [this](const DataSets& sets) {
        return GetDocument() ? GetDocument()->PointCount() - sets.Current().points.size() : 0;
    };
    // Enabled while the pane shows and the rule holds.
    auto paneRule = [this](bool (*rule)(const DataSets&)) {
        return [this, rule](CCmdUI& ui) { ui.Enable(DataPaneShown() && (!rule || rule(data.dataSets))); };
    };

    OnCommand(ID_NEW_SET, setCommand(NewSet), paneRule(nullptr));
    OnCommand(ID_DELETE_SET, setCommand(DeleteSet), paneRule(CanDeleteSet));
    // Rename and duplicate stay enabled with the pane hidden.
    OnCommand(ID_RENAME_SET, setCommand(RenameSet));
    OnCommand(ID_DUPLICATE_SET, setCommand([otherPoints](DataSets& sets, SetCommandHost& host) {
        return DuplicateSet(sets, host, otherPoints(sets));
    }));
    const std::pair<int, SortOrder> sorts[] = {{ID_SORT_X_ASCENDING, SortOrder::XAscending},
                                               {ID_SORT_X_DESCENDING, SortOrder::XDescending},
                                               {ID_SORT_Y_ASCENDING, SortOrder::YAscending},
                                               {ID_SORT_Y_DESCENDING, SortOrder::YDescending}};
    for (const auto& [id, order] : sorts)
        OnCommand(id, setCommand([order](DataSets& sets, SetCommandHost& host) { return SortSet(sets, order, host); }),
                  paneRule(CanSortOrMove));
    OnCommand(ID_MOVE_TO_SET, setCommand(MoveSelectionToSet), paneRule(CanSortOrMove));
    OnCommand(ID_RESAMPLE, setCommand([this, otherPoints](DataSets& sets, SetCommandHost& host) {
                  return ResampleSet(sets, data.transform, UseSpline(), host, otherPoints(sets));
              }),
              paneRule(CanResample));
    OnCommand(ID_COPY_AS_TABLE, [this] { OnCopyAsTable(); }, paneRule(AnySetHoldsPoints));

    OnCommand(ID_CONNECT_LINES, [this] { OnToggleConnect(); }, [this](CCmdUI& ui) {
        ui.Enable(true);
        ui.SetCheck(data.connect);
    });
    auto whileAxes = [this](CCmdUI& ui) { ui.Enable(data.axisSet != 0); };
    OnCommand(ID_SIGNIFICANTS, [this] { OnSignificants(); }, whileAxes);
    OnCommand(ID_OUTPUT_FORMAT, [this] { OnOutputFormat(); }, whileAxes);
    OnCommand(ID_SCREEN_FORMAT, [this] { OnScreenFormat(); }, whileAxes);
}

bool CKoptraView::CopyTextToClipboard(const QString& text, BusyScope& busy)
{
    const bool put = ClipboardForText().PutText(text);
    busy.End();
    if (!put) {
        Ui().MessageBox(this, QStringLiteral("Clipboard was busy; unable to copy..."), QStringLiteral("Copy:"),
                        MB_OK | MB_ICONERROR);
        SetStatusText(QStringLiteral("Error copying data to clipboard"));
        return false;
    }
    SetStatusText(QStringLiteral("Data copied to clipboard"));
    return true;
}

void CKoptraView::OnCopyAsTable()
{
    if (!AnySetHoldsPoints(data.dataSets)) return;
    QWidget* parent = MainWindowOr(this);
    // The dialog takes a copy of every set and makes its first table before it shows.
    BusyScope busy;
    // The dialog previews through this window while it is open and clears the preview on close.
    CCopyAsTableDlg dialog(data.dataSets.Sets(), data.transform.logX, data.transform.logY, data.numsigx, data.numsigy,
                           this, [this](const std::wstring& text) {
                               BusyScope copying;
                               return CopyTextToClipboard(FromWide(text), copying);
                           }, parent);
    busy.End();
    Ui().ExecDialog(dialog);
}

void CKoptraView::OnToggleConnect()
{
    data.connect = !data.connect;
    MarkModified();  // documents keep the flag; it takes no undo record
    SetStatusText(data.connect ? QStringLiteral("Connect lines on") : QStringLiteral("Connect lines off"));
    Redraw();
}

void CKoptraView::OnSignificants()
{
    QWidget* parent = MainWindowOr(this);
    struct Question {
        QString caption, prompt;
        int current;
    };
    const Question questions[2] = {
        {QStringLiteral("Number of significant digits for X-axis:"),
         QStringLiteral("Enter the new number of significants in X-direction:"), data.numsigx},
        {QStringLiteral("Number of significant digits for Y-axis:"),
         QStringLiteral("Enter the new number of significants in Y-direction:"), data.numsigy},
    };
    int digits[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        CInputDlg dialog(questions[i].caption, questions[i].prompt, QString::number(questions[i].current), parent);
        if (Ui().ExecDialog(dialog) != IDOK) return;
        // A refused X is reported at once: asking for Y first would only be thrown away.
        if (!ParseSignificantDigits(dialog.text.toStdWString(), digits[i])) {
            Ui().MessageBox(parent, FromWide(kSignificantsError), QStringLiteral("Error:"), MB_OK | MB_ICONERROR);
            SetStatusText(kIllegalValueStatus);
            return;
        }
    }
    PushUndoSnapshot(L"set number of significants");
    data.numsigx = digits[0];
    data.numsigy = digits[1];
    RebuildFormats();
    SetStatusText(QStringLiteral("Format strings have been reset"));
    DataSetsChanged();  // the pane's point list shows the new digits
}

void CKoptraView::EditPrintfFormat(bool screen)
{
    QWidget* parent = MainWindowOr(this);
    std::wstring shown = screen ? data.screenFormat : data.outputFormat;
    EscapeFormatText(shown);
    CInputDlg dialog(screen ? QStringLiteral("On screen format string:") : QStringLiteral("Clipboard and File format string:"),
                     QStringLiteral("Enter the printf format string (arguments x and y):"), FromWide(shown), parent);
    if (Ui().ExecDialog(dialog) != IDOK) return;
    std::wstring format = dialog.text.toStdWString();
    std::wstring error;
    switch (ReadPrintfFormatAnswer(format, error)) {
    case FormatAnswer::Empty:
        Ui().MessageBox(parent, FromWide(kEmptyFormatError), QStringLiteral("Error:"), MB_OK | MB_ICONERROR);
        SetStatusText(kIllegalValueStatus);
        return;
    case FormatAnswer::Refused:
        Ui().MessageBox(parent, FromWide(error), QStringLiteral("Error:"), MB_OK | MB_ICONERROR);
        SetStatusText(kIllegalValueStatus);
        return;
    case FormatAnswer::Accepted: break;
    }
    if (!screen) {
        PushUndoSnapshot(L"clipboard/file format string");
        data.outputFormat = format;
        SetStatusText(QStringLiteral("Clipboard/File format string set"));
        return;
    }
    PushUndoSnapshot(L"on screen format string");
    data.screenFormat = format;
    ShowCursorCoordinates(nullptr);
    DataSetsChanged();  // the pane's point list and the window show the new format
    SetStatusText(QStringLiteral("On-screen format string set"));
}
