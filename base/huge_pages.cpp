/*
 * Advises huge pages for the whole 2 MiB-aligned stretches inside a block.
 */
#include "base/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

void AdviseHugePages(void* data, size_t bytes)
{
    constexpr uintptr_t kHuge = uintptr_t{1} << 21;
    // Begin rounds up and end rounds down, so a 5 MiB block at 1 MiB advises 2 to 6 MiB.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // failure is harmless
}
