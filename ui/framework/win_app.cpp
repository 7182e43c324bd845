/*
 * Implements the application object: it registers the global commands (exit, new, recent-file
 * entries), keeps the current instance in a file-level pointer and passes opens on to the document
 * template. OpenDocumentFile first looks for a document already open on the path and brings its
 * first view's frame forward. A recent-file entry that fails to open is removed, and the main
 * frame's list is refreshed. ExitInstance writes the recent list back to the profile, and the free
 * functions reach the main frame through Instance().
 */
#include "ui/framework/win_app.h"

#include "appcore/commands/command_ids.h"
#include "ui/framework/doc_template.h"
#include "ui/framework/document.h"
#include "ui/framework/mdi_child.h"
#include "ui/framework/mdi_frame.h"
#include "ui/framework/text_field_guard.h"
#include "ui/framework/view.h"

namespace {
// The most recently constructed application; only that same object's destructor clears it.
CWinApp* instance = nullptr;
}

CWinApp::CWinApp() : profile_(std::make_unique<SettingsProfile>()), textFields_(std::make_unique<TextFieldGuard>())
{
    instance = this;
    OnCommand(ID_APP_EXIT, [this] {
        if (mainWnd_) mainWnd_->close();
    });
    OnCommand(ID_FILE_NEW, [this] {
        if (template_) template_->OpenDocumentFile(QString());
    });
    // Each recent-file id maps to a list position, so ID_FILE_MRU_FIRST + 2 opens the third entry.
    // An id past the list's current length does nothing, and the update handler disables it.
    OnCommandRange(ID_FILE_MRU_FIRST, ID_FILE_MRU_LAST, [this](int id) {
        const int index = id - ID_FILE_MRU_FIRST;
        const auto& entries = recentFiles_.Entries();
        if (index >= static_cast<int>(entries.size())) return;
        // An entry that no longer opens leaves the list.
        if (!OpenDocumentFile(QString::fromStdWString(entries[index]))) {
            recentFiles_.Remove(index);
            if (mainWnd_) mainWnd_->RefreshRecentFiles();
        }
    }, [this](CCmdUI& ui) {
        ui.Enable(ui.Id() - ID_FILE_MRU_FIRST < static_cast<int>(recentFiles_.Entries().size()));
    });
}

CWinApp::~CWinApp()
{
    // Windows before documents: a view's end may delete its document.
    mainWnd_.reset();
    template_.reset();
    // A later-constructed application that replaced the pointer keeps it.
    if (instance == this) instance = nullptr;
}

CWinApp* CWinApp::Instance() { return instance; }

void CWinApp::AddToRecentFileList(const QString& path)
{
    recentFiles_.Add(path.toStdWString());
    if (mainWnd_) mainWnd_->RefreshRecentFiles();
}

void CWinApp::SetDocTemplate(std::unique_ptr<CDocTemplate> docTemplate) { template_ = std::move(docTemplate); }

void CWinApp::SetMainWnd(std::unique_ptr<CMDIFrameWnd> frame) { mainWnd_ = std::move(frame); }

void CWinApp::LoadStdProfileSettings() { recentFiles_.Load(*profile_); }

CDocument* CWinApp::OpenDocumentFile(const QString& path)
{
    if (!template_ || path.isEmpty()) return nullptr;
    // The same path is not loaded twice. The first view's frame is activated and the existing
    // document is returned, even when the document has no view.
    if (CDocument* open = template_->FindOpenDocument(path)) {
        if (!open->GetViews().empty())
            if (CMDIChildWnd* frame = open->GetViews().front()->GetParentFrame()) frame->ActivateFrame();
        return open;
    }
    return template_->OpenDocumentFile(path);
}

bool CWinApp::SaveAllModified()
{
    if (!template_) return true;
    // Stops at the first document whose prompt is cancelled; later documents are not asked.
    for (const auto& document : template_->Documents())
        if (!document->SaveModified()) return false;
    return true;
}

int CWinApp::ExitInstance()
{
    // The recent list goes into the profile first, then the settings store is synced so the write
    // reaches storage before exit.
    recentFiles_.Save(*profile_);
    profile_->Settings().sync();
    return 0;
}

void SetStatusText(const QString& text)
{
    if (CWinApp* app = CWinApp::Instance())
        if (CMDIFrameWnd* frame = app->GetMainWnd()) frame->SetMessageText(text);
}

// A null pointer shows as empty text.
void SetStatusText(const wchar_t* text) { SetStatusText(QString::fromWCharArray(text ? text : L"")); }

QWidget* MainWindow()
{
    CWinApp* app = CWinApp::Instance();
    return app ? app->GetMainWnd() : nullptr;
}
