#include "ui/framework/mdi_child.h"

#include "ui/framework/document.h"
#include "ui/framework/view.h"

#include <QAction>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMenu>

CMDIChildWnd::CMDIChildWnd(QWidget* parent) : QMdiSubWindow(parent)
{
    // The toolkit's system menu brings the desktop's close keys (Ctrl+W among them), which would
    // take keys of the command table; an MDI child keeps only Ctrl+F4 to close, on an action of
    // its own (the system menu's actions see no keys while the menu is hidden).
    const QKeySequence closeKey(Qt::CTRL | Qt::Key_F4);
    if (QMenu* menu = systemMenu())
        for (QAction* action : menu->actions()) {
            const bool closes = action->shortcuts().contains(closeKey);
            action->setShortcuts({});
            if (closes) action->setText(action->text() + u'\t' + closeKey.toString(QKeySequence::NativeText));
        }
    auto* close = new QAction(this);
    close->setShortcut(closeKey);
    close->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(close, &QAction::triggered, this, &QWidget::close);
    addAction(close);
}

CDocument* CMDIChildWnd::GetActiveDocument() const { return view_ ? view_->GetDocument() : nullptr; }

void CMDIChildWnd::SetView(CView* view)
{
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
    // The last window of a modified document asks, and so does one whose own work would go with
    // it; the others just close.
    CDocument* document = GetActiveDocument();
    const bool losesWork = document && (document->GetViews().size() == 1 || document->ViewHoldsOwnWork(view_));
    if (losesWork && !document->SaveModified()) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
}
