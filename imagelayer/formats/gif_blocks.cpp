/*
 * Reads the GIF structures the reader and the report both need: the signature, colour tables,
 * graphic control extensions and image descriptors, and passes over chains of data sub-blocks.
 * Multi-byte fields are little-endian and are assembled as low | high << 8.
 */
#include "imagelayer/formats/gif_blocks.h"

#include "imagelayer/formats/gif_lzw.h"

#include <cstring>

namespace gif {

bool ReadSignature(CheckedFileReader& file, char signature[7])
{
    // The terminator is set before reading, so callers can treat the buffer as a C string even
    // when the read fails or the bytes match neither signature.
    signature[6] = 0;
    if (!file.Read(signature, 6)) return false;
    return std::memcmp(signature, "GIF87a", 6) == 0 || std::memcmp(signature, "GIF89a", 6) == 0;
}

bool ReadColorTable(CheckedFileReader& file, int entries, RgbQuad table[256])
{
    uint8_t rgb[3 * 256];
    // TableEntries gives 2 to 256 entries, so 3 * entries always fits in rgb.
    if (!file.Read(rgb, static_cast<size_t>(3 * entries))) return false;
    for (int i = 0; i < 256; ++i)
        table[i] = i < entries ? MakeRgbQuad(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]) : 0;
    return true;
}

bool SkipSubBlocks(CheckedFileReader& file, ErrorText& error)
{
    uint8_t block[256];
    int zeroBlockSeen = 0;
    int n;
    do n = ReadDataSubBlock(file, block, &zeroBlockSeen, error);
    while (n > 0);
    // The loop ends on the terminator (0) or a read error (-1); only the terminator counts as
    // success.
    return n == 0;
}

bool ReadGraphicControl(CheckedFileReader& file, GraphicControl& control)
{
    uint8_t b[6];
    // The block must declare 4 data bytes, and the byte after them must be the zero terminator.
    if (!file.Read(b, 6) || b[0] != 4 || b[5] != 0) return false;
    control.transparent = b[1] & 1;
    // Little-endian, e.g. bytes 0x2C 0x01 give a delay of 300.
    control.delay = b[2] | b[3] << 8;
    control.transparentIndex = b[4];
    return true;
}

bool ReadImageDescriptor(CheckedFileReader& file, ImageDescriptor& d)
{
    uint8_t b[9];
    if (!file.Read(b, 9)) return false;
    d.left = b[0] | b[1] << 8;
    d.top = b[2] | b[3] << 8;
    d.width = b[4] | b[5] << 8;
    d.height = b[6] | b[7] << 8;
    d.packed = b[8];
    return true;
}

}  // namespace gif
