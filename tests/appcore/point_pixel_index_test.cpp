#include "appcore/data/point_pixel_index.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>

namespace {

constexpr int kMost = std::numeric_limits<int>::max(), kLeast = std::numeric_limits<int>::min();

std::vector<size_t> Expected(const std::vector<DataPoint>& points, const PixelWindow& w)
{
    std::vector<size_t> inside;
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i].px >= w.left && points[i].px < w.right && points[i].py >= w.top && points[i].py < w.bottom)
            inside.push_back(i);
    return inside;
}

// A patch around the origin read in an order that is not the cells' (columns right to left),
// points sharing pixels, and points at the ends of the int range and far from the others.
std::vector<DataPoint> PatchWithOutliers()
{
    std::vector<DataPoint> points;
    for (int y = -40; y < 60; ++y)
        for (int x = 70; x >= -50; --x) points.emplace_back(x, y, 0, 0);
    for (int i = 0; i < 300; ++i) points.emplace_back(i % 7, i % 5, i, 0);  // pixels held twice and more
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{
             {kLeast, kLeast}, {kMost, kMost}, {kLeast, kMost}, {kMost, kLeast}, {kMost - 1, kMost}, {1'000'000'000, -7},
             {-1'000'000'000, 3}, {-1, -1}, {-16, -16}, {-17, 15}, {16, 16}})
        points.emplace_back(x, y, 0, 0);
    for (int y = -40; y < 60; y += 3) points.emplace_back(5, y, 1, 1);
    return points;
}

// Enough points for several blocks of the parallel build, scattered with repeats.
std::vector<DataPoint> Scattered()
{
    std::vector<DataPoint> points;
    std::mt19937 random(5);
    std::uniform_int_distribution<int> pixel(-3000, 3000);
    for (int i = 0; i < 200'000; ++i) points.emplace_back(pixel(random), pixel(random), 0, 0);
    for (int i = 0; i < 1000; ++i) points.push_back(points[static_cast<size_t>(i) * 97]);
    return points;
}

TEST(PointPixelIndexTest, FindsWhatAScanFindsInListOrder)
{
    std::vector<DataPoint> small;
    for (int i = 0; i < 50; ++i) small.emplace_back(i - 20, 2 * i - 50, 0, 0);
    const std::vector<DataPoint> onePixel(6000, DataPoint(3, -3, 0, 0));
    const struct {
        const char* name;
        std::vector<DataPoint> points;
        bool indexed;
    } sets[] = {
        {"empty", {}, false},
        {"small", small, false},
        {"one pixel", onePixel, true},
        {"patch", PatchWithOutliers(), true},
        {"scattered", Scattered(), true},
    };
    constexpr int64_t kBeyond = int64_t{1} << 40;
    const PixelWindow windows[] = {
        {-8, -8, 8, 8},                                  // across the origin
        {0, 0, 16, 16},                                  // one cell exactly
        {-16, -16, 0, 0},                                // the cell below zero
        {15, 15, 17, 17},                                // four cells' corners
        {3, -3, 4, -2},                                  // one pixel
        {-20, -30, 26, 16},                              // a level-5 window
        {-2500, -2500, -2486, -2486},                    // a level-17 window among scattered points
        {5, 5, 5, 9},                                    // empty: no width
        {9, 9, 5, 5},                                    // inverted
        {kMost - 20, kMost - 20, int64_t{kMost} + 30, int64_t{kMost} + 30},  // past the largest pixel
        {int64_t{kLeast} - 30, int64_t{kLeast} - 30, int64_t{kLeast} + 2, int64_t{kLeast} + 2},
        {int64_t{kLeast} - 5, kMost - 4, int64_t{kLeast} + 1, int64_t{kMost} + 1},
        {999'999'990, -10, 1'000'000'010, 10},           // a far-off point alone
        {kBeyond, kBeyond, kBeyond + 40, kBeyond + 40},  // beyond every int
        {-kBeyond, -kBeyond, kBeyond, kBeyond},          // everything: more cells than buckets
        {-60, -50, 90, 70},                              // the whole patch
    };
    for (const auto& set : sets) {
        PointPixelIndex index;
        index.Build(set.points);
        EXPECT_EQ(index.Indexed(), set.indexed) << set.name;
        for (const PixelWindow& w : windows) {
            const std::string where = std::string(set.name) + " window " + std::to_string(w.left) + "," +
                                      std::to_string(w.top) + " " + std::to_string(w.right) + "," + std::to_string(w.bottom);
            const std::vector<size_t> expected = Expected(set.points, w);
            EXPECT_EQ(index.Inside(set.points, w), expected) << where;
            EXPECT_EQ(ScanPointsInside(set.points, w), expected) << where;
        }
    }
}

TEST(PointPixelIndexTest, ABuildReplacesTheSetIndexedBefore)
{
    const std::vector<DataPoint> patch = PatchWithOutliers();
    const std::vector<DataPoint> small(10, DataPoint(1, 1, 0, 0));
    std::vector<DataPoint> moved = patch;  // the patch moved: another set of the same size
    for (DataPoint& p : moved) p.px = p.px / 2 + 7;
    PointPixelIndex index;
    const PixelWindow w{-8, -8, 24, 24};
    for (const std::vector<DataPoint>* points : {&patch, &small, static_cast<const std::vector<DataPoint>*>(&moved), &patch}) {
        index.Build(*points);
        EXPECT_EQ(index.Inside(*points, w), Expected(*points, w)) << points->size();
    }
    // A set that shrank under the index is never read through it.
    const std::vector<DataPoint> fewer(patch.begin(), patch.begin() + 5000);
    EXPECT_EQ(index.Inside(fewer, w), Expected(fewer, w));
}

}  // namespace
