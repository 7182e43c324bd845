// The filters as the program ran them on a whole 32-bit copy of the picture, kept to hold the
// banded filters to the same pixels.

#include "tests/support/whole_picture_filter.h"

#include "base/parallel_ranges.h"
#include "imagelayer/bitdepth.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Channel sum S = R + G + B, from 0 to 765, the quantity the edge filter compares.
inline int Sum(uint32_t p) { return QuadRed(p) + QuadGreen(p) + QuadBlue(p); }

// The background as a pixel value 0x00RRGGBB (a Colorref keeps red in its low byte).
inline uint32_t BackgroundPixel(Colorref c)
{
    return MakeRgbQuad(ColorrefRed(c), ColorrefGreen(c), ColorrefBlue(c));
}

// Sum of absolute channel differences to the background, 0..765.
struct Distance {
    int r, g, b;
    // The channels are pulled out once. For example, a white background and the pixel (250,255,0)
    // give 5 + 0 + 255 = 260.
    explicit Distance(Colorref c) : r(ColorrefRed(c)), g(ColorrefGreen(c)), b(ColorrefBlue(c)) {}
    int operator()(uint32_t p) const
    {
        return std::abs(QuadRed(p) - r) + std::abs(QuadGreen(p) - g) + std::abs(QuadBlue(p) - b);
    }
};

// The caller's read-only pixels, one value per pixel and width values per row, with no padding
// between rows.
struct Source {
    const uint32_t* pixels;
    int width;
    int height;
    const uint32_t* Row(int y) const { return pixels + static_cast<size_t>(y) * static_cast<size_t>(width); }
};

template <typename Body>
void ForRows(int height, Body body)
{
    // Rows run in parallel, so each body writes only its own output row y.
    ParallelFor(static_cast<size_t>(height), [&](size_t y) { body(static_cast<int>(y)); });
}

FilterResult Fail(FilterStatus status) { return {status, ImageBitmap()}; }

FilterResult Made(ImageBitmap image)
{
    // An empty bitmap counts as a failed allocation, so every filter ends by handing its result
    // here.
    if (image.IsEmpty()) return Fail(FilterStatus::OutOfMemory);
    return {FilterStatus::Done, std::move(image)};
}

uint32_t* Row32(ImageBitmap& image, int y) { return reinterpret_cast<uint32_t*>(image.Bits() + static_cast<size_t>(y) * image.Stride()); }
uint8_t* Row8(ImageBitmap& image, int y) { return image.Bits() + static_cast<size_t>(y) * image.Stride(); }

// Kind 0. v = |n*S - sum of the n neighbours' S| / (3n) with S = R + G + B, then stretched so
// that the strongest edges come out black (the table runs from white to black).
FilterResult Edge(const Source& src)
{
    const int W = src.width, H = src.height;
    // The 8-bit output first holds raw values v from 0 to 255, and a second pass stretches them in
    // place.
    ImageBitmap out = ImageBitmap::Create(W, H, 8, false, InvertedGreyRampTable());
    if (out.IsEmpty()) return Fail(FilterStatus::OutOfMemory);

    struct Extent {
        int lo = 255, hi = 0;
    };
    // Each thread keeps the least and greatest raw v of its own rows. The parts are merged after
    // the pass, so no extent is shared while rows run.
    PerThread<Extent> extents;
    ParallelRanges(static_cast<size_t>(H), 1, [&](size_t first, size_t end) {
        Extent& acc = extents.local();
        // column[x] sums S over the rows present at x (up to three), and centre[x] is S of the row
        // itself. A box is then the sum of three adjacent column values.
        std::vector<int> column(static_cast<size_t>(W)), centre(static_cast<size_t>(W));
        for (int y = static_cast<int>(first); y != static_cast<int>(end); ++y) {
            const uint32_t* up = y > 0 ? src.Row(y - 1) : nullptr;
            const uint32_t* mid = src.Row(y);
            const uint32_t* down = y < H - 1 ? src.Row(y + 1) : nullptr;
            // The top and bottom rows have only one neighbouring row, so 2 rows take part there
            // and 3 everywhere else.
            const int rowsIn = 1 + (up != nullptr) + (down != nullptr);
            for (int x = 0; x < W; ++x) {
                const int s = Sum(mid[x]);
                centre[static_cast<size_t>(x)] = s;
                column[static_cast<size_t>(x)] = s + (up ? Sum(up[x]) : 0) + (down ? Sum(down[x]) : 0);
            }
            uint8_t* o = Row8(out, y);
            // The box includes the centre, so box - s is the neighbours' sum. For example, a black
            // pixel inside white in an inner row gives |8*0 - 6120| / 24 = 255.
            auto value = [&](int x, int box, int n) {
                const int s = centre[static_cast<size_t>(x)];
                return std::abs(n * s - (box - s));
            };
            auto put = [&](int x, int v) {
                o[x] = static_cast<uint8_t>(v);
                acc.lo = std::min(acc.lo, v);
                acc.hi = std::max(acc.hi, v);
            };
            const int* c = column.data();
            // The two border columns have 2 columns of neighbours, the others 3.
            const int nEdge = rowsIn * 2 - 1;
            put(0, value(0, c[0] + c[1], nEdge) / (3 * nEdge));
            put(W - 1, value(W - 1, c[W - 2] + c[W - 1], nEdge) / (3 * nEdge));
            // Inner columns of inner rows have 8 neighbours, divided by 24. Inner columns of the
            // top and bottom rows have 5, divided by 15.
            if (rowsIn == 3) {
                for (int x = 1; x < W - 1; ++x) put(x, value(x, c[x - 1] + c[x] + c[x + 1], 8) / 24);
            } else {
                const int n = rowsIn * 3 - 1;
                for (int x = 1; x < W - 1; ++x) put(x, value(x, c[x - 1] + c[x] + c[x + 1], n) / (3 * n));
            }
        }
    });
    Extent extent;
    extents.combine_each([&](const Extent& part) {
        extent.lo = std::min(extent.lo, part.lo);
        extent.hi = std::max(extent.hi, part.hi);
    });

    // The table is built from the whole picture's lo and hi. Every stored v is then rewritten
    // through it in a second parallel pass.
    const ByteTable table = EdgeStretchTable(extent.lo, extent.hi);
    ForRows(H, [&](int y) {
        uint8_t* o = Row8(out, y);
        for (int x = 0; x < W; ++x) o[x] = table[o[x]];
    });
    return Made(std::move(out));
}

// Kind 1. Near-background pixels become the background; then isolated pixels go too.
FilterResult RemoveNoise(const Source& src, Colorref background, int threshold)
{
    const int W = src.width, H = src.height;
    ImageBitmap out = ImageBitmap::Create(W, H, 32, false);
    if (out.IsEmpty()) return Fail(FilterStatus::OutOfMemory);
    const Distance distance(background);
    const uint32_t bg = BackgroundPixel(background);
    ForRows(H, [&](int y) {
        const uint32_t* s = src.Row(y);
        uint32_t* o = Row32(out, y);
        // The test here is >=, while BlackAndWhite uses >. A pixel exactly at the threshold
        // survives noise removal but stays white there. Kept pixels are masked to their low 24
        // bits.
        for (int x = 0; x < W; ++x) o[x] = distance(s[x]) >= threshold ? (s[x] & 0xFFFFFF) : bg;
    });
    // Done in place, yet independent of the order of the rows: a pixel removed here has only
    // background neighbours, so no pixel still to be examined next to it is foreground, and
    // neighbours are read only around a foreground pixel, which nobody else writes.
    ForRows(std::max(H - 2, 0), [&](int inner) {
        // Only rows 1 to H-2 and columns 1 to W-2 are tested, so border pixels keep the first
        // pass's value. When H is below 3 the count is 0 and this pass does nothing.
        const int y = inner + 1;
        uint32_t* o = Row32(out, y);
        const uint32_t* below = Row32(out, y - 1);
        const uint32_t* above = Row32(out, y + 1);
        for (int x = 1; x < W - 1; ++x) {
            if (o[x] == bg) continue;
            // A pixel goes only when all four side neighbours are background; diagonal neighbours
            // don't keep it.
            if (o[x - 1] == bg && o[x + 1] == bg && below[x] == bg && above[x] == bg) o[x] = bg;
        }
    });
    return Made(std::move(out));
}

// Kind 2. Black (bit 1) where the distance exceeds the threshold; bits fill from the top bit.
FilterResult BlackAndWhite(const Source& src, Colorref background, int threshold)
{
    const int W = src.width, H = src.height;
    // Palette index 0 is white and 1 is black, so a set bit draws black.
    ImageBitmap out = ImageBitmap::Create(W, H, 1, false, {MakeRgbQuad(255, 255, 255), MakeRgbQuad(0, 0, 0)});
    if (out.IsEmpty()) return Fail(FilterStatus::OutOfMemory);
    const Distance distance(background);
    ForRows(H, [&](int y) {
        const uint32_t* s = src.Row(y);
        uint8_t* o = Row8(out, y);
        // Each group of up to 8 pixels makes one byte, with the leftmost pixel in bit 7, and a
        // last short group leaves the low bits 0. For example, with W = 10 the second byte gets
        // pixels 8 and 9 in bits 7 and 6.
        for (int x0 = 0; x0 < W; x0 += 8) {
            const int end = std::min(W, x0 + 8);
            unsigned byte = 0;
            for (int x = x0; x < end; ++x)
                if (distance(s[x]) > threshold) byte |= 0x80u >> (x - x0);
            o[x0 >> 3] = static_cast<uint8_t>(byte);
        }
    });
    return Made(std::move(out));
}

// Kind 3. Red, green and blue weigh 3, 2 and 4.
FilterResult GrayScale(const Source& src)
{
    const int W = src.width, H = src.height;
    ImageBitmap out = ImageBitmap::Create(W, H, 8, false, GreyRampTable());
    if (out.IsEmpty()) return Fail(FilterStatus::OutOfMemory);
    ForRows(H, [&](int y) {
        const uint32_t* s = src.Row(y);
        uint8_t* o = Row8(out, y);
        // The weights sum to 9, so the result stays within 0 to 255. White gives 9 * 255 / 9 =
        // 255.
        for (int x = 0; x < W; ++x) o[x] = static_cast<uint8_t>((3 * QuadRed(s[x]) + 2 * QuadGreen(s[x]) + 4 * QuadBlue(s[x])) / 9);
    });
    return Made(std::move(out));
}

// Kinds 4, 5 and 6: every channel through one table.
FilterResult ChannelMap(const Source& src, const ByteTable& table)
{
    const int W = src.width, H = src.height;
    ImageBitmap out = ImageBitmap::Create(W, H, 32, false);
    if (out.IsEmpty()) return Fail(FilterStatus::OutOfMemory);
    ForRows(H, [&](int y) {
        const uint32_t* s = src.Row(y);
        uint32_t* o = Row32(out, y);
        for (int x = 0; x < W; ++x) {
            const uint32_t p = s[x];
            // The channels are repacked as 0x00RRGGBB, and the source's top byte is dropped.
            o[x] = static_cast<uint32_t>(table[QuadRed(p)]) << 16 | static_cast<uint32_t>(table[QuadGreen(p)]) << 8 |
                   table[QuadBlue(p)];
        }
    });
    return Made(std::move(out));
}

FilterResult Invert(const Source& src)
{
    const int W = src.width, H = src.height;
    ImageBitmap out = ImageBitmap::Create(W, H, 32, false);
    if (out.IsEmpty()) return Fail(FilterStatus::OutOfMemory);
    ForRows(H, [&](int y) {
        const uint32_t* s = src.Row(y);
        uint32_t* o = Row32(out, y);
        // Each channel becomes 255 minus itself, and the top byte is cleared.
        for (int x = 0; x < W; ++x) o[x] = ~s[x] & 0xFFFFFF;
    });
    return Made(std::move(out));
}

}  // namespace

FilterResult WholePictureFilter(const uint32_t* pixels, int width, int height, Colorref background, int kind, int p1,
                                 int p2)
{
    // The parameters are checked for the kind before any work. Bad input fails with BadInput and
    // an empty image.
    if (!pixels || width <= 0 || height <= 0 || !FilterParametersValid(kind, p1, p2))
        return Fail(FilterStatus::BadInput);
    const Source src{pixels, width, height};
    switch (kind) {
    case kEdgeFilter:
        // Edge and black-and-white answer Unchanged for a picture smaller than 4 on either side
        // instead of filtering it.
        if (width < 4 || height < 4) return Fail(FilterStatus::Unchanged);
        return Edge(src);
    case kRemoveNoise:
        return RemoveNoise(src, background, p1);
    case kBlackAndWhite:
        if (width < 4 || height < 4) return Fail(FilterStatus::Unchanged);
        return BlackAndWhite(src, background, p1);
    case kGrayScale:
        return GrayScale(src);
    case kInvertColors:
        return Invert(src);
    case kFlatten:
        return ChannelMap(src, FlattenTable(p1));
    // Every other valid kind maps its channels through the contrast and brightness table built
    // from both parameters.
    default:
        return ChannelMap(src, ContrastBrightnessTable(p1, p2));
    }
}

FilterResult FilterAsWholePicture(const ImageBitmap& image, Colorref background, int kind, int p1, int p2)
{
    // The picture is read again as 32-bit values, the form WholePictureFilter takes. An empty read
    // counts as bad input.
    const std::vector<uint8_t> pixels = GetDibBits(image, 32, false);
    if (pixels.empty()) return {FilterStatus::BadInput, ImageBitmap()};
    FilterResult result = WholePictureFilter(reinterpret_cast<const uint32_t*>(pixels.data()), image.Width(),
                                             image.Height(), background, kind, p1, p2);
    // Only a successful result above 1 bit is reduced. A failure has no image, and a 1-bit result
    // stays as it is.
    if (result.status == FilterStatus::Done && result.image.BitCount() > 1) MinimizeBitDepth(result.image);
    return result;
}
