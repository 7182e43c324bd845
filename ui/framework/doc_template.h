#pragma once
// The document template: makes documents, their child frames and views, and owns the open
// documents. Its string is "\nName\nFileNewName\nFilter name\n.ext\nType id\nType name".

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class CDocument;
class CMDIChildWnd;
class CView;

class CDocTemplate {
public:
    using DocumentFactory = std::function<std::unique_ptr<CDocument>()>;
    using FrameFactory = std::function<CMDIChildWnd*()>;
    using ViewFactory = std::function<CView*()>;

    CDocTemplate(QString templateString, DocumentFactory makeDocument, FrameFactory makeFrame,
                 ViewFactory makeView);
    ~CDocTemplate();

    // Part `index` of the template string (0 window title, 1 document name, 2 new-file name,
    // 3 filter name, 4 extension, 5 type id, 6 type name).
    QString GetDocString(int index) const;

    // A new document (empty path) or the document read from `path`, with its first window
    // shown and active; null when the document refuses (it has reported why).
    CDocument* OpenDocumentFile(const QString& path);

    // The building blocks, for documents made another way.
    std::unique_ptr<CDocument> CreateDocument() const;
    CDocument* AddDocument(std::unique_ptr<CDocument> document);
    CMDIChildWnd* CreateNewFrame(CDocument* document);
    void InitialUpdateFrame(CMDIChildWnd* frame);
    // "Name1", "Name2", ...: the next number; it counts only once the document has opened
    // (TakeUntitledNumber), so a cancelled or failed new document uses none.
    void SetDefaultTitle(CDocument* document);
    void TakeUntitledNumber() { ++untitledCount_; }
    // Deletes a document that no longer has views.
    void RemoveDocument(CDocument* document);

    const std::vector<std::unique_ptr<CDocument>>& Documents() const { return documents_; }
    CDocument* FindOpenDocument(const QString& path) const;

private:
    QStringList parts_;
    DocumentFactory makeDocument_;
    FrameFactory makeFrame_;
    ViewFactory makeView_;
    std::vector<std::unique_ptr<CDocument>> documents_;
    int untitledCount_ = 0;
};
