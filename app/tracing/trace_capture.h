#pragma once
// What a trace takes from the window before it starts: the image at 32 bits per pixel and the
// settings of the moment, so the trace never looks at the live document or window again.

#include "app/tracing/curve_tracer.h"
#include "imagelayer/bitmap.h"

// False when the image is empty or memory runs out. The pixel buffer `input` holds already is
// reused when its size fits; with `pixelsCurrent` (it was read from this image as it is now)
// and the right size, it is not read again.
bool CaptureTraceInput(const ImageBitmap& image, Colorref background, std::vector<PixelPoint> anchors,
                       int windowSize, TraceDirection direction, TraceInput& input, bool pixelsCurrent = false);
