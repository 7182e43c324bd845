// The window's side of curve tracing: starting and stopping the tracer, the trace pane, and the
// anchors and traced path over the image.

#include "app/view/koptra_view.h"

#include <QPainter>

void CKoptraView::StartTrace()
{
    // The tracer takes over from here; without it a window in TraceCurve has no anchors.
    SetHelpText(QStringLiteral("Click on a curve to start tracing...."));
}

void CKoptraView::StopTrace() {}

void CKoptraView::RefreshTracePane() {}

void CKoptraView::DrawTraceOverlay(QPainter&) const {}

void CKoptraView::LeftUpTraceCurve(PixelPoint) {}

void CKoptraView::MoveTraceSelection(int, int) {}
