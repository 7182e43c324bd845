/*
 * Splits the input into blocks and, through ParallelFor, deflates each with the 32 KiB before it
 * as its dictionary while computing that block's CRC-32 beside it. DeflateInBlocks then combines
 * the CRCs in order. Each DeflateBlock feeds zlib pieces of at most 1 GiB into a buffer that it
 * doubles when full.
 */
#include "appcore/files/block_deflate.h"

#include "base/parallel_ranges.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Deflate looks back at most this far, so a longer dictionary would add nothing.
constexpr size_t kWindowBytes = 32768;

// zlib's calls take at most 4 GiB - 1 at once.
constexpr size_t kMostPerCall = size_t{1} << 30;

// Deflates [first, end) of `data` into `out`; the block before it primes the dictionary.
bool DeflateBlock(const uint8_t* data, size_t first, size_t end, bool last, int level, DeflatedPiece& out)
{
    z_stream z {};
    if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();  // the one other failure, a bad level, cannot happen here
    struct End {
        z_stream& z;
        ~End() { deflateEnd(&z); }
    } end_ {z};
    if (first > 0) {
        const size_t window = std::min(first, kWindowBytes);
        if (deflateSetDictionary(&z, data + first - window, static_cast<uInt>(window)) != Z_OK) return false;
    }
    // Room for the worst case, and the flush's marker.
    size_t room = deflateBound(&z, static_cast<uLong>(std::min(end - first, kMostPerCall))) + 16;
    out.bytes = std::make_unique_for_overwrite<uint8_t[]>(room);
    size_t written = 0;
    for (size_t at = first;;) {
        const size_t piece = std::min(end - at, kMostPerCall);
        const bool final = at + piece == end;
        z.next_in = const_cast<Bytef*>(data + at);
        z.avail_in = static_cast<uInt>(piece);
        int result = Z_OK;
        do {
            if (written == room) {
                auto larger = std::make_unique_for_overwrite<uint8_t[]>(room * 2);
                std::memcpy(larger.get(), out.bytes.get(), written);
                out.bytes = std::move(larger);
                room *= 2;
            }
            z.next_out = out.bytes.get() + written;
            z.avail_out = static_cast<uInt>(std::min(room - written, kMostPerCall));
            const uInt free = z.avail_out;
            // Earlier pieces need no flush. The final piece ends the last block with Z_FINISH and
            // any other block with a sync flush, which byte-aligns it so the next block's bytes
            // can follow.
            result = deflate(&z, !final ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH);
            written += free - z.avail_out;
            if (result == Z_STREAM_ERROR) return false;
        } while (z.avail_out == 0 || z.avail_in > 0);
        at += piece;
        if (final) {
            out.size = written;
            return !last || result == Z_STREAM_END;
        }
    }
}

}  // namespace

bool DeflateInBlocks(const uint8_t* data, size_t size, int level, DeflatedStream& out, size_t blockBytes)
{
    blockBytes = std::max(blockBytes, kWindowBytes);
    // There is at least one block, so empty input still yields a finished stream; 2.5 MiB at 1 MiB
    // per block gives 3 blocks.
    const size_t blocks = std::max<size_t>(1, (size + blockBytes - 1) / blockBytes);
    out.pieces.clear();
    out.pieces.resize(blocks);
    std::vector<uLong> crcs(blocks);
    std::atomic<bool> failed {false};
    ParallelFor(blocks, [&](size_t b) {
        const size_t first = b * blockBytes, end = std::min(size, first + blockBytes);
        crcs[b] = crc32_z(0, data + first, end - first);
        if (!DeflateBlock(data, first, end, b + 1 == blocks, level, out.pieces[b])) failed = true;
    });
    if (failed) return false;
    uLong crc = crcs[0];
    for (size_t b = 1; b < blocks; ++b)
        crc = crc32_combine64(crc, crcs[b], static_cast<z_off64_t>(std::min(size, (b + 1) * blockBytes) - b * blockBytes));
    out.crc = static_cast<uint32_t>(crc);
    return true;
}
