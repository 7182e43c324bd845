/*
 * Checks two overlay clipping helpers against one fixed pixel box. SquareTouches says whether a
 * square of a given half-size around a point meets the box. ClipSegment cuts a segment to the box
 * and writes the part that remains through its four double outputs, returning false when nothing
 * remains. Cases reach the ends of the int range, so far points must neither wrap nor overflow
 * into a hit.
 */
#include "appcore/geometry/overlay_clip.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Both corners are inclusive: a segment that is a single point at (99, 49) is kept, and a square
// whose edge reaches x = 99 touches.
const PixelBox kBox{0, 0, 99, 49};

TEST(OverlayClip, SquaresTouchTheBoxIncludingFarPoints)
{
    struct Case {
        PixelPoint p;
        int half;
        bool touches;
    };
    // At x = -3 with half 3 the square's right edge is 0, on the box; at -4 it stops at -1 and
    // misses. With a negative half, a centre inside still counts.
    const Case cases[] = {
        {{50, 20}, 3, true},    {{-3, 20}, 3, true},    {{-4, 20}, 3, false},     {{102, 49}, 3, true},
        {{103, 49}, 3, false},  {{50, 53}, 3, false},   {{INT_MIN, 20}, 3, false}, {{INT_MAX, INT_MAX}, 3, false},
        {{INT_MIN, INT_MIN}, INT_MAX, false}, {{50, 20}, -5, true},
    };
    for (const Case& c : cases) EXPECT_EQ(SquareTouches(c.p, c.half, kBox), c.touches) << c.p.x << "," << c.p.y;
}

TEST(OverlayClip, SegmentsAreCutToTheBox)
{
    double x0, y0, x1, y1;
    ASSERT_TRUE(ClipSegment({10, 10}, {20, 30}, kBox, x0, y0, x1, y1));  // inside: unchanged
    EXPECT_EQ(x0, 10); EXPECT_EQ(y0, 10); EXPECT_EQ(x1, 20); EXPECT_EQ(y1, 30);

    // From far outside, only the part inside remains, on the same line.
    ASSERT_TRUE(ClipSegment({50, 20}, {50, INT_MAX}, kBox, x0, y0, x1, y1));
    EXPECT_EQ(x0, 50); EXPECT_EQ(y0, 20); EXPECT_EQ(x1, 50); EXPECT_EQ(y1, 49);
    ASSERT_TRUE(ClipSegment({INT_MIN, 25}, {INT_MAX, 25}, kBox, x0, y0, x1, y1));
    EXPECT_DOUBLE_EQ(x0, 0); EXPECT_DOUBLE_EQ(x1, 99); EXPECT_DOUBLE_EQ(y0, 25);
    // The diagonal from (-10, -10) leaves through y = 49, so it ends at x = 49 rather than 99.
    ASSERT_TRUE(ClipSegment({-10, -10}, {110, 110}, kBox, x0, y0, x1, y1));
    EXPECT_DOUBLE_EQ(x0, 0); EXPECT_DOUBLE_EQ(y0, 0); EXPECT_DOUBLE_EQ(x1, 49); EXPECT_DOUBLE_EQ(y1, 49);

    // Wholly outside, also a single point outside.
    EXPECT_FALSE(ClipSegment({-10, 60}, {200, 60}, kBox, x0, y0, x1, y1));
    EXPECT_FALSE(ClipSegment({INT_MIN, INT_MIN}, {-1, 60}, kBox, x0, y0, x1, y1));
    // A single point outside is refused, while the single point on the far corner below is kept.
    EXPECT_FALSE(ClipSegment({120, 10}, {120, 10}, kBox, x0, y0, x1, y1));
    EXPECT_TRUE(ClipSegment({99, 49}, {99, 49}, kBox, x0, y0, x1, y1));
}

}  // namespace
