#include "appcore/scanning/symbol_scan.h"

#include "appcore/scanning/scan_window.h"
#include "base/parallel_ranges.h"
#include "tests/support/symbol_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <tuple>

namespace {

struct Pipeline {
    DistanceMap map;
    std::vector<int16_t> templ;
    SymbolWeights weights;
    SymbolThreshold threshold;
    ForegroundCount foreground;
    uint32_t symbol = 0;
    int contrast = 0;
    int n = 0;

    // The scan without dialogs: every step from the click to the raw matches.
    std::vector<SymbolMatch> Run(const ImageBitmap& image, int x, int y, int w, int tolerance = 77)
    {
        n = 2 * w + 1;
        EXPECT_TRUE(WindowInsideImage(image.Width(), image.Height(), x, y, w));
        foreground = CountForeground(image, x - w, y - w, n, kWhite, tolerance);
        symbol = MostFrequentColor(foreground);
        contrast = SymbolContrast(kWhite, symbol);
        EXPECT_TRUE(map.Build(image, symbol, contrast));
        templ = CutTemplate(map, x - w, y - w, n);
        EXPECT_TRUE(ComputeWeights(templ, n, contrast, weights));
        threshold = ComputeThreshold(templ, weights.weights, contrast);
        return MatchSymbols(map, templ, weights.weights, n, threshold.threshold);
    }
};

TEST(SymbolScan, WorkedExampleFromClickToMergedMatches)
{
    const SymbolImage image = ThreeSquares();
    Pipeline p;
    std::vector<SymbolMatch> matches = p.Run(image.Image(), 30, 30, 5);

    EXPECT_EQ(p.foreground.count, 25);
    EXPECT_FALSE(FewForeground(p.foreground.count, p.n));
    EXPECT_EQ(p.symbol, 0u);
    EXPECT_EQ(p.contrast, 765);
    EXPECT_EQ(p.weights.inside, 25);
    EXPECT_EQ(p.weights.outside, 96);
    EXPECT_EQ(p.weights.q, 5);  // 194 / 25 = 7, limited to 5
    EXPECT_EQ(p.threshold.s1, 191250);
    EXPECT_EQ(p.threshold.s2, 73440);
    EXPECT_EQ(p.threshold.threshold, 66096);

    ASSERT_EQ(matches.size(), 15u);
    int zeros = 0;
    for (const SymbolMatch& m : matches) {
        EXPECT_TRUE(m.score == 0 || m.score == 42075) << m.x << "," << m.y << " " << m.score;
        zeros += m.score == 0;
    }
    EXPECT_EQ(zeros, 3);

    // The merge moves the last match into each removed place, which reorders the list.
    MergeMatches(matches, p.n);
    EXPECT_EQ(matches, (std::vector<SymbolMatch>{{30, 30, 0}, {150, 150, 0}, {100, 60, 0}}));
}

TEST(SymbolScan, LastWindowPositionsAreTried)
{
    // A symbol touching the right edge is found at its centre, not one pixel inside.
    SymbolImage image(200, 200);
    image.Square(194, 100).Square(50, 50).Square(100, 194);
    Pipeline p;
    std::vector<SymbolMatch> matches = p.Run(image.Image(), 194, 100, 5);
    MergeMatches(matches, p.n);
    EXPECT_EQ(matches, (std::vector<SymbolMatch>{{50, 50, 0}, {100, 194, 0}, {194, 100, 0}}));
}

TEST(SymbolScan, SameMatchesInSameOrderOnAnyThreadCount)
{
    // A busy image: many symbols, grid lines and noise, so rows are shared out unevenly.
    SymbolImage image(640, 480);
    std::mt19937 random(7);
    for (int y = 0; y < 480; y += 40) image.Fill(0, y, 640, 1, 0xC0C0C0);
    for (int i = 0; i < 300; ++i) image.Square(static_cast<int>(6 + random() % 628), static_cast<int>(6 + random() % 468), 2);
    for (int i = 0; i < 3000; ++i) image.Set(static_cast<int>(random() % 640), static_cast<int>(random() % 480), random() & 0xFFFFFF);
    image.Square(320, 240);
    auto run = [&](int threads) {
        ThreadLimit limit(static_cast<size_t>(threads));
        Pipeline p;
        std::vector<SymbolMatch> matches = p.Run(image.Image(), 320, 240, 4);
        MergeMatches(matches, p.n);
        return matches;
    };
    const std::vector<SymbolMatch> one = run(1);
    EXPECT_GT(one.size(), 100u);
    EXPECT_EQ(run(8), one);
}

TEST(SymbolScan, BlockedMatchingEqualsThePlainSum)
{
    // Every position of a noisy map, scored one by one with the early stop, against the row
    // routine that scores blocks of positions side by side.
    SymbolImage image(53, 23);
    std::mt19937 random(3);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 53; ++x) image.Set(x, y, (random() & 1) ? 0 : (random() & 0xFFFFFF));
    DistanceMap map;
    ASSERT_TRUE(map.Build(image.Image(), 0, 765));
    const int n = 5;
    const std::vector<int16_t> templ = CutTemplate(map, 10, 10, n);
    std::vector<int16_t> weights(templ.size());
    for (size_t i = 0; i < weights.size(); ++i) weights[i] = static_cast<int16_t>(1 + i % 10);
    for (int threshold : {0, 1, 5000, 20000, 60000, 1 << 30}) {
        std::vector<SymbolMatch> expected;
        for (int y = 0; y + n <= 23; ++y)
            for (int x = 0; x + n <= 53; ++x) {
                int sum = 0;
                for (int ty = 0; ty < n && sum < threshold; ++ty)
                    for (int tx = 0; tx < n; ++tx)
                        sum += weights[ty * n + tx] * std::abs(map.Row(y + ty)[x + tx] - templ[ty * n + tx]);
                if (sum < threshold) expected.push_back({x + 2, y + 2, sum});
            }
        EXPECT_EQ(MatchSymbols(map, templ, weights, n, threshold), expected) << threshold;
    }
}

TEST(SymbolScan, MatchingTakesTheLargestValuesAndWeightsAndRefusesLargerOnes)
{
    // Black on white at full contrast: the map holds 0 and 765, a template cut from paper 765.
    SymbolImage image(9, 5);
    image.Fill(0, 0, 4, 5);
    DistanceMap map;
    ASSERT_TRUE(map.Build(image.Image(), 0, kMaxSymbolDistance));
    const int n = 3;
    const std::vector<int16_t> paper = CutTemplate(map, 6, 1, n);
    ASSERT_EQ(paper, std::vector<int16_t>(9, kMaxSymbolDistance));
    const std::vector<int16_t> heaviest(9, kMaxSymbolWeight);
    // Every term at its largest, 10 * 765: the black window scores 9 of them exactly.
    const std::vector<SymbolMatch> matches = MatchSymbols(map, paper, heaviest, n, 1 << 30);
    ASSERT_EQ(matches.size(), 7u * 3u);
    EXPECT_EQ(matches.front(), (SymbolMatch{1, 1, 9 * 7650}));
    std::vector<SymbolMatch> row;
    MatchSymbolRow(map, paper.data(), heaviest.data(), n, 1 << 30, 0, row);
    EXPECT_EQ(row, std::vector<SymbolMatch>(matches.begin(), matches.begin() + 7));

    struct Case {
        const char* name;
        int16_t value, weight;
    };
    for (const Case c : {Case{"value above 765", 766, 1}, Case{"negative value", -1, 1},
                         Case{"weight above 10", 0, 11}, Case{"weight 0", 0, 0}}) {
        std::vector<int16_t> templ = paper, weights = heaviest;
        templ[4] = c.value;
        weights[4] = c.weight;
        EXPECT_TRUE(MatchSymbols(map, templ, weights, n, 1 << 30).empty()) << c.name;
        row.clear();
        MatchSymbolRow(map, templ.data(), weights.data(), n, 1 << 30, 0, row);
        EXPECT_TRUE(row.empty()) << c.name;
    }
    EXPECT_FALSE(map.Build(image.Image(), 0, kMaxSymbolDistance + 1));
}

TEST(SymbolScan, WindowMustLieInsideTheImage)
{
    struct Case {
        int width, height, x, y, w;
        bool inside;
    } cases[] = {
        {200, 200, 5, 5, 5, true},      {200, 200, 194, 194, 5, true},  // touching each border
        {200, 200, 4, 100, 5, false},   {200, 200, 100, 4, 5, false},   // one pixel out, each side
        {200, 200, 195, 100, 5, false}, {200, 200, 100, 195, 5, false},
        {1, 1, 0, 0, 1, false},         {3, 3, 1, 1, 1, true},          // tiny images
        {10, 10, 5, 5, 50, false},                                      // window larger than the image
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowInsideImage(c.width, c.height, c.x, c.y, c.w), c.inside)
            << c.width << "x" << c.height << " at " << c.x << "," << c.y << " w " << c.w;
}

TEST(SymbolScan, WindowSizesAreClamped)
{
    EXPECT_EQ(ClampScanWindow(-3), 1);
    EXPECT_EQ(ClampScanWindow(0), 1);
    EXPECT_EQ(ClampScanWindow(17), 17);
    EXPECT_EQ(ClampScanWindow(1000000), 50);
}

TEST(SymbolScan, ForegroundFollowsTheTolerance)
{
    SymbolImage image(20, 20);
    image.Square(10, 10, 1, 0x000000).Set(5, 5, 0xF0F0F0);  // the light pixel is 45 from white
    EXPECT_EQ(CountForeground(image.Image(), 2, 2, 15, kWhite, 77).count, 9);
    EXPECT_EQ(CountForeground(image.Image(), 2, 2, 15, kWhite, 44).count, 10);
    EXPECT_EQ(CountForeground(image.Image(), 2, 2, 15, kWhite, 45).count, 9);  // equal is not greater
    EXPECT_EQ(CountForeground(image.Image(), 2, 2, 15, kWhite, -1).count, 225);  // negative: every pixel
    EXPECT_EQ(CountForeground(image.Image(), 2, 2, 15, kWhite, 1000).count, 0);  // beyond 765: none
}

TEST(SymbolScan, FewForegroundRule)
{
    EXPECT_TRUE(FewForeground(9, 101));  // 10201 >> 10 = 9
    EXPECT_FALSE(FewForeground(10, 101));
    for (int w = 1; w <= 15; ++w) EXPECT_FALSE(FewForeground(1, 2 * w + 1)) << w;
}

TEST(SymbolScan, SymbolColourIsEachChannelsMostFrequentValueLowestOnTies)
{
    ForegroundCount c;
    c.red[200] = 3;
    c.red[10] = 3;  // tie: the lower value
    c.green[7] = 1;
    c.blue[255] = 2;
    c.blue[0] = 1;
    EXPECT_EQ(MostFrequentColor(c), 10u << 16 | 7u << 8 | 255u);
}

TEST(SymbolScan, DistanceMapReplacesFarValuesByTheContrast)
{
    SymbolImage image(6, 1);
    image.Set(0, 0, 0x808080).Set(1, 0, 0x000000).Set(2, 0, 0x8A8080).Set(3, 0, 0xFFFFFF);
    image.Set(4, 0, 0xF2F2F2).Set(5, 0, 0xF3F2F2);  // 342 and 343 from the symbol: at the cut and past it
    DistanceMap map;
    const int contrast = SymbolContrast(kWhite, 0x808080);  // 381, cut at 3429 div 10 = 342
    ASSERT_EQ(contrast, 381);
    ASSERT_TRUE(map.Build(image.Image(), 0x808080, contrast));
    EXPECT_EQ(std::vector<int16_t>(map.Data(), map.Data() + 6), (std::vector<int16_t>{0, 381, 10, 381, 342, 381}));
}

TEST(SymbolScan, TemplatesWithoutInsidePixelsAreRefused)
{
    SymbolWeights weights;
    EXPECT_FALSE(ComputeWeights(std::vector<int16_t>(9, 765), 3, 765, weights));  // all erased
    EXPECT_FALSE(ComputeWeights(std::vector<int16_t>(9, 0), 3, 0, weights));      // background as reference
    EXPECT_FALSE(ComputeWeights(std::vector<int16_t>(9, 0), 3, 4, weights));      // contrast / 5 = 0
}

TEST(SymbolScan, InsideSpansTheRowsFirstToLastSymbolPixel)
{
    // A hollow row: the gap between the two symbol pixels is inside too, with weight q.
    std::vector<int16_t> templ(25, 100);
    templ[1] = templ[3] = 0;
    SymbolWeights w;
    ASSERT_TRUE(ComputeWeights(templ, 5, 100, w));
    EXPECT_EQ(w.inside, 3);
    EXPECT_EQ(w.outside, 22);
    EXPECT_EQ(w.q, 5);  // 2 * 23 / 3 = 15, limited to 5
    std::vector<int16_t> expected(25, 1);
    expected[1] = expected[3] = 10;
    expected[2] = 5;
    EXPECT_EQ(w.weights, expected);
    EXPECT_FALSE(ComputeWeights(std::vector<int16_t>(10, 0), 5, 100, w));  // not n x n

    // The doubled weight needs value * 5 below the contrast: 20 * 5 = 100 is not, 19 * 5 is.
    templ[2] = 20;
    ASSERT_TRUE(ComputeWeights(templ, 5, 100, w));
    EXPECT_EQ(w.weights, expected);
    templ[2] = 19;
    expected[2] = 10;
    ASSERT_TRUE(ComputeWeights(templ, 5, 100, w));
    EXPECT_EQ(w.weights, expected);
}

TEST(SymbolScan, AThinSymbolInALargeWindowTakesTheBackgroundSideOfTheThreshold)
{
    // A level black stroke of 9 pixels in a 41 x 41 window, and three grey copies of it whose
    // every pixel lies 540, 611 and 612 from black.
    SymbolImage image(300, 80);
    const uint32_t copies[] = {0x000000, 0xB4B4B4, 0xCCCCCB, 0xCCCCCC};
    for (int i = 0; i < 4; ++i) image.Fill(46 + 70 * i, 40, 9, 1, copies[i]);
    Pipeline p;
    std::vector<SymbolMatch> matches = p.Run(image.Image(), 50, 40, 20);
    // Inside: the 9 stroke pixels, weight 2q with q = 2 (1672 + 1) div 9 limited to 5.
    EXPECT_EQ(p.weights.inside, 9);
    EXPECT_EQ(p.weights.q, 5);
    EXPECT_EQ(p.threshold.s1, 9 * 10 * 765);
    EXPECT_EQ(p.threshold.s2, (41 * 41 - 9) * 765);
    EXPECT_EQ(p.threshold.threshold, 55080);  // S1 8 div 10 = 90 * 612, far below S2 9 div 10
    // A copy scores 90 times its distance: 48600 and 54990 are below the threshold, 55080 is not.
    MergeMatches(matches, p.n);
    std::sort(matches.begin(), matches.end(), [](const SymbolMatch& a, const SymbolMatch& b) { return a.x < b.x; });
    EXPECT_EQ(matches, (std::vector<SymbolMatch>{{50, 40, 0}, {120, 40, 48600}, {190, 40, 54990}}));
}

TEST(SymbolScan, TemplateOfSymbolColourOnlyHasThresholdZeroAndNoMatch)
{
    SymbolImage image(40, 40);
    image.Fill(0, 0, 40, 40, 0);
    DistanceMap map;
    ASSERT_TRUE(map.Build(image.Image(), 0, 765));
    const std::vector<int16_t> templ = CutTemplate(map, 10, 10, 5);
    SymbolWeights w;
    ASSERT_TRUE(ComputeWeights(templ, 5, 765, w));
    const SymbolThreshold t = ComputeThreshold(templ, w.weights, 765);
    EXPECT_EQ(t.threshold, 0);
    EXPECT_TRUE(MatchSymbols(map, templ, w.weights, 5, t.threshold).empty());
}

TEST(SymbolScan, MergeRules)
{
    struct Case {
        const char* name;
        int n;
        std::vector<SymbolMatch> in, out;
    } cases[] = {
        {"apart by q on both axes: one, at the lower score", 11, {{10, 10, 5}, {12, 12, 3}}, {{12, 12, 3}}},
        {"equal scores keep the earlier", 11, {{10, 10, 4}, {11, 9, 4}}, {{10, 10, 4}}},
        {"q + 1 apart on one axis stay", 11, {{10, 10, 4}, {13, 10, 1}}, {{10, 10, 4}, {13, 10, 1}}},
        {"the last match moves into the removed place",
         11,
         {{0, 0, 1}, {1, 1, 2}, {50, 50, 0}, {60, 60, 0}},
         {{0, 0, 1}, {60, 60, 0}, {50, 50, 0}}},
        {"a moved match is compared again with earlier ones",
         11,
         {{10, 10, 9}, {14, 14, 1}, {12, 12, 5}},
         {{14, 14, 1}}},
        {"q = 0 merges only equal positions", 3, {{5, 5, 2}, {6, 5, 1}, {5, 5, 1}}, {{5, 5, 1}, {6, 5, 1}}},
        // Distances and the grid's span taken in 64 bits: the far corners are not close.
        {"opposite corners of the int range",
         11,
         {{INT_MIN, INT_MIN, 2}, {INT_MAX, INT_MAX, 1}, {INT_MIN, INT_MAX, 3}, {INT_MAX, INT_MIN, 4}},
         {{INT_MIN, INT_MIN, 2}, {INT_MAX, INT_MAX, 1}, {INT_MIN, INT_MAX, 3}, {INT_MAX, INT_MIN, 4}}},
        {"close at the ends of the int range", 11,
         {{INT_MAX, INT_MIN, 4}, {INT_MAX - 2, INT_MIN + 2, 3}, {INT_MIN, INT_MAX - 1, 2}, {INT_MIN + 1, INT_MAX, 1}},
         {{INT_MAX - 2, INT_MIN + 2, 3}, {INT_MIN + 1, INT_MAX, 1}}},
        {"q of an eighth of the int range", INT_MAX, {{INT_MIN, 0, 2}, {INT_MIN + (INT_MAX >> 2), 0, 1}, {INT_MAX, 0, 3}},
         {{INT_MIN + (INT_MAX >> 2), 0, 1}, {INT_MAX, 0, 3}}},
    };
    for (Case& c : cases) {
        MergeMatches(c.in, c.n);
        EXPECT_EQ(c.in, c.out) << c.name;
    }
}

// Every match compared with every later one: the rule in its plainest form.
void QuadraticMerge(std::vector<SymbolMatch>& matches, int n)
{
    const int q = n >> 2;
    for (size_t i = 0; i < matches.size(); ++i) {
        size_t j = i + 1;
        while (j < matches.size()) {
            SymbolMatch& a = matches[i];
            const SymbolMatch& b = matches[j];
            if (std::abs(a.x - b.x) > q || std::abs(a.y - b.y) > q) {
                ++j;
                continue;
            }
            const bool better = b.score < a.score;
            if (better) a = b;
            matches[j] = matches.back();
            matches.pop_back();
            if (better) j = i + 1;
        }
    }
}

TEST(SymbolScan, MergeEqualsTheQuadraticMerge)
{
    // Crowded lists with many equal scores, so matches move, absorb earlier-placed ones and
    // take the places of removed ones; bucket sides from 1 up, and spreads that make the grid
    // coarser than q.
    struct Case { int n, count, spread, scores; };
    const Case cases[] = {{-4, 20, 10, 3}, {0, 30, 4, 2},   {3, 40, 6, 3},    {5, 60, 12, 4},   {9, 80, 20, 5},
                          {11, 80, 16, 2}, {21, 120, 40, 6}, {101, 60, 200, 9}, {9, 50, 100000, 3}, {21, 400, 20, 50}};
    std::mt19937 random(11);
    for (const Case& c : cases)
        for (int round = 0; round < 40; ++round) {
            std::vector<SymbolMatch> matches;
            for (int i = 0; i < c.count; ++i)
                matches.push_back({static_cast<int>(random() % c.spread) - c.spread / 3,
                                   static_cast<int>(random() % c.spread), static_cast<int>(random() % c.scores)});
            std::vector<SymbolMatch> expected = matches;
            QuadraticMerge(expected, c.n);
            MergeMatches(matches, c.n);
            ASSERT_EQ(matches, expected) << "n " << c.n << " spread " << c.spread << " round " << round;
        }
}

// No two kept matches are close, and each was found.
::testing::AssertionResult KeptMatchesAreApart(std::vector<SymbolMatch> kept, const std::vector<SymbolMatch>& found, int n)
{
    const int q = n >> 2;
    auto byPlace = [](const SymbolMatch& a, const SymbolMatch& b) { return std::tie(a.y, a.x, a.score) < std::tie(b.y, b.x, b.score); };
    std::sort(kept.begin(), kept.end(), byPlace);
    std::vector<SymbolMatch> all = found;
    std::sort(all.begin(), all.end(), byPlace);
    for (size_t i = 0; i < kept.size(); ++i) {
        if (!std::binary_search(all.begin(), all.end(), kept[i], byPlace))
            return ::testing::AssertionFailure() << kept[i].x << "," << kept[i].y << " was never found";
        for (size_t j = i + 1; j < kept.size() && kept[j].y - kept[i].y <= q; ++j)
            if (std::abs(kept[j].x - kept[i].x) <= q)
                return ::testing::AssertionFailure() << kept[i].x << "," << kept[i].y << " and " << kept[j].x << ","
                                                     << kept[j].y << " are both kept";
    }
    return ::testing::AssertionSuccess();
}

TEST(SymbolScan, MergeComparesAFewPairsPerMatch)
{
    std::mt19937 random(5);
    // 40,000 markers 12 pixels apart, each found at the 3 x 3 positions around its centre, the
    // best one anywhere among them, in no order: one match per marker, at its best position.
    std::vector<SymbolMatch> plot, best;
    for (int my = 0; my < 200; ++my)
        for (int mx = 0; mx < 200; ++mx) {
            const int winner = static_cast<int>(random() % 9);
            for (int k = 0; k < 9; ++k) {
                const SymbolMatch m{12 * mx + k % 3, 12 * my + k / 3, k == winner ? 1 : 2 + static_cast<int>(random() % 50)};
                plot.push_back(m);
                if (k == winner) best.push_back(m);
            }
        }
    std::shuffle(plot.begin(), plot.end(), random);
    // A 400 x 400 block that matches at every position, in scan order: each kept match absorbs
    // a cluster of some 800 mutually close ones, moving to better scores among them.
    std::vector<SymbolMatch> block;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) block.push_back({x, y, static_cast<int>(random() % 1000)});

    const struct {
        const char* what;
        int n;
        const std::vector<SymbolMatch>& matches;
        const std::vector<SymbolMatch>* kept;  // when known in advance
        size_t perMatch;
    } rows[] = {
        {"a dense plot", 9, plot, &best, 10},
        {"a crowded block", 81, block, nullptr, 30},
    };
    for (const auto& row : rows) {
        std::vector<SymbolMatch> matches = row.matches;
        const size_t compared = MergeMatches(matches, row.n);
        EXPECT_LE(compared, row.perMatch * row.matches.size()) << row.what;
        EXPECT_TRUE(KeptMatchesAreApart(matches, row.matches, row.n)) << row.what;
        if (row.kept) {
            auto byPlace = [](const SymbolMatch& a, const SymbolMatch& b) { return std::tie(a.y, a.x) < std::tie(b.y, b.x); };
            std::vector<SymbolMatch> expected = *row.kept;
            std::sort(matches.begin(), matches.end(), byPlace);
            std::sort(expected.begin(), expected.end(), byPlace);
            EXPECT_EQ(matches, expected) << row.what;
        }
    }
}

TEST(SymbolScan, FailedAllocationsAreReported)
{
    const SymbolImage image = ThreeSquares();
    DistanceMap map;
    FailPixelAllocationAfter(1);
    EXPECT_FALSE(map.Build(image.Image(), 0, 765));
    FailPixelAllocationAfter(0);
    EXPECT_TRUE(map.Empty());
    EXPECT_FALSE(map.Build(ImageBitmap(), 0, 765));
    EXPECT_TRUE(map.Build(image.Image(), 0, 765));
}

}  // namespace
