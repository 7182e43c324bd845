/*
 * Runs the application: the constructor registers command handlers, InitInstance loads settings,
 * creates the main frame and opens a file named on the command line, and ExitInstance saves
 * settings and the working directory. RunKoptra joins these around the event loop. Documents come
 * from the open commands or from a clipboard image, which CreateDocumentFromBitmap turns into a
 * document with its frame.
 */
#include "ui/shell/koptra_app.h"

#include "appcore/commands/command_ids.h"
#include "appcore/commands/message_box.h"
#include "ui/document/koptra_doc.h"
#include "ui/framework/document.h"
#include "ui/framework/mdi_child.h"
#include "ui/framework/qt_clipboard.h"
#include "ui/framework/ui_services.h"
#include "ui/framework/busy_scope.h"
#include "appcore/settings/working_directory.h"
#include "ui/framework/doc_template.h"
#include "ui/shell/help_window.h"
#include "ui/shell/main_frame.h"
#include "base/system_reason.h"

#include <QFileInfo>
#include <QGuiApplication>

namespace {
// Set by the constructor and cleared only by the destructor of that same object, so Instance
// returns null before and after the application's life.
CKoptraApp* koptraInstance = nullptr;
}

// Qt resources of a static library need a reference from code that is linked.
static void InitKoptraResources() { Q_INIT_RESOURCE(koptra); }

CKoptraApp::CKoptraApp()
{
    koptraInstance = this;
    InitKoptraResources();
    OnCommand(ID_HELP, [this] { OpenHelp(0); });
    OnCommand(ID_FILE_OPEN_IMAGE, [this] { OnOpenImage(); });
    OnCommand(ID_FILE_OPEN_DOCUMENT, [this] { OnFileOpenDocument(); });
    // The clipboard command also gets an update handler, which enables it only while the clipboard
    // holds an image.
    OnCommand(ID_FILE_NEW_FROM_CLIPBOARD, [this] { OnNewFromClipboard(); },
              [](CCmdUI& ui) { ui.Enable(ClipboardHasImage()); });
    RegisterOptionCommands();
}

CKoptraApp::~CKoptraApp()
{
    if (koptraInstance == this) koptraInstance = nullptr;
}

CKoptraApp* CKoptraApp::Instance() { return koptraInstance; }

CMainFrame* CKoptraApp::MainFrame() const { return static_cast<CMainFrame*>(GetMainWnd()); }

// Skips the program name at index 0 and any argument starting with '-': {"koptra", "-x", "a.kpd"}
// gives "a.kpd", and with no such argument the result is empty.
QString CommandLineFile(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (!arguments[i].startsWith(u'-')) return arguments[i];
    return {};
}

bool CKoptraApp::InitInstance(const QStringList& arguments)
{
    // A relative file names one in the folder the program was started from, which the stored
    // working directory is about to replace.
    QString file = CommandLineFile(arguments);
    if (!file.isEmpty()) file = QFileInfo(file).absoluteFilePath();

    SettingsProfile& profile = GetProfile();
    // Defaults are set before the stored profile and settings are read; the stored working
    // directory then replaces the current one.
    ResetDefaults();
    LoadStdProfileSettings();
    settings.Load(profile);
    SetWorkingDirectory(profile.GetString(kSettingsSection, "Directory", L""));

    SetDocTemplate(MakeKoptraDocTemplate());

    // The main frame is made and shown before any file is opened, so a command-line document opens
    // inside it.
    SetMainWnd(std::make_unique<CMainFrame>());
    CMainFrame* frame = MainFrame();
    frame->RestoreLayout();
    frame->show();

    // A command-line file that fails to open ends start-up with false; RunKoptra then skips the
    // event loop and returns 1.
    if (!file.isEmpty() && !OpenDocumentFile(file)) return false;

    // These run only after a successful start, with any command-line document already open.
    frame->KeepInsideWorkArea();
    frame->FitZoomPane();
    frame->UpdateAllActions();
    return true;
}

int RunKoptra(CKoptraApp& app, const QStringList& arguments, const std::function<int()>& eventLoop)
{
    const bool started = app.InitInstance(arguments);
    const int status = started ? eventLoop() : 1;
    // Also after a failed start-up, as the framework does: the profile and recent files are kept.
    app.ExitInstance();
    return status;
}

// Writes the same settings and Directory key that InitInstance read, then leaves the rest to
// CWinApp.
int CKoptraApp::ExitInstance()
{
    SettingsProfile& profile = GetProfile();
    settings.Save(profile);
    profile.WriteString(kSettingsSection, "Directory", GetWorkingDirectory());
    return CWinApp::ExitInstance();
}

void CKoptraApp::OpenHelp(int /*data*/)
{
    // The window is made once, with the main window as parent, and reused for every later request.
    if (!help_) help_ = new HelpWindow(GetMainWnd());
    help_->ShowDefaultPage();
}

void CKoptraApp::OnOpenImage()
{
    // A new document asks for its file itself.
    if (CDocTemplate* docTemplate = GetDocTemplate()) docTemplate->OpenDocumentFile(QString());
}

void CKoptraApp::OnFileOpenDocument()
{
    FileDialogRequest request;
    request.initialName = QString::fromStdWString(GetWorkingDirectory()) + QStringLiteral("*.kpd");
    request.defaultExtension = QStringLiteral("kpd");
    request.filter = QStringLiteral(
        "Koptra Document Files (*.kpd)|*.kpd|"
        "All Supported Image files|*.bmp;*.gif;*.png;*.jpg;*.tif;*.pcx;*.ppm;*.psd;*.sgi;*.tga;*.ico|"
        "Windows Bitmap files (*.bmp)|*.bmp|CompuServe Graphics Interchange files (*.gif)|*.gif|"
        "JPEG files (*.jpg)|*.jpg|Tagged Interchange File Format (*.tif)|*.tif|"
        "Portable Network Graphics (*.png)|*.png|PCX files (*.pcx)|*.pcx|Pixmap files (*.ppm)|*.ppm|"
        "Adobe Photoshop files (*.psd)|*.psd|SGI image files (*.sgi;*.rgb)|*.sgi;*.rgb|"
        "Targa files (*.tga)|*.tga|Icon files (*.ico)|*.ico|All files (*.*)|*.*|");
    // An empty path means the dialog returned no file, and nothing happens.
    const QString path = Ui().GetOpenFileName(GetMainWnd(), request);
    if (path.isEmpty()) return;
    if (OpenDocumentFile(path)) SetStatusText(QStringLiteral("Loaded \"%1\"...").arg(path));
    else SetStatusText(QStringLiteral("Failed to load \"%1\"...").arg(path));
}

bool CKoptraApp::CreateDocumentFromBitmap(ImageBitmap bitmap)
{
    CDocTemplate* docTemplate = GetDocTemplate();
    if (!docTemplate) return false;
    // The picture's analysis and its window run under the wait cursor, as an open's do.
    BusyScope busy;
    // Failure path once the document is in the template: the wait cursor ends before the message
    // box shows.
    auto failed = [this, &busy] {
        busy.End();
        Ui().MessageBox(GetMainWnd(), QStringLiteral("Failed to create empty document."), QStringLiteral("Koptra"),
                        MB_OK | MB_ICONERROR);
        SetStatusText(QStringLiteral("Failed to create document"));
        return false;
    };
    auto created = std::make_unique<CKoptraDoc>(std::move(bitmap));
    CKoptraDoc* document = created.get();
    docTemplate->SetDefaultTitle(document);
    // If OnNewDocument fails, the document was never added, so the unique_ptr destroys it on
    // return; only the status text is set, with no message box.
    if (!document->OnNewDocument()) {
        SetStatusText(QStringLiteral("Failed to create document"));
        return false;
    }
    docTemplate->AddDocument(std::move(created));
    CMDIChildWnd* frame = docTemplate->CreateNewFrame(document);
    if (!frame) {
        // A document without a frame is taken out of the template again before the failure is
        // reported.
        docTemplate->RemoveDocument(document);
        return failed();
    }
    // The untitled number is taken only after the frame exists.
    docTemplate->TakeUntitledNumber();
    docTemplate->InitialUpdateFrame(frame);
    return true;
}

void CKoptraApp::OnNewFromClipboard()
{
    auto fail = [this](const QString& text, const QString& status) {
        Ui().MessageBox(GetMainWnd(), text, QStringLiteral("Error:"), MB_OK | MB_ICONERROR);
        SetStatusText(status);
    };
    // The clipboard is checked first, so a missing image gets its own message and status text
    // without any copy attempt.
    if (!ClipboardHasImage()) {
        fail(QStringLiteral("Failed to obtain bitmap from the clipboard."), QStringLiteral("No image on clipboard"));
        return;
    }
    // The copy is ours; an image beyond the size cap or memory is refused with its reason, and
    // an owner that does not answer within a few seconds is named as the reason.
    QtBitmapClipboard clipboard;
    ErrorText reason;
    ImageBitmap copy;
    {
        // The wait cursor covers only the copy; the block ends it before any message box shows.
        BusyScope wait;
        copy = GetClipboardBitmap(clipboard, reason);
    }
    // An empty copy means failure; reason holds the cause, which WithSystemReason adds to the
    // message.
    if (copy.IsEmpty()) {
        fail(QString::fromStdWString(WithSystemReason(L"Failed to copy bitmap from the clipboard to new bitmap.", {}, reason)),
             QStringLiteral("Image from clipboard failed"));
        return;
    }
    // The result is not checked here; CreateDocumentFromBitmap reports its own failures through
    // the status text and, for a missing frame, a message box.
    CreateDocumentFromBitmap(std::move(copy));
}
