#pragma once
// A document: the data behind one or more views. The last view to close deletes it.

#include "ui/framework/busy_scope.h"
#include "ui/framework/cmd_target.h"

#include <QString>

#include <memory>
#include <vector>

class CDocTemplate;
class CView;

class CDocument : public CCmdTarget {
public:
    CDocument() = default;
    ~CDocument() override;
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    const QString& GetTitle() const { return title_; }
    void SetTitle(const QString& title);
    const QString& GetPathName() const { return pathName_; }
    // Sets the path, the title (the file name) and, when asked, the recent-file entry.
    virtual void SetPathName(const QString& path, bool addToRecentFiles = true);

    bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool modified = true) { modified_ = modified; }

    const std::vector<CView*>& GetViews() const { return views_; }
    CDocTemplate* GetDocTemplate() const { return template_; }
    void UpdateAllViews(CView* sender, long hint = 0);

    virtual bool OnNewDocument() { return true; }
    virtual bool OnOpenDocument(const QString& /*path*/) { return true; }
    virtual bool OnSaveDocument(const QString& /*path*/) { return false; }
    // A modified document asks whether to save; false when the user cancels or saving fails.
    virtual bool SaveModified();
    // Whether `view` holds work that lives in no other window of the document, so that closing
    // it while others stay would lose that work: such a window asks like the last one. Windows
    // that only present the document hold none.
    virtual bool ViewHoldsOwnWork(const CView* /*view*/) const { return false; }
    // Asked before New Window opens another view; a document that cannot take one says why
    // and returns false.
    virtual bool CanOpenAnotherView() { return true; }
    // Saves under `path`, asking for a name when it is empty.
    bool DoSave(const QString& path);
    // The save of the close question: DoSave under the document's path by default. A document
    // whose path names a file it cannot save into (say, the image it was opened from) decides.
    virtual bool DoFileSave() { return DoSave(pathName_); }

    // The busy scope of an open, from the read to the first paint of the document's windows, so
    // the open is one piece of long work. The document begins it once it knows the file (after
    // any dialog) and ends it before a box; the template begins it again, with the text it had,
    // for the windows, and ends it once they are painted.
    void BeginOpening(const QString& doing = QString());
    void EndOpening();
    // After the template made and updated the document's first window: the further windows an
    // opened file holds, each made and updated in turn, so the document is whole when the open
    // returns.
    virtual void OpenFurtherWindows() {}

    // Frame titles follow the document title ("name:2" when it has several windows).
    void UpdateFrameTitles();

private:
    friend class CView;
    friend class CDocTemplate;
    void AddView(CView* view);
    void RemoveView(CView* view);

    CDocTemplate* template_ = nullptr;
    std::vector<CView*> views_;
    QString title_;
    QString pathName_;
    bool modified_ = false;
    std::unique_ptr<BusyScope> opening_;
    QString openingText_;
};
