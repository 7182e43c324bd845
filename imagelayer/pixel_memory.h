#pragma once
// Zero-filled memory for bitmap pixels. Large blocks come from the kernel already zeroed and ask
// for huge pages: faulting in a fresh 4 KiB page at a time dominated the cost of loading a large
// image.

#include <cstddef>
#include <cstdint>
#include <memory>

struct PixelMemoryDeleter {
    void operator()(uint8_t* pixels) const noexcept;
};
using PixelMemory = std::unique_ptr<uint8_t[], PixelMemoryDeleter>;

// `size` zero bytes, or null when memory runs out. Never throws.
PixelMemory AllocatePixelMemory(size_t size);

// Test seam for out-of-memory paths: the n-th allocation from now fails (1 = the next one);
// 0 lets every allocation through again. Counts allocations on every thread.
void FailPixelAllocationAfter(int n);
// Allocations left before the injected failure; 0 once it happened (or none was asked for), so a
// sweep over n knows when an operation ran without reaching its n-th allocation.
int PixelAllocationsUntilFailure();
