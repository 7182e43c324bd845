/*
 * Fills a TraceInput from the image at 32 bits per pixel, reusing the pixel buffer `input` already
 * holds when its size matches. The read is skipped when that buffer was read at the same image
 * version. All fields are set on a separate TraceInput that replaces `input` only at the end.
 */
#include "appcore/tracing/trace_capture.h"

#include "base/checked_size.h"

#include <new>

bool CaptureTraceInput(const ImageBitmap& image, unsigned imageVersion, Colorref background,
                       std::vector<PixelPoint> anchors, int windowSize, TraceDirection direction, TraceInput& input)
{
    if (image.IsEmpty()) return false;
    size_t count = 0;
    if (!checked::Mul(static_cast<size_t>(image.Width()), static_cast<size_t>(image.Height()), count)) return false;
    TraceInput captured;
    // A buffer of the same word count moves over with its image version.
    const bool fits = input.pixels.size() == count;
    if (fits) {
        captured.pixels = std::move(input.pixels);
    } else {
        try {
            captured.pixels = TracePixels(count);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    // A 32-bit top-down read has no row padding: one word per pixel.
    if (captured.pixels.ImageVersion() != imageVersion) {
        if (!GetDibBits(image, 32, true, reinterpret_cast<uint8_t*>(captured.pixels.data()), count * sizeof(uint32_t)))
            return false;
        captured.pixels.SetImageVersion(imageVersion);
    }
    captured.width = image.Width();
    captured.height = image.Height();
    captured.background = background;
    captured.anchors = std::move(anchors);
    captured.windowSize = windowSize;
    captured.direction = direction;
    input = std::move(captured);
    return true;
}
