/*
 * Checks ScopedGlobalLock, a guard over one process-wide lock. A guard's Entered() tells whether
 * it took the lock itself or found the lock already held by its own thread. The tests check that
 * nesting on one thread neither blocks nor releases early, that another thread waits until the
 * outermost guard ends, and that contended increments are never lost.
 */
#include "base/global_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>
#include <chrono>
#include <thread>

namespace {

// Whether another thread takes the lock when it tries now (it would wait while it is held).
bool OtherThreadEnters()
{
    // Written by the other thread and read only after join(), which orders the write before the
    // read.
    bool entered = false;
    std::thread other([&] {
        ScopedGlobalLock guard;
        entered = guard.Entered();
    });
    other.join();
    return entered;
}

}  // namespace

TEST(GlobalLock, ReentryDoesNotBlockAndOnlyTheOutermostGuardReleases)
{
    {
        ScopedGlobalLock outer;
        EXPECT_TRUE(outer.Entered());
        EXPECT_TRUE(TheGlobalLock().HeldByCurrentThread());
        {
            ScopedGlobalLock inner;
            EXPECT_FALSE(inner.Entered()) << "re-entry takes nothing";
        }
        EXPECT_TRUE(TheGlobalLock().HeldByCurrentThread()) << "the inner guard released nothing";
    }
    EXPECT_FALSE(TheGlobalLock().HeldByCurrentThread());
    EXPECT_TRUE(OtherThreadEnters());
}

TEST(GlobalLock, SecondThreadWaitsUntilTheFirstGuardEnds)
{
    // Lets the main thread wait until the other thread is running before it checks that the other
    // thread is blocked.
    std::atomic<int> stage{0};
    std::atomic<bool> otherEntered{false};
    std::thread other;
    {
        ScopedGlobalLock outer;
        other = std::thread([&] {
            stage = 1;
            ScopedGlobalLock guard;
            otherEntered = true;
            EXPECT_TRUE(guard.Entered());
        });
        while (stage == 0) std::this_thread::yield();
        {
            ScopedGlobalLock inner;  // nested: still holding after it ends
        }
        // The sleep gives the other thread time to enter if the lock were free; a passing check
        // shows only that it did not enter within 50 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(otherEntered) << "the other thread must still wait";
    }
    other.join();
    EXPECT_TRUE(otherEntered);
}

TEST(GlobalLock, ContendedCountersStayExact)
{
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                ScopedGlobalLock guard;
                // Re-entering in every iteration checks that the inner guard's end does not free
                // the lock while another thread contends for it.
                ScopedGlobalLock again;
                ++counter;
            }
        });
    for (std::thread& t : threads) t.join();
    // Four threads of 20000 increments each give 80000; any increment lost to a race leaves the
    // count short.
    EXPECT_EQ(counter, 80000);
}
