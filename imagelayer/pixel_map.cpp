#include "imagelayer/pixel_map.h"

#include "imagelayer/bitdepth.h"
#include "base/checked_size.h"
#include "base/parallel_ranges.h"
#include "imagelayer/pixel_pack.h"

#include <algorithm>
#include <array>
#include <new>
#include <vector>

namespace {

// The longest chunk, min(W, H), of an image small enough to run inline.
constexpr size_t kInlineChunk = 362;
static_assert(kInlineChunk * kInlineChunk < kParallelPixels && (kInlineChunk + 1) * (kInlineChunk + 1) >= kParallelPixels);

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

// Chunk i holds the 32-bit pixels [i * length, (i + 1) * length) of a bottom-up W x H image:
// spans of rows, each span one piece of a row. Calls span(fromBottom, x, count, offset) for
// each, offset being the span's first pixel within the chunk.
template <typename Span>
void ForEachSpan(size_t chunk, size_t length, size_t width, const Span& span)
{
    const size_t begin = chunk * length;
    for (size_t done = 0; done < length;) {
        const size_t fromBottom = (begin + done) / width;
        const size_t x = (begin + done) % width;
        const size_t count = std::min(length - done, width - x);
        span(fromBottom, x, count, done);
        done += count;
    }
}

}  // namespace

// Each chunk decodes its own pixels (and the source's) into a buffer of its thread, runs the
// callbacks there and stores the results as 24-bit pixels: no full 32-bit copy of the image is
// ever made. The result loses only the fourth byte, which the reduction that follows drops at
// any depth anyway. A bottom-up 24-bit target already has the result's layout and is mapped in
// place, chunk by chunk: a chunk reads all its pixels before it writes any, and no other chunk
// reads them.
int ForEachPixel(ImageBitmap& target, const ImageBitmap& source, PixelCallback callback, void* user)
{
    if (!callback || target.IsEmpty()) return 0;
    const bool separate = !source.IsEmpty() && &source != &target;
    if (separate && (source.Width() != target.Width() || source.Height() != target.Height())) return 0;

    const int width = target.Width();
    const int height = target.Height();
    const bool inPlace = target.BitCount() == 24 && !target.IsTopDown();
    ImageBitmap result;
    if (!inPlace) {
        result = ImageBitmap::Create(width, height, 24, false);
        if (!result) return 0;
    }
    ImageBitmap& out = inPlace ? target : result;

    const size_t chunkLength = static_cast<size_t>(std::min(width, height));
    const size_t chunks = static_cast<size_t>(std::max(width, height));
    const bool inlineRun = chunks == 1 || static_cast<size_t>(width) * static_cast<size_t>(height) < kParallelPixels;
    // One buffer per thread of the arena (two with a separate source), all taken before the
    // first callback runs: once callbacks ran, the target must be replaced. An inline run's
    // chunks are short enough for the stack.
    const size_t slotLength = chunkLength * (separate ? 2 : 1);
    std::array<uint32_t, 2 * kInlineChunk> inlineBuffer;
    std::vector<uint32_t> threadBuffers;
    uint32_t* buffers = inlineBuffer.data();
    if (!inlineRun) {
        try {
            threadBuffers.resize(ThreadSlots() * slotLength);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        buffers = threadBuffers.data();
    }

    const size_t rowWidth = static_cast<size_t>(width);
    auto runChunk = [&](size_t chunk) {
        const size_t slot = inlineRun ? 0 : ThreadSlot();
        uint32_t* const pixels = buffers + slot * slotLength;
        uint32_t* const sources = pixels + chunkLength;
        // Locals, so that the loops keep them in registers across the opaque calls.
        const PixelCallback call = callback;
        void* const context = user;
        const size_t length = chunkLength;
        ForEachSpan(chunk, chunkLength, rowWidth, [&](size_t fromBottom, size_t x, size_t count, size_t at) {
            const int y = height - 1 - static_cast<int>(fromBottom);
            ReadRowSpan32(target, y, static_cast<int>(x), static_cast<int>(count), pixels + at);
            if (separate) ReadRowSpan32(source, y, static_cast<int>(x), static_cast<int>(count), sources + at);
        });
        // Unrolled: with only a call in the body, the loop's own branch costs as much as the call.
        if (separate) {
#pragma GCC unroll 4
            for (size_t k = 0; k < length; ++k) call(pixels + k, sources[k], context);
        } else {
#pragma GCC unroll 4
            for (size_t k = 0; k < length; ++k) call(pixels + k, pixels[k], context);
        }
        ForEachSpan(chunk, chunkLength, rowWidth, [&](size_t fromBottom, size_t x, size_t count, size_t at) {
            Pack24(pixels + at, count, out.Bits() + fromBottom * out.Stride() + 3 * x);
        });
    };
    if (inlineRun) {
        for (size_t c = 0; c < chunks; ++c) runChunk(c);
    } else {
        ParallelFor(chunks, runChunk);
    }

    if (!inPlace) target = std::move(result);
    MinimizeBitDepth(target);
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
