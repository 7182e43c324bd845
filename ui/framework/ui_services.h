#pragma once
// Everything that waits for the user: message boxes, file dialogs and modal dialogs. The
// program uses the Qt implementation; tests install a scripted one.

#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

struct FileDialogRequest {
    QString caption;
    QString filter;           // "desc|patterns|desc|patterns|" with patterns "*.a;*.b"
    QString initialName;      // a file, a folder, or "folder/*.ext" to pick the filter
    QString defaultExtension; // without the dot
};

class UiServices {
public:
    virtual ~UiServices() = default;
    // `type` is a message-box style word (appcore/commands/message_box.h); returns the pressed button.
    virtual int MessageBox(QWidget* parent, const QString& text, const QString& caption, int type) = 0;
    // The chosen path, or empty on cancel.
    virtual QString GetOpenFileName(QWidget* parent, const FileDialogRequest& request) = 0;
    virtual QString GetSaveFileName(QWidget* parent, const FileDialogRequest& request) = 0;
    // Runs a modal dialog and returns its result code.
    virtual int ExecDialog(QDialog& dialog) = 0;
    // A system sound by message-box icon (MB_ICONINFORMATION, MB_ICONERROR...).
    virtual void MessageBeep(int icon);
};

// The services in use; the Qt implementation unless a test installed another.
UiServices& Ui();
// Installs `services` (not owned; null restores the Qt implementation).
void SetUiServices(UiServices* services);
