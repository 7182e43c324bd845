// The application's Options menu, the about box and help: the settings' commands with their live
// menu texts, run over the logic of appcore/settings/option_commands.

#include "appcore/commands/command_ids.h"
#include "appcore/commands/message_box.h"
#include "appcore/settings/option_commands.h"
#include "ui/dialogs/about_dlg.h"
#include "ui/dialogs/input_dlg.h"
#include "ui/framework/doc_template.h"
#include "ui/framework/document.h"
#include "ui/framework/mdi_frame.h"
#include "ui/framework/ui_services.h"
#include "ui/shell/koptra_app.h"
#include "ui/shell/output_format_ui.h"
#include "imagelayer/dialogs/color_dlg.h"

namespace {

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

// The adapter that gives RunOptionCommand its prompts, message boxes, status text, colour picker
// and view redraws, all on the main window. A new one is made for each command run.
class QtOptionHost : public OptionHost {
public:
    explicit QtOptionHost(CKoptraApp& app) : app_(app) {}

    bool AskText(const std::wstring& caption, const std::wstring& prompt, std::wstring& text) override
    {
        CInputDlg dialog(Q(caption), Q(prompt), Q(text), app_.GetMainWnd());
        // On Cancel, `text` keeps its old value and false is returned; it is replaced only on OK.
        if (Ui().ExecDialog(dialog) != IDOK) return false;
        text = dialog.text.toStdWString();
        return true;
    }
    void Error(const std::wstring& text) override
    {
        Ui().MessageBox(app_.GetMainWnd(), Q(text), QStringLiteral("Error:"), MB_OK | MB_ICONERROR);
    }
    void Information(const std::wstring& text, const std::wstring& caption) override
    {
        Ui().MessageBox(app_.GetMainWnd(), Q(text), Q(caption), MB_OK | MB_ICONINFORMATION);
    }
    void Status(const std::wstring& text) override { SetStatusText(Q(text)); }
    bool ChooseColor(Colorref& colour) override { return ShowColorDialog(app_.GetMainWnd(), &colour); }
    void RedrawAllViews() override
    {
        // With no document template nothing is redrawn; otherwise every view of every document is.
        if (CDocTemplate* docTemplate = app_.GetDocTemplate())
            for (const auto& document : docTemplate->Documents()) document->UpdateAllViews(nullptr);
    }
    bool ValidateFormat(const std::wstring& format, int check) override
    {
        // ValidateFormatString shows its own boxes, so this only turns its 0 or 1 into a bool.
        return ValidateFormatString(format, check) != 0;
    }

private:
    CKoptraApp& app_;
};

constexpr int kOptionIds[] = {
    ID_OPTIONS_SCROLL, ID_OPTIONS_MARKER_COLOR, ID_OPTIONS_SELECTED_COLOR, ID_OPTIONS_MARKER_SIZE,
    ID_OPTIONS_MARKER_THICKNESS, ID_OPTIONS_DEFAULT_WINDOW_SIZE, ID_OPTIONS_COLOR_TOLERANCE,
    ID_OPTIONS_RESAMPLE_METHOD, ID_OPTIONS_SCREEN_FORMAT, ID_OPTIONS_OUTPUT_FORMAT, ID_OPTIONS_CONNECT_LINES,
    ID_OPTIONS_SNAP_DEFAULT, ID_OPTIONS_AUTO_BG_COLOR, ID_OPTIONS_RESET_DEFAULTS,
};

}  // namespace

void CKoptraApp::RegisterOptionCommands()
{
    for (int id : kOptionIds) {
        auto run = [this, id] {
            QtOptionHost host(*this);
            RunOptionCommand(id, settings, host);
        };
        // The text is read once at registration to choose the kind of handler. An empty text
        // registers the command with no update handler. Otherwise the update handler recomputes
        // the text and check mark from the live settings each time the menu is updated.
        const std::wstring text = OptionMenuText(id, settings);
        if (text.empty()) {
            OnCommand(id, run);
            continue;
        }
        OnCommand(id, run, [this, id](CCmdUI& ui) {
            ui.Enable();
            ui.SetText(Q(OptionMenuText(id, settings)));
            ui.SetCheck(OptionChecked(id, settings) ? 1 : 0);
        });
    }
    OnCommand(ID_APP_ABOUT, [this] { OnAppAbout(); });
}

void CKoptraApp::OnAppAbout()
{
    CAboutDlg dialog(GetMainWnd());
    Ui().ExecDialog(dialog);
}
