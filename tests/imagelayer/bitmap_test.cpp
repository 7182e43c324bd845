/*
 * Checks ImageBitmap size limits, row layout and moves, then GetDibBits depth and row-order
 * conversion on images small enough to trace byte by byte.
 */
#include "imagelayer/bitmap.h"

#include <gtest/gtest.h>

#include <climits>

TEST(ImageBitmap, CreateRefusesInvalidAndOversizedRequests)
{
    // Non-positive sizes, depths 0 and 2, and sizes with a huge pixel buffer must all give an
    // empty bitmap.
    struct Case { int w, h, bits; };
    const Case cases[] = {
        {0, 1, 24}, {1, 0, 24}, {-1, 5, 24}, {5, 5, 2}, {5, 5, 0},
        {INT_MAX, INT_MAX, 32}, {70000, 70000, 24}, {INT_MAX, 1, 32},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(ImageBitmap::Create(c.w, c.h, c.bits, false).IsEmpty()) << c.w << "x" << c.h << "@" << c.bits;
    EXPECT_TRUE(ImageBitmap::Create(2, 2, 1, false, {1, 2, 3}).IsEmpty()) << "table larger than 2^depth";
}

TEST(ImageBitmap, RowsPaddedZeroFilledAndAddressedFromTheTop)
{
    ImageBitmap b = ImageBitmap::Create(5, 3, 24, false);
    ASSERT_FALSE(b.IsEmpty());
    // 5 pixels of 3 bytes make 15, which is padded to a multiple of 4: 16.
    EXPECT_EQ(b.Stride(), 16u);
    for (size_t i = 0; i < b.ImageSize(); ++i) ASSERT_EQ(b.Bits()[i], 0);
    // Row counts from the top in either row order, so here the top row starts 2 * 16 bytes in.
    EXPECT_EQ(b.Row(0), b.Bits() + 2 * 16) << "bottom-up: the top row is stored last";
    ImageBitmap t = ImageBitmap::Create(5, 3, 24, true);
    EXPECT_EQ(t.Row(0), t.Bits());
}

TEST(ImageBitmap, MoveLeavesSourceEmpty)
{
    ImageBitmap a = ImageBitmap::Create(4, 4, 8, true, {0x112233});
    ImageBitmap b = std::move(a);
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.Width(), 0);
    EXPECT_EQ(b.ColorTable().size(), 1u);
    ImageBitmap c = b.Clone();
    EXPECT_EQ(c.Width(), 4);
    EXPECT_NE(c.Bits(), b.Bits());
}

TEST(GetDibBits, ConvertsDepthsAndRowOrder)
{
    // 2x2 4-bit: top row red, blue; bottom row green, index beyond the table (reads black).
    ImageBitmap b = ImageBitmap::Create(2, 2, 4, true, {MakeRgbQuad(255, 0, 0), MakeRgbQuad(0, 0, 255), MakeRgbQuad(0, 255, 0)});
    // The left pixel sits in the high nibble, so 0x29 is green and then index 9, which lies past
    // the 3-entry table.
    b.Row(0)[0] = 0x01;
    b.Row(1)[0] = 0x29;
    const auto bits = GetDibBits(b, 24, false);
    ASSERT_EQ(bits.size(), 16u);
    // bottom-up: first row in the buffer is the picture's bottom row
    EXPECT_EQ(bits[0], 0); EXPECT_EQ(bits[1], 255); EXPECT_EQ(bits[2], 0);    // green
    EXPECT_EQ(bits[3], 0); EXPECT_EQ(bits[4], 0); EXPECT_EQ(bits[5], 0);      // index 9: black
    // Pixels are stored blue, green, red, and the top row starts at byte 8.
    EXPECT_EQ(bits[8 + 2], 255);                                               // red
    EXPECT_EQ(bits[8 + 3], 255);                                               // blue

    std::vector<RgbQuad> table;
    const auto indices = GetDibBits(b, 8, true, &table);
    EXPECT_EQ(table.size(), 3u);
    // Indices are kept as they are, including 9, and rows pad to 4 bytes.
    EXPECT_EQ(indices[0], 0); EXPECT_EQ(indices[1], 1); EXPECT_EQ(indices[4], 2); EXPECT_EQ(indices[5], 9);
}

TEST(GetDibBits, SixteenBitChannelsWidenByBitReplication)
{
    ImageBitmap b = ImageBitmap::Create(2, 1, 16, true, {}, &kMasks565);
    const uint16_t white = 0xFFFF, mid = static_cast<uint16_t>(0x10 << 11 | 0x20 << 5 | 0x10);
    b.Row(0)[0] = white & 0xFF; b.Row(0)[1] = white >> 8;
    b.Row(0)[2] = mid & 0xFF; b.Row(0)[3] = mid >> 8;
    const auto bits = GetDibBits(b, 32, true);
    EXPECT_EQ(bits[0], 255); EXPECT_EQ(bits[1], 255); EXPECT_EQ(bits[2], 255); EXPECT_EQ(bits[3], 0);
    // mid holds red 0x10, green 0x20 and blue 0x10; repeating each field's bits to fill 8 bits
    // gives 0x84, 0x82 and 0x84.
    EXPECT_EQ(bits[4], 0x84); EXPECT_EQ(bits[5], 0x82); EXPECT_EQ(bits[6], 0x84);
    EXPECT_EQ(GetPixelColor(b, 1, 0), MakeRgbQuad(0x84, 0x82, 0x84));
}
