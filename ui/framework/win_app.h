#pragma once
// The application object: the last target of command routing; it owns the profile, the
// recent-file list, the document template and the main frame.

#include "appcore/settings/recent_file_list.h"
#include "ui/framework/cmd_target.h"
#include "ui/framework/settings_profile.h"

#include <memory>

class CDocTemplate;
class CDocument;
class CMDIFrameWnd;
class TextFieldGuard;
class QWidget;

class CWinApp : public CCmdTarget {
public:
    static constexpr int kRecentFileCount = 8;

    CWinApp();
    ~CWinApp() override;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    static CWinApp* Instance();

    SettingsProfile& GetProfile() { return *profile_; }
    RecentFileList& RecentFiles() { return recentFiles_; }
    void AddToRecentFileList(const QString& path);

    void SetDocTemplate(std::unique_ptr<CDocTemplate> docTemplate);
    CDocTemplate* GetDocTemplate() const { return template_.get(); }
    CMDIFrameWnd* GetMainWnd() const { return mainWnd_.get(); }

    // Activates the window of a document already open on `path`, else opens it through the
    // template; null when it cannot be opened.
    CDocument* OpenDocumentFile(const QString& path);
    // Asks every modified document; false when one cancels.
    bool SaveAllModified();

    virtual bool InitInstance() { return true; }
    virtual int ExitInstance();

protected:
    void SetMainWnd(std::unique_ptr<CMDIFrameWnd> frame);
    void LoadStdProfileSettings();

private:
    std::unique_ptr<SettingsProfile> profile_;
    RecentFileList recentFiles_{kRecentFileCount};
    std::unique_ptr<CDocTemplate> template_;
    std::unique_ptr<CMDIFrameWnd> mainWnd_;
    // No text field of the application waits on the clipboard's owner.
    std::unique_ptr<TextFieldGuard> textFields_;
};

// The running application's main window, the parent of its boxes; null before it is made.
QWidget* MainWindow();
// Shows `text` (cut at the first line feed) as the main frame's status text.
void SetStatusText(const QString& text);
void SetStatusText(const wchar_t* text);
