#include "imagelayer/pixel_map.h"

#include "imagelayer/bitdepth.h"
#include "imagelayer/checked_size.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <new>
#include <vector>

namespace {

// The 32-bit working copy of a target and, when separate, of its source.
struct PixelCopies {
    ImageBitmap target;
    std::vector<uint32_t> source;  // empty when the target is its own source
};

bool MakeCopies(const ImageBitmap& target, const ImageBitmap& source, bool topDown, PixelCopies& copies)
{
    if (target.IsEmpty()) return false;
    const bool separate = !source.IsEmpty() && &source != &target;
    if (separate && (source.Width() != target.Width() || source.Height() != target.Height())) return false;

    copies.target = ImageBitmap::Create(target.Width(), target.Height(), 32, topDown);
    if (!copies.target) return false;
    if (!GetDibBits(target, 32, topDown, copies.target.Bits(), copies.target.ImageSize())) return false;
    if (separate) {
        try {
            copies.source.resize(static_cast<size_t>(target.Width()) * static_cast<size_t>(target.Height()));
        } catch (const std::bad_alloc&) {
            return false;
        }
        // A 32-bit row is exactly 4 * width bytes, so the buffer needs no padding.
        if (!GetDibBits(source, 32, topDown, reinterpret_cast<uint8_t*>(copies.source.data()),
                        copies.source.size() * 4))
            return false;
    }
    return true;
}

void Replace(ImageBitmap& target, ImageBitmap&& result)
{
    target = std::move(result);
    MinimizeBitDepth(target);
}

}  // namespace

int ForEachPixel(ImageBitmap& target, const ImageBitmap& source, PixelCallback callback, void* user)
{
    PixelCopies copies;
    if (!callback || !MakeCopies(target, source, false, copies)) return 0;

    uint32_t* pixels = reinterpret_cast<uint32_t*>(copies.target.Bits());
    const uint32_t* sourcePixels = copies.source.empty() ? nullptr : copies.source.data();
    const size_t width = static_cast<size_t>(target.Width());
    const size_t height = static_cast<size_t>(target.Height());
    const size_t chunkLength = std::min(width, height);
    const size_t chunks = std::max(width, height);

    auto runChunk = [&](size_t chunk) {
        const size_t begin = chunk * chunkLength;
        for (size_t i = begin; i < begin + chunkLength; ++i)
            callback(pixels + i, sourcePixels ? sourcePixels[i] : pixels[i], user);
    };
    if (chunks == 1) runChunk(0);
    else tbb::parallel_for(size_t{0}, chunks, runChunk);

    Replace(target, std::move(copies.target));
    return 1;
}

int FloodFillPixels(const BitmapPoint& start, ImageBitmap& target, const ImageBitmap& source,
                    PixelCallback callback, void* user)
{
    if (!callback || target.IsEmpty() || start.x < 0 || start.y < 0 || start.x >= target.Width() ||
        start.y >= target.Height())
        return 0;
    PixelCopies copies;
    if (!MakeCopies(target, source, true, copies)) return 0;

    const int width = target.Width();
    const int height = target.Height();
    uint32_t* pixels = reinterpret_cast<uint32_t*>(copies.target.Bits());
    auto indexOf = [width](int x, int y) { return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x); };
    auto visit = [&](int x, int y) {
        const size_t i = indexOf(x, y);
        return callback(pixels + i, copies.source.empty() ? pixels[i] : copies.source[i], user);
    };

    // Allocated before the first callback runs: once callbacks ran, the target is replaced.
    std::vector<uint8_t> filled;
    std::vector<BitmapPoint> stack;  // full coordinates: any width and height fill right
    try {
        filled.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        stack.reserve(1024);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (visit(start.x, start.y)) {
        filled[indexOf(start.x, start.y)] = 1;
        stack.push_back(start);
        while (!stack.empty()) {
            const BitmapPoint p = stack.back();
            stack.pop_back();
            const BitmapPoint neighbours[4] = {{p.x - 1, p.y}, {p.x + 1, p.y}, {p.x, p.y - 1}, {p.x, p.y + 1}};
            for (const BitmapPoint& n : neighbours) {
                if (n.x < 0 || n.y < 0 || n.x >= width || n.y >= height || filled[indexOf(n.x, n.y)]) continue;
                if (!visit(n.x, n.y)) continue;
                filled[indexOf(n.x, n.y)] = 1;
                try {
                    stack.push_back(n);
                } catch (const std::bad_alloc&) {
                    return 0;
                }
            }
        }
    }
    Replace(target, std::move(copies.target));
    return 1;
}
