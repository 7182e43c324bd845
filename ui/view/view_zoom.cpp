// The view's side of the magnifier: what it shows at a cursor position.

#include "ui/document/koptra_doc.h"
#include "ui/shell/koptra_app.h"
#include "ui/shell/main_frame.h"
#include "ui/panes/user_controls.h"
#include "ui/view/koptra_view.h"
#include "ui/shell/zoom_points.h"
#include "ui/shell/zoom_view.h"

#include <QCursor>

#include <algorithm>

void CKoptraView::UpdateZoomView(const QPoint* client)
{
    CKoptraApp* app = CKoptraApp::Instance();
    CMainFrame* frame = app ? app->MainFrame() : nullptr;
    CZoomView* zoom = frame ? frame->zoomView() : nullptr;
    if (!zoom) return;
    const CKoptraDoc* doc = GetDocument();
    if (!client || !doc) {
        zoom->ClearZoom();
        return;
    }
    RefreshDisplayImage();
    PixelPoint p{client->x(), client->y()};
    ClientToImage(p);  // outside the image the pixel is still where the cursor points
    // Read only: moving the mouse must not write into a box the user is typing in.
    const int scanWindow = UsesScanWindow() ? ScanWindowSize() : 0;
    ZoomOverlay overlay;
    overlay.dataSets = DataPaneShown() ? &data.dataSets : nullptr;
    overlay.pointIndex = zoomPoints_.get();
    overlay.connect = data.connect != 0;
    overlay.traceMode = data.mode == TraceCurve;
    // While a worker runs, the path is the last report's, traced for other anchors.
    overlay.tracePath = TraceWorkerBusy() ? nullptr : &data.tracePath;
    overlay.anchors = &data.tracePoints;
    zoom->RenderZoom(scanWindow, display_, p.x, p.y, overlay);
}

void CKoptraView::UpdateZoomViewAtCursor()
{
    const QPoint c = cursorPosition ? cursorPosition() : mapFromGlobal(QCursor::pos());
    const bool here = cursorPosition ? rect().contains(c) : underMouse();
    UpdateZoomView(here ? &c : nullptr);
}
