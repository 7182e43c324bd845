#include "appcore/filters/image_filter.h"

#include "appcore/filters/banded_result.h"
#include "appcore/filters/index_packing.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {

inline uint32_t Sum(uint32_t p) { return static_cast<uint32_t>(QuadRed(p) + QuadGreen(p) + QuadBlue(p)); }

// The background as a pixel value 0x00RRGGBB (a Colorref keeps red in its low byte).
inline uint32_t BackgroundPixel(Colorref c)
{
    return MakeRgbQuad(ColorrefRed(c), ColorrefGreen(c), ColorrefBlue(c));
}

// Sum of absolute channel differences to the background, 0..765.
struct Distance {
    int r, g, b;
    explicit Distance(Colorref c) : r(ColorrefRed(c)), g(ColorrefGreen(c)), b(ColorrefBlue(c)) {}
    int operator()(uint32_t p) const
    {
        return std::abs(QuadRed(p) - r) + std::abs(QuadGreen(p) - g) + std::abs(QuadBlue(p) - b);
    }
};

// Row r of the result in memory order (bottom-up) is the picture's row height - 1 - r from the
// top, whatever the image's own row order: read as 0x??RRGGBB values.
void ReadResultRow(const ImageBitmap& image, int r, uint32_t* out) { ReadRow32(image, image.Height() - 1 - r, out); }

// The last three rows a band made of some per-row values, for the kinds that look at a pixel's
// neighbours above and below: each row is made once within a band.
template <typename T>
class RowRing {
public:
    explicit RowRing(int width)
    {
        for (auto& row : rows_) row.resize(static_cast<size_t>(width));
    }
    template <typename Fill>
    const T* Get(int r, const Fill& fill)
    {
        const size_t slot = static_cast<size_t>(r) % 3;
        if (made_[slot] != r) {
            fill(r, rows_[slot].data());
            made_[slot] = r;
        }
        return rows_[slot].data();
    }

private:
    std::array<std::vector<T>, 3> rows_;
    std::array<int, 3> made_{-1, -1, -1};
};

// value(colour) for each index of a palettised image, from the colour the index reads as.
template <typename T, typename Value>
std::array<T, 256> ValueOfIndices(const ImageBitmap& image, const Value& value)
{
    std::array<T, 256> byIndex{};
    const auto& table = image.ColorTable();
    for (size_t i = 0; i < byIndex.size(); ++i) byIndex[i] = static_cast<T>(value(i < table.size() ? table[i] & 0xFFFFFF : 0));
    return byIndex;
}

// Every pixel on its own: value(pixel) for each pixel of the row. A palettised image is read at
// its own depth: each index's value is worked out once.
template <typename Value>
class PixelRows : public ResultRows {
public:
    PixelRows(const ImageBitmap& image, Value value) : image_(image), value_(value)
    {
        if (!image.IsPalettised()) return;
        byIndex_ = ValueOfIndices<uint32_t>(image, value);
        byIndexByte_ = IndexExpansion<uint32_t>(image.BitCount(), byIndex_.data());
    }
    void Row(int r, uint32_t* values) override
    {
        const int width = image_.Width();
        if (image_.IsPalettised()) {
            byIndexByte_.Row(image_.Row(image_.Height() - 1 - r), static_cast<size_t>(width), values);
            return;
        }
        ReadResultRow(image_, r, values);
        for (int x = 0; x < width; ++x) values[x] = value_(values[x]);
    }
    bool IndexedRow(int r, Indexed& row) override
    {
        if (!image_.IsPalettised()) return false;
        row.indices = image_.Row(image_.Height() - 1 - r);
        row.depth = image_.BitCount();
        row.valueOfIndex = byIndex_.data();
        return true;
    }

private:
    const ImageBitmap& image_;
    Value value_;
    std::array<uint32_t, 256> byIndex_{};
    IndexExpansion<uint32_t> byIndexByte_;
};

template <typename Value>
FilterResult PerPixel(const ImageBitmap& image, ResultForm form, std::vector<RgbQuad> table, Value value)
{
    const ResultShape shape{image.Width(), image.Height(), form, std::move(table), {}};
    return {FilterStatus::Done, MakeBandedResult(shape, [&] { return std::make_unique<PixelRows<Value>>(image, value); })};
}

// Kind 0. v = |n*S - sum of the n neighbours' S| / (3n) with S = R + G + B: the raw edge level,
// which the result's count then stretches so that the strongest edges come out black (the
// table runs from white to black).
// c[x] = the sum of column x over the rows given: one loop for each case, so each is widened.
void ColumnSums(const uint16_t* mid, const uint16_t* up, const uint16_t* down, size_t width, uint16_t* c)
{
    if (up && down) {
        for (size_t x = 0; x < width; ++x) c[x] = static_cast<uint16_t>(up[x] + mid[x] + down[x]);
    } else if (up || down) {
        const uint16_t* other = up ? up : down;
        for (size_t x = 0; x < width; ++x) c[x] = static_cast<uint16_t>(mid[x] + other[x]);
    } else {
        std::copy(mid, mid + width, c);
    }
}

// a / 24 for a up to 8 * 765, as the high half of a 16-bit product, which the compiler does
// eight pixels at once.
constexpr uint32_t kMostEdgeSum = 8 * 765;
constexpr uint32_t DivideBy24(uint32_t a) { return (a * 2731u) >> 16; }
constexpr bool DividesBy24Exactly()
{
    for (uint32_t a = 0; a <= kMostEdgeSum; ++a)
        if (DivideBy24(a) != a / 24) return false;
    return true;
}
static_assert(DividesBy24Exactly());

class EdgeRows : public ResultRows {
public:
    explicit EdgeRows(const ImageBitmap& image)
        : image_(image), sums_(image.Width()), wide_(static_cast<size_t>(image.Width())),
          column_(static_cast<size_t>(image.Width()))
    {
        if (image.IsPalettised())
            sumOfIndex_ = IndexExpansion<uint16_t>(image.BitCount(), ValueOfIndices<uint16_t>(image, Sum).data());
    }
    void Row(int y, uint32_t* values) override
    {
        const int W = image_.Width(), H = image_.Height();
        // Sums of up to 765 and boxes of nine of them fit 16 bits: twice the pixels a step.
        auto sums = [&](int r, uint16_t* out) {
            if (image_.IsPalettised()) {
                sumOfIndex_.Row(image_.Row(H - 1 - r), static_cast<size_t>(W), out);
                return;
            }
            ReadResultRow(image_, r, wide_.data());
            for (int x = 0; x < W; ++x) out[x] = static_cast<uint16_t>(Sum(wide_[static_cast<size_t>(x)]));
        };
        const uint16_t* up = y > 0 ? sums_.Get(y - 1, sums) : nullptr;
        const uint16_t* mid = sums_.Get(y, sums);
        const uint16_t* down = y < H - 1 ? sums_.Get(y + 1, sums) : nullptr;
        const int rowsIn = 1 + (up != nullptr) + (down != nullptr);
        uint16_t* c = column_.data();
        ColumnSums(mid, up, down, static_cast<size_t>(W), c);
        // |n*S - (box - S)|, box being the sum over the pixel and its n neighbours.
        auto difference = [&](int x, int box, int n) { return static_cast<uint32_t>(std::abs((n + 1) * mid[x] - box)); };
        // The two border columns have 2 columns of neighbours, the others 3.
        const int nEdge = rowsIn * 2 - 1;
        values[0] = difference(0, c[0] + c[1], nEdge) / static_cast<uint32_t>(3 * nEdge);
        values[W - 1] = difference(W - 1, c[W - 2] + c[W - 1], nEdge) / static_cast<uint32_t>(3 * nEdge);
        if (rowsIn == 3) {
            for (int x = 1; x < W - 1; ++x) {
                const int16_t d = static_cast<int16_t>(9 * mid[x] - (c[x - 1] + c[x] + c[x + 1]));
                values[x] = DivideBy24(static_cast<uint16_t>(d < 0 ? -d : d));
            }
        } else {
            const int n = rowsIn * 3 - 1;
            for (int x = 1; x < W - 1; ++x)
                values[x] = difference(x, c[x - 1] + c[x] + c[x + 1], n) / static_cast<uint32_t>(3 * n);
        }
    }

private:
    const ImageBitmap& image_;
    IndexExpansion<uint16_t> sumOfIndex_;
    RowRing<uint16_t> sums_;
    std::vector<uint32_t> wide_;
    std::vector<uint16_t> column_;
};

FilterResult Edge(const ImageBitmap& image)
{
    // The stretch needs the weakest and the strongest edge of the whole picture: the count finds them.
    const ResultShape shape{image.Width(), image.Height(), ResultForm::Levels, InvertedGreyRampTable(), EdgeStretchTable};
    return {FilterStatus::Done, MakeBandedResult(shape, [&] { return std::make_unique<EdgeRows>(image); })};
}

// Kind 1. Near-background pixels become the background; then a pixel off the border whose four
// direct neighbours all became background goes too. Removing one never decides another: its
// neighbours are background already, so the order of the rows does not matter.
struct KeptPixel {
    Distance distance;
    uint32_t bg;
    int threshold;
    uint32_t operator()(uint32_t p) const { return distance(p) >= threshold ? (p & 0xFFFFFF) : bg; }
};

class NoiseRows : public ResultRows {
public:
    NoiseRows(const ImageBitmap& image, Colorref background, int threshold)
        : image_(image), bg_(BackgroundPixel(background)),
          pixels_(image, KeptPixel{Distance(background), bg_, threshold}), kept_(image.Width())
    {
    }
    void Row(int y, uint32_t* values) override
    {
        const int W = image_.Width(), H = image_.Height();
        auto kept = [&](int r, uint32_t* out) { pixels_.Row(r, out); };
        const uint32_t* o = kept_.Get(y, kept);
        std::copy(o, o + W, values);
        if (y == 0 || y == H - 1) return;
        const uint32_t* below = kept_.Get(y - 1, kept);
        const uint32_t* above = kept_.Get(y + 1, kept);
        for (int x = 1; x < W - 1; ++x) {
            if (o[x] == bg_) continue;
            if (o[x - 1] == bg_ && o[x + 1] == bg_ && below[x] == bg_ && above[x] == bg_) values[x] = bg_;
        }
    }

private:
    const ImageBitmap& image_;
    uint32_t bg_;
    PixelRows<KeptPixel> pixels_;
    RowRing<uint32_t> kept_;
};

FilterResult RemoveNoise(const ImageBitmap& image, Colorref background, int threshold)
{
    const ResultShape shape{image.Width(), image.Height(), ResultForm::Colors, {}, {}};
    return {FilterStatus::Done,
            MakeBandedResult(shape, [&] { return std::make_unique<NoiseRows>(image, background, threshold); })};
}

// Kind 2. Black (1) where the distance exceeds the threshold.
FilterResult BlackAndWhite(const ImageBitmap& image, Colorref background, int threshold)
{
    const Distance distance(background);
    return PerPixel(image, ResultForm::Bits, {MakeRgbQuad(255, 255, 255), MakeRgbQuad(0, 0, 0)},
                    [distance, threshold](uint32_t p) { return distance(p) > threshold ? 1u : 0u; });
}

// Kind 3. Red, green and blue weigh 3, 2 and 4.
FilterResult GrayScale(const ImageBitmap& image)
{
    return PerPixel(image, ResultForm::Levels, GreyRampTable(), [](uint32_t p) {
        return static_cast<uint32_t>((3 * QuadRed(p) + 2 * QuadGreen(p) + 4 * QuadBlue(p)) / 9);
    });
}

// Kinds 5 and 6: every channel through one table. Red and green go through one table of the
// pair, built once a filter and shared by its bands: two lookups a pixel instead of three, and
// the pairs of a picture's few common colours stay in the nearest cache.
class ChannelTables {
public:
    explicit ChannelTables(const ByteTable& table) : redGreen_(std::make_shared<std::vector<uint32_t>>(size_t{1} << 16))
    {
        for (size_t i = 0; i < redGreen_->size(); ++i)
            (*redGreen_)[i] = uint32_t{table[i >> 8]} << 16 | uint32_t{table[i & 0xFF]} << 8;
        std::copy(table.begin(), table.end(), blue_.begin());
    }
    uint32_t operator()(uint32_t p) const { return redGreen_->data()[(p >> 8) & 0xFFFF] | blue_[p & 0xFF]; }

private:
    std::shared_ptr<std::vector<uint32_t>> redGreen_;
    std::array<uint32_t, 256> blue_{};
};

FilterResult ChannelMap(const ImageBitmap& image, const ByteTable& table)
{
    return PerPixel(image, ResultForm::Colors, {}, ChannelTables(table));
}

// Kind 4.
FilterResult Invert(const ImageBitmap& image)
{
    return PerPixel(image, ResultForm::Colors, {}, [](uint32_t p) { return ~p & 0xFFFFFF; });
}

FilterResult Run(const ImageBitmap& image, Colorref background, int kind, int p1, int p2)
{
    switch (kind) {
    case kEdgeFilter:
        return Edge(image);
    case kRemoveNoise:
        return RemoveNoise(image, background, p1);
    case kBlackAndWhite:
        return BlackAndWhite(image, background, p1);
    case kGrayScale:
        return GrayScale(image);
    case kInvertColors:
        return Invert(image);
    case kFlatten:
        return ChannelMap(image, FlattenTable(p1));
    default:
        return ChannelMap(image, ContrastBrightnessTable(p1, p2));
    }
}

}  // namespace

bool FilterParametersValid(int kind, int p1, int p2)
{
    switch (kind) {
    case kEdgeFilter:
    case kGrayScale:
    case kInvertColors:
        return true;
    case kRemoveNoise:
    case kBlackAndWhite:
        return p1 >= 0 && p1 <= 765;
    case kFlatten:
        return p1 >= 1 && p1 <= 7;  // never a shift by 8 or more
    case kContrastBrightness:
        return p1 >= 0 && p1 <= 100 && p2 >= 0 && p2 <= 100;
    default:
        return false;
    }
}

FilterResult FilterImage(const ImageBitmap& image, Colorref background, int kind, int p1, int p2)
{
    if (image.IsEmpty() || !FilterParametersValid(kind, p1, p2)) return {FilterStatus::BadInput, ImageBitmap()};
    const bool tiny = image.Width() < 4 || image.Height() < 4;
    if (tiny && (kind == kEdgeFilter || kind == kBlackAndWhite)) return {FilterStatus::Unchanged, ImageBitmap()};
    try {
        FilterResult result = Run(image, background, kind, p1, p2);
        if (result.image.IsEmpty()) return {FilterStatus::OutOfMemory, ImageBitmap()};
        return result;
    } catch (const std::bad_alloc&) {
        return {FilterStatus::OutOfMemory, ImageBitmap()};  // a band's rows
    }
}
