/*
 * Packs a row of one-byte pixel values at 1 or 4 bits a pixel, the first pixel in the high bits,
 * and copies the row unchanged at any other depth.
 */
#include "appcore/filters/index_packing.h"

#include <cstring>

namespace {

template <int Depth>
void PackBytesAt(const uint8_t* bytes, size_t width, uint8_t* out)
{
    constexpr size_t kPerByte = 8 / Depth;
    auto pack = [](const uint8_t* in, size_t pixels) {
        unsigned byte = 0;
        // At 4 bits pixel k shifts by 8 - 4(k + 1), so values 3 then 9 make 0x39; a short last
        // byte keeps its unused low bits at zero.
        for (size_t k = 0; k < pixels; ++k) byte |= unsigned{in[k]} << (8 - Depth * (k + 1));
        return static_cast<uint8_t>(byte);
    };
    const size_t whole = width / kPerByte;
    for (size_t i = 0; i < whole; ++i) out[i] = pack(bytes + i * kPerByte, kPerByte);
    if (width % kPerByte != 0) out[whole] = pack(bytes + whole * kPerByte, width % kPerByte);
}

}  // namespace

void PackBytes(const uint8_t* bytes, size_t width, int depth, uint8_t* out)
{
    switch (depth) {
    case 1: PackBytesAt<1>(bytes, width, out); break;
    case 4: PackBytesAt<4>(bytes, width, out); break;
    default: std::memcpy(out, bytes, width); break;
    }
}
