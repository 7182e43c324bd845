#include "imagelayer/pixel_map.h"

#include "imagelayer/bitdepth.h"
#include "imagelayer/checked_size.h"

#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <new>
#include <vector>

namespace {

// Below this many pixels starting threads costs more than the work: the chunks run inline.
constexpr size_t kInlinePixels = size_t{1} << 17;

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

// Each chunk decodes its own pixels (and the source's) into a buffer of its thread, runs the
// callbacks there and stores the results straight into the 24-bit result: no full 32-bit copy
// of the image is ever made. The result loses only the fourth byte, which the reduction that
// follows drops at any depth anyway.
int ForEachPixel(ImageBitmap& target, const ImageBitmap& source, PixelCallback callback, void* user)
{
    if (!callback || target.IsEmpty()) return 0;
    const bool separate = !source.IsEmpty() && &source != &target;
    if (separate && (source.Width() != target.Width() || source.Height() != target.Height())) return 0;

    const int width = target.Width();
    const int height = target.Height();
    ImageBitmap result = ImageBitmap::Create(width, height, 24, false);
    if (!result) return 0;

    const size_t chunkLength = static_cast<size_t>(std::min(width, height));
    const size_t chunks = static_cast<size_t>(std::max(width, height));
    struct Buffers {
        std::vector<uint32_t> pixels;
        std::vector<uint32_t> source;
    };
    tbb::enumerable_thread_specific<Buffers> buffers;

    auto runChunk = [&](size_t chunk) {
        Buffers& own = buffers.local();
        if (own.pixels.size() != chunkLength) {
            own.pixels.resize(chunkLength);
            if (separate) own.source.resize(chunkLength);
        }
        // Memory order of a bottom-up 32-bit image: index i is in row i / width from the bottom.
        const size_t begin = chunk * chunkLength;
        for (size_t done = 0; done < chunkLength;) {
            const size_t i = begin + done;
            const int fromBottom = static_cast<int>(i / static_cast<size_t>(width));
            const int x = static_cast<int>(i % static_cast<size_t>(width));
            const int count = static_cast<int>(std::min(chunkLength - done, static_cast<size_t>(width - x)));
            ReadRowSpan32(target, height - 1 - fromBottom, x, count, own.pixels.data() + done);
            if (separate) ReadRowSpan32(source, height - 1 - fromBottom, x, count, own.source.data() + done);
            done += static_cast<size_t>(count);
        }
        uint32_t* pixels = own.pixels.data();
        for (size_t k = 0; k < chunkLength; ++k)
            callback(pixels + k, separate ? own.source[k] : pixels[k], user);
        for (size_t done = 0; done < chunkLength;) {
            const size_t i = begin + done;
            const size_t fromBottom = i / static_cast<size_t>(width);
            const size_t x = i % static_cast<size_t>(width);
            const size_t count = std::min(chunkLength - done, static_cast<size_t>(width) - x);
            uint8_t* out = result.Bits() + fromBottom * result.Stride() + 3 * x;
            for (size_t k = 0; k < count; ++k, out += 3) {
                const uint32_t p = pixels[done + k];
                out[0] = static_cast<uint8_t>(p);
                out[1] = static_cast<uint8_t>(p >> 8);
                out[2] = static_cast<uint8_t>(p >> 16);
            }
            done += count;
        }
    };
    try {
        if (chunks == 1 || static_cast<size_t>(width) * static_cast<size_t>(height) < kInlinePixels) {
            for (size_t c = 0; c < chunks; ++c) runChunk(c);
        } else {
            tbb::parallel_for(size_t{0}, chunks, runChunk);
        }
    } catch (const std::bad_alloc&) {
        return 0;  // a chunk buffer could not be had; the target is untouched
    }

    Replace(target, std::move(result));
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
