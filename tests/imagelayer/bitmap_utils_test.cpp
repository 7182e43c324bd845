/*
 * Covers the bitmap helpers: in-place row flipping, size queries, 1-bit mask creation, cropping
 * any depth into a 24-bit top-down copy, and premultiplying a colour image by a grey or 1-bit mask
 * into a 32-bit one. Each test checks the pixels produced, and checks that refused inputs give 0
 * or an empty result.
 */
#include "imagelayer/bitmap_utils.h"

#include "tests/support/pixel_fixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

TEST(FlipRows, ReversesRowsAndKeepsTheMiddleOne)
{
    struct Case { int rows; std::string before, after; };
    const Case cases[] = {
        {1, "ab", "ab"},
        {2, "abcd", "cdab"},
        {3, "abcdef", "efcdab"},
        {4, "abcdefgh", "ghefcdab"},
        {0, "ab", "ab"},
    };
    for (Case c : cases) {
        // Rows are 2 bytes wide, so 3 rows turn abcdef into efcdab, with the middle row staying
        // put.
        FlipRows(c.before.data(), 2, c.rows);
        EXPECT_EQ(c.before, c.after) << c.rows << " rows";
    }
}

TEST(BitmapUtils, SizeIsPositiveForTopDownAndZeroForEmpty)
{
    // Starting both at -1 shows that both outputs are written, and that an empty bitmap sets them
    // to 0.
    int w = -1, h = -1;
    GetBitmapSize(ImageBitmap::Create(6, 4, 8, true), &w, &h);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 4);
    GetBitmapSize(ImageBitmap(), &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST(BitmapUtils, MaskBitmapTables)
{
    const MaskBitmap white = CreateMaskBitmap(9, 3, 0xFFFFFF);
    ASSERT_EQ(white.BitCount(), 1);
    EXPECT_FALSE(white.IsTopDown());
    // Entry 0 is the requested colour, and for white and black, entry 1 is the other of the two.
    // Zero-filled bits pick entry 0, so every pixel reads white.
    EXPECT_EQ(white.ColorTable(), (std::vector<RgbQuad>{0xFFFFFF, 0}));
    for (RgbQuad c : PixelColors(white)) ASSERT_EQ(c, 0xFFFFFFu);
    EXPECT_EQ(CreateMaskBitmap(1, 1, 0).ColorTable(), (std::vector<RgbQuad>{0, 0xFFFFFF}));
    EXPECT_TRUE(CreateMaskBitmap(200000, 200000, 0).IsEmpty()) << "over the size cap";
}

TEST(CopyBitmapTo24Bit, ClampsTheRectangle)
{
    // Pixel (x, y) holds x in red and y in green.
    auto source = [] { return MakeTrueColor(20, 10, [](int x, int y) { return MakeRgbQuad(x, y, 7); }); };
    // result is the expected return value; the later fields matter only when it is 1.
    struct Case {
        int x, y, width, height;
        int result;
        int firstX = 0, firstY = 0, copiedWidth = 0, copiedHeight = 0;
    };
    const Case cases[] = {
        {-5, 0, 10, 4, 1, 0, 0, 10, 4},          // x clamped to 0, width kept
        {3, 2, 5, 100, 1, 3, 2, 5, 8},           // cut at the bottom
        {15, 0, 100, 1, 1, 15, 0, 5, 1},         // cut at the right
        {20, 0, 5, 5, 0},                        // x at the width: nothing left
        {0, 10, 5, 5, 0},                        // y at the height
        {0, 0, 0, 5, 0},
        {0, 0, 5, 0, 0},
        {0, 0, 5, -1, 0},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 1, 0, 0, 20, 10},
        {INT_MAX, 0, INT_MAX, 1, 0},
        {0, INT_MAX, 1, INT_MAX, 0},
        {1, 1, INT_MIN, INT_MIN, 0},
    };
    // The extreme cases show that a start of INT_MIN with extent INT_MAX still gives the whole 20
    // by 10 image. A start at or past an edge, or a non-positive extent, gives 0.
    for (const Case& c : cases) {
        // The image is rebuilt for each case because a successful copy replaces it.
        ImageBitmap image = source();
        const uint8_t* before = image.Bits();
        ASSERT_EQ(CopyBitmapTo24Bit(image, c.x, c.y, c.width, c.height), c.result) << c.x << "," << c.y;
        if (!c.result) {
            EXPECT_EQ(image.Bits(), before) << "unchanged";
            continue;
        }
        EXPECT_EQ(image.BitCount(), 24);
        EXPECT_TRUE(image.IsTopDown());
        ASSERT_EQ(image.Width(), c.copiedWidth);
        ASSERT_EQ(image.Height(), c.copiedHeight);
        EXPECT_EQ(GetPixelColor(image, 0, 0), MakeRgbQuad(c.firstX, c.firstY, 7));
        // With x 3, y 2, width 5 and height 100 the copy is 5 by 8, so its last pixel holds red 7
        // and green 9.
        EXPECT_EQ(GetPixelColor(image, c.copiedWidth - 1, c.copiedHeight - 1),
                  MakeRgbQuad(c.firstX + c.copiedWidth - 1, c.firstY + c.copiedHeight - 1, 7));
    }
}

TEST(CopyBitmapTo24Bit, ReadsAnyDepth)
{
    ImageBitmap image = ImageBitmap::Create(4, 2, 4, false, {MakeRgbQuad(1, 2, 3), MakeRgbQuad(200, 100, 50)});
    // Row(1) is the bottom of 2 rows, and its byte 1 holds pixels 2 and 3, so 0x10 gives them
    // indices 1 and 0.
    image.Row(1)[1] = 0x10;  // bottom row, pixel 2
    ASSERT_EQ(CopyBitmapTo24Bit(image, 2, 1, 2, 1), 1);
    EXPECT_EQ(PixelColors(image), (std::vector<RgbQuad>{MakeRgbQuad(200, 100, 50), MakeRgbQuad(1, 2, 3)}));
}

TEST(CreateAlphaBitmap, PremultipliesByTheMaskGrey)
{
    const RgbQuad color = MakeRgbQuad(200, 100, 51);
    struct Case { RgbQuad mask; uint32_t pixel; };
    // factor scales each channel out of 256. Per the cases, grey 255 keeps the colour, 128 uses
    // factor 128, 129 uses 130 and 254 uses 255.
    auto premultiplied = [](uint32_t alpha, uint32_t factor) {
        return alpha << 24 | ((200 * factor) >> 8) << 16 | ((100 * factor) >> 8) << 8 | ((51 * factor) >> 8);
    };
    const Case cases[] = {
        {0xFFFFFF, 0xFF000000u | color},
        {0x000000, 0},
        {MakeRgbQuad(128, 128, 128), premultiplied(128, 128)},
        {MakeRgbQuad(129, 129, 129), premultiplied(129, 130)},
        {MakeRgbQuad(1, 1, 0), premultiplied(1, 1)},  // sum 2 rounds to grey 1
        {MakeRgbQuad(254, 254, 255), premultiplied(254, 255)},
    };
    for (const Case& c : cases) {
        const ImageBitmap image = MakeTrueColor(3, 2, [&](int, int) { return color; });
        const MaskBitmap mask = MakeTrueColor(3, 2, [&](int, int) { return c.mask; });
        const ImageBitmap alpha = CreateAlphaBitmap(image, mask);
        ASSERT_EQ(alpha.BitCount(), 32);
        EXPECT_FALSE(alpha.IsTopDown());
        const auto bits = GetDibBits(alpha, 32, true);
        uint32_t pixel;
        // Rows of 3 pixels take 12 bytes, so byte 16 is pixel (1, 1) of the top-down copy.
        std::memcpy(&pixel, bits.data() + 4 * 4, 4);
        EXPECT_EQ(pixel, c.pixel) << std::hex << c.mask;
    }
}

TEST(CreateAlphaBitmap, OneBitMaskAndRefusals)
{
    const ImageBitmap image = MakeTrueColor(2, 1, [](int x, int) { return MakeRgbQuad(10, 20, 30 + x); });
    MaskBitmap mask = CreateMaskBitmap(2, 1, 0xFFFFFF);
    // The top bit is the left pixel, so 0x40 sets pixel 1 only.
    mask.Row(0)[0] = 0x40;  // pixel 1 takes entry 1: black
    const auto bits = GetDibBits(CreateAlphaBitmap(image, mask), 32, true);
    ASSERT_EQ(bits.size(), 8u);
    uint32_t pixels[2];
    std::memcpy(pixels, bits.data(), 8);
    // A white mask entry keeps the colour and makes it fully opaque; a black one zeroes all four
    // bytes.
    EXPECT_EQ(pixels[0], 0xFF000000u | MakeRgbQuad(10, 20, 30));
    EXPECT_EQ(pixels[1], 0u);

    EXPECT_TRUE(CreateAlphaBitmap(image, MaskBitmap()).IsEmpty());
    EXPECT_TRUE(CreateAlphaBitmap(image, CreateMaskBitmap(3, 1, 0xFFFFFF)).IsEmpty()) << "mask of another size";
    EXPECT_TRUE(CreateAlphaBitmap(image, CreateMaskBitmap(2, 2, 0xFFFFFF)).IsEmpty()) << "mask of another size";
    EXPECT_TRUE(CreateAlphaBitmap(ImageBitmap(), mask).IsEmpty());
}
