#include "appcore/filters/preview_coalescer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records previews and idle requests; `during` runs inside every preview (slider moves that
// arrive while a preview is busy).
struct Harness {
    std::vector<FilterValues> previews;
    int scheduled = 0;
    std::function<void(FilterValues)> during = [](FilterValues) {};
    PreviewCoalescer coalescer{[this](FilterValues v) { previews.push_back(v); during(v); }, [this] { ++scheduled; }};

    // The event loop's turn: one idle call per request.
    void Idle()
    {
        while (scheduled > 0) {
            --scheduled;
            coalescer.RunPending();
        }
    }
};

}  // namespace

TEST(PreviewCoalescer, ABurstBeforeTheIdleCallPreviewsOnlyTheNewestValue)
{
    Harness h;
    h.coalescer.RunNow({70, 0});
    for (int v = 71; v <= 90; ++v) h.coalescer.Request({v, 0});
    EXPECT_EQ(h.scheduled, 1) << "one idle call for the whole burst";
    h.Idle();
    ASSERT_EQ(h.previews.size(), 2u);
    EXPECT_EQ(h.previews.back(), (FilterValues{90, 0}));
}

TEST(PreviewCoalescer, TheValueLastPreviewedRunsNothing)
{
    Harness h;
    h.coalescer.RunNow({50, 50});
    h.coalescer.Request({60, 50});
    h.coalescer.Request({50, 50});  // back where it was before the idle call
    h.Idle();
    EXPECT_EQ(h.previews.size(), 1u);
    h.coalescer.Request({50, 60});
    h.Idle();
    h.coalescer.Request({50, 60});
    h.Idle();
    EXPECT_EQ(h.previews.size(), 2u);
}

TEST(PreviewCoalescer, ChangesDuringAPreviewRunOneMorePreviewOfTheNewest)
{
    Harness h;
    h.during = [&](FilterValues v) {
        if (v.p1 == 10)
            for (int p = 11; p <= 30; ++p) h.coalescer.Request({p, 0});
    };
    h.coalescer.RunNow({0, 0});
    h.coalescer.Request({10, 0});
    h.Idle();
    ASSERT_EQ(h.previews.size(), 3u);
    EXPECT_EQ(h.previews[1], (FilterValues{10, 0}));
    EXPECT_EQ(h.previews[2], (FilterValues{30, 0}));
    // An idle call that arrives while a preview runs does not start a second one inside it.
    h.during = [&](FilterValues) { h.coalescer.Request({99, 0}); h.coalescer.RunPending(); };
    h.coalescer.Request({40, 0});
    h.Idle();
    EXPECT_EQ(h.previews.size(), 5u);
    EXPECT_EQ(h.previews.back(), (FilterValues{99, 0}));
}

TEST(PreviewCoalescer, FlushRunsAPendingPreviewAndDropForgetsIt)
{
    Harness ok;
    ok.coalescer.RunNow({4, 0});
    ok.coalescer.Request({6, 0});
    ok.coalescer.Flush();
    EXPECT_EQ(ok.previews.back(), (FilterValues{6, 0}));
    ok.Idle();
    EXPECT_EQ(ok.previews.size(), 2u);

    Harness cancel;
    cancel.coalescer.RunNow({4, 0});
    cancel.coalescer.Request({6, 0});
    cancel.coalescer.Drop();
    cancel.Idle();
    EXPECT_EQ(cancel.previews.size(), 1u);
}
