/*
 * Builds an ICO file in memory: a six-byte header, one sixteen-byte directory entry per image,
 * then each image's bitmap header, colour table, colour bits and mask bits. The bodies are built
 * first so that each entry can carry its body's size and offset.
 */
#pragma once
// Hand-built icon files for the reader's tests and the icon chooser's.

#include "tests/support/codec_test_support.h"

#include <vector>

// One image of a hand-built icon file.
struct IconSpec {
    int width = 2, height = 2, depth = 4, colorCount = 16;
    uint32_t headerSize = 40, compression = 0, xResolution = 0;
    int headerWidth = -1, headerHeight = -1;  // -1: as the entry says
    std::vector<uint32_t> table;              // written as given
    Bytes xorBits, andBits;                   // default: zeros of the right size
};

// Rows pad to four bytes: width 3 at depth 4 is 12 bits, (12 + 31) / 32 = 1, so a row takes 4
// bytes.
inline size_t RowSize(int width, int depth) { return size_t(4 * ((width * depth + 31) / 32)); }

inline Bytes BuildIco(const std::vector<IconSpec>& images, int reserved = 0, int type = 1)
{
    Bytes b;
    PutLe16(b, unsigned(reserved));
    PutLe16(b, unsigned(type));
    PutLe16(b, unsigned(images.size()));
    std::vector<Bytes> bodies;
    for (const IconSpec& s : images) {
        Bytes body;
        PutLe32(body, s.headerSize);
        PutLe32(body, uint32_t(s.headerWidth >= 0 ? s.headerWidth : s.width));
        // The header height counts both the colour rows and the mask rows, so it is twice the
        // image height unless set.
        PutLe32(body, uint32_t(s.headerHeight >= 0 ? s.headerHeight : 2 * s.height));
        PutLe16(body, 1);
        PutLe16(body, unsigned(s.depth));
        PutLe32(body, s.compression);
        PutLe32(body, 0);
        PutLe32(body, s.xResolution);
        PutLe32(body, 0);
        PutLe32(body, 0);
        PutLe32(body, 0);
        for (uint32_t q : s.table) PutLe32(body, q);
        Bytes x = s.xorBits, a = s.andBits;
        if (x.empty()) x.assign(RowSize(s.width, s.depth) * size_t(s.height), 0);
        if (a.empty()) a.assign(RowSize(s.width, 1) * size_t(s.height), 0);
        body.insert(body.end(), x.begin(), x.end());
        body.insert(body.end(), a.begin(), a.end());
        bodies.push_back(body);
    }
    // Bodies start after the header and the entries: with two images they begin at 6 + 32 = 38.
    uint32_t offset = uint32_t(6 + 16 * images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const IconSpec& s = images[i];
        // Entry bytes keep width and height mod 256, so a width of 256 is written as 0.
        Append(b, {s.width & 255, s.height & 255, s.colorCount, 0, 1, 0, s.depth, 0});
        PutLe32(b, uint32_t(bodies[i].size()));
        PutLe32(b, offset);
        offset += uint32_t(bodies[i].size());
    }
    for (const Bytes& body : bodies) b.insert(b.end(), body.begin(), body.end());
    return b;
}
