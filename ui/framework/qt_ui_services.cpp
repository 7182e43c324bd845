/*
 * Implements UiServices on Qt widgets: message boxes built from message-box style words, and
 * non-native file dialogs that MakeFileDialog sets up from a FileDialogRequest and RunFileDialog
 * runs. Ui() hands out the installed services or a file-scope QtUiServices, so callers never own
 * the object. The dialogs list files through NameOnlyIconProvider, and a chosen path also sets the
 * process's working folder.
 */
#include "ui/framework/qt_ui_services.h"

#include "appcore/commands/message_box.h"
#include "ui/framework/qt_file_filter.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Lives for the whole program, so Ui() can return a reference to it at any time.
QtUiServices defaultServices;
UiServices* current = nullptr;

QMessageBox::Icon IconOf(int type)
{
    // The icon sits in the style word's high four bits; any value other than the four listed shows
    // no icon.
    switch (type & 0xF0) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

struct ButtonSpec {
    QMessageBox::StandardButton button;
    int result;
};

std::vector<ButtonSpec> ButtonsOf(int type)
{
    // The buttons come from the low four bits, in the order they are added to the box, and an
    // unknown value gives a single OK. Each button carries the result MessageBox returns when it
    // is pressed.
    switch (type & 0x0F) {
    case MB_OKCANCEL: return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE: return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL: return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default: return {{QMessageBox::Ok, IDOK}};
    }
}

// The file dialog's icons and type column by the name alone. Qt's own provider reads the first
// bytes of every file it lists, and a file that never gives any (/proc/kmsg) froze the window.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    QIcon icon(const QFileInfo& info) const override
    {
        // Folders, and anything that is not a regular file, keep the base provider's answer.
        if (info.isDir() || !info.isFile()) return QFileIconProvider::icon(info);
        const QMimeType mime = ByName(info);
        // Uses the theme icon for the MIME type, else the type's generic icon, else the provider's
        // plain file icon.
        return QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName(), icon(File)));
    }
    using QFileIconProvider::icon;

    QString type(const QFileInfo& info) const override
    {
        if (info.isDir() || !info.isFile()) return QFileIconProvider::type(info);
        return ByName(info).comment();
    }

private:
    static QMimeType ByName(const QFileInfo& info)
    {
        // MatchExtension keeps the lookup to the file name, so the file is never opened.
        return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    }
};

QString RunFileDialog(QWidget* parent, const FileDialogRequest& request, QFileDialog::AcceptMode mode)
{
    std::unique_ptr<QFileDialog> dialog = MakeFileDialog(parent, request, mode);
    // Cancel, or an accept with nothing selected, gives an empty path.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return {};
    const QString path = dialog->selectedFiles().constFirst();
    // The working folder follows the user's choice, as the platform's file dialog made it do:
    // the next dialog starts there and the stored "Directory" is that folder.
    QDir::setCurrent(QFileInfo(path).absolutePath());
    return path;
}

}  // namespace

UiServices& Ui() { return current ? *current : defaultServices; }
void SetUiServices(UiServices* services) { current = services; }

std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* parent, const FileDialogRequest& request,
                                            QFileDialog::AcceptMode mode)
{
    auto dialog = std::make_unique<QFileDialog>(parent, request.caption);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // The dialog does not own its icon provider, so one static provider serves every dialog.
    static NameOnlyIconProvider iconProvider;  // outlives every dialog
    dialog->setIconProvider(&iconProvider);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Clearing CaseSensitive makes the name filters match regardless of letter case.
    dialog->setFilter(dialog->filter() & ~QDir::CaseSensitive);
    const std::vector<NameFilter> filters = ParseWindowsFilter(request.filter);
    if (!filters.empty()) dialog->setNameFilters(QtNameFilters(filters));
    if (!request.defaultExtension.isEmpty()) dialog->setDefaultSuffix(request.defaultExtension);
    const InitialSelection start = SplitInitialName(request.initialName, filters);
    if (!start.directory.isEmpty()) dialog->setDirectory(start.directory);
    // filterIndex is either 0 or an index SplitInitialName found in these same filters, so it is
    // in range once filters is non-empty.
    if (!filters.empty()) dialog->selectNameFilter(filters[start.filterIndex].label);
    // The name is selected after the folder is set, so it is taken inside that folder.
    if (!start.fileName.isEmpty()) dialog->selectFile(start.fileName);
    return dialog;
}

int QtUiServices::MessageBox(QWidget* parent, const QString& text, const QString& caption, int type)
{
    QMessageBox box(IconOf(type), caption, text, QMessageBox::NoButton, parent);
    const std::vector<ButtonSpec> buttons = ButtonsOf(type);
    for (const ButtonSpec& b : buttons) box.addButton(b.button);
    // The third-default flag wins over the second. An index past the buttons, such as the third on
    // a two-button box, leaves Qt's own default in place.
    const size_t defaultIndex = (type & MB_DEFBUTTON3) ? 2 : (type & MB_DEFBUTTON2) ? 1 : 0;
    if (defaultIndex < buttons.size()) box.setDefaultButton(buttons[defaultIndex].button);
    const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const ButtonSpec& b : buttons)
        if (b.button == pressed) return b.result;
    // A result that matches none of the added buttons counts as IDCANCEL.
    return IDCANCEL;
}

QString QtUiServices::GetOpenFileName(QWidget* parent, const FileDialogRequest& request)
{
    return RunFileDialog(parent, request, QFileDialog::AcceptOpen);
}

QString QtUiServices::GetSaveFileName(QWidget* parent, const FileDialogRequest& request)
{
    return RunFileDialog(parent, request, QFileDialog::AcceptSave);
}

int QtUiServices::ExecDialog(QDialog& dialog) { return dialog.exec(); }

// Every icon gives the same application beep.
void UiServices::MessageBeep(int) { QApplication::beep(); }
