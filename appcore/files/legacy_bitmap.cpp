#include "appcore/files/legacy_bitmap.h"

#include "base/checked_size.h"
#include "base/file_bytes.h"
#include "imagelayer/packed_dib.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

constexpr size_t kFileHeaderSize = 14;
// The largest packed bitmap: header, a full colour table and the largest pixel buffer.
constexpr uint64_t kMaxPackedBitmap = kDibHeaderSize + 256 * 4 + checked::kMaxBitmapBytes;
// deflate never packs more than 1032 bytes into one.
constexpr uint64_t kMaxDeflateRatio = 1032;

uint32_t U32At(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Inflates `in` into exactly `size` bytes, growing the output as it fills so that a header
// that lies about the size costs no more memory than the stream really yields.
bool InflateExactly(const std::vector<uint8_t>& in, size_t size, std::vector<uint8_t>& out)
{
    z_stream stream {};
    if (inflateInit(&stream) != Z_OK) return false;
    size_t fedIn = 0;
    size_t produced = 0;
    int result = Z_OK;
    uint8_t extra = 0;
    try {
        out.resize(std::min<size_t>(size, std::max<size_t>(in.size() * 4, 1 << 16)));
        for (;;) {
            if (produced == out.size() && out.size() < size) out.resize(std::min(size, out.size() * 2));
            // Once the output is full, one more byte would mean the stream is too long.
            const bool full = produced == out.size();
            const size_t room = full ? 1 : std::min<size_t>(out.size() - produced, 1u << 30);
            const size_t feed = std::min<size_t>(in.size() - fedIn, 1u << 30);
            stream.next_out = full ? &extra : out.data() + produced;
            stream.avail_out = static_cast<uInt>(room);
            stream.next_in = const_cast<Bytef*>(in.data()) + fedIn;
            stream.avail_in = static_cast<uInt>(feed);
            result = inflate(&stream, Z_NO_FLUSH);
            const size_t made = room - stream.avail_out;
            fedIn += feed - stream.avail_in;
            if (full && made > 0) {
                result = Z_DATA_ERROR;
                break;
            }
            produced += made;
            if (result != Z_OK) break;
        }
    } catch (const std::bad_alloc&) {
        result = Z_MEM_ERROR;
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END && produced == size;
}

}  // namespace

ImageBitmap ReadCompressedBitmap(CheckedFileReader& file, std::wstring& error)
{
    uint8_t header[kFileHeaderSize + 4];
    if (!file.Read(header, sizeof header)) {
        error = L"Failed to read from the input file";
        return ImageBitmap();
    }
    const uint32_t bfSize = U32At(header + 2);
    const int32_t length = static_cast<int32_t>(U32At(header + kFileHeaderSize));
    if (bfSize < kFileHeaderSize + kDibHeaderSize || bfSize - kFileHeaderSize > kMaxPackedBitmap) {
        error = L"invalid bitmap";
        return ImageBitmap();
    }
    const size_t size = bfSize - kFileHeaderSize;
    const uint64_t stored = length == 0 ? size : static_cast<uint64_t>(length);
    if (length < 0 || stored > file.Remaining()) {
        error = L"Failed to read from the input file";
        return ImageBitmap();
    }
    if (length > 0 && size > stored * kMaxDeflateRatio + 64) {
        error = L"failed to decompress";
        return ImageBitmap();
    }

    std::vector<uint8_t> block;
    try {
        std::vector<uint8_t> raw(stored);
        if (!file.Read(raw.data(), raw.size())) {
            error = L"Failed to read from the input file";
            return ImageBitmap();
        }
        if (length == 0) {
            block = std::move(raw);
        } else if (!InflateExactly(raw, size, block)) {
            error = L"failed to decompress";
            return ImageBitmap();
        }
    } catch (const std::bad_alloc&) {
        error = L"out of memory";
        return ImageBitmap();
    }
    ImageBitmap bitmap = DibToBitmap(block.data(), block.size());
    if (bitmap.IsEmpty()) error = L"invalid bitmap";
    return bitmap;
}

int WriteCompressedBitmap(CheckedFileWriter& file, const ImageBitmap& bitmap, std::wstring& error)
{
    const std::vector<uint8_t> dib = BitmapToDib(bitmap, DibCompressionFor(bitmap));
    if (dib.empty() || dib.size() > std::numeric_limits<uint32_t>::max() - kFileHeaderSize) {
        error = L"Invalid bitmap handle";
        return 0;
    }
    // Only the major version matters for the stream format; an exact match would refuse every
    // zlib but the one the format was first written with.
    if (zlibVersion()[0] != ZLIB_VERSION[0]) {
        error = L"incompatible zlib version";
        return 0;
    }
    // The pixels follow the header and the colour table or the masks.
    const size_t pixelOffset = dib.size() - bitmap.ImageSize();
    uint8_t header[kFileHeaderSize] = {'B', 'M'};
    PutU32(header + 2, static_cast<uint32_t>(dib.size() + kFileHeaderSize));
    PutU32(header + 10, static_cast<uint32_t>(kFileHeaderSize + pixelOffset));

    std::vector<uint8_t> packed(dib.size() + 1024);
    uLongf packedSize = static_cast<uLongf>(packed.size());
    const bool compressed = compress(packed.data(), &packedSize, dib.data(), static_cast<uLong>(dib.size())) == Z_OK &&
                            packedSize < dib.size();
    uint8_t length[4];
    PutU32(length, compressed ? static_cast<uint32_t>(packedSize) : 0);
    const bool ok = file.Write(header, sizeof header) && file.Write(length, sizeof length) &&
                    (compressed ? file.Write(packed.data(), packedSize) : file.Write(dib.data(), dib.size()));
    if (!ok) {
        error = L"Failed to write to file";
        return 0;
    }
    return 1;
}
