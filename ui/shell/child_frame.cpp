/*
 * Opens each child frame maximized when it is the first visible window or the active one is
 * maximized.
 */
#include "ui/shell/child_frame.h"

#include <QMdiArea>

void CChildFrame::ActivateFrame()
{
    QMdiArea* area = mdiArea();
    QMdiSubWindow* active = area ? area->currentSubWindow() : nullptr;
    const bool first = !active || active == this || !active->isVisible();
    if (first || active->isMaximized()) showMaximized();
    CMDIChildWnd::ActivateFrame();
}
