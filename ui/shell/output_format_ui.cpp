/*
 * Turns appcore's format checks into something the user sees: a refusal text from
 * FormatStringRefusal or from unescaping goes to an error box on the main window, and
 * ValidateFormatString also sets the illegal-format status.
 */
#include "ui/shell/output_format_ui.h"

#include "appcore/commands/message_box.h"
#include "appcore/data/output_format.h"
#include "ui/framework/mdi_frame.h"
#include "ui/framework/ui_services.h"
#include "ui/framework/win_app.h"

int ValidateFormatString(const std::wstring& format, int check)
{
    if (!check) {
        SetStatusText(kIllegalFormatStatus);
        Ui().MessageBox(MainWindow(), QString::fromWCharArray(kFormatInstructions), QStringLiteral("Enter format:"),
                        MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    const std::wstring refusal = FormatStringRefusal(format);
    if (refusal.empty()) return 1;
    SetStatusText(kIllegalFormatStatus);
    Ui().MessageBox(MainWindow(), QString::fromStdWString(refusal), QStringLiteral("Error:"), MB_OK | MB_ICONERROR);
    return 0;
}

bool UnescapeFormatText(std::wstring& text)
{
    std::wstring error;
    // The two-argument overload does the unescaping; this wrapper only shows its error text.
    if (UnescapeFormatText(text, error)) return true;
    Ui().MessageBox(MainWindow(), QString::fromStdWString(error), QStringLiteral("Error:"), MB_OK | MB_ICONERROR);
    return false;
}
