// The process-wide lock against a plain std::mutex, uncontended: taking it fresh and taking it
// again while held.

#include "base/global_lock.h"
#include "bench/ratio_reporter.h"

#include <mutex>

namespace {

// The mutex is kept at namespace scope, just as the global lock lives outside the loop.
std::mutex plainMutex;

void BM_PlainMutex(benchmark::State& state)
{
    for (auto _ : state) {
        // ClobberMemory stops the compiler from dropping the empty locked span or moving memory
        // accesses out of it.
        plainMutex.lock();
        benchmark::ClobberMemory();
        plainMutex.unlock();
    }
}

void BM_ScopedGlobalLock(benchmark::State& state)
{
    for (auto _ : state) {
        ScopedGlobalLock guard;
        benchmark::ClobberMemory();
    }
}

void BM_ScopedGlobalLockReentered(benchmark::State& state)
{
    // Because the outer lock is held for the whole run, each inner guard takes the lock again
    // while it is held.
    ScopedGlobalLock outer;
    for (auto _ : state) {
        ScopedGlobalLock inner;
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_PlainMutex)->Apply(Repeated);
BENCHMARK(BM_ScopedGlobalLock)->Apply(Repeated);
BENCHMARK(BM_ScopedGlobalLockReentered)->Apply(Repeated);

// Both guard forms are compared with the same plain mutex.
KOPTRA_BENCH_MAIN({{"BM_ScopedGlobalLock", "BM_PlainMutex"}, {"BM_ScopedGlobalLockReentered", "BM_PlainMutex"}})
