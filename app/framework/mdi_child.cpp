/*
 * An MDI subwindow holding one view. The document is found through that view, and closing asks to
 * save only when this is the document's last view.
 */
#include "app/framework/mdi_child.h"

#include "app/framework/document.h"
#include "app/framework/view.h"

#include <QCloseEvent>
#include <QMdiArea>

CMDIChildWnd::CMDIChildWnd(QWidget* parent) : QMdiSubWindow(parent) {}

CDocument* CMDIChildWnd::GetActiveDocument() const { return view_ ? view_->GetDocument() : nullptr; }

void CMDIChildWnd::SetView(CView* view)
{
    // The subwindow takes the view as its widget; view_ is kept for the document lookup and for
    // focus.
    view_ = view;
    setWidget(view);
}

void CMDIChildWnd::ActivateFrame()
{
    show();
    if (QMdiArea* area = mdiArea()) area->setActiveSubWindow(this);
    if (view_) view_->setFocus();
}

void CMDIChildWnd::closeEvent(QCloseEvent* event)
{
    // Only the last window of a modified document asks; the others just close.
    CDocument* document = GetActiveDocument();
    // This window's own view is still counted, so a size of 1 means it is the last one. A
    // SaveModified of false ignores the close.
    if (document && document->GetViews().size() == 1 && !document->SaveModified()) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
}
