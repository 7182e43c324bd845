#pragma once
// The magnifier's arithmetic: how many image pixels fit the pane at a level, where the picture
// and its frame sit, and which part of the image a cursor position shows.

#include <cstdint>

struct ZoomGeometry {
    int level = 5;              // screen pixels per image pixel
    int columns = 1, rows = 1;  // image pixels shown across and down; odd, at least 1
    int bitmapWidth = 5, bitmapHeight = 5;
    int crossX = 2, crossY = 2;  // the crosshair in the picture
    int frameLeft = 0, frameTop = 0, frameWidth = 9, frameHeight = 9;
    int frameCentreX = 0, frameCentreY = 0;
    // Where the picture's top left corner goes in the pane.
    int PictureLeft() const { return frameCentreX - crossX; }
    int PictureTop() const { return frameCentreY - crossY; }
};

// For a client area of `width` x `height` pixels. A level below 1 (a hand-edited profile) draws
// at level 5.
ZoomGeometry ComputeZoomGeometry(int width, int height, int level);

// The part of the image the picture shows around image pixel (x, y).
struct ZoomClip {
    int64_t windowLeft = 0, windowTop = 0;  // image pixel at the picture's top left corner
    // The image rectangle that is drawn (right and bottom exclusive) and where it lands in the
    // picture; empty when nothing of the image is inside the window.
    int srcLeft = 0, srcTop = 0, srcRight = 0, srcBottom = 0;
    int dstLeft = 0, dstTop = 0;
    bool Empty() const { return srcRight <= srcLeft || srcBottom <= srcTop; }
    // Whether an image pixel lies inside the window.
    bool Inside(int64_t px, int64_t py, const ZoomGeometry& g) const
    {
        return px >= windowLeft && px < windowLeft + g.columns && py >= windowTop && py < windowTop + g.rows;
    }
};

ZoomClip SourceClip(const ZoomGeometry& g, int x, int y, int imageWidth, int imageHeight);
