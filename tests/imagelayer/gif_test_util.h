/*
 * Builds GIF byte streams by hand. BitPacker packs codes least significant bit first, SubBlocks
 * splits bytes into length-prefixed blocks, and GifBuilder appends the header, colour tables,
 * extensions, image descriptors and trailer to one growing vector. A test constructs a GifBuilder,
 * which writes the header and the global table at once, then chains Control, Comment, Application,
 * Image or Raw in file order and ends with Trailer. Image runs a GifImageSpec's indices through
 * PlainCodes and SubBlocks, so the spec's minimum code size sets the width of every code.
 */
#pragma once
// Builds GIF files byte by byte for the tests. Image data are written with root codes only and a
// clear code often enough that the code width never grows, so the files do not depend on our
// encoder.

#include "tests/support/codec_test_support.h"

#include <string>
#include <vector>

// bit_ is the next free bit of the last byte, and a zero byte is appended whenever it wraps to 0.
// Put(4, 3) then Put(1, 3) gives the single byte 0x0C, with bit_ at 6.
class BitPacker {
public:
    void Put(int code, int width)
    {
        for (int i = 0; i < width; ++i) {
            if (bit_ == 0) bytes.push_back(0);
            if (code >> i & 1) bytes.back() |= uint8_t(1 << bit_);
            bit_ = (bit_ + 1) & 7;
        }
    }
    Bytes bytes;

private:
    int bit_ = 0;
};

// Sub-blocks of at most `blockSize` bytes and the terminator.
inline Bytes SubBlocks(const Bytes& data, size_t blockSize = 255)
{
    // Each block starts with its length n, and empty data gives only the terminator 0. The length
    // byte holds n exactly only while blockSize is at most 255.
    Bytes out;
    for (size_t i = 0; i < data.size(); i += blockSize) {
        const size_t n = std::min(blockSize, data.size() - i);
        out.push_back(uint8_t(n));
        out.insert(out.end(), data.begin() + long(i), data.begin() + long(i + n));
    }
    out.push_back(0);
    return out;
}

// Codes for `indices` with minimum code size m >= 2 that keep the width at m + 1.
inline Bytes PlainCodes(const std::vector<uint8_t>& indices, int m, bool endCode = true)
{
    // Clear is 2^m and end is clear + 1. A clear code goes before every clear - 2 indices, which
    // keeps the table from reaching the next code width. With m = 2 and indices {1, 1, 1}, the
    // 3-bit codes are 4, 1, 1, 4, 1, 5.
    const int clear = 1 << m;
    BitPacker packer;
    for (size_t i = 0; i < indices.size(); ++i) {
        if (i % size_t(clear - 2) == 0) packer.Put(clear, m + 1);
        packer.Put(indices[i], m + 1);
    }
    if (endCode) packer.Put(clear + 1, m + 1);
    return packer.bytes;
}

// The defaults are a 1 x 1 image at the origin with minimum code size 2. The setters return the
// spec so calls chain; minCodeSize has no setter and is assigned directly.
struct GifImageSpec {
    int left = 0, top = 0, width = 1, height = 1;
    std::vector<uint8_t> indices;  // in stream order (interlaced files: pass order)
    std::vector<uint32_t> localTable;
    bool interlaced = false;
    int minCodeSize = 2;
    size_t blockSize = 255;

    GifImageSpec& Left(int v) { left = v; return *this; }
    GifImageSpec& Top(int v) { top = v; return *this; }
    GifImageSpec& Width(int v) { width = v; return *this; }
    GifImageSpec& Height(int v) { height = v; return *this; }
    GifImageSpec& Indices(std::vector<uint8_t> v) { indices = std::move(v); return *this; }
    GifImageSpec& LocalTable(std::vector<uint32_t> v) { localTable = std::move(v); return *this; }
    GifImageSpec& Interlaced(bool v) { interlaced = v; return *this; }
    GifImageSpec& BlockSize(size_t v) { blockSize = v; return *this; }
};
using Spec = GifImageSpec;

class GifBuilder {
public:
    GifBuilder(int width, int height, const std::vector<uint32_t>& globalTable, int background = 0,
               const char* version = "GIF89a")
    {
        // The first six characters of version become the signature, so the string must have at
        // least six.
        bytes.assign(version, version + 6);
        PutLe16(bytes, unsigned(width));
        PutLe16(bytes, unsigned(height));
        // Bit 0x80 marks a global table and the low bits give its size; the background index and a
        // zero aspect byte follow.
        bytes.push_back(globalTable.empty() ? 0 : uint8_t(0x80 | SizeBits(globalTable.size())));
        bytes.push_back(uint8_t(background));
        bytes.push_back(0);
        PutTable(globalTable);
    }
    GifBuilder& Control(bool transparent, int index, int delay = 0)
    {
        // The block has size 4, bit 0 of the flags for transparency, the delay low byte first,
        // then the transparent index and the terminator.
        Append(bytes, {0x21, 0xF9, 4, transparent ? 1 : 0, delay & 0xFF, delay >> 8, index, 0});
        return *this;
    }
    GifBuilder& Comment(const std::string& text)
    {
        Append(bytes, {0x21, 0xFE});
        const Bytes data(text.begin(), text.end());
        const Bytes blocks = SubBlocks(data);
        bytes.insert(bytes.end(), blocks.begin(), blocks.end());
        return *this;
    }
    GifBuilder& Application()
    {
        // An application extension with a single three-byte sub-block and its terminator.
        Append(bytes, {0x21, 0xFF, 3, 'A', 'B', 'C', 0});
        return *this;
    }
    GifBuilder& Image(const GifImageSpec& s)
    {
        bytes.push_back(0x2C);
        PutLe16(bytes, unsigned(s.left));
        PutLe16(bytes, unsigned(s.top));
        PutLe16(bytes, unsigned(s.width));
        PutLe16(bytes, unsigned(s.height));
        // 0x80 marks a local table with its size bits and 0x40 marks interlacing. The code-size
        // byte and the coded sub-blocks follow the table.
        bytes.push_back(uint8_t((s.localTable.empty() ? 0 : 0x80 | SizeBits(s.localTable.size())) |
                                (s.interlaced ? 0x40 : 0)));
        PutTable(s.localTable);
        bytes.push_back(uint8_t(s.minCodeSize));
        const Bytes blocks = SubBlocks(PlainCodes(s.indices, s.minCodeSize), s.blockSize);
        bytes.insert(bytes.end(), blocks.begin(), blocks.end());
        return *this;
    }
    GifBuilder& Raw(std::initializer_list<int> values)
    {
        Append(bytes, values);
        return *this;
    }
    Bytes Trailer()
    {
        // Each call appends another trailer byte and returns a copy of everything written so far.
        bytes.push_back(0x3B);
        return bytes;
    }
    Bytes bytes;

private:
    static int SizeBits(size_t entries)
    {
        // Finds the smallest s with 2 << s at least entries: 3 entries give s = 1, a 4-entry
        // table, and 1 entry gives s = 0, a 2-entry table.
        int s = 0;
        while ((2u << s) < entries) ++s;
        return s;
    }
    void PutTable(const std::vector<uint32_t>& table)
    {
        if (table.empty()) return;
        const size_t entries = 2u << SizeBits(table.size());
        for (size_t i = 0; i < entries; ++i) {
            // Entries past the caller's table are written as zeros, so the table fills the size
            // the flags announce. Each 0xRRGGBB becomes red, green, blue bytes.
            const uint32_t c = i < table.size() ? table[i] : 0;
            Append(bytes, {int(c >> 16 & 255), int(c >> 8 & 255), int(c & 255)});
        }
    }
};
