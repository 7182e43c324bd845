/*
 * Tests the PNG codec on small W x H fixtures that cover every colour type and depth, with and
 * without colour keys, tRNS alpha and interlacing. WritePngFixture writes each fixture to a file.
 * The results are checked against expected colours, masks, results and table entries from three
 * readers: DecodePngImage, which decodes at the file's own depth; ReadPngImage, which reads and
 * reduces; and ClipboardBitmapFromPng, which produces a 32-bit paste. Other tests check which
 * colour type the writer chooses, read back through libpng directly, the describer's text, error
 * messages, and peak allocations under AllocationWatch for oversized claims and for banded reads
 * of large grey and palette files.
 */
#include "tests/support/allocation_watch.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/temp_folder.h"

#include "imagelayer/bitdepth.h"
#include "imagelayer/clipboard.h"
#include "imagelayer/formats/png_codec.h"
#include "base/utf8.h"

#include <png.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>

namespace {

// Every fixture is W x H. Cycle(x, y, levels) steps through the levels as (x + 2y) mod levels; for
// example Cycle(5, 3, 4) = 11 % 4 = 3.
constexpr int W = 6, H = 4;
using SampleFn = std::function<unsigned(int x, int y, int channel)>;

// Samples per pixel for each colour type. Grey and palette files have one.
int Channels(int colorType)
{
    switch (colorType) {
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

// A W x H fixture whose samples come from `sample`, packed as the file holds them.
PngFixture Fixture(int colorType, int depth, const SampleFn& sample)
{
    // Each row is (W * channels * depth + 7) / 8 bytes; for example 2-bit grey is 19 / 8 = 2
    // bytes. Sixteen-bit samples are stored high byte first.
    PngFixture f;
    f.width = W;
    f.height = H;
    f.colorType = colorType;
    f.depth = depth;
    const int channels = Channels(colorType);
    for (int y = 0; y < H; ++y) {
        Bytes row((W * channels * depth + 7) / 8);
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < channels; ++c) {
                const unsigned v = sample(x, y, c);
                const int i = x * channels + c;
                if (depth == 16) {
                    row[2 * i] = static_cast<uint8_t>(v >> 8);
                    row[2 * i + 1] = static_cast<uint8_t>(v);
                } else if (depth == 8) {
                    row[i] = static_cast<uint8_t>(v);
                } else {
                    const int perByte = 8 / depth;
                    // Pixels narrower than a byte are packed from the high bits by OR-ing into the
                    // row; for depth 2 and i = 1 the shift is 8 - 2 * 2 = 4.
                    row[i / perByte] |= static_cast<uint8_t>(v << (8 - depth * (1 + i % perByte)));
                }
            }
        f.rows.push_back(row);
    }
    return f;
}

unsigned Cycle(int x, int y, int levels) { return static_cast<unsigned>(x + 2 * y) % static_cast<unsigned>(levels); }
RgbQuad Grey(int g) { return MakeRgbQuad(g, g, g); }
// Packs 0xRRGGBB with the same channels as PaletteQuad; for example i = 3 gives red 120, green 197
// and blue 21.
uint32_t PaletteColour(int i) { return static_cast<uint32_t>((i * 40) << 16 | (200 - i) << 8 | (i * 7)); }
RgbQuad PaletteQuad(int i) { return MakeRgbQuad(i * 40, 200 - i, i * 7); }

// result is the expected return value: 1 for an image alone, 2 when an alpha channel gives a mask.
// bitCount is the depth DecodePngImage gives before any reduction.
struct ShapeCase {
    std::string name;
    PngFixture fixture;
    int bitCount;                               // image before the reduction
    int result;
    int maskBits;                               // 0: no mask
    std::function<RgbQuad(int, int)> colour;    // expected image colour
    std::function<int(int, int)> opacity;       // expected mask grey
    std::vector<std::pair<int, RgbQuad>> table; // spot checks of the image's table
};

std::vector<ShapeCase> ShapeCases()
{
    std::vector<ShapeCase> cases;
    auto opaque = [](int, int) { return 255; };
    // Grey, every depth.
    for (int depth : {1, 2, 4, 8}) {
        const int levels = 1 << depth;
        // A 2-bit grey file decodes to an 8-bit image; the other grey depths keep the file's
        // depth.
        const int bits = depth == 2 ? 8 : depth;
        // The table's ends are black and white. For 2 bits the levels step by 85, and 4-bit entry
        // 5 is 5 * 255 / 15 = 85.
        std::vector<std::pair<int, RgbQuad>> table = {{0, Grey(0)}, {levels - 1, Grey(255)}};
        if (depth == 2) table.insert(table.end(), {{1, Grey(85)}, {2, Grey(170)}});
        if (depth == 4) table.push_back({5, Grey(85)});
        cases.push_back({"grey" + std::to_string(depth),
                         Fixture(PNG_COLOR_TYPE_GRAY, depth, [=](int x, int y, int) { return Cycle(x, y, levels); }),
                         bits, 1, 0, [=](int x, int y) { return Grey(static_cast<int>(Cycle(x, y, levels)) * 255 / (levels - 1)); },
                         opaque, table});
    }
    // Only the high byte is kept: at x = 5, y = 3 the sample is 203 << 8 | 0x99, which reads as
    // grey 203.
    cases.push_back({"grey16", Fixture(PNG_COLOR_TYPE_GRAY, 16, [](int x, int y, int) { return (x * 40u + y) << 8 | 0x99; }),
                     8, 1, 0, [](int x, int y) { return Grey(x * 40 + y); }, opaque, {{200, Grey(200)}}});
    // Grey colour keys: 4-bit key 5 is grey 85; a 16-bit key compares the high byte.
    {
        // Pixels whose Cycle value is 5 match the key and are cleared in a 1-bit mask. The colours
        // step by 17, which is 255 / 15.
        ShapeCase c{"grey4-key", Fixture(PNG_COLOR_TYPE_GRAY, 4, [](int x, int y, int) { return Cycle(x, y, 16); }),
                    4, 1, 1, [](int x, int y) { return Grey(static_cast<int>(Cycle(x, y, 16)) * 17); },
                    [](int x, int y) { return Cycle(x, y, 16) == 5 ? 0 : 255; }, {}};
        c.fixture.hasTrnsColor = true;
        c.fixture.trnsGrey = 5;
        cases.push_back(c);
        // Samples 0x1200 + x and the key 0x1234 share the high byte 0x12, so x = 0 to 2 come out
        // transparent even though their 16-bit values differ from the key.
        ShapeCase d{"grey16-key", Fixture(PNG_COLOR_TYPE_GRAY, 16, [](int x, int, int) { return x < 3 ? 0x1200u + x : 0x1300u; }),
                    8, 1, 1, [](int x, int) { return Grey(x < 3 ? 0x12 : 0x13); },
                    [](int x, int) { return x < 3 ? 0 : 255; }, {}};
        d.fixture.hasTrnsColor = true;
        d.fixture.trnsGrey = 0x1234;
        cases.push_back(d);
    }
    // Truecolour, plain and keyed.
    auto rgb = [](int x, int y, int c) { return static_cast<unsigned>(c == 0 ? x * 50 : c == 1 ? y * 60 : 0); };
    auto rgbQuad = [](int x, int y) { return MakeRgbQuad(x * 50, y * 60, 0); };
    cases.push_back({"rgb8", Fixture(PNG_COLOR_TYPE_RGB, 8, rgb), 24, 1, 0, rgbQuad, opaque, {}});
    cases.push_back({"rgb16", Fixture(PNG_COLOR_TYPE_RGB, 16, [&](int x, int y, int c) { return rgb(x, y, c) << 8 | 0x7F; }),
                     24, 1, 0, rgbQuad, opaque, {}});
    // Only the key's red is set. With red 255 the pure red pixels, where (x + y) % 3 == 0, become
    // clear; with red 0 the black pixels, where the remainder is 1, become clear.
    for (auto [name, red] : {std::pair{"rgb-key-red", 255}, std::pair{"rgb-key-black", 0}}) {
        const int keyRed = red;
        auto sample = [](int x, int y, int c) { return (x + y) % 3 == 0 ? (c == 0 ? 255u : 0u) : (x + y) % 3 == 1 ? 0u : 9u; };
        ShapeCase c{name, Fixture(PNG_COLOR_TYPE_RGB, 8, sample), 24, 1, 1,
                    [](int x, int y) { return (x + y) % 3 == 0 ? MakeRgbQuad(255, 0, 0) : (x + y) % 3 == 1 ? 0 : Grey(9); },
                    [=](int x, int y) { return (x + y) % 3 == (keyRed ? 0 : 1) ? 0 : 255; }, {}};
        c.fixture.hasTrnsColor = true;
        c.fixture.trnsRed = static_cast<uint16_t>(keyRed);
        cases.push_back(c);
    }
    // Palette, every depth; entries beyond the palette are black.
    for (int depth : {1, 2, 4, 8}) {
        // The levels are capped at 16 and the palette is one entry short, with at least 2. At
        // depth 2 there are 3 entries and index 3 reads black; at depths 4 and 8 there are 15 and
        // index 15 reads black.
        const int levels = std::min(1 << depth, 16);
        const int entries = std::max(2, levels - 1);  // one short: the last index reads black
        ShapeCase c{"palette" + std::to_string(depth),
                    Fixture(PNG_COLOR_TYPE_PALETTE, depth, [=](int x, int y, int) { return Cycle(x, y, levels); }),
                    depth == 2 ? 8 : depth, 1, 0,
                    [=](int x, int y) { const int i = static_cast<int>(Cycle(x, y, levels)); return i < entries ? PaletteQuad(i) : 0u; },
                    opaque, {{0, PaletteQuad(0)}, {1, PaletteQuad(1)}}};
        for (int i = 0; i < entries; ++i) c.fixture.palette.push_back(PaletteColour(i));
        cases.push_back(c);
    }
    {
        // 2-bit palette with two tRNS entries: indices 2 and 3 stay opaque.
        ShapeCase c{"palette2-trns", Fixture(PNG_COLOR_TYPE_PALETTE, 2, [](int x, int y, int) { return Cycle(x, y, 4); }),
                    8, 1, 8, [](int x, int y) { return PaletteQuad(static_cast<int>(Cycle(x, y, 4))); },
                    [](int x, int y) { const unsigned i = Cycle(x, y, 4); return i == 0 ? 10 : i == 1 ? 128 : 255; }, {}};
        c.fixture.palette = {PaletteColour(0), PaletteColour(1), PaletteColour(2), PaletteColour(3)};
        c.fixture.trnsAlpha = {10, 128};
        cases.push_back(c);
        // Five colours at depth 8: index 7 reads as black.
        ShapeCase d{"palette8-index7", Fixture(PNG_COLOR_TYPE_PALETTE, 8, [](int x, int, int) { return x == 5 ? 7u : x % 5u; }),
                    8, 1, 0, [](int x, int) { return x == 5 ? 0u : PaletteQuad(x % 5); }, opaque, {{7, 0}}};
        for (int i = 0; i < 5; ++i) d.fixture.palette.push_back(PaletteColour(i));
        cases.push_back(d);
    }
    // Alpha channels: result 2, an 8-bit grey mask.
    auto alphaAt = [](int x, int y) { return (x * 45 + y * 3) % 256; };
    for (int depth : {8, 16}) {
        const unsigned scale = depth == 16 ? 257 : 1;
        cases.push_back({"grey-alpha" + std::to_string(depth),
                         Fixture(PNG_COLOR_TYPE_GRAY_ALPHA, depth,
                                 [=](int x, int y, int c) { return (c == 0 ? unsigned(x * 30 + y) : unsigned(alphaAt(x, y))) * scale; }),
                         8, 2, 8, [](int x, int y) { return Grey(x * 30 + y); }, alphaAt, {{255, Grey(255)}}});
        cases.push_back({"rgba" + std::to_string(depth),
                         Fixture(PNG_COLOR_TYPE_RGB_ALPHA, depth,
                                 [=](int x, int y, int c) { return (c == 3 ? unsigned(alphaAt(x, y)) : rgb(x, y, c)) * scale; }),
                         24, 2, 8, rgbQuad, alphaAt, {}});
    }
    // Interlaced files decode to the same pixels.
    for (const char* name : {"grey1", "grey4-key", "rgb8", "palette2-trns", "rgba16"}) {
        // Dereferences the match without a check, so every name listed must exist among the cases
        // built above.
        ShapeCase c = *std::find_if(cases.begin(), cases.end(), [&](const ShapeCase& k) { return k.name == name; });
        c.name += "-interlaced";
        c.fixture.interlaced = true;
        cases.push_back(c);
    }
    return cases;
}

void ExpectPixels(const ShapeCase& c, const ImageBitmap& image, const MaskBitmap& mask)
{
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            ASSERT_EQ(GetPixelColor(image, x, y), c.colour(x, y)) << c.name << " at " << x << "," << y;
            if (c.maskBits) { ASSERT_EQ(GetPixelColor(mask, x, y), Grey(c.opacity(x, y))) << c.name << " mask at " << x << "," << y; }
        }
}

// Saves every shape's fixture to a file of its own and hands both to `check`.
template <class Check>
void ForEveryShapeFile(Check check)
{
    // All cases share one temporary folder, and each case's file is named after the case.
    TempFolder dir;
    for (const ShapeCase& c : ShapeCases()) {
        SCOPED_TRACE(c.name);
        const std::wstring path = dir.WidePath(c.name + ".png");
        WritePngFixture(path, c.fixture);
        check(c, path);
    }
}

}  // namespace

TEST(PngCodec, EveryShapeGivesItsImageMaskAndResult)
{
    ForEveryShapeFile([](const ShapeCase& c, const std::wstring& path) {
        ImageBitmap image;
        MaskBitmap mask;
        ErrorText error;
        // The full decode must give the case's result, depth and top-down rows. An 8-bit image
        // must have a full 256-entry table.
        ASSERT_EQ(DecodePngImage(path.c_str(), image, mask, error), c.result) << WideToUtf8(error);
        EXPECT_EQ(image.BitCount(), c.bitCount);
        EXPECT_TRUE(image.IsTopDown());
        for (auto [index, quad] : c.table) {
            ASSERT_LT(static_cast<size_t>(index), image.ColorTable().size());
            EXPECT_EQ(image.ColorTable()[static_cast<size_t>(index)], quad) << "table entry " << index;
        }
        if (c.bitCount == 8) { EXPECT_EQ(image.ColorTable().size(), 256u); }
        EXPECT_EQ(mask.IsEmpty(), c.maskBits == 0);
        if (c.maskBits == 8) {
            EXPECT_EQ(mask.BitCount(), 8);
            // An 8-bit mask's table is a grey ramp, so entry 200 is grey 200.
            EXPECT_EQ(mask.ColorTable()[200], Grey(200));
        }
        if (c.maskBits == 1) { EXPECT_EQ(mask.BitCount(), 1); }
        ExpectPixels(c, image, mask);

        // The reader proper returns the same colours, reduced.
        ImageBitmap reduced;
        MaskBitmap reducedMask;
        // The reducing reader may lower the depth but must give the same colours and mask.
        ASSERT_EQ(ReadPngImage(path.c_str(), reduced, reducedMask, error), c.result);
        EXPECT_LE(reduced.BitCount(), c.bitCount);
        ExpectPixels(c, reduced, reducedMask);
    });
}

// What a window and a paste rely on: the file's colours at 32 bits, bottom-up, every fourth byte
// 0xFF whatever the file's alpha.
TEST(PngCodec, APastedPngHasEveryShapesColoursAt32Bits)
{
    ForEveryShapeFile([](const ShapeCase& c, const std::wstring& path) {
        const Bytes png = ReadBytes(path);
        // Starts non-empty so the test can see a successful paste clear it.
        ErrorText error = L"stale";
        const ImageBitmap pasted = ClipboardBitmapFromPng(png.data(), png.size(), error);
        ASSERT_FALSE(pasted.IsEmpty()) << WideToUtf8(error);
        EXPECT_EQ(error, L"");
        EXPECT_EQ(pasted.BitCount(), 32);
        EXPECT_FALSE(pasted.IsTopDown());
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                ASSERT_EQ(GetPixelColor(pasted, x, y), c.colour(x, y)) << x << "," << y;
                // The fourth byte of each pixel is 0xFF even where the file's alpha is partial.
                ASSERT_EQ(pasted.Row(y)[4 * x + 3], 0xFF) << x << "," << y;
            }
    });
}

TEST(PngCodec, APastedPngThatGivesNoBitmapSaysWhyBeforeDecoding)
{
    // The peak check depends on the sanitizer's allocation hooks, so the test is skipped without
    // them.
    if (!AllocationWatch::Supported()) GTEST_SKIP() << "needs the sanitizer's allocation hooks";
    TempFolder dir;
    const std::wstring path = dir.WidePath("rgb.png");
    WritePngFixture(path, Fixture(PNG_COLOR_TYPE_RGB, 8, [](int x, int, int) { return x * 9u; }));
    const Bytes whole = ReadBytes(path);
    // The last 20 bytes are cut off, so the decode fails partway and libpng's message follows the
    // prefix.
    const Bytes truncated(whole.begin(), whole.end() - 20);
    // A 30000 x 20000 palette header followed by a two-entry PLTE chunk.
    Bytes paletteHeader = PngSignatureAndHeader(30000, 20000, 8, PNG_COLOR_TYPE_PALETTE);
    const Bytes palette = PngChunk("PLTE", Bytes{0, 0, 0, 255, 255, 255});
    paletteHeader.insert(paletteHeader.end(), palette.begin(), palette.end());
    const Bytes scrap = {0x78, 0x9C, 0x03, 0x00};  // pixel data that never gets read
    // Appended to the size refusal for pictures that do not fit at 32 bits but whose file opens at
    // 24 bits or fewer.
    const std::wstring opensFromAFile = L" at the 32 bits a pixel of a pasted picture; saved to a file, it opens with Open Image";
    struct Case {
        const char* name;
        Bytes png;
        std::wstring error;  // a prefix when it ends in ": "
    } cases[] = {
        {"truncated", truncated, L"the image cannot be read: "},
        {"not a png", Bytes{'G', 'I', 'F', '8', '9', 'a'}, L"the image cannot be read: "},
        {"nothing", Bytes{}, L"the image cannot be read: "},
        // 24 bits would not fit either: the size alone.
        {"rgb 40000", PngFile(PngSignatureAndHeader(40000, 40000), scrap), BeyondBitmapCap(40000, 40000, 32)},
        // A file of these opens at 24 bits or fewer.
        {"rgb 30000", PngFile(PngSignatureAndHeader(30000, 20000), scrap), BeyondBitmapCap(30000, 20000, 32) + opensFromAFile},
        {"rgba16 30000", PngFile(PngSignatureAndHeader(30000, 20000, 16, PNG_COLOR_TYPE_RGB_ALPHA), scrap),
         BeyondBitmapCap(30000, 20000, 32) + opensFromAFile},
        {"palette 30000", PngFile(paletteHeader, scrap),
         BeyondBitmapCap(30000, 20000, 32) + opensFromAFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorText error;
        AllocationWatch watch;
        EXPECT_TRUE(ClipboardBitmapFromPng(c.png.data(), c.png.size(), error).IsEmpty());
        // A peak under 16 MiB shows each refusal happened before any full-size bitmap was
        // allocated; 30000 x 20000 at 32 bits alone would be 2,400,000,000 bytes.
        EXPECT_LT(watch.PeakBytes(), size_t{16} << 20);
        // An expectation ending in ": " is a prefix, and more text must follow it; any other
        // expectation must match in full.
        if (c.error.ends_with(L": ")) {
            EXPECT_TRUE(error.starts_with(c.error)) << WideToUtf8(error);
            EXPECT_GT(error.size(), c.error.size()) << "libpng's words follow";
        } else {
            EXPECT_EQ(WideToUtf8(error), WideToUtf8(c.error));
        }
    }
}

TEST(PngCodec, OpaqueAlphaReducesToASingleColourMask)
{
    TempFolder dir;
    const std::wstring path = dir.WidePath("opaque.png");
    // Every alpha sample is 0xFFFF, fully opaque.
    WritePngFixture(path, Fixture(PNG_COLOR_TYPE_RGB_ALPHA, 16, [](int x, int, int c) { return c == 3 ? 0xFFFFu : x * 1000u; }));
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
    // The result is still 2 for an alpha file, but the mask is reduced to 1 bit with every pixel
    // white.
    ASSERT_EQ(ReadPngImage(path.c_str(), image, mask, error), 2);
    EXPECT_EQ(mask.BitCount(), 1);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) EXPECT_EQ(GetPixelColor(mask, x, y), Grey(255));
}

TEST(PngCodec, ClearKeyedMaskPixelClearsOnlyTheKey)
{
    uint32_t key = 0x00FF0000, pixel = 0xFFFFFF;
    // The source is compared whole against *key. 0x00FE0000 differs, so the pixel is left alone
    // and 0 is returned.
    EXPECT_EQ(ClearKeyedMaskPixel(&pixel, 0x00FE0000, &key), 0);
    EXPECT_EQ(pixel, 0xFFFFFFu);
    EXPECT_EQ(ClearKeyedMaskPixel(&pixel, 0x00FF0000, &key), 1);
    EXPECT_EQ(pixel, 0u);
}

namespace {

struct PngHeader {
    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = -1, paletteSize = 0;
};

// Reads the header and palette with libpng directly, independent of the codec under test. If the
// file cannot be opened, the defaults are returned with colorType -1.
PngHeader HeaderOf(const std::wstring& path)
{
    PngHeader h;
    FILE* file = std::fopen(WideToUtf8(path).c_str(), "rb");
    if (!file) return h;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp back here; the fields read so far stay in h, and the
    // cleanup below runs in both cases.
    if (!setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_read_info(png, info);
        png_get_IHDR(png, info, &h.width, &h.height, &h.depth, &h.colorType, nullptr, nullptr, nullptr);
        png_colorp palette;
        // png_get_PLTE returns 0 when the file has no PLTE chunk, so paletteSize is set to 0.
        if (!png_get_PLTE(png, info, &palette, &h.paletteSize)) h.paletteSize = 0;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return h;
}

}  // namespace

TEST(PngCodec, WriterChoosesPaletteTruecolourOrAlpha)
{
    TempFolder dir;
    struct Case { int bits; bool withMask; int colorType, depth, paletteSize; };
    // Images of 1, 4 and 8 bits become palette files of that depth with 2, 16 and 256 entries. 24
    // and 32 bits become 8-bit RGB. Any image with a mask, even a 4-bit one, becomes 8-bit RGBA.
    const Case cases[] = {
        {1, false, PNG_COLOR_TYPE_PALETTE, 1, 2},
        {4, false, PNG_COLOR_TYPE_PALETTE, 4, 16},
        {8, false, PNG_COLOR_TYPE_PALETTE, 8, 256},
        {24, false, PNG_COLOR_TYPE_RGB, 8, 0},
        {32, false, PNG_COLOR_TYPE_RGB, 8, 0},
        {4, true, PNG_COLOR_TYPE_RGB_ALPHA, 8, 0},
        {24, true, PNG_COLOR_TYPE_RGB_ALPHA, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + (c.withMask ? " with mask" : ""));
        const std::wstring path = dir.WidePath("w.png");
        const ImageBitmap image = MakeTestImage(13, 7, c.bits);
        const MaskBitmap mask = c.withMask ? MakeTestMask(13, 7) : MaskBitmap();
        ErrorText error;
        ASSERT_EQ(WritePngImage(path.c_str(), image, mask, error), 1) << WideToUtf8(error);
        const PngHeader h = HeaderOf(path);
        EXPECT_EQ(h.colorType, c.colorType);
        EXPECT_EQ(h.depth, c.depth);
        EXPECT_EQ(h.paletteSize, c.paletteSize);
        EXPECT_EQ(h.width, 13u);

        // Read back: same colours, the mask's opacities and result 2.
        ImageBitmap back;
        MaskBitmap backMask;
        // The read back must return 2 when a mask was written and 1 otherwise, and a written mask
        // comes back at 8 bits.
        ASSERT_EQ(ReadPngImage(path.c_str(), back, backMask, error), c.withMask ? 2 : 1);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x) {
                // The top byte of a 32-bit image's colour is dropped before comparing.
                ASSERT_EQ(GetPixelColor(back, x, y), GetPixelColor(image, x, y) & 0xFFFFFF) << x << "," << y;
                if (c.withMask) { ASSERT_EQ(GetPixelColor(backMask, x, y), GetPixelColor(mask, x, y)); }
            }
        EXPECT_EQ(backMask.IsEmpty(), !c.withMask);
        if (c.withMask) { EXPECT_EQ(backMask.BitCount(), 8); }
    }
}

TEST(PngCodec, DescriberLines)
{
    TempFolder dir;
    const std::wstring path = dir.WidePath("grey.png");
    PngFixture f = Fixture(PNG_COLOR_TYPE_GRAY, 4, [](int x, int y, int) { return Cycle(x, y, 16); });
    f.interlaced = true;
    // The title is UTF-8 and is expected back as the wide string Grüße.
    f.texts = {{"Title", "Gr\xC3\xBC\xC3\x9F" "e"}, {"Author", "Ann"}};
    WritePngFixture(path, f);
    EXPECT_EQ(DescribePngFile(path.c_str()),
              L"width x height: 6 x 4\r\nbit per pixel: 4\r\ncolors: gray-scale\r\ninterlaced: yes\r\n"
              L"Title: Grüße\r\nAuthor: Ann\r\n");

    const std::wstring rgba = dir.WidePath("rgba.png");
    WritePngFixture(rgba, Fixture(PNG_COLOR_TYPE_RGB_ALPHA, 16, [](int, int, int) { return 1u; }));
    // "bit per pixel" reports the file's sample depth, so a 16-bit RGBA file reads 16. Only alpha
    // types get an "alpha channel" line.
    EXPECT_EQ(DescribePngFile(rgba.c_str()),
              L"width x height: 6 x 4\r\nbit per pixel: 16\r\ncolors: RGB\r\nalpha channel: present\r\ninterlaced: no\r\n");

    const std::wstring palette = dir.WidePath("palette.png");
    PngFixture p = Fixture(PNG_COLOR_TYPE_PALETTE, 2, [](int, int, int) { return 1u; });
    p.palette = {1, 2};
    WritePngFixture(palette, p);
    EXPECT_NE(DescribePngFile(palette.c_str()).find(L"\r\ncolors: palette\r\n"), std::wstring::npos);

    // A damaged ancillary chunk is a warning; the report keeps its lines and adds the warning last.
    Bytes damaged = ReadBytes(path);
    const auto author = std::search(damaged.begin(), damaged.end(), std::begin("Author"), std::end("Author") - 1);
    ASSERT_NE(author, damaged.end());
    // The text chunk holds "Author", a zero byte and then "Ann", so offset 8 falls on the n of
    // Ann. The chunk's checksum then fails.
    author[8] ^= 1;  // inside the text: the chunk's checksum no longer matches
    const std::wstring warned = dir.WidePath("warned.png");
    WriteBytes(warned, damaged);
    const std::wstring report = DescribePngFile(warned.c_str());
    // rfind(..., 0) == 0 checks that the report starts with the size line.
    EXPECT_EQ(report.rfind(L"width x height: 6 x 4\r\n", 0), 0u) << WideToUtf8(report);
    // The Title line survives and the warning follows it directly, in place of the damaged Author
    // line.
    EXPECT_NE(report.find(L"interlaced: yes\r\nTitle: Grüße\r\nwarning reading " + warned + L": "), std::wstring::npos)
        << WideToUtf8(report);
    EXPECT_EQ(report.substr(report.size() - 2), L"\r\n");

    EXPECT_EQ(DescribePngFile(dir.WidePath("missing.png").c_str()), L"failed to open file\r\n");
    const std::wstring text = dir.WidePath("text.png");
    WriteBytes(text, Bytes{'h', 'e', 'l', 'l', 'o', '\n', 0, 0, 0, 0});
    // A file that is not a PNG gives one error line that names the path.
    EXPECT_EQ(DescribePngFile(text.c_str()), L"error reading " + text + L": Not a PNG file\r\n");
}

TEST(PngCodec, OpenAndWriteFailuresSayWhatFailed)
{
    TempFolder dir;
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
    const std::wstring missing = dir.WidePath("missing.png");
    // A missing file and a folder give the same open error.
    EXPECT_EQ(ReadPngImage(missing.c_str(), image, mask, error), 0);
    EXPECT_EQ(error, L"failed to open " + missing + L" for reading");
    const std::wstring folder = Utf8ToWide(dir.Root().string());
    error.clear();
    EXPECT_EQ(ReadPngImage(folder.c_str(), image, mask, error), 0);
    EXPECT_EQ(error, L"failed to open " + folder + L" for reading");

    const ImageBitmap small = MakeTestImage(8, 8, 24);
    const std::wstring unwritable = dir.WidePath("no/such/folder.png");
    error.clear();
    EXPECT_EQ(WritePngImage(unwritable.c_str(), small, MaskBitmap(), error), 0);
    // The system's reason follows the message after a blank line.
    EXPECT_EQ(error, L"failed to open " + unwritable + L" for writing\n\nNo such file or directory");

    // A full device: small files fail at the final flush, large ones inside libpng's writes.
    if (const std::wstring full = dir.FullDevice(); !full.empty()) {
        error.clear();
        EXPECT_EQ(WritePngImage(full.c_str(), small, MaskBitmap(), error), 0);
        EXPECT_EQ(error, L"error writing " + full + L": No space left on device");
        error.clear();
        EXPECT_EQ(WritePngImage(full.c_str(), MakeTestImage(400, 300, 24), MaskBitmap(), error), 0);
        EXPECT_EQ(error, L"error writing " + full + L": Write Error\n\nNo space left on device");
    }

    error.clear();
    // The 4 x 4 mask does not match the 8 x 8 image, so the write is refused and no file is
    // created.
    EXPECT_EQ(WritePngImage(dir.WidePath("m.png").c_str(), small, MakeTestMask(4, 4), error), 0);
    EXPECT_EQ(error, L"the mask does not have the size of the image. Cannot save " + dir.WidePath("m.png"));
    EXPECT_FALSE(std::filesystem::exists(WideToUtf8(dir.WidePath("m.png"))));

    // A side beyond the library's limit is refused before the file is made.
    const std::wstring wide = dir.WidePath("wide.png");
    // Each side is one past a million; the write is refused and no file is created.
    for (const auto& [width, height] : {std::pair{1000001, 1}, std::pair{1, 1000001}}) {
        error.clear();
        EXPECT_EQ(WritePngImage(wide.c_str(), ImageBitmap::Create(width, height, 1, false), MaskBitmap(), error), 0);
        EXPECT_EQ(error, L"error writing " + wide + L": Invalid IHDR data");
        EXPECT_FALSE(std::filesystem::exists(WideToUtf8(wide)));
    }
}

namespace {

// A 6 x 4 palette header followed by a chunk that claims ~700 MB and holds a few bytes: libpng
// would allocate the claim before reading it.
Bytes HugeChunkPng(const char* type)
{
    // The fixed bytes are followed by the chunk type, then 52 filler bytes counting up from 0x30
    // to 0x63.
    Bytes file = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
                  0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x04, 0x04, 0x03, 0x00, 0x00, 0x00, 0x5f, 0x2a, 0x53, 0x70,
                  0x2a, 0x00, 0x00, 0x30};
    file.insert(file.end(), type, type + 4);
    for (int i = 0; i < 52; ++i) file.push_back(static_cast<uint8_t>(0x30 + i));
    return file;
}

}  // namespace

TEST(PngCodec, HugeChunkClaimsAreNotAllocated)
{
    if (!AllocationWatch::Supported()) GTEST_SKIP() << "needs the sanitizer's allocation hooks";
    TempFolder dir;
    // Each chunk type is read and then described, and each step must stay under 16 MiB at its
    // peak.
    for (const char* type : {"sPLT", "tEXt", "zTXt", "iTXt", "iCCP", "prIV"}) {
        SCOPED_TRACE(type);
        const std::wstring path = dir.WidePath(std::string(type) + ".png");
        WriteBytes(path, HugeChunkPng(type));
        ImageBitmap image;
        MaskBitmap mask;
        ErrorText error;
        {
            AllocationWatch watch;
            // The read must fail and leave an error text, within the same memory limit.
            EXPECT_EQ(ReadPngImage(path.c_str(), image, mask, error), 0);
            EXPECT_LT(watch.PeakBytes(), size_t{16} << 20);
        }
        EXPECT_FALSE(error.empty());
        {
            AllocationWatch watch;
            EXPECT_NE(DescribePngFile(path.c_str()).find(L"error reading " + path), std::wstring::npos);
            EXPECT_LT(watch.PeakBytes(), size_t{16} << 20);
        }
    }
}

// A grey or palette file whose rows need fewer bits than the file's is read straight into the
// bitmap the open keeps, a band of rows at a time: the same bitmap as the whole picture read and
// then reduced, with nothing of the whole picture's size beyond it (an 8-bit decoding, say) on
// the way. A picture that ends up at the file's own 8 bits moves there from 4 bits once.
TEST(PngCodec, GreyAndPaletteFilesAreReadAtTheDepthTheyAreKeptAt)
{
    constexpr int kWidth = 2400, kHeight = 1600;
    struct Case {
        const char* name;
        int colorType, depth;
        std::function<unsigned(int x, int y)> sample;
        int keptBits;
        bool readWhole = false;  // two entries of one colour both met before the 17th colour
    };
    // keptBits is the depth the reduced read ends at. In "16-bit grey, 3 levels" the samples 0,
    // 30000 and 60000 have high bytes 0, 117 and 234, three levels, so 4 bits is enough.
    const Case cases[] = {
        {"2-bit grey, 4 levels", PNG_COLOR_TYPE_GRAY, 2, [](int x, int y) { return (x / 7 + y / 5) % 4; }, 4},
        {"2-bit palette, 2 colours", PNG_COLOR_TYPE_PALETTE, 2, [](int x, int y) { return (x + y) % 9 ? 1 : 3; }, 1},
        {"4-bit grey, 2 levels", PNG_COLOR_TYPE_GRAY, 4, [](int x, int) { return x % 3 ? 15 : 2; }, 1},
        {"4-bit palette, 9 colours", PNG_COLOR_TYPE_PALETTE, 4, [](int x, int y) { return (x + y / 3) % 9; }, 4},
        {"8-bit grey, 4 levels", PNG_COLOR_TYPE_GRAY, 8, [](int x, int y) { return (x / 3 + y) % 4 * 60; }, 4},
        {"8-bit grey, 2 levels", PNG_COLOR_TYPE_GRAY, 8, [](int x, int y) { return (x * y) % 5 ? 255 : 0; }, 1},
        {"8-bit grey, the 17th level in the last rows", PNG_COLOR_TYPE_GRAY, 8,
         [](int x, int y) { return y < kHeight - 3 ? (x + y) % 16 : (x + y) % 40 + 100; }, 8},
        {"16-bit grey, 3 levels", PNG_COLOR_TYPE_GRAY, 16, [](int x, int y) { return (x + 2 * y) % 3 * 30000u; }, 4},
        {"8-bit palette, one colour twice, then 20", PNG_COLOR_TYPE_PALETTE, 8,
         [](int x, int y) { return y < 10 ? 200 + x % 2 : (x + y) % 20 + 30; }, 8, true},
        {"colour, 6 colours", PNG_COLOR_TYPE_RGB, 8, [](int x, int y) { return (x / 5 + y) % 6 * 0x2A1503u; }, 4},
        {"colour, 200 colours", PNG_COLOR_TYPE_RGB, 8, [](int x, int y) { return (x + y * 3) % 200 * 0x010203u; }, 8},
        {"colour, the 257th colour in the last rows", PNG_COLOR_TYPE_RGB, 8,
         [](int x, int y) { return y < kHeight - 2 ? (x + y) % 256 * 0x010101u : x * 0x0701u; }, 24},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        PngFixture png;
        png.width = kWidth;
        png.height = kHeight;
        png.colorType = c.colorType;
        png.depth = c.depth;
        if (c.colorType == PNG_COLOR_TYPE_PALETTE)
            for (uint32_t i = 0; i < (1u << c.depth); ++i) {
                // Entries 200 and 201 share a colour, so the case alternating between them has one
                // colour in its first 10 rows.
                const uint32_t entry = i == 201 ? 200 : i;  // entry 201 repeats entry 200
                png.palette.push_back(entry << 16 | (255 - entry) << 8 | ((entry * 7) & 255));
            }
        // The row size is kWidth * bytes / perByte; 2400 divides by 4 and 8, so sub-byte rows come
        // out exact.
        const int bytes = c.colorType == PNG_COLOR_TYPE_RGB ? 3 : c.depth == 16 ? 2 : 1, perByte = c.depth < 8 ? 8 / c.depth : 1;
        for (int y = 0; y < kHeight; ++y) {
            Bytes row(static_cast<size_t>(kWidth * bytes / perByte));
            for (int x = 0; x < kWidth; ++x) {
                const unsigned v = c.sample(x, y);
                if (c.colorType == PNG_COLOR_TYPE_RGB) {
                    // Colour samples are 0xRRGGBB with red first: k = 0 shifts by 16, k = 1 by 8
                    // and k = 2 by 0.
                    for (size_t k = 0; k < 3; ++k) row[3 * static_cast<size_t>(x) + k] = static_cast<uint8_t>(v >> (16 - 8 * k));
                } else if (c.depth == 16) {
                    row[2 * static_cast<size_t>(x)] = static_cast<uint8_t>(v >> 8);
                    row[2 * static_cast<size_t>(x) + 1] = static_cast<uint8_t>(v);
                } else {
                    row[static_cast<size_t>(x / perByte)] |= static_cast<uint8_t>(v << (8 - c.depth * (1 + x % perByte)));
                }
            }
            png.rows.push_back(std::move(row));
        }
        const std::wstring path = folder.WidePath("kept.png");
        WritePngFixture(path, png);

        ImageBitmap whole, kept;
        MaskBitmap wholeMask, keptMask;
        ErrorText error;
        // The reference is the full decode reduced by MinimizeBitDepth; the banded read must match
        // it in depth, table and every byte.
        ASSERT_EQ(DecodePngImage(path.c_str(), whole, wholeMask, error), 1) << c.name;
        MinimizeBitDepth(whole);
        size_t peak = 0;
        {
            AllocationWatch watch;
            ASSERT_EQ(ReadPngImage(path.c_str(), kept, keptMask, error), 1) << c.name << ": " << WideToUtf8(error);
            peak = watch.PeakBytes();
        }
        EXPECT_TRUE(keptMask.IsEmpty()) << c.name;
        ASSERT_EQ(kept.BitCount(), c.keptBits) << c.name;
        EXPECT_EQ(whole.BitCount(), c.keptBits) << c.name;
        EXPECT_TRUE(kept.IsTopDown()) << c.name;
        EXPECT_EQ(kept.ColorTable(), whole.ColorTable()) << c.name;
        ASSERT_EQ(kept.ImageSize(), whole.ImageSize()) << c.name;
        EXPECT_EQ(std::memcmp(kept.Bits(), whole.Bits(), kept.ImageSize()), 0) << c.name;
        // The bound is 1.5 times the kept bitmap plus 512 KiB. At 4 bits, with 1200-byte rows, the
        // bitmap is 1,920,000 bytes and the bound 3,404,288, below the 3,840,000 an 8-bit decoding
        // of the picture would take.
        if (AllocationWatch::Supported() && !c.readWhole) {
            EXPECT_LE(peak, kept.ImageSize() * 3 / 2 + (size_t{512} << 10))
                << c.name << ": peak " << peak << ", bitmap " << kept.ImageSize();
        }
    }
}
