/*
 * Tests SnapToLine on synthetic 24-bit white images with grey or black rectangles painted in. A
 * click on or near a stroke moves to the stroke's middle row, every refusal leaves the pixel
 * untouched, and the tolerance is inclusive for the clicked pixel but exclusive for candidates.
 */
#include "appcore/image/snap_to_line.h"

#include <gtest/gtest.h>

namespace {

// Fills 3 * w bytes per row, one byte per channel of each pixel, all 255.
ImageBitmap White(int w, int h)
{
    ImageBitmap image = ImageBitmap::Create(w, h, 24, false);
    for (int y = 0; y < h; ++y) std::fill(image.Row(y), image.Row(y) + 3 * w, 255);
    return image;
}

// Fills the half-open rectangle [x0, x1) x [y0, y1) with one grey level in all three channels.
void Paint(ImageBitmap& image, int x0, int y0, int x1, int y1, uint8_t grey)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) std::fill(image.Row(y) + 3 * x, image.Row(y) + 3 * x + 3, grey);
}

}  // namespace

TEST(SnapToLine, ClickOnTheEdgeOfAThickStrokeMovesToItsMiddleRow)
{
    ImageBitmap image = White(60, 60);
    Paint(image, 0, 20, 60, 27, 0);  // rows 20..26, middle 23
    PixelPoint p{30, 20};
    // The stroke covers rows 20 to 26 with middle 23; a click on its top row 20 moves there.
    ASSERT_TRUE(SnapToLine(image, kWhite, 77, p, 10));
    EXPECT_EQ(p, (PixelPoint{30, 23}));
}

TEST(SnapToLine, ClickOnBackgroundJumpsToTheNearestStroke)
{
    ImageBitmap image = White(60, 60);
    // The click at row 26 is four rows above the line, inside the window of 10.
    Paint(image, 0, 30, 60, 31, 0);  // a 1-pixel line at row 30
    PixelPoint p{25, 26};
    ASSERT_TRUE(SnapToLine(image, kWhite, 77, p, 10));
    EXPECT_EQ(p, (PixelPoint{25, 30}));
}

TEST(SnapToLine, RefusalsLeaveThePixelUnchanged)
{
    ImageBitmap image = White(40, 30);
    struct Case { PixelPoint p; int w; int tolerance; };
    const Case cases[] = {
        {{40, 5}, 10, 77},    // x = W: just outside the image
        {{5, 30}, 10, 77},    // y = H
        {{-1, 5}, 10, 77},
        {{20, 15}, 10, 77},   // all background
        {{20, 15}, -5, 77},   // negative window counts as 0
    };
    // Each refused call returns false and leaves p as it was.
    for (const Case& c : cases) {
        PixelPoint p = c.p;
        EXPECT_FALSE(SnapToLine(image, kWhite, c.tolerance, p, c.w));
        EXPECT_EQ(p, c.p);
    }
    // A tolerance above any colour distance: nothing is ever a stroke.
    Paint(image, 0, 0, 40, 30, 0);
    PixelPoint p{3, 3};
    // Black against white differs by 255 in each of three channels, 765 in all, equal to the
    // tolerance.
    EXPECT_TRUE(SnapToLine(image, kWhite, 765, p, 5)) << "a click exactly at the tolerance counts as on the line";
    p = {3, 3};
    // White on white with tolerance 1000 finds no stroke.
    EXPECT_FALSE(SnapToLine(ImageBitmap(White(8, 8)), kWhite, 1000, p, 5));
}

TEST(SnapToLine, ToleranceBoundaries)
{
    // Pixel at distance exactly t = 30 (3 x 10): the click stays on it; as a candidate it does not count.
    ImageBitmap image = White(21, 21);
    Paint(image, 10, 10, 11, 11, 245);
    PixelPoint p{10, 10};
    EXPECT_TRUE(SnapToLine(image, kWhite, 30, p, 5));
    EXPECT_EQ(p, (PixelPoint{10, 10}));
    // From (8, 10) the same pixel is only a candidate, and at exactly the tolerance it is
    // rejected, so nothing is found.
    p = {8, 10};
    EXPECT_FALSE(SnapToLine(image, kWhite, 30, p, 5));
}

TEST(SnapToLine, AllLineColourWindowStaysAtTheStart)
{
    ImageBitmap image = White(30, 30);
    Paint(image, 0, 0, 30, 30, 0);
    PixelPoint p{12, 17};
    ASSERT_TRUE(SnapToLine(image, kWhite, 77, p, 4));
    EXPECT_EQ(p, (PixelPoint{12, 17}));
}

TEST(SnapToLine, WindowLargerThanTheImageIsClipped)
{
    ImageBitmap image = White(1, 9);
    Paint(image, 0, 6, 1, 7, 0);
    PixelPoint p{0, 1};
    // The window of 1000 is clipped to the 1 x 9 image and still finds row 6 from row 1.
    ASSERT_TRUE(SnapToLine(image, kWhite, 77, p, 1000));
    EXPECT_EQ(p, (PixelPoint{0, 6}));
}
