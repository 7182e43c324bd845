/*
 * Tests ClampToWorkArea, which moves a window rectangle into the work area keeping its size and
 * then cuts whatever still sticks out. It also tests CascadeWindows, which lays out windows at two
 * thirds of the area, stepped diagonally and wrapped back to the top left.
 */
#include "appcore/geometry/work_area.h"

#include <gtest/gtest.h>

TEST(ClampToWorkArea, MovesThenCutsEachEdge)
{
    const WindowRect area{0, 0, 1920, 1040};
    struct Case {
        const char* what;
        WindowRect in, out;
    };
    const Case cases[] = {
        {"inside stays", {100, 100, 900, 700}, {100, 100, 900, 700}},
        {"off to the left", {-200, 50, 600, 650}, {0, 50, 800, 650}},
        {"above the top", {300, -80, 900, 520}, {300, 0, 900, 600}},
        {"beyond the right", {1500, 100, 2300, 700}, {1120, 100, 1920, 700}},
        {"below the bottom", {100, 900, 700, 1300}, {100, 640, 700, 1040}},
        {"wider than the area", {-50, 10, 2100, 500}, {0, 10, 1920, 500}},
        {"taller than the area", {10, 100, 500, 1300}, {10, 0, 500, 1040}},
        {"exactly the area", {0, 0, 1920, 1040}, {0, 0, 1920, 1040}},
    };
    for (const Case& c : cases) EXPECT_EQ(ClampToWorkArea(c.in, area), c.out) << c.what;
}

TEST(ClampToWorkArea, WorkAreaNotAtTheOrigin)
{
    // A second monitor to the left with a panel at its top.
    const WindowRect area{-1280, 30, 0, 1024};
    // The 600-wide window moves left until its right edge is at 0, and its top moves down to the
    // area's 30.
    EXPECT_EQ(ClampToWorkArea({-100, 0, 500, 400}, area), (WindowRect{-600, 30, 0, 430}));
    EXPECT_EQ(ClampToWorkArea({-1400, 10, 200, 1100}, area), (WindowRect{-1280, 30, 0, 1024}));
}

TEST(CascadeWindows, TwoThirdsOfTheAreaSteppedAndWrapped)
{
    const auto one = CascadeWindows(1, 900, 600, 25, 120, 25);
    ASSERT_EQ(one.size(), 1u);
    // Two thirds of 900 by 600 is 600 by 400.
    EXPECT_EQ(one[0], (WindowRect{0, 0, 600, 400}));

    const auto three = CascadeWindows(3, 900, 600, 25, 120, 25);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[2], (WindowRect{50, 50, 650, 450}));

    // 200 / 25 + 1 = 9 places fit below; the tenth window starts again at the top left.
    const auto many = CascadeWindows(12, 900, 600, 25, 120, 25);
    EXPECT_EQ(many[8], (WindowRect{200, 200, 800, 600}));
    EXPECT_EQ(many[9], (WindowRect{0, 0, 600, 400}));
    for (const WindowRect& r : many) EXPECT_TRUE(r.right <= 900 && r.bottom <= 600);

    // The minimum size wins over two thirds, the area over the minimum; nothing divides by 0.
    EXPECT_EQ(CascadeWindows(1, 150, 90, 25, 120, 80)[0], (WindowRect{0, 0, 120, 80}));
    // The 100 by 50 area is smaller than the minimum, so the window takes the area's size, and a
    // step of 0 still gives a layout.
    EXPECT_EQ(CascadeWindows(2, 100, 50, 0, 120, 80)[1], (WindowRect{0, 0, 100, 50}));
}
