// The smoothing passes, which skip stretches that cannot change, held to the plain rule: every
// pixel recomputed from its neighbours in every pass.

#include "appcore/tracing/cost_map.h"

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
    // and the late passes change a few stretches only. The step rows hold a valley beside a
    // stretch boundary and a plateau beyond it: the plateau's edge first changes once the valley
    // has risen past it, when nothing in its own stretch changed before. Mirrored, the valley
    // lies right of the boundary.
    enum class Kind { Noise, Paper, Step, MirroredStep };
    struct Case { int w, h; Kind kind; };
    for (const Case c : {Case{1, 1, Kind::Noise}, Case{2, 2, Kind::Noise}, Case{1, 30, Kind::Noise},
                         Case{70, 1, Kind::Noise}, Case{65, 9, Kind::Noise}, Case{200, 40, Kind::Noise},
                         Case{300, 60, Kind::Paper}, Case{129, 67, Kind::Paper}, Case{192, 1, Kind::Step},
                         Case{192, 1, Kind::MirroredStep}}) {
        std::mt19937 random(static_cast<unsigned>(c.w * 7 + c.h));
        Map front(static_cast<size_t>(c.w) * c.h), back(front.size(), 0);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                CostValue& v = front[static_cast<size_t>(y) * c.w + x];
                const int sx = c.kind == Kind::MirroredStep ? c.w - 1 - x : x;
                switch (c.kind) {
                case Kind::Noise: v = static_cast<CostValue>(random() % 766); break;
                case Kind::Paper:
                    v = static_cast<CostValue>((x * 5 + y * 3) % 97 < 4 || random() % 200 == 0 ? random() % 40 : 765);
                    break;
                case Kind::Step:
                case Kind::MirroredStep: v = static_cast<CostValue>(sx < 62 ? 765 : sx == 62 ? 0 : sx == 63 ? 50 : 200);
                }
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
                << c.w << "x" << c.h << " kind " << static_cast<int>(c.kind) << ", pass " << pass;
            if (!changed) break;
        }
    }
}

}  // namespace
