#pragma once
// The magnifier pane: the image pixels around the cursor enlarged 5, 11 or 17 times, with the
// current set's points and lines, the traced curve and its anchors, the scan window and a
// crosshair. The picture is drawn off-screen and reaches the pane in one blit.

#include "appcore/settings/settings.h"
#include "appcore/data/data_sets.h"
#include "appcore/data/trace_point.h"
#include "appcore/geometry/zoom_geometry.h"
#include "ui/framework/bitmap_display.h"
#include "ui/view/mark_layer.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <vector>

class ZoomPointFinder;

// What a rendering shows besides the image.
struct ZoomOverlay {
    const DataSets* dataSets = nullptr;  // the current set's points; null: none
    // The index of those points, kept by the window whose sets they are from move to move;
    // null: one made for this picture.
    ZoomPointFinder* pointIndex = nullptr;
    bool connect = false;
    bool traceMode = false;
    const TracePath* tracePath = nullptr;  // the traced curve; null while a worker writes it
    const std::vector<TracePoint>* anchors = nullptr;
};

struct ZoomColors {
    QColor background, mark, selected;
};

// Draws the magnified neighbourhood of image pixel (x, y) into `picture` (already sized for
// `g`): the background, the image window (only that part of `image` is read), the overlays, the
// scan window (w > 0) and the crosshair. `marks` holds the marks' buffers from picture to picture.
void RenderZoomPicture(QImage& picture, const ZoomGeometry& g, int scanWindow, const BitmapDisplay& image, int x,
                       int y, const ZoomOverlay& overlay, const ZoomColors& colors, MarkLayer& marks);

class CZoomView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSmall = kZoomLevels[0];
    static constexpr int kMedium = kZoomLevels[1];
    static constexpr int kLarge = kZoomLevels[2];
    // The pane's menu commands beside the zoom levels.
    static constexpr int kHideCommand = 32840;
    static constexpr int kFloatCommand = 130;

    // Size and level from the settings ZoomW, ZoomH and ZoomLevel.
    explicit CZoomView(QWidget* parent = nullptr);

    int zoomLevel;
    // Kept equal to the pane's current size.
    int width;
    int height;

    QSize sizeHint() const override { return {width, height}; }

    // A new picture for the current size and level, then cleared.
    void RecreateBitmap();
    // Fills the picture with the dialog colour and draws the crosshair in the marker colour;
    // nothing when it is cleared already.
    void ClearZoom();
    // Draws the neighbourhood of image pixel (x, y) of `image`; scanWindow 0 draws no scan window.
    void RenderZoom(int scanWindow, const BitmapDisplay& image, int x, int y, const ZoomOverlay& overlay);
    bool IsCleared() const { return cleared_; }
    // How many pictures were rendered (a mouse move renders at most one).
    int RenderCount() const { return renders_; }
    // Marks the picture as drawn over, so the next ClearZoom draws again.
    void MarkRendered() { cleared_ = false; }
    const QImage& Picture() const { return picture_; }
    const ZoomGeometry& Geometry() const { return geometry_; }
    // The entries of the right-click menu as they would show now, and what an entry runs: the
    // levels go to the main window, Hide and Float act on the dock.
    QStringList MenuEntries() const;
    void RunMenuCommand(int id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    ZoomGeometry geometry_;
    QImage picture_;
    MarkLayer marks_;  // the marks' buffers, kept from picture to picture
    bool cleared_ = false;
    int renders_ = 0;
};
