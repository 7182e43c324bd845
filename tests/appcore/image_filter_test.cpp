#include "appcore/filters/image_filter.h"
#include "base/parallel_ranges.h"
#include "imagelayer/pixel_memory.h"
#include "tests/support/pixel_fixtures.h"
#include "tests/support/whole_picture_filter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kWhitePixel = 0xFFFFFF;

// 32-bit pixels of w x h in bottom-up rows, as a 32-bit read delivers them, fourth byte and all.
struct Pixels {
    int w, h;
    std::vector<uint32_t> data;
    Pixels(int w, int h, uint32_t fill) : w(w), h(h), data(static_cast<size_t>(w) * h, fill) {}
    // (x, y) with y from the top of the picture.
    uint32_t& At(int x, int y) { return data[static_cast<size_t>(h - 1 - y) * w + x]; }
    ImageBitmap Bitmap() const
    {
        ImageBitmap b = ImageBitmap::Create(w, h, 32, false);
        std::memcpy(b.Bits(), data.data(), data.size() * 4);
        return b;
    }
    FilterResult Run(int kind, int p1 = 0, int p2 = 0, Colorref bg = kWhite) const
    {
        return FilterImage(Bitmap(), bg, kind, p1, p2);
    }
};

Pixels Noise(int w, int h, unsigned seed, bool fourthByte = false)
{
    Pixels p(w, h, 0);
    std::mt19937 random(seed);
    for (uint32_t& v : p.data) {
        v = random();
        // Mostly background with strokes, so remove noise and edge both have work.
        if (v % 3 == 0) v = 0xF0F0F0 | (v & 0x0F0F0F);
        if (!fourthByte) v &= 0xFFFFFF;
    }
    return p;
}

// The result's colour at (x, y), y from the top.
RgbQuad Color(const FilterResult& r, int x, int y) { return GetPixelColor(r.image, x, y); }

RgbQuad Grey(int v) { return MakeRgbQuad(v, v, v); }

bool SameBitmap(const ImageBitmap& a, const ImageBitmap& b)
{
    return a.Width() == b.Width() && a.Height() == b.Height() && a.BitCount() == b.BitCount() &&
           a.ColorTable() == b.ColorTable() && a.IsTopDown() == b.IsTopDown() &&
           std::equal(a.Bits(), a.Bits() + a.ImageSize(), b.Bits());
}

}  // namespace

TEST(ImageFilterTables, ContrastAndBrightness)
{
    struct Case { int contrast, brightness, in, out; };
    const Case cases[] = {
        {0, 50, 0, 128}, {0, 50, 255, 128},
        {25, 50, 0, 64}, {25, 50, 126, 127}, {25, 50, 127, 128}, {25, 50, 255, 191},
        {100, 50, 50, 0}, {100, 50, 100, 72}, {100, 50, 200, 255},
        {50, 0, 100, 0}, {50, 0, 255, 5},
        {50, 100, 0, 250}, {0, 0, 77, 0}, {100, 100, 0, 122}, {100, 100, 128, 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContrastBrightnessTable(c.contrast, c.brightness)[c.in], c.out) << c.contrast << "/" << c.brightness << " at " << c.in;
    const ByteTable identity = ContrastBrightnessTable(50, 50);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(identity[i], i);
}

TEST(ImageFilterTables, FlattenMovesBandsToTheirTop)
{
    const ByteTable four = FlattenTable(4);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(four[i], 0) << i;
    for (int i = 16; i < 32; ++i) EXPECT_EQ(four[i], 31) << i;
    EXPECT_EQ(four[100], 111);
    for (int i = 240; i < 256; ++i) EXPECT_EQ(four[i], 255) << i;
    const ByteTable seven = FlattenTable(7);
    EXPECT_EQ(seven[127], 0);
    EXPECT_EQ(seven[128], 255);
    EXPECT_EQ(FlattenTable(1)[1], 0);
    EXPECT_EQ(FlattenTable(1)[2], 3);
}

TEST(ImageFilter, EdgeOfABlackDotAndOfAUniformImage)
{
    Pixels dot(5, 5, kWhitePixel);
    dot.At(2, 2) = 0;
    const FilterResult r = dot.Run(kEdgeFilter);
    ASSERT_EQ(r.status, FilterStatus::Done);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            const int ring = std::max(std::abs(x - 2), std::abs(y - 2));
            const RgbQuad expected = ring == 0 ? Grey(0) : ring == 1 ? Grey(224) : Grey(255);
            EXPECT_EQ(Color(r, x, y), expected) << x << "," << y;
        }

    // Nothing varies: vmin = vmax = 0 and the whole image comes out black.
    const FilterResult flat = Pixels(6, 4, 0x336699).Run(kEdgeFilter);
    ASSERT_EQ(flat.status, FilterStatus::Done);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(Color(flat, x, y), Grey(0));
}

TEST(ImageFilter, GrayScaleWeighsRedGreenBlueThreeTwoFour)
{
    Pixels p(4, 1, 0);
    p.At(0, 0) = 0xFF0000; p.At(1, 0) = 0x00FF00; p.At(2, 0) = 0x0000FF; p.At(3, 0) = 0xFF123456;  // a fourth byte
    const FilterResult r = p.Run(kGrayScale);
    ASSERT_EQ(r.status, FilterStatus::Done);
    EXPECT_EQ(Color(r, 0, 0), Grey(85));
    EXPECT_EQ(Color(r, 1, 0), Grey(56));
    EXPECT_EQ(Color(r, 2, 0), Grey(113));
    EXPECT_EQ(Color(r, 3, 0), Grey((3 * 0x12 + 2 * 0x34 + 4 * 0x56) / 9));
}

TEST(ImageFilter, BlackAndWhiteWithThresholdZeroBlackensEveryDifferentPixel)
{
    // 9 wide, so the second byte of each row holds one pixel in its top bit.
    Pixels p(9, 4, kWhitePixel);
    p.At(0, 0) = 0xFFFFFE;    // blue differs by one
    p.At(8, 3) = 0xFEFFFF;    // red differs by one
    p.At(4, 1) = 0x7FFFFFFF;  // only the fourth byte differs: still background
    const FilterResult r = p.Run(kBlackAndWhite, 0);
    ASSERT_EQ(r.status, FilterStatus::Done);
    ASSERT_EQ(r.image.BitCount(), 1);
    EXPECT_EQ(r.image.ColorTable(), (std::vector<RgbQuad>{Grey(255), Grey(0)}));
    EXPECT_EQ(r.image.Row(0)[0], 0x80);
    EXPECT_EQ(r.image.Row(3)[1], 0x80);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(Color(r, x, y), (x == 0 && y == 0) || (x == 8 && y == 3) ? Grey(0) : Grey(255)) << x << "," << y;

    // A distance equal to the threshold stays white; one above turns black.
    Pixels q(4, 4, kWhitePixel);
    q.At(1, 1) = 0xFFFFFF - 10;  // distance 10
    EXPECT_EQ(Color(q.Run(kBlackAndWhite, 10), 1, 1), Grey(255));
    EXPECT_EQ(Color(q.Run(kBlackAndWhite, 9), 1, 1), Grey(0));
    EXPECT_EQ(Color(q.Run(kBlackAndWhite, 765), 1, 1), Grey(255));
}

TEST(ImageFilter, RemoveNoise)
{
    const Colorref paper = MakeColorref(250, 240, 230);  // red 250, green 240, blue 230
    const uint32_t bg = 0xFAF0E6;
    Pixels p(8, 7, bg);
    p.At(3, 3) = 0x000000;                             // isolated: goes
    p.At(5, 1) = 0x101010; p.At(6, 1) = 0x101010;       // an adjacent pair: stays
    p.At(0, 4) = 0x000000;                             // left column: never examined
    p.At(4, 0) = 0x000000;                             // top row: never examined
    p.At(1, 5) = 0xF8F0E6;                             // distance 2, below the threshold: background
    p.At(5, 4) = 0x202020; p.At(5, 5) = 0xFFFAF0E6;    // a neighbour differing in the fourth byte only
    const FilterResult r = p.Run(kRemoveNoise, 3, 0, paper);
    ASSERT_EQ(r.status, FilterStatus::Done);
    const auto at = [&](int x, int y) { return Color(r, x, y); };
    EXPECT_EQ(at(3, 3), bg);
    EXPECT_EQ(at(5, 1), 0x101010u);
    EXPECT_EQ(at(6, 1), 0x101010u);
    EXPECT_EQ(at(0, 4), 0u);
    EXPECT_EQ(at(4, 0), 0u);
    EXPECT_EQ(at(1, 5), bg);
    EXPECT_EQ(at(5, 4), bg) << "a fourth byte must not keep a neighbour alive";
    EXPECT_EQ(at(5, 5), bg);

    // Only the four direct neighbours count: a diagonal line is removed pixel by pixel.
    Pixels diagonal(6, 6, bg);
    for (int i = 1; i < 5; ++i) diagonal.At(i, i) = 0;
    const FilterResult d = diagonal.Run(kRemoveNoise, 0, 0, paper);
    for (int i = 1; i < 5; ++i) EXPECT_EQ(Color(d, i, i), bg) << i;
}

TEST(ImageFilter, InvertTwiceGivesTheColoursBack)
{
    Pixels p = Noise(13, 5, 7, true);
    const FilterResult once = p.Run(kInvertColors);
    ASSERT_EQ(once.status, FilterStatus::Done);
    const FilterResult twice = FilterImage(once.image, kWhite, kInvertColors, 0, 0);
    ASSERT_EQ(twice.status, FilterStatus::Done);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            ASSERT_EQ(Color(once, x, y), ~p.At(x, y) & 0xFFFFFF) << x << "," << y;
            ASSERT_EQ(Color(twice, x, y), p.At(x, y) & 0xFFFFFF) << x << "," << y;
        }
}

TEST(ImageFilter, DepthAndTablePerKindAndTinyImages)
{
    // Too many colours for a smaller form: each kind's own form.
    struct Case { int kind, p1, p2, depth; std::vector<RgbQuad> table; };
    const Case cases[] = {
        {kEdgeFilter, 0, 0, 8, InvertedGreyRampTable()},
        {kRemoveNoise, 230, 0, 24, {}},
        {kBlackAndWhite, 70, 0, 1, {Grey(255), Grey(0)}},
        {kGrayScale, 0, 0, 8, GreyRampTable()},
        {kInvertColors, 0, 0, 24, {}},
        {kFlatten, 4, 0, 24, {}},
        {kContrastBrightness, 50, 50, 24, {}},
    };
    EXPECT_EQ(InvertedGreyRampTable()[0], Grey(255));
    EXPECT_EQ(GreyRampTable()[255], Grey(255));
    for (const Case& c : cases) {
        const FilterResult r = Noise(41, 29, 3).Run(c.kind, c.p1, c.p2);
        ASSERT_EQ(r.status, FilterStatus::Done) << c.kind;
        EXPECT_EQ(r.image.BitCount(), c.depth) << c.kind;
        EXPECT_EQ(r.image.ColorTable(), c.table) << c.kind;
        EXPECT_FALSE(r.image.IsTopDown());
        EXPECT_EQ(r.image.Width(), 41);
        EXPECT_EQ(r.image.Height(), 29);
        // Under 4 pixels wide or high only edge and black and white leave the image alone.
        for (auto [w, h] : {std::pair{1, 1}, {1, 9}, {9, 1}, {3, 9}, {9, 3}}) {
            const FilterResult tiny = Noise(w, h, 5, true).Run(c.kind, c.p1, c.p2);
            const bool skips = c.kind == kEdgeFilter || c.kind == kBlackAndWhite;
            EXPECT_EQ(tiny.status, skips ? FilterStatus::Unchanged : FilterStatus::Done) << c.kind << " " << w << "x" << h;
            EXPECT_EQ(tiny.image.IsEmpty(), skips);
        }
    }
}

TEST(ImageFilter, SameResultOnOneAndOnManyThreads)
{
    const Pixels p = Noise(301, 257, 11, true);
    const Colorref bg = MakeColorref(0xF3, 0xF5, 0xF7);
    const int params[][3] = {{kEdgeFilter, 0, 0}, {kRemoveNoise, 40, 0}, {kBlackAndWhite, 70, 0}, {kGrayScale, 0, 0},
                             {kInvertColors, 0, 0}, {kFlatten, 3, 0}, {kContrastBrightness, 70, 30}};
    for (const auto& k : params) {
        FilterResult single;
        {
            ThreadLimit one(1);
            single = p.Run(k[0], k[1], k[2], bg);
        }
        ThreadLimit many(8);
        const FilterResult parallel = p.Run(k[0], k[1], k[2], bg);
        ASSERT_EQ(single.status, FilterStatus::Done);
        EXPECT_TRUE(SameBitmap(single.image, parallel.image)) << "kind " << k[0];
    }
}

TEST(ImageFilter, RefusesBadInputAndReportsAFailedResult)
{
    const Pixels p(8, 8, kWhitePixel);
    struct Case { int kind, p1, p2; };
    const Case refused[] = {
        {kRemoveNoise, -1, 0}, {kRemoveNoise, 766, 0}, {kBlackAndWhite, -1, 0}, {kBlackAndWhite, 766, 0},
        {kFlatten, 0, 0}, {kFlatten, 8, 0}, {kFlatten, 32, 0},
        {kContrastBrightness, -1, 50}, {kContrastBrightness, 101, 50}, {kContrastBrightness, 50, -1}, {kContrastBrightness, 50, 101},
        {-1, 0, 0}, {7, 0, 0},
    };
    for (const Case& c : refused) EXPECT_EQ(p.Run(c.kind, c.p1, c.p2).status, FilterStatus::BadInput) << c.kind << " " << c.p1 << " " << c.p2;
    const Case ends[] = {{kRemoveNoise, 0, 0}, {kRemoveNoise, 765, 0}, {kBlackAndWhite, 765, 0}, {kFlatten, 1, 0},
                         {kFlatten, 7, 0}, {kContrastBrightness, 0, 0}, {kContrastBrightness, 100, 100}, {kEdgeFilter, -5, 900}};
    for (const Case& c : ends) EXPECT_EQ(p.Run(c.kind, c.p1, c.p2).status, FilterStatus::Done) << c.kind << " " << c.p1;

    EXPECT_EQ(FilterImage(ImageBitmap(), kWhite, kInvertColors, 0, 0).status, FilterStatus::BadInput);

    const ImageBitmap image = p.Bitmap();
    FailPixelAllocationAfter(1);
    const FilterResult failed = FilterImage(image, kWhite, kGrayScale, 0, 0);
    FailPixelAllocationAfter(0);
    EXPECT_EQ(failed.status, FilterStatus::OutOfMemory);
    EXPECT_TRUE(failed.image.IsEmpty());
}

namespace {

// Pictures of every depth and kind of table, mostly background with strokes and specks, so that
// each kind meets few and many colours, isolated pixels and edges.
struct Source {
    const char* name;
    ImageBitmap image;
};

uint32_t Scatter(int x, int y, unsigned seed)
{
    uint32_t v = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^ seed * 83492791u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    return v ^ (v >> 15);
}

// Index or colour `many` at some pixels, `few` kinds of it elsewhere, background mostly.
int Pattern(int x, int y, unsigned seed, int kinds)
{
    const uint32_t v = Scatter(x, y, seed);
    if (v % 5 != 0) return 0;  // background
    return 1 + static_cast<int>((v >> 8) % static_cast<uint32_t>(kinds - 1));
}

std::vector<RgbQuad> RandomTable(int n, unsigned seed)
{
    std::vector<RgbQuad> table;
    for (int i = 0; i < n; ++i) table.push_back(Scatter(i, 7, seed) & 0xFFFFFF);
    table[0] = MakeRgbQuad(250, 250, 245);
    return table;
}

std::vector<Source> Sources(int w, int h)
{
    std::vector<Source> sources;
    auto indexed = [&](const char* name, int depth, std::vector<RgbQuad> table, int kinds, bool topDown) {
        sources.push_back({name, MakeIndexed(w, h, depth, table, [&](int x, int y) { return Pattern(x, y, 1, kinds); }, topDown)});
    };
    indexed("1-bit black and white", 1, {MakeRgbQuad(0, 0, 0), MakeRgbQuad(255, 255, 255)}, 2, false);
    indexed("1-bit colours, top-down", 1, {MakeRgbQuad(250, 250, 245), MakeRgbQuad(200, 10, 10)}, 2, true);
    // Four colours in a table of five with two alike: an unused and a repeated entry.
    indexed("4-bit four colours", 4, {MakeRgbQuad(250, 250, 245), MakeRgbQuad(0, 0, 0), MakeRgbQuad(200, 200, 200),
                                      MakeRgbQuad(0, 0, 0), MakeRgbQuad(30, 60, 200)}, 5, false);
    indexed("4-bit sixteen, top-down", 4, RandomTable(16, 2), 16, true);
    indexed("8-bit 200 colours", 8, RandomTable(256, 3), 200, false);
    indexed("8-bit grey ramp", 8, GreyRampTable(), 256, false);
    indexed("8-bit short table", 8, RandomTable(40, 4), 60, false);  // indices beyond the table read black
    const std::vector<RgbQuad> few = RandomTable(8, 6);
    auto trueColor = [&](const char* name, int depth, unsigned colours, bool topDown) {
        ImageBitmap b = ImageBitmap::Create(w, h, depth, topDown);
        const int bytes = depth / 8;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t v = Scatter(x, y, 5);
                const uint32_t c = v % 5 != 0 ? 0xFAFAF5u : colours ? few[v % colours] : v >> 4;
                uint8_t* p = b.Row(y) + static_cast<size_t>(x) * bytes;
                if (depth == 16) {
                    const uint32_t q = (c >> 9 & 0x7C00) | (c >> 6 & 0x03E0) | (c >> 3 & 0x1F);
                    p[0] = static_cast<uint8_t>(q);
                    p[1] = static_cast<uint8_t>(q >> 8);
                } else {
                    p[0] = static_cast<uint8_t>(c);
                    p[1] = static_cast<uint8_t>(c >> 8);
                    p[2] = static_cast<uint8_t>(c >> 16);
                    if (depth == 32) p[3] = static_cast<uint8_t>(v);  // a fourth byte to ignore
                }
            }
        sources.push_back({name, std::move(b)});
    };
    trueColor("16-bit many colours", 16, 0, false);
    trueColor("24-bit three colours", 24, 3, false);
    trueColor("24-bit many colours, top-down", 24, 0, true);
    trueColor("32-bit eight colours", 32, 8, false);
    trueColor("32-bit many colours", 32, 0, false);
    return sources;
}

bool SameBitmap(const FilterResult& a, const FilterResult& b)
{
    return a.status == b.status && SameBitmap(a.image, b.image);
}

// Each kind on `source`, banded against whole, with its parameters at both ends.
void ExpectAsWholePicture(const Source& source)
{
    const int params[][3] = {{kEdgeFilter, 0, 0},   {kRemoveNoise, 40, 0}, {kRemoveNoise, 0, 0},
                             {kBlackAndWhite, 70, 0}, {kGrayScale, 0, 0},  {kInvertColors, 0, 0},
                             {kFlatten, 3, 0},      {kFlatten, 7, 0},      {kContrastBrightness, 70, 30}};
    const Colorref paper = MakeColorref(250, 250, 245);
    for (const auto& k : params) {
        const FilterResult banded = FilterImage(source.image, paper, k[0], k[1], k[2]);
        const FilterResult whole = FilterAsWholePicture(source.image, paper, k[0], k[1], k[2]);
        EXPECT_TRUE(SameBitmap(banded, whole)) << source.name << ", kind " << k[0] << " " << k[1] << ", "
                                               << source.image.Width() << " x " << source.image.Height()
                                               << ": depth " << banded.image.BitCount() << " against "
                                               << whole.image.BitCount();
    }
}

void ExpectAsWholePicture(int w, int h)
{
    for (const Source& source : Sources(w, h)) ExpectAsWholePicture(source);
}

}  // namespace

// A band holds 2^18 pixels: at 87381 pixels a row, three rows, so the four rows here make a whole
// band and one of a single row, whose neighbours lie across the band's edge. The width leaves
// 1-bit and 4-bit rows a part byte.
TEST(BandedFilter, SameBitmapsAsTheWholePictureAcrossBandEdges)
{
    ExpectAsWholePicture(87381, 4);
}

TEST(BandedFilter, SameBitmapsAsTheWholePictureInOneBand)
{
    ExpectAsWholePicture(37, 23);
    ExpectAsWholePicture(4, 4);
}

// Four stripes of blocks over five bands, each stripe in a colour of its own that no earlier band
// holds, the colours not in the order of their indices, and the strongest edge (near-black) in a
// middle stripe; grey specks everywhere. The bands' counts must be merged in band order, and the
// edge filter's stretch must span every band, whichever bands the threads finish first.
TEST(BandedFilter, ColoursFirstMetInLaterBandsKeepTheirOrder)
{
    const int w = 1024, h = 1100;  // 256 rows a band
    const std::vector<RgbQuad> table = {MakeRgbQuad(250, 250, 245), MakeRgbQuad(200, 200, 200), MakeRgbQuad(32, 64, 192),
                                        MakeRgbQuad(192, 32, 32),   MakeRgbQuad(10, 10, 10),    MakeRgbQuad(0, 160, 0)};
    const int stripeColour[] = {5, 2, 4, 3};
    auto indexAt = [&](int x, int y) {
        const int stripe = y / 275;
        if (y % 275 >= 100 && y % 275 < 140 && (x / 64) % 3 == 0) return stripeColour[stripe];
        return x % 97 == 5 && y % 53 == 7 ? 1 : 0;
    };
    ImageBitmap trueColour = ImageBitmap::Create(w, h, 24, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const RgbQuad c = table[static_cast<size_t>(indexAt(x, y))];
            uint8_t* p = trueColour.Row(y) + 3 * x;
            p[0] = static_cast<uint8_t>(c);
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c >> 16);
        }
    ThreadLimit many(8);
    ExpectAsWholePicture({"4-bit stripes", MakeIndexed(w, h, 4, table, indexAt)});
    ExpectAsWholePicture({"24-bit stripes", std::move(trueColour)});
}
