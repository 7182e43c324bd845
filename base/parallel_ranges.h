#pragma once
// The one home of the program's parallel loops: ranges of independent items spread over the
// cores, a loop a stop flag can end, one task beside the caller, and per-thread scratch.
//
// A ThreadSanitizer build runs the loops on plain std::threads instead of TBB's: libtbb is not
// built for that sanitizer, which then sees neither TBB's hand-overs nor the bodies behind its
// frames. There a loop cuts its range into at most LoopThreads() chunks of at least `grain`
// items (as many as TBB would use threads, or a ThreadLimit allows, but at least four) and runs
// each chunk on a thread of its own: the caller's signals order it before and after every chunk
// and nothing orders one chunk after another, so the sanitizer checks every pair of chunks of a
// loop. Items within one chunk run in order, as they do within one of TBB's ranges, and are never
// checked against each other. So a race shows when its two accesses fall in different chunks:
// with four chunks, as a one-CPU runner or ThreadLimit(1) gives, accesses from different quarters
// of the range, and a race between neighbouring items only at the three borders.
//
// A body that uses ThreadSlot() or PerThread must not start a parallel loop of its own: while it
// waits, TBB may run another body of the outer loop on the same thread, with the same slot.

#include <tbb/global_control.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <cassert>
#include <functional>
#include <memory>
#include <optional>
#include <semaphore>
#include <thread>
#include <vector>
#define KOPTRA_PLAIN_THREADS 1
#else
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>
#endif

// Caps the threads of every parallel loop while it lives: tests compare one thread with many.
// The ThreadSanitizer build keeps at least four (below).
class ThreadLimit {
public:
    explicit ThreadLimit(size_t threads) : control_(tbb::global_control::max_allowed_parallelism, threads) {}

private:
    tbb::global_control control_;
};

// Below about this many pixels, starting threads costs more than the work.
inline constexpr size_t kParallelPixels = size_t{1} << 17;

namespace parallel_detail {

#if KOPTRA_PLAIN_THREADS
// Fewer threads would leave pairs of chunks unchecked; one thread, as a one-CPU runner or
// ThreadLimit(1) gives, none at all.
inline constexpr size_t kLeastLoopThreads = 4;

// The threads a loop uses: the limit ThreadLimit sets, or else as many as TBB would use, and at
// least kLeastLoopThreads.
inline size_t LoopThreads()
{
    return std::max(kLeastLoopThreads,
                    tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism));
}

// Which of its loop's threads this is; a thread outside any loop is 0.
inline thread_local size_t threadSlot = 0;

// The threads that run the loops one calling thread starts, whatever their bodies, kept for its
// next loops: starting threads costs milliseconds under the sanitizer. Each has its own start and
// end signal, so the caller orders itself before and after every body while no body is ordered
// after another; a pool shared by callers would order the callers too, and hide races between
// them.
class LoopPool {
public:
    // The calling thread's pool; its threads end with the calling thread.
    static LoopPool& OfThisThread()
    {
        static thread_local LoopPool pool;
        return pool;
    }

    ~LoopPool()
    {
        for (auto& worker : workers_) {
            worker->job = nullptr;
            worker->start.release();
        }
    }

    // Runs job(slot) on threads 0 .. threads - 1 and returns when all have ended.
    void Run(size_t threads, const std::function<void(size_t)>& job)
    {
        while (workers_.size() < threads) workers_.push_back(std::make_unique<Worker>(workers_.size()));
        for (size_t t = 0; t < threads; ++t) {
            workers_[t]->job = &job;
            workers_[t]->start.release();
        }
        for (size_t t = 0; t < threads; ++t) workers_[t]->done.acquire();
    }

private:
    LoopPool() = default;

    struct Worker {
        explicit Worker(size_t slot)
            : thread([this, slot] {
                  threadSlot = slot;
                  for (;;) {
                      start.acquire();
                      if (!job) return;
                      (*job)(slot);
                      done.release();
                  }
              })
        {
        }
        std::binary_semaphore start{0}, done{0};
        const std::function<void(size_t)>* job = nullptr;
        std::jthread thread;  // last: it starts once the signals exist
    };
    std::vector<std::unique_ptr<Worker>> workers_;
};

// Runs chunk(first, end) over [0, count) in at most LoopThreads() chunks of at least `grain`
// items, chunk t on loop thread t, while the caller waits. The first exception a chunk throws
// reaches the caller. The chunk comes without its type (callers pass std::cref of their body),
// so every loop body shares the one pool of its calling thread.
inline void RunChunks(size_t count, size_t grain, const std::function<void(size_t, size_t)>& chunk)
{
    const size_t threads = LoopThreads();
    const size_t size = std::max({size_t{1}, grain, (count + threads - 1) / threads});
    const size_t chunks = (count + size - 1) / size;
    if (chunks <= 1) {
        if (count > 0) chunk(size_t{0}, count);
        return;
    }
    std::vector<std::exception_ptr> errors(chunks);
    LoopPool::OfThisThread().Run(chunks, [&](size_t t) {
        try {
            chunk(t * size, std::min(count, (t + 1) * size));
        } catch (...) {
            errors[t] = std::current_exception();
        }
    });
    for (const std::exception_ptr& error : errors)
        if (error) std::rethrow_exception(error);
}
#endif

}  // namespace parallel_detail

// Runs body(first, end) over [0, count) in ranges of at least `grain` items; ranges run at once.
template <class Body>
void ParallelRanges(size_t count, size_t grain, const Body& body)
{
#if KOPTRA_PLAIN_THREADS
    parallel_detail::RunChunks(count, grain, std::cref(body));
#else
    tbb::parallel_for(tbb::blocked_range<size_t>(0, count, std::max<size_t>(1, grain)),
                      [&](const tbb::blocked_range<size_t>& r) { body(r.begin(), r.end()); });
#endif
}

// Runs body(i) for every i in [0, count); indices run at once.
template <class Body>
void ParallelFor(size_t count, const Body& body)
{
    ParallelRanges(count, 1, [&](size_t first, size_t end) {
        for (size_t i = first; i < end; ++i) body(i);
    });
}

// Runs body(first, end) over [0, count) in ranges of at least about kParallelPixels pixels, items
// being `pixelsEach` pixels each; inline when one range holds them all. Ranges may run at once.
template <class Body>
void ForEachRange(size_t count, size_t pixelsEach, const Body& body)
{
    const size_t grain = std::max<size_t>(1, kParallelPixels / std::max<size_t>(1, pixelsEach));
    if (count <= grain) {
        body(size_t{0}, count);
        return;
    }
    ParallelRanges(count, grain, body);
}

inline bool StopRequested(const std::atomic<bool>& stop)
{
    return stop.load(std::memory_order_relaxed);
}

// Runs body(i) for every i in [0, count) at once. The body returns false once it has seen the
// stop flag, which cancels the indices not yet started. Returns true when the flag is clear after
// the loop.
template <typename Body>
bool StoppableParallelFor(int count, const std::atomic<bool>& stop, Body body)
{
    auto run = [&](size_t first, size_t end) {
        for (size_t i = first; i < end; ++i)
            if (!body(static_cast<int>(i))) return false;
        return true;
    };
#if KOPTRA_PLAIN_THREADS
    // Every chunk runs at once; each ends at its first false.
    parallel_detail::RunChunks(static_cast<size_t>(std::max(count, 0)), 1, std::cref(run));
#else
    tbb::task_group_context context;
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, static_cast<size_t>(std::max(count, 0))),
        [&](const tbb::blocked_range<size_t>& range) {
            if (!run(range.begin(), range.end())) context.cancel_group_execution();
        },
        context);
#endif
    return !StopRequested(stop);
}

// One piece of work that runs beside the caller until Wait; at most one at a time.
class BackgroundTask {
public:
    // Waits too; an error the caller did not wait for is dropped here.
    ~BackgroundTask()
    {
        try {
            Wait();
        } catch (...) {
        }
    }

    template <class Work>
    void Run(Work work)
    {
        Wait();
#if KOPTRA_PLAIN_THREADS
        thread_ = std::jthread([this, work = std::move(work)] {
            try {
                work();
            } catch (...) {
                error_ = std::current_exception();
            }
        });
#else
        group_.run(std::move(work));
#endif
    }

    // Returns once the work has ended; its exception, if any, reaches the caller here.
    void Wait()
    {
#if KOPTRA_PLAIN_THREADS
        if (thread_.joinable()) thread_.join();
        if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
#else
        group_.wait();
#endif
    }

private:
#if KOPTRA_PLAIN_THREADS
    std::jthread thread_;
    std::exception_ptr error_;
#else
    tbb::task_group group_;
#endif
};

#if KOPTRA_PLAIN_THREADS
// Scratch of its own for each thread of the loops it is used in, made at a thread's first
// local(); combine_each visits the ones made. One slot per loop thread, taken without locks.
template <class T>
class PerThread {
public:
    PerThread() : PerThread([] { return T(); }) {}
    explicit PerThread(std::function<T()> make)
        : make_(std::move(make)), slots_(parallel_detail::LoopThreads())
    {
    }

    T& local()
    {
        assert(parallel_detail::threadSlot < slots_.size());
        std::optional<T>& slot = slots_[parallel_detail::threadSlot];
        if (!slot) slot.emplace(make_());
        return *slot;
    }

    template <class Visit>
    void combine_each(Visit visit)
    {
        for (std::optional<T>& slot : slots_)
            if (slot) visit(*slot);
    }

private:
    std::function<T()> make_;
    std::vector<std::optional<T>> slots_;
};

// Per-thread buffers taken up front: ThreadSlots() of them, ThreadSlot() being this thread's.
inline size_t ThreadSlots() { return parallel_detail::LoopThreads(); }
inline size_t ThreadSlot() { return parallel_detail::threadSlot; }
#else
template <class T>
using PerThread = tbb::enumerable_thread_specific<T>;

inline size_t ThreadSlots() { return static_cast<size_t>(tbb::this_task_arena::max_concurrency()); }
inline size_t ThreadSlot() { return static_cast<size_t>(tbb::this_task_arena::current_thread_index()); }
#endif
