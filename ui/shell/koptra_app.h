#pragma once
// The application object: start-up, the option settings, the working directory and help.

#include "appcore/settings/settings.h"
#include "ui/framework/win_app.h"
#include "imagelayer/bitmap.h"

#include <QStringList>

#include <functional>
#include <memory>

class CMainFrame;
class HelpWindow;

class CKoptraApp : public CWinApp {
public:
    CKoptraApp();
    ~CKoptraApp() override;

    static CKoptraApp* Instance();

    // Brings the program up; false ends start-up (the frame failed, or the file named on the
    // command line could not be opened). `arguments` as QCoreApplication::arguments() gives them.
    bool InitInstance(const QStringList& arguments);
    bool InitInstance() override { return InitInstance({}); }
    // Writes the settings back.
    int ExitInstance() override;

    void ResetDefaults() { settings.ResetDefaults(); }
    // Shows the help pages; `data` 0 is the default page.
    void OpenHelp(int data);

    CMainFrame* MainFrame() const;

    // Opens a new document window on a bitmap the caller hands over; false when it failed
    // (the user has been told).
    bool CreateDocumentFromBitmap(ImageBitmap bitmap);
    HelpWindow* Help() const { return help_; }

    AppSettings settings;
    // The window style in use: a style command id.
    int applicationLook = 216;

private:
    // The Options menu and the about box (option_commands.cpp).
    void RegisterOptionCommands();
    void OnAppAbout();
    void OnOpenImage();
    void OnFileOpenDocument();
    void OnNewFromClipboard();

    HelpWindow* help_ = nullptr;
};

// The first argument after the program name that is not a switch; empty when there is none.
QString CommandLineFile(const QStringList& arguments);

// Start-up, the event loop while start-up succeeded, then the exit step in any case; the
// process's exit status (1 when start-up ended).
int RunKoptra(CKoptraApp& app, const QStringList& arguments, const std::function<int()>& eventLoop);

// The document template the program registers.
std::unique_ptr<CDocTemplate> MakeKoptraDocTemplate();
