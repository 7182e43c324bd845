/*
 * Holds a document's title, path, modified flag and views, and drives the save and close questions
 * through the UI services. Views join and leave through AddView and RemoveView, which keep each
 * view's back pointer and every frame title in step. The open's busy scope lives in opening_, so
 * it outlasts single calls and can be ended before a message box and begun again.
 */
#include "ui/framework/document.h"

#include "appcore/commands/message_box.h"
#include "ui/framework/busy_scope.h"
#include "ui/framework/doc_template.h"
#include "ui/framework/mdi_child.h"
#include "ui/framework/mdi_frame.h"
#include "ui/framework/ui_services.h"
#include "ui/framework/view.h"
#include "ui/framework/win_app.h"

#include <QFileInfo>

#include <algorithm>

CDocument::~CDocument()
{
    // Views that outlive the document must not keep pointing at it.
    for (CView* view : views_) view->document_ = nullptr;
}

void CDocument::BeginOpening(const QString& doing)
{
    // An empty text keeps the earlier one, so the template's bare second call shows "Opening
    // plot.png..." again; a scope already up is kept as it is.
    if (!doing.isEmpty()) openingText_ = doing;
    if (!opening_) opening_ = std::make_unique<BusyScope>(openingText_);
}

void CDocument::EndOpening() { opening_.reset(); }

void CDocument::SetTitle(const QString& title)
{
    title_ = title;
    UpdateFrameTitles();
}

void CDocument::SetPathName(const QString& path, bool addToRecentFiles)
{
    // The path is stored absolute while the title is only the file name: "docs/a.png" gives the
    // title "a.png".
    pathName_ = QFileInfo(path).absoluteFilePath();
    SetTitle(QFileInfo(path).fileName());
    if (addToRecentFiles)
        if (CWinApp* app = CWinApp::Instance()) app->AddToRecentFileList(pathName_);
}

void CDocument::UpdateAllViews(CView* sender, long hint)
{
    for (CView* view : views_)
        if (view != sender) view->OnUpdate(sender, hint);
}

bool CDocument::SaveModified()
{
    if (!modified_) return true;
    QString name = title_;
    if (name.isEmpty() && template_) name = template_->GetDocString(1);
    const int answer = Ui().MessageBox(CWinApp::Instance() ? CWinApp::Instance()->GetMainWnd() : nullptr,
                                       QStringLiteral("Save changes to %1?").arg(name),
                                       QStringLiteral("Koptra"), MB_YESNOCANCEL | MB_ICONWARNING);
    // Cancel stops the close; No discards the changes; Yes saves, and the close goes on only when
    // that save succeeds.
    if (answer == IDCANCEL) return false;
    if (answer == IDNO) return true;
    return DoFileSave();
}

bool CDocument::DoSave(const QString& path)
{
    QString target = path;
    if (target.isEmpty()) {
        FileDialogRequest request;
        request.caption = QStringLiteral("Save As");
        if (template_) {
            const QString ext = template_->GetDocString(4);
            // With part 3 "Pictures" and part 4 ".png", the filter is "Pictures|*.png|" and the
            // default extension is "png".
            request.filter = template_->GetDocString(3) + u'|' + u'*' + ext + u'|';
            request.defaultExtension = ext.mid(1);
        }
        request.initialName = title_;
        target = Ui().GetSaveFileName(CWinApp::Instance() ? CWinApp::Instance()->GetMainWnd() : nullptr, request);
        // A cancelled dialog returns an empty name: nothing is saved and the caller sees false.
        if (target.isEmpty()) return false;
    }
    if (!OnSaveDocument(target)) return false;
    // Flag and path change only after a successful save, so a failed save keeps the old name and
    // the modified state.
    SetModifiedFlag(false);
    SetPathName(target);
    return true;
}

void CDocument::UpdateFrameTitles()
{
    // Two views give "name:1" and "name:2"; a single view gives the plain title.
    const bool numbered = views_.size() > 1;
    for (size_t i = 0; i < views_.size(); ++i) {
        if (CMDIChildWnd* frame = views_[i]->GetParentFrame())
            frame->setWindowTitle(numbered ? title_ + u':' + QString::number(i + 1) : title_);
    }
}

void CDocument::AddView(CView* view)
{
    views_.push_back(view);
    view->document_ = this;
    UpdateFrameTitles();
}

void CDocument::RemoveView(CView* view)
{
    std::erase(views_, view);
    view->document_ = nullptr;
    UpdateFrameTitles();
}
