#pragma once
// A window's geometry without the window: where the image area sits, how client positions,
// image pixels and graph values convert, Ctrl alignment of markers and the pixel extent of the
// calibrated ranges.

#include "appcore/axes/axis_types.h"
#include "appcore/image/snap_to_line.h"

#include <string>

struct ClientRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const ClientRect&) const = default;
};

struct ViewLayout {
    ClientRect frame;            // the frame around the image area
    ClientRect horizontalBar;
    ClientRect verticalBar;
    PixelPoint imageOrigin;      // client position of the image area's top-left corner
    int shownWidth = 0;
    int shownHeight = 0;
    int scrollRangeH = 0;
    int scrollRangeV = 0;
    bool operator==(const ViewLayout&) const = default;
};

// Places frame, bars and image area in `client`; panelHeight is the mode panel's height, or a
// negative value when the window has none.
ViewLayout ComputeLayout(const ClientRect& client, int panelHeight, int imageWidth, int imageHeight);

// The scroll positions that count: a bar without range reads 0.
struct ScrollPosition {
    int h = 0;
    int v = 0;
};

// Client position to image pixel, converted even when outside; true when the position lies in
// the image area (edges included) and the pixel lies in the image.
bool ClientToImage(const ViewLayout& layout, ScrollPosition scroll, int imageWidth, int imageHeight, PixelPoint& p);
void ImageToClient(const ViewLayout& layout, ScrollPosition scroll, PixelPoint& p);

// Graph value of a pixel; false with X = Y = 0 while the axes are not accepted.
bool PixelToGraph(const AxisTransformation& t, bool axisSet, PixelPoint pixel, double& X, double& Y);

// The nearest pixel to a graph value. False (pixel untouched) when the transformation is singular
// or the value has no pixel (non-finite, out of int range, not positive on a logarithmic axis).
bool GraphToPixel(const AxisTransformation& t, double X, double Y, int& px, int& py);

// Ctrl alignment while placing a marker: slides the pixel onto the horizontal or vertical line
// through the reference marker (marker 2 with separate axes and three markers, else marker 0).
void AlignToMarker(const AxisMarkers& markers, PixelPoint& p);

// Moves every valid marker by -(dx, dy) and, when the axes are accepted, recomputes B1 and B2 so
// the calibration still passes through its reference markers (A1..A4 stay).
void ShiftMarkers(AxisMarkers& markers, AxisTransformation& t, bool axisSet, int dx, int dy);

struct AxisExtent {
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    int nx = 0;  // horizontal pixel extent of the marker ranges
    int ny = 0;
};
AxisExtent GetAxisPixelExtent(bool axisSet, const AxisMarkers& markers, const AxisTransformation& t);

// "%i of %i selected", "1 point" or "%i points".
std::wstring PointCountText(int selected, int total);
