/*
 * Turns a template string and three factories into open documents. OpenDocumentFile creates the
 * document and has it initialise or read itself, then takes ownership, builds a frame and view,
 * links the view to the document, runs the first update and activates the frame. The template owns
 * every document in documents_, while frames close themselves through Qt. A busy scope held by the
 * document spans the read, every window and the first paint.
 */
#include "ui/framework/doc_template.h"

#include "ui/framework/busy_scope.h"
#include "ui/framework/document.h"
#include "ui/framework/mdi_child.h"
#include "ui/framework/mdi_frame.h"
#include "ui/framework/view.h"
#include "ui/framework/win_app.h"

#include <QFileInfo>

#include <algorithm>

CDocTemplate::CDocTemplate(QString templateString, DocumentFactory makeDocument, FrameFactory makeFrame,
                           ViewFactory makeView)
    : parts_(templateString.split(u'\n')),
      makeDocument_(std::move(makeDocument)),
      makeFrame_(std::move(makeFrame)),
      makeView_(std::move(makeView))
{
}

CDocTemplate::~CDocTemplate() = default;

// QStringList::value gives an empty string for an index out of range, so a short template string
// yields empty parts rather than failing.
QString CDocTemplate::GetDocString(int index) const { return parts_.value(index); }

std::unique_ptr<CDocument> CDocTemplate::CreateDocument() const
{
    return makeDocument_ ? makeDocument_() : nullptr;
}

CDocument* CDocTemplate::AddDocument(std::unique_ptr<CDocument> document)
{
    if (!document) return nullptr;
    document->template_ = this;
    documents_.push_back(std::move(document));
    return documents_.back().get();
}

CMDIChildWnd* CDocTemplate::CreateNewFrame(CDocument* document)
{
    CWinApp* app = CWinApp::Instance();
    // Nothing is made without a main window to hold the frame.
    if (!document || !makeFrame_ || !makeView_ || !app || !app->GetMainWnd()) return nullptr;
    CMDIChildWnd* frame = makeFrame_();
    CView* view = makeView_();
    // When only one factory succeeded, its result is deleted here because nothing owns it yet.
    if (!frame || !view) {
        delete view;
        delete frame;
        return nullptr;
    }
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->SetView(view);
    app->GetMainWnd()->AddChildFrame(frame);
    document->AddView(view);
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CMDIChildWnd* frame)
{
    if (!frame) return;
    if (CView* view = frame->GetActiveView()) view->OnInitialUpdate();
    frame->ActivateFrame();
}

void CDocTemplate::SetDefaultTitle(CDocument* document)
{
    // The number is only peeked: with untitledCount_ at 2 the title becomes "Name3", and the count
    // stays 2 until TakeUntitledNumber.
    document->SetTitle(GetDocString(1) + QString::number(untitledCount_ + 1));
}

void CDocTemplate::RemoveDocument(CDocument* document)
{
    const auto it = std::find_if(documents_.begin(), documents_.end(),
                                 [document](const auto& d) { return d.get() == document; });
    if (it != documents_.end()) documents_.erase(it);
}

CDocument* CDocTemplate::FindOpenDocument(const QString& path) const
{
    // Paths are compared in absolute form, the form SetPathName stores; an unsaved document with
    // an empty path never matches.
    const QString wanted = QFileInfo(path).absoluteFilePath();
    for (const auto& d : documents_)
        if (!d->GetPathName().isEmpty() && d->GetPathName() == wanted) return d.get();
    return nullptr;
}

CDocument* CDocTemplate::OpenDocumentFile(const QString& path)
{
    std::unique_ptr<CDocument> created = CreateDocument();
    if (!created) return nullptr;
    // Set before the read so the document can reach its template while initialising or reading;
    // AddDocument sets it again.
    created->template_ = this;
    // One scope over the whole open: the read, every window and the first paint. A new document
    // begins it itself once its dialog has closed; a failed one ends it with itself.
    if (path.isEmpty()) {
        SetDefaultTitle(created.get());
        // A refused document is destroyed with `created` on this return; no title number has been
        // taken.
        if (!created->OnNewDocument()) return nullptr;
    } else {
        created->BeginOpening(DoingWithFile(QStringLiteral("Opening"), path));
        if (!created->OnOpenDocument(path)) return nullptr;
        // A freshly read document starts unmodified, and its path also sets the title and the
        // recent-file entry.
        created->SetModifiedFlag(false);
        created->SetPathName(path);
    }
    CDocument* document = AddDocument(std::move(created));
    // With no text the scope reuses the text kept from the first call; when the scope is still up
    // this does nothing.
    document->BeginOpening();  // again, when a box of the read ended it
    CMDIChildWnd* frame = CreateNewFrame(document);
    if (!frame) {
        // Removing the document deletes it, since the template is its only owner.
        RemoveDocument(document);
        return nullptr;
    }
    // Only a new document that got its window uses up a number.
    if (path.isEmpty()) TakeUntitledNumber();
    InitialUpdateFrame(frame);
    document->OpenFurtherWindows();
    // The first paint, which prepares the picture's display, still under the scope.
    if (CWinApp* app = CWinApp::Instance(); app && app->GetMainWnd())
        if (CMDIChildWnd* active = app->GetMainWnd()->MDIGetActive()) active->repaint();
    document->EndOpening();
    return document;
}
