#pragma once
// One process-wide lock for the short merges that parallel loop bodies do into shared results.
// The holding thread may take it again: only its outermost guard releases it.

#include <atomic>
#include <mutex>
#include <thread>

class GlobalRecursiveLock {
public:
    // Asked without holding the lock: only the holder ever stores its own id, and it clears it
    // before unlocking, so no other thread can see its own id here.
    bool HeldByCurrentThread() const
    {
        return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }
    void Acquire()
    {
        mutex_.lock();
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    void Release()
    {
        owner_.store(std::thread::id(), std::memory_order_relaxed);
        mutex_.unlock();
    }

private:
    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
};

GlobalRecursiveLock& TheGlobalLock();

// Guard on the stack: takes the lock unless this thread already holds it, and releases only
// what it took. Keep the work under it short; never run parallel work inside it.
class ScopedGlobalLock {
public:
    ScopedGlobalLock()
    {
        GlobalRecursiveLock& lock = TheGlobalLock();
        if (!lock.HeldByCurrentThread()) {
            lock.Acquire();
            entered_ = true;
        }
    }
    ~ScopedGlobalLock()
    {
        if (entered_) TheGlobalLock().Release();
    }
    ScopedGlobalLock(const ScopedGlobalLock&) = delete;
    ScopedGlobalLock& operator=(const ScopedGlobalLock&) = delete;

    bool Entered() const { return entered_; }

private:
    bool entered_ = false;
};
