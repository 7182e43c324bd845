// Packed DIBs, as the clipboard hands them over, on arbitrary bytes.

#include "imagelayer/packed_dib.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ImageBitmap image = DibToBitmap(data, size);
    if (!image.IsEmpty() && (image.Width() <= 0 || image.Height() <= 0)) __builtin_trap();
    return 0;
}
