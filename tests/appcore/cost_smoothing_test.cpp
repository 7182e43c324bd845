// The smoothing passes, which skip stretches that cannot change, held to the plain rule: every
// pixel recomputed from its neighbours in every pass.

#include "app/tracing/cost_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using Map = std::vector<CostValue>;

// One pass as written: the neighbours inside the map that are greater than the value, 14 at the
// sides and 10 at the corners, (100 c + sum w v) div (100 + sum w).
Map PlainPass(const Map& map, int w, int h)
{
    Map out(map.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int c = map[static_cast<size_t>(y) * w + x];
            int weights = 0, sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    const int v = map[static_cast<size_t>(ny) * w + nx];
                    if (v <= c) continue;
                    const int weight = dx == 0 || dy == 0 ? 14 : 10;
                    weights += weight;
                    sum += weight * v;
                }
            out[static_cast<size_t>(y) * w + x] = static_cast<CostValue>(weights ? (100 * c + sum) / (100 + weights) : c);
        }
    return out;
}

TEST(CostSmoothing, EveryPassEqualsThePlainOneUntilNothingChanges)
{
    const std::atomic<bool> stop{false};
    // Maps of one row or column, narrower and wider than a 64-pixel stretch; costs anywhere in
    // 0 ... 765, and paper at the ceiling with a few dark strokes, where stretches settle early
    // and the late passes change a few stretches only.
    struct Case { int w, h; bool paper; };
    for (const Case c : {Case{1, 1, false}, Case{2, 2, false}, Case{1, 30, false}, Case{70, 1, false},
                         Case{65, 9, false}, Case{200, 40, false}, Case{300, 60, true}, Case{129, 67, true}}) {
        std::mt19937 random(static_cast<unsigned>(c.w * 7 + c.h));
        Map front(static_cast<size_t>(c.w) * c.h), back(front.size(), 0);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                CostValue& v = front[static_cast<size_t>(y) * c.w + x];
                if (!c.paper) v = static_cast<CostValue>(random() % 766);
                else v = static_cast<CostValue>((x * 5 + y * 3) % 97 < 4 || random() % 200 == 0 ? random() % 40 : 765);
            }
        const int ceiling = *std::max_element(front.begin(), front.end());
        Map plain = front;
        CostSmoother smoother(front.data(), back.data(), c.w, c.h, ceiling);
        for (int pass = 0; pass < 200; ++pass) {
            bool changed = false;
            ASSERT_TRUE(smoother.Pass(stop, changed));
            Map next = PlainPass(plain, c.w, c.h);
            ASSERT_EQ(changed, next != plain) << pass;
            plain = std::move(next);
            ASSERT_TRUE(std::equal(plain.begin(), plain.end(), smoother.Result()))
                << c.w << "x" << c.h << (c.paper ? " paper" : " noise") << ", pass " << pass;
            if (!changed) break;
        }
    }
}

}  // namespace
