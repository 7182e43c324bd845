#pragma once
// A parallel loop over an index range that a stop flag can end early.

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include <atomic>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
// libtbb is not built with ThreadSanitizer: it cannot see that the loop's start orders the caller
// before every body and its end every body before the caller. Say so, or every buffer a loop
// hands on reads as raced.
#define KOPTRA_TSAN_RELEASE(p) __tsan_release(p)
#define KOPTRA_TSAN_ACQUIRE(p) __tsan_acquire(p)
#else
#define KOPTRA_TSAN_RELEASE(p)
#define KOPTRA_TSAN_ACQUIRE(p)
#endif

inline bool StopRequested(const std::atomic<bool>& stop)
{
    return stop.load(std::memory_order_relaxed);
}

// Runs body(i) for every i in [0, count) on TBB's threads. The body returns false once it has
// seen the stop flag, which cancels the indices not yet started. Returns true when the flag is
// clear after the loop.
template <typename Body>
bool StoppableParallelFor(int count, const std::atomic<bool>& stop, Body body)
{
    tbb::task_group_context context;
    // Two marks: bodies take the start from one and give their end to the other, so that no
    // body seems ordered after another and races between bodies still show.
    [[maybe_unused]] char started = 0, ended = 0;
    KOPTRA_TSAN_RELEASE(&started);
    tbb::parallel_for(
        tbb::blocked_range<int>(0, count),
        [&](const tbb::blocked_range<int>& range) {
            KOPTRA_TSAN_ACQUIRE(&started);
            for (int i = range.begin(); i != range.end(); ++i)
                if (!body(i)) {
                    context.cancel_group_execution();
                    break;
                }
            KOPTRA_TSAN_RELEASE(&ended);
        },
        context);
    KOPTRA_TSAN_ACQUIRE(&ended);
    return !StopRequested(stop);
}
