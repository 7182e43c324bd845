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
