#include "base/parallel_ranges.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Every loop here runs once on one thread and once on many; the ThreadSanitizer build runs at
// least four either way.
constexpr size_t kThreadLimits[] = {1, 8};

// Keeps a body busy long enough for the others to start beside it.
void Work()
{
    volatile unsigned sink = 0;
    for (unsigned i = 0; i < 2000; ++i) sink = sink + i;
}

}  // namespace

TEST(ParallelLoops, CoverEveryIndexOnceWhateverTheRangeAndGrain)
{
    for (size_t limit : kThreadLimits) {
        const ThreadLimit threads(limit);
        for (size_t count : {0, 1, 2, 3, 5, 100, 1001})
            for (size_t grain : {0, 1, 7, 1000}) {
                const auto runs = std::make_unique<std::atomic<int>[]>(count + 1);
                ParallelRanges(count, grain, [&](size_t first, size_t end) {
                    ASSERT_LT(first, end);
                    ASSERT_LE(end, count);
                    for (size_t i = first; i < end; ++i) runs[i].fetch_add(1);
                });
                for (size_t i = 0; i < count; ++i)
                    EXPECT_EQ(runs[i].load(), 1) << i << " of " << count << ", grain " << grain << ", limit " << limit;
            }
    }
}

TEST(ParallelLoops, ABodysExceptionReachesTheCallerAndTheNextLoopStillRuns)
{
    for (size_t limit : kThreadLimits) {
        const ThreadLimit threads(limit);
        const auto throwing = [](size_t from) {
            ParallelFor(1000, [from](size_t i) {
                Work();
                if (i >= from) throw std::runtime_error("body " + std::to_string(i));
            });
        };
        try {
            throwing(617);
            ADD_FAILURE() << "no exception, limit " << limit;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()).rfind("body ", 0), 0u);
        }
        // Every body throws: one of their exceptions arrives.
        EXPECT_THROW(throwing(0), std::runtime_error);
        std::atomic<size_t> ran{0};
        ParallelFor(1000, [&](size_t) { ran.fetch_add(1); });
        EXPECT_EQ(ran.load(), 1000u);
    }
}

// Once a body has seen the stop flag its range ends, so each thread runs at most one body after
// the stop: never more than there are slots.
TEST(ParallelLoops, AStopEndsEveryRangeAtItsNextBody)
{
    for (size_t limit : kThreadLimits) {
        const ThreadLimit threads(limit);
        for (int stopAt : {-1, 0, 3000, 9999}) {  // -1: stopped before the loop
            constexpr int kCount = 10000;
            std::atomic<bool> stop{stopAt < 0};
            const auto runs = std::make_unique<std::atomic<int>[]>(kCount);
            std::atomic<size_t> afterStop{0};
            const bool completed = StoppableParallelFor(kCount, stop, [&](int i) {
                runs[i].fetch_add(1);
                if (StopRequested(stop)) {
                    afterStop.fetch_add(1);
                    return false;
                }
                Work();
                if (i == stopAt) stop = true;
                return !StopRequested(stop);
            });
            EXPECT_FALSE(completed);
            EXPECT_LE(afterStop.load(), ThreadSlots()) << "stop at " << stopAt << ", limit " << limit;
            if (stopAt >= 0) {
                EXPECT_EQ(runs[stopAt].load(), 1);
            }
            for (int i = 0; i < kCount; ++i) ASSERT_LE(runs[i].load(), 1) << i;
        }
        std::atomic<bool> never{false};
        std::atomic<int> ran{0};
        EXPECT_TRUE(StoppableParallelFor(500, never, [&](int) {
            ran.fetch_add(1);
            return true;
        }));
        EXPECT_EQ(ran.load(), 500);
    }
}

// Two bodies running at once never share a slot, and each thread's scratch is its own.
TEST(ParallelLoops, SlotsAndScratchBelongToOneThreadAtATime)
{
    for (size_t limit : kThreadLimits) {
        const ThreadLimit threads(limit);
        const size_t slots = ThreadSlots();
        ASSERT_GE(slots, 1u);
        const auto busy = std::make_unique<std::atomic<bool>[]>(slots);
        PerThread<std::vector<size_t>> seen;
        PerThread<std::thread::id> owner([] { return std::this_thread::get_id(); });
        std::mutex threadsLock;
        std::set<std::thread::id> loopThreads;
        ParallelFor(2000, [&](size_t i) {
            const size_t slot = ThreadSlot();
            ASSERT_LT(slot, slots);
            EXPECT_FALSE(busy[slot].exchange(true)) << "slot " << slot << " shared";
            EXPECT_EQ(owner.local(), std::this_thread::get_id());
            seen.local().push_back(i);
            {
                const std::lock_guard lock(threadsLock);
                loopThreads.insert(std::this_thread::get_id());
            }
            Work();
            busy[slot] = false;
        });
        std::vector<int> runs(2000, 0);
        size_t made = 0;
        seen.combine_each([&](const std::vector<size_t>& indices) {
            ++made;
            for (size_t i : indices) ++runs[i];
        });
        EXPECT_EQ(made, loopThreads.size());
        for (int r : runs) ASSERT_EQ(r, 1);
#if KOPTRA_PLAIN_THREADS
        EXPECT_GE(loopThreads.size(), 4u) << "limit " << limit;
#else
        if (limit == 1) {
            EXPECT_EQ(loopThreads.size(), 1u);
        }
#endif
    }
}

#if KOPTRA_PLAIN_THREADS
namespace {

// Each range writes one cell past its end: the first cell of the next range.
void WriteOverlappingBorders()
{
    const ThreadLimit one(1);
    std::vector<int> cells(65);
    ParallelRanges(64, 1, [&](size_t first, size_t end) {
        for (size_t i = first; i <= end; ++i) cells[i] = static_cast<int>(i);
    });
}

// The threads of this process.
size_t ThreadsOfThisProcess()
{
    size_t threads = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++threads;
    return threads;
}

// One loop whose body is a type of its own for every K.
template <size_t K>
void LoopOfItsOwnBody()
{
    std::atomic<size_t> sum{0};
    ParallelFor(64, [&](size_t i) {
        Work();
        sum.fetch_add(i + K);
    });
    EXPECT_EQ(sum.load(), 64 * 63 / 2 + 64 * K);
}

}  // namespace
#endif

// A calling thread keeps one pool of loop threads, whatever the loop bodies; the pool ends with
// its thread.
TEST(ParallelLoopsUnderThreadSanitizer, KeepOnePoolOfThreadsPerCallingThread)
{
#if !KOPTRA_PLAIN_THREADS
    GTEST_SKIP() << "TBB keeps its own threads";
#else
    const ThreadLimit threads(8);
    LoopOfItsOwnBody<0>();
    const size_t before = ThreadsOfThisProcess();
    [&]<size_t... K>(std::index_sequence<K...>) { (LoopOfItsOwnBody<K + 1>(), ...); }(std::make_index_sequence<10>{});
    EXPECT_EQ(ThreadsOfThisProcess(), before) << "ten loop bodies";

    size_t duringOther = 0;
    std::thread([&] {
        LoopOfItsOwnBody<1>();
        LoopOfItsOwnBody<2>();
        duringOther = ThreadsOfThisProcess();
    }).join();
    EXPECT_EQ(duringOther, before + 1 + ThreadSlots()) << "the other thread and its pool";
    // A thread that has been joined may still be listed for a moment.
    for (int wait = 0; wait < 100 && ThreadsOfThisProcess() != before; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ThreadsOfThisProcess(), before) << "the pool ends with its thread";
#endif
}

// The sanitizer sees the race between neighbouring ranges also on one thread's limit. The race
// runs in a child process of this test program, whose report ends that child.
TEST(ParallelLoopsUnderThreadSanitizer, ReportARaceBetweenNeighbouringRangesOnOneThreadsLimit)
{
#if !KOPTRA_PLAIN_THREADS
    GTEST_SKIP() << "races are checked in the ThreadSanitizer build";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto failed = [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; };
    EXPECT_EXIT(
        {
            WriteOverlappingBorders();
            std::exit(0);
        },
        failed, "ThreadSanitizer: data race");
#endif
}
