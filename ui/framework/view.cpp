#include "ui/framework/view.h"

#include "ui/framework/doc_template.h"
#include "ui/framework/document.h"
#include "ui/framework/mdi_child.h"

CView::CView(QWidget* parent) : QWidget(parent)
{
    // A view takes the focus when clicked or tabbed to, so its window's keys start from it.
    setFocusPolicy(Qt::StrongFocus);
}

CView::~CView()
{
    CDocument* document = document_;
    if (!document) return;
    document->RemoveView(this);
    // The last window of a document takes the document with it.
    if (document->GetViews().empty() && document->GetDocTemplate())
        document->GetDocTemplate()->RemoveDocument(document);
}

CMDIChildWnd* CView::GetParentFrame() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* frame = qobject_cast<CMDIChildWnd*>(w)) return frame;
    return nullptr;
}
