/*
 * Tests conversion between ImageBitmap and a packed DIB block: a 40-byte header, then an optional
 * colour table or three bit-field masks, then rows padded to four bytes. MakeDib writes header
 * fields at their little-endian offsets through Put32, FromDib hands a byte vector to DibToBitmap,
 * and Get32 reads fields back from blocks made by BitmapToDib. The tests cover round trips, table
 * size and row order, 1-bit blocks kept at 1 bit while other depths become 32-bit, 16-bit layouts,
 * and malformed blocks that must give an empty bitmap without reading past their end.
 */
#include "imagelayer/packed_dib.h"

#include "tests/support/pixel_fixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace {

// Little-endian: byte i takes bits 8i to 8i+7, so 0x00FF00 is written as 00 FF 00 00.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

// The defaults are a 2x2, 24-bit, uncompressed block with a 40-byte header. A zero sizeImage and a
// zero colorsUsed leave those fields to their implied values.
struct DibSpec {
    int32_t width = 2;
    int32_t height = 2;
    uint16_t bitCount = 24;
    uint32_t compression = BI_RGB;
    uint32_t sizeImage = 0;
    uint32_t colorsUsed = 0;
    uint32_t headerSize = 40;
};

// A header followed by `extra` zero bytes (table and pixels).
std::vector<uint8_t> MakeDib(const DibSpec& s, size_t extra)
{
    // The fields go at offset 0 (header size), 4 (width), 8 (height), 12 (planes, always 1), 14
    // (bit count), 16 (compression), 20 (image size) and 32 (colours used); the resolution and
    // important-colour fields stay zero.
    std::vector<uint8_t> b(40 + extra, 0);
    Put32(b, 0, s.headerSize);
    Put32(b, 4, static_cast<uint32_t>(s.width));
    Put32(b, 8, static_cast<uint32_t>(s.height));
    b[12] = 1;
    b[14] = static_cast<uint8_t>(s.bitCount);
    b[15] = static_cast<uint8_t>(s.bitCount >> 8);
    Put32(b, 16, s.compression);
    Put32(b, 20, s.sizeImage);
    Put32(b, 32, s.colorsUsed);
    return b;
}

ImageBitmap FromDib(const std::vector<uint8_t>& dib) { return DibToBitmap(dib.data(), dib.size()); }

}  // namespace

TEST(PackedDib, TrueColorRoundTripKeepsEveryPixel)
{
    for (bool topDown : {false, true}) {
        const ImageBitmap image = MakeTrueColor(7, 5, [](int x, int y) { return MakeRgbQuad(x * 30, y * 50, x ^ y); }, topDown);
        const auto dib = BitmapToDib(image, BI_RGB);
        // A row of 7 pixels at 3 bytes is 21 bytes, padded to 24, and 5 rows give 120 bytes after
        // the 40-byte header.
        ASSERT_EQ(dib.size(), 40u + 24 * 5);
        EXPECT_EQ(static_cast<int32_t>(Get32(dib, 8)), 5) << "rows are written bottom-up";
        EXPECT_EQ(Get32(dib, 20), 24u * 5) << "biSizeImage";
        const ImageBitmap back = FromDib(dib);
        ASSERT_FALSE(back.IsEmpty());
        // 24-bit pixels come back as a 32-bit, bottom-up bitmap.
        EXPECT_EQ(back.BitCount(), 32);
        EXPECT_FALSE(back.IsTopDown());
        EXPECT_EQ(PixelColors(back), PixelColors(image));
    }
}

TEST(PackedDib, FourBitBlockHasFullTableThenRows)
{
    ImageBitmap image = ImageBitmap::Create(3, 2, 4, false, {MakeRgbQuad(255, 0, 0), MakeRgbQuad(0, 0, 255)});
    image.Row(0)[0] = 0x01;
    const auto dib = BitmapToDib(image, BI_RGB);
    // A 4-bit block always gets a 16-entry table (64 bytes), and 3 pixels at 4 bits need 2 bytes,
    // padded to 4, for each of the 2 rows.
    ASSERT_EQ(dib.size(), 40u + 64 + 4 * 2);
    EXPECT_EQ(Get32(dib, 32), 0u) << "biClrUsed";
    EXPECT_EQ(Get32(dib, 40), 0xFF0000u);
    EXPECT_EQ(Get32(dib, 44), 0x0000FFu);
    for (size_t entry = 2; entry < 16; ++entry) EXPECT_EQ(Get32(dib, 40 + 4 * entry), 0u) << "missing entries are black";
    // Offset 40+64+4 is the second stored row, which in a bottom-up block is row 0; that row holds
    // 0x01, so pixel 1 has index 1.
    EXPECT_EQ(dib[40 + 64 + 4], 0x01) << "top row is the second row of a bottom-up block";
}

TEST(PackedDib, OneBitBlockStaysOneBitWithItsTableAndRowOrder)
{
    // A negative height marks top-down rows. Width 9 at 1 bit needs 2 bytes, padded to 4 per row,
    // so the extra bytes are an 8-byte table and 8 bytes of pixels.
    DibSpec spec{.width = 9, .height = -2, .bitCount = 1};
    auto dib = MakeDib(spec, 8 + 8);
    Put32(dib, 40, 0x00FF00);
    Put32(dib, 44, 0xFFFFFF);
    dib[48] = 0x80;      // top row: pixel 0 is index 1
    dib[48 + 5] = 0x80;  // bottom row: pixel 8 is index 1
    const ImageBitmap b = FromDib(dib);
    ASSERT_EQ(b.BitCount(), 1);
    EXPECT_TRUE(b.IsTopDown());
    EXPECT_EQ(b.ColorTable(), (std::vector<RgbQuad>{0x00FF00, 0xFFFFFF}));
    EXPECT_EQ(GetPixelColor(b, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(GetPixelColor(b, 1, 0), 0x00FF00u);
    EXPECT_EQ(GetPixelColor(b, 8, 1), 0xFFFFFFu);

    // A 1-bit block takes no more than biSizeImage pixel bytes: only the top row here.
    Put32(dib, 20, 4);
    // The bottom row now lies beyond the 4 pixel bytes allowed, so pixel 8 reads as index 0,
    // green.
    EXPECT_EQ(GetPixelColor(FromDib(dib), 8, 1), 0x00FF00u);
}

TEST(PackedDib, PalettisedAndMaskedBlocksBecomeTrueColorThatLooksTheSame)
{
    // 8-bit with a 3-entry table (biClrUsed 3).
    DibSpec spec{.width = 3, .height = 1, .bitCount = 8, .colorsUsed = 3};
    // 12 bytes hold three table entries, and 4 bytes hold the single row of 3 indices plus 1 pad
    // byte.
    auto dib = MakeDib(spec, 12 + 4);
    Put32(dib, 40, 0x102030);
    Put32(dib, 44, 0x405060);
    Put32(dib, 48, 0x708090);
    // The indices 2, 0 and 1 map to 0x708090, 0x102030 and 0x405060, the expected order.
    dib[52] = 2; dib[53] = 0; dib[54] = 1;
    ImageBitmap b = FromDib(dib);
    ASSERT_EQ(b.BitCount(), 32);
    EXPECT_EQ(PixelColors(b), (std::vector<RgbQuad>{0x708090, 0x102030, 0x405060}));

    // 16-bit 5-6-5 bit-fields.
    spec = {.width = 1, .height = 1, .bitCount = 16, .compression = BI_BITFIELDS};
    // Three 4-byte masks, then one 2-byte pixel padded to a 4-byte row.
    dib = MakeDib(spec, 12 + 4);
    Put32(dib, 40, 0xF800); Put32(dib, 44, 0x07E0); Put32(dib, 48, 0x001F);
    // 0x07E0, stored low byte first, sets every bit of the green mask 0x07E0.
    dib[52] = 0xE0; dib[53] = 0x07;  // full green
    b = FromDib(dib);
    ASSERT_FALSE(b.IsEmpty());
    EXPECT_EQ(GetPixelColor(b, 0, 0), MakeRgbQuad(0, 255, 0));
}

TEST(PackedDib, SixteenBitsLeaveAsFiveFiveFiveUnlessBitfieldsAreAsked)
{
    ImageBitmap image = ImageBitmap::Create(1, 1, 16, false, {}, &kMasks565);
    image.Row(0)[0] = 0xE0; image.Row(0)[1] = 0x07;  // 5-6-5 full green
    const auto rgb = BitmapToDib(image, BI_RGB);
    ASSERT_EQ(rgb.size(), 44u);
    // The 5-5-5 layout keeps green in bits 5 to 9, so full green becomes 0x03E0.
    EXPECT_EQ(rgb[40] | rgb[41] << 8, 0x03E0) << "5-5-5 full green";
    const auto fields = BitmapToDib(image, BI_BITFIELDS);
    // 40 header bytes, 12 bytes of masks and one 4-byte row.
    ASSERT_EQ(fields.size(), 56u);
    EXPECT_EQ(Get32(fields, 40), 0xF800u);
    EXPECT_EQ(GetPixelColor(FromDib(fields), 0, 0), MakeRgbQuad(0, 255, 0));
    // An RLE8 request and an empty image both give an empty block rather than a wrong one.
    EXPECT_TRUE(BitmapToDib(image, BI_RLE8).empty());
    EXPECT_TRUE(BitmapToDib(ImageBitmap(), BI_RGB).empty());
}

TEST(PackedDib, DeepImageSkipsItsPaletteOnlyWhenTheBlockHoldsIt)
{
    // 24-bit, 1x1, biClrUsed 1: with the entry present the pixel follows it.
    DibSpec spec{.width = 1, .height = 1, .bitCount = 24, .colorsUsed = 1};
    // 4 bytes for the one table entry, then a 3-byte pixel padded to 4.
    auto dib = MakeDib(spec, 4 + 4);
    Put32(dib, 40, 0x123456);
    dib[44] = 0x11; dib[45] = 0x22; dib[46] = 0x33;
    EXPECT_EQ(GetPixelColor(FromDib(dib), 0, 0), MakeRgbQuad(0x33, 0x22, 0x11));
    // Without room for it, the pixels start right behind the header.
    dib.resize(44);
    // After the cut, the table entry's bytes 56 34 12 are read as blue, green and red, giving
    // 0x123456.
    EXPECT_EQ(GetPixelColor(FromDib(dib), 0, 0), 0x123456u);
}

TEST(PackedDib, BrokenBlocksGiveEmptyBitmaps)
{
    struct Case {
        const char* name;
        DibSpec spec;
        size_t extra;
        size_t cut = 0;  // bytes removed from the end
    };
    // With the default 2x2, 24-bit spec each row is 8 bytes, so 16 extra bytes hold exactly the
    // pixels; each case breaks one thing. For example, "header cut short" removes 17 of 56 bytes
    // and leaves 39, one short of the header.
    const Case cases[] = {
        {"header cut short", {}, 16, 16 + 1},
        {"header size 12", {.headerSize = 12}, 16},
        {"header size 124", {.headerSize = 124}, 200},
        {"width 0", {.width = 0}, 16},
        {"negative width", {.width = -2}, 16},
        {"height 0", {.height = 0}, 16},
        {"height INT_MIN", {.height = INT32_MIN}, 16},
        {"depth 2", {.bitCount = 2}, 16},
        {"depth 0", {.bitCount = 0}, 16},
        {"depth 64", {.bitCount = 64}, 64},
        {"RLE8", {.bitCount = 8, .compression = BI_RLE8}, 1024 + 8},
        {"bit-fields at 24", {.compression = BI_BITFIELDS}, 12 + 16},
        {"compression 99", {.compression = 99}, 16},
        {"more colours than 8 bits hold", {.bitCount = 8, .colorsUsed = 257}, 257 * 4 + 8},
        {"more colours than 1 bit holds", {.bitCount = 1, .colorsUsed = 3}, 12 + 8},
        {"table past the end", {.bitCount = 8}, 512},
        {"pixels past the end", {}, 16, 1},
        {"lying biSizeImage, short pixels", {.sizeImage = 0xFFFFFFF0u}, 8},
        {"bit-fields masks cut", {.bitCount = 32, .compression = BI_BITFIELDS}, 8},
        {"stride times height past the block", {.width = 0x40000000, .height = 0x40000000}, 16},
        {"width times depth overflowing", {.width = INT32_MAX, .bitCount = 32}, 16},
        {"stride times height overflowing", {.width = INT32_MAX, .height = INT32_MAX, .bitCount = 32}, 16},
    };
    for (const Case& c : cases) {
        auto dib = MakeDib(c.spec, c.extra);
        // cut trims bytes from the end.
        dib.resize(dib.size() - c.cut);
        // An exact-size copy, so AddressSanitizer sees any read past the block.
        std::unique_ptr<uint8_t[]> block(new uint8_t[dib.size()]);
        std::memcpy(block.get(), dib.data(), dib.size());
        EXPECT_TRUE(DibToBitmap(block.get(), dib.size()).IsEmpty()) << c.name;
    }
    // A null block gives an empty bitmap whatever size is passed.
    EXPECT_TRUE(DibToBitmap(nullptr, 100).IsEmpty());
}
