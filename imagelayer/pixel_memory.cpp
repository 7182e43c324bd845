#include "imagelayer/pixel_memory.h"

#include "base/huge_pages.h"

#include <atomic>
#include <cstdlib>

namespace {

constexpr size_t kHugePageBlock = size_t{4} << 20;

std::atomic<int> allocationsUntilFailure{0};

// True when the failure seam says this allocation fails.
bool InjectedFailure()
{
    int left = allocationsUntilFailure.load(std::memory_order_relaxed);
    while (left > 0) {
        if (allocationsUntilFailure.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) return left == 1;
    }
    return false;
}

}  // namespace

void PixelMemoryDeleter::operator()(uint8_t* pixels) const noexcept
{
    std::free(pixels);
}

PixelMemory AllocatePixelMemory(size_t size)
{
    if (InjectedFailure()) return PixelMemory();
    // calloc hands out large blocks as fresh kernel pages, so it does not clear them again.
    auto* pixels = static_cast<uint8_t*>(std::calloc(size ? size : 1, 1));
    if (pixels && size >= kHugePageBlock) AdviseHugePages(pixels, size);
    return PixelMemory(pixels);
}

void FailPixelAllocationAfter(int n) { allocationsUntilFailure.store(n > 0 ? n : 0, std::memory_order_relaxed); }

int PixelAllocationsUntilFailure() { return allocationsUntilFailure.load(std::memory_order_relaxed); }
