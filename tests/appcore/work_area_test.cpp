#include "app/core/work_area.h"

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
    EXPECT_EQ(ClampToWorkArea({-100, 0, 500, 400}, area), (WindowRect{-600, 30, 0, 430}));
    EXPECT_EQ(ClampToWorkArea({-1400, 10, 200, 1100}, area), (WindowRect{-1280, 30, 0, 1024}));
}
