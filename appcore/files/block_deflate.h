#pragma once
// One raw deflate stream made of blocks compressed on all cores at once, as parallel gzip tools
// make it: each block but the last ends with a sync flush (byte-aligned, not final), the last
// with the stream's end, and each starts with the 32 KiB before it as its dictionary, so the
// ratio stays close to one pass. Any inflater reads the joined pieces as one ordinary stream.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Input per block; a shorter input is one block, deflated as a single call would.
inline constexpr size_t kDeflateBlockBytes = size_t{1} << 20;

// Bytes left uninitialised until written: the room kept for the worst case is never touched.
struct DeflatedPiece {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
};

struct DeflatedStream {
    std::vector<DeflatedPiece> pieces;  // in order; joined they are the stream
    uint32_t crc = 0;                 // CRC-32 of the input, as a zip entry records it
};

// Deflates `size` bytes at `level` (zlib's levels, -1 its default). Throws std::bad_alloc when
// memory runs out; false when zlib fails otherwise.
bool DeflateInBlocks(const uint8_t* data, size_t size, int level, DeflatedStream& out,
                     size_t blockBytes = kDeflateBlockBytes);
