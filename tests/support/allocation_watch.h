#pragma once
// The most memory live at once while a watch runs, seen through the sanitizer's allocation
// hooks. Without a sanitizer (no hooks) Supported() is false and tests skip.

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define KOPTRA_ALLOCATION_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOPTRA_ALLOCATION_HOOKS 1
#endif
#endif

#ifdef KOPTRA_ALLOCATION_HOOKS
// From the sanitizer runtime's allocator interface (g++ ships the runtime without the header).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif

class AllocationWatch {
public:
    AllocationWatch()
    {
#ifdef KOPTRA_ALLOCATION_HOOKS
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
        (void)installed;
        live_ = 0;
        peak_ = 0;
        watching_ = true;
#endif
    }
    ~AllocationWatch() { watching_ = false; }
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    static bool Supported()
    {
#ifdef KOPTRA_ALLOCATION_HOOKS
        return true;
#else
        return false;
#endif
    }
    // The largest number of bytes allocated during the watch and live at the same time.
    size_t PeakBytes() const { return static_cast<size_t>(peak_.load()); }
    // The bytes allocated during the watch and still live, less what it saw freed of older blocks.
    long long LiveBytes() const { return live_.load(); }

private:
#ifdef KOPTRA_ALLOCATION_HOOKS
    static void OnMalloc(const volatile void*, size_t size)
    {
        if (!watching_) return;
        const long long now = live_ += static_cast<long long>(size);
        long long seen = peak_;
        while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
        }
    }
    static void OnFree(const volatile void* ptr)
    {
        if (watching_ && ptr) live_ -= static_cast<long long>(__sanitizer_get_allocated_size(ptr));
    }
#endif
    static inline std::atomic<bool> watching_{false};
    static inline std::atomic<long long> live_{0};
    static inline std::atomic<long long> peak_{0};
};
