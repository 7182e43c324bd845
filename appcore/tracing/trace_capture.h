#pragma once
// What a trace takes from the window before it starts: the image at 32 bits per pixel and the
// settings of the moment, so the trace never looks at the live document or window again.

#include "appcore/tracing/curve_tracer.h"
#include "imagelayer/bitmap.h"

// False when the image is empty or memory runs out. The pixel buffer `input` holds already is
// reused when its size fits, and is not read again when it was read at `imageVersion`, the
// image's content version now.
bool CaptureTraceInput(const ImageBitmap& image, unsigned imageVersion, Colorref background,
                       std::vector<PixelPoint> anchors, int windowSize, TraceDirection direction, TraceInput& input);
