/*
 * Creates the application object. At start it loads the settings and working directory, installs
 * the single document template, shows the main frame and opens a file named on the command line.
 * On exit it saves the settings and working directory. Help is opened in one HelpWindow that is
 * created on first use and kept.
 */
#include "app/koptra_app.h"

#include "app/core/command_ids.h"
#include "app/core/working_directory.h"
#include "app/framework/doc_template.h"
#include "app/help_window.h"
#include "app/main_frame.h"

#include <QGuiApplication>

namespace {
// Set by the constructor and cleared by the destructor only if it still points at that object, so
// Instance() is null before construction and after destruction.
CKoptraApp* koptraInstance = nullptr;
}

// Qt resources of a static library need a reference from code that is linked.
static void InitKoptraResources() { Q_INIT_RESOURCE(koptra); }

CKoptraApp::CKoptraApp()
{
    koptraInstance = this;
    InitKoptraResources();
    OnCommand(ID_HELP, [this] { OpenHelp(0); });
}

CKoptraApp::~CKoptraApp()
{
    if (koptraInstance == this) koptraInstance = nullptr;
}

CKoptraApp* CKoptraApp::Instance() { return koptraInstance; }

CMainFrame* CKoptraApp::MainFrame() const { return static_cast<CMainFrame*>(GetMainWnd()); }

// Returns the first argument after the program name that does not start with '-'. For example,
// {"koptra", "-v", "a.kpd"} gives "a.kpd". Returns an empty string when there is none.
QString CommandLineFile(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (!arguments[i].startsWith(u'-')) return arguments[i];
    return {};
}

bool CKoptraApp::InitInstance(const QStringList& arguments)
{
    SettingsProfile& profile = GetProfile();
    // The defaults are set before the stored profile is read, so the stored values override them.
    ResetDefaults();
    LoadStdProfileSettings();
    settings.Load(profile);
    SetWorkingDirectory(profile.GetString(kSettingsSection, "Directory", L""));

    SetDocTemplate(MakeKoptraDocTemplate());

    SetMainWnd(std::make_unique<CMainFrame>());
    CMainFrame* frame = MainFrame();
    frame->RestoreLayout();
    frame->show();

    const QString file = CommandLineFile(arguments);
    // A named file that fails to open makes the whole start-up fail. The frame is then already
    // shown.
    if (!file.isEmpty() && !OpenDocumentFile(file)) return false;

    frame->KeepInsideWorkArea();
    frame->UpdateAllActions();
    return true;
}

int CKoptraApp::ExitInstance()
{
    SettingsProfile& profile = GetProfile();
    settings.Save(profile);
    profile.WriteString(kSettingsSection, "Directory", GetWorkingDirectory());
    return CWinApp::ExitInstance();
}

void CKoptraApp::OpenHelp(int /*data*/)
{
    // Created once with the main window as its Qt parent, which owns it; later requests show the
    // same window again.
    if (!help_) help_ = new HelpWindow(GetMainWnd());
    help_->ShowDefaultPage();
}
