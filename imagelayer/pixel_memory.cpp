#include "imagelayer/pixel_memory.h"

#include <sys/mman.h>

#include <cstdlib>

namespace {

constexpr size_t kHugePageBlock = size_t{4} << 20;
constexpr uintptr_t kPageSize = 4096;

}  // namespace

void PixelMemoryDeleter::operator()(uint8_t* pixels) const noexcept
{
    std::free(pixels);
}

PixelMemory AllocatePixelMemory(size_t size)
{
    // calloc hands out large blocks as fresh kernel pages, so it does not clear them again.
    auto* pixels = static_cast<uint8_t*>(std::calloc(size ? size : 1, 1));
    if (pixels && size >= kHugePageBlock) {
        const uintptr_t start = (reinterpret_cast<uintptr_t>(pixels) + kPageSize - 1) & ~(kPageSize - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(pixels) + size) & ~(kPageSize - 1);
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);  // a hint; failure is harmless
    }
    return PixelMemory(pixels);
}
