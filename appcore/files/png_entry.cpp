#include "appcore/files/png_entry.h"

#include "base/checked_size.h"
#include "imagelayer/formats/png_codec.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Palette, text, profiles and whatever else a PNG carries besides its image data, and what
// may follow its end.
constexpr uint64_t kOtherChunkBytes = 16 << 20;

// Room for the zlib header and check and the first block headers, and for the framing of the
// first chunks.
constexpr uint64_t kDeflateSlack = 64 << 10;

// A chunk's length, type and checksum.
constexpr uint64_t kChunkFraming = 12;

// Image data not yet inflated is held up to this much before it is inflated to make room.
constexpr size_t kMostPendingBytes = 64 << 20;

// What the IDAT chunks' data may take while it has inflated to `inflated` bytes, their framing
// apart. No encoder comes near 8 bytes for one: fixed Huffman codes take 9 bits a byte, and even
// a stored block and a flush after every row of two bytes take 6. A stream that pads itself with
// empty blocks soon passes it.
uint64_t MostBytesSoFar(uint64_t inflated) { return 8 * inflated + kDeflateSlack; }

// What the IDAT chunks' framing may take while their `data` bytes have inflated to `rows` rows:
// a chunk for every row and the next, as an encoder that flushes every row into a chunk of its
// own writes (12 bytes for a row of two bytes), and one for every 768 bytes of data. Empty
// chunks soon pass it.
uint64_t MostFramingSoFar(uint64_t rows, uint64_t data)
{
    return kChunkFraming * (rows + 1 + data / 768) + kDeflateSlack;
}

// Copies what `data` has of the `want` bytes of a field that `have` of are already in `field`;
// the bytes used.
size_t Collect(uint8_t* field, size_t& have, size_t want, const uint8_t* data, size_t size)
{
    const size_t take = std::min(size, want - have);
    std::memcpy(field + have, data, take);
    have += take;
    return take;
}

bool IsChunkType(const uint8_t* type)
{
    return std::all_of(type, type + 4, [](uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

uint32_t BigEndian32(const uint8_t* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Bits per pixel of a colour type and depth the format defines; 0 for any other pair.
int BitsPerPixel(int colorType, int depth)
{
    const bool small = depth == 1 || depth == 2 || depth == 4 || depth == 8;
    const bool large = depth == 8 || depth == 16;
    switch (colorType) {
    case 0: return small || large ? depth : 0;  // grey
    case 2: return large ? 3 * depth : 0;       // truecolour
    case 3: return small ? depth : 0;           // palette
    case 4: return large ? 2 * depth : 0;       // grey and alpha
    case 6: return large ? 4 * depth : 0;       // truecolour and alpha
    default: return 0;
    }
}

// The image data before deflate: rows with a filter byte each, of every Adam7 pass when
// interlaced.
void CountImageData(uint64_t width, uint64_t height, int bitsPerPixel, bool interlaced, PngHead& head)
{
    auto add = [&](uint64_t w, uint64_t h) {
        if (!w || !h) return;
        const uint64_t rowBytes = 1 + (w * bitsPerPixel + 7) / 8;
        head.imageDataBytes += h * rowBytes;
        head.imageRows += h;
        if (!head.shortestRowBytes || rowBytes < head.shortestRowBytes) head.shortestRowBytes = rowBytes;
    };
    if (!interlaced) return add(width, height);
    // Each pass's first column and row, and its steps.
    static const uint64_t kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const auto& [x0, y0, dx, dy] : kPasses)
        add(width > x0 ? (width - x0 + dx - 1) / dx : 0, height > y0 ? (height - y0 + dy - 1) / dy : 0);
}

}  // namespace

PngHead JudgePngHead(const uint8_t* head, size_t size)
{
    if (size < kPngHeadBytes || std::memcmp(head, kSignature, sizeof kSignature) != 0 || BigEndian32(head + 8) != 13 ||
        std::memcmp(head + 12, "IHDR", 4) != 0)
        return {};
    const uint8_t* ihdr = head + 16;
    const uint32_t width = BigEndian32(ihdr), height = BigEndian32(ihdr + 4);
    const int depth = ihdr[8], colorType = ihdr[9];
    const int bitsPerPixel = BitsPerPixel(colorType, depth);
    const bool methodsKnown = ihdr[10] == 0 && ihdr[11] == 0 && ihdr[12] <= 1;  // compression, filter, interlace
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF || !bitsPerPixel || !methodsKnown)
        return {};

    size_t stride = 0, bitmapBytes = 0;
    if (!checked::DibStride(width, PngBitmapDepth(colorType, depth), stride) || !checked::Mul(stride, height, bitmapBytes) ||
        bitmapBytes > checked::kMaxBitmapBytes)
        return {PngHead::TooLarge, 0};
    PngHead readable {PngHead::Readable};
    CountImageData(width, height, bitsPerPixel, ihdr[12] == 1, readable);
    return readable;
}

ImageDataBounds MostImageData(const PngHead& head)
{
    // 9 bits a byte as fixed Huffman codes take at worst, a stored block header and a flush
    // marker for every row.
    const uint64_t bytes = head.imageDataBytes;
    const uint64_t deflated = bytes + bytes / 8 + 16 * head.imageRows + kDeflateSlack;
    return {deflated, MostFramingSoFar(head.imageRows, deflated)};
}

// The IDAT data as one zlib stream, inflated into a scratch buffer only while the bytes taken
// need the output to justify them. The bytes not yet inflated wait in `pending`.
struct PngEntryCheck::ImageData {
    z_stream stream {};
    bool inflating = false;
    bool trusted = false;  // the check could not inflate: the declared rows count as inflated
    uint64_t declared = 0;     // the filtered rows
    uint64_t shortestRow = 1;  // of them
    ImageDataBounds most;
    uint64_t inflated = 0;
    std::vector<uint8_t> pending;
    size_t pendingAt = 0;
    std::vector<uint8_t> scratch = std::vector<uint8_t>(64 << 10);

    explicit ImageData(const PngHead& head)
        : declared(head.imageDataBytes), shortestRow(std::max<uint64_t>(1, head.shortestRowBytes)), most(MostImageData(head))
    {
        inflating = inflateInit(&stream) == Z_OK;
        trusted = !inflating;
    }
    ~ImageData() { inflateEnd(&stream); }

    size_t Pending() const { return pending.size() - pendingAt; }
    // Inflated bytes that count: past the rows, more output shows nothing.
    uint64_t Counted() const { return trusted ? declared : std::min(inflated, declared); }

    void Take(const uint8_t* data, size_t size)
    {
        if (inflating) pending.insert(pending.end(), data, data + size);
    }

    // Whether `output` bytes inflated justify chunks of `data` bytes framed by `framing`.
    bool Justifies(uint64_t output, uint64_t data, uint64_t framing) const
    {
        return data <= MostBytesSoFar(output) && framing <= MostFramingSoFar(output / shortestRow, data);
    }

    // Inflates until chunks of `data` bytes framed by `framing` are justified, or nothing waits.
    // False when the data is no zlib stream before the rows are complete.
    bool Justify(uint64_t data, uint64_t framing)
    {
        // Every stream is inflated from its start until it yields a byte, so image data that is
        // no zlib stream at all shows at once.
        while (inflating && Pending() > 0 &&
               (inflated == 0 || !Justifies(inflated, data, framing) || Pending() > kMostPendingBytes)) {
            stream.next_in = pending.data() + pendingAt;
            stream.avail_in = static_cast<uInt>(std::min<size_t>(Pending(), 1u << 30));
            stream.next_out = scratch.data();
            stream.avail_out = static_cast<uInt>(scratch.size());
            const int result = inflate(&stream, Z_NO_FLUSH);
            const size_t consumed = static_cast<size_t>(stream.next_in - (pending.data() + pendingAt));
            const size_t produced = scratch.size() - stream.avail_out;
            pendingAt += consumed;
            inflated += produced;
            // Past the rows the image reader takes a broken or longer stream with a warning.
            const bool complete = inflated >= declared;
            if (result == Z_STREAM_END || complete || (result == Z_BUF_ERROR && consumed == 0 && produced == 0)) {
                Stop();
            } else if (result != Z_OK) {
                Stop();
                // Memory is not the file's fault: the file is left to the reader.
                trusted = result == Z_MEM_ERROR;
                if (!trusted) return false;
            }
            if (pendingAt > pending.size() / 2) {
                pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(pendingAt));
                pendingAt = 0;
            }
        }
        return true;
    }

    void Stop()
    {
        inflating = false;
        std::vector<uint8_t>().swap(pending);
        pendingAt = 0;
    }
};

PngEntryCheck::PngEntryCheck() = default;
PngEntryCheck::~PngEntryCheck() = default;

uint64_t PngEntryCheck::BytesInflated() const { return data_ ? data_->inflated : 0; }

ZipEntryWatch::Verdict PngEntryCheck::Refused(const wchar_t* why, std::wstring& error)
{
    error = std::wstring(L"Failed to read image: ") + why;
    return verdict_ = ZipEntryWatch::Refuse;
}

ZipEntryWatch::Verdict PngEntryCheck::See(const uint8_t* data, size_t size, std::wstring& error)
{
    while (size > 0 && verdict_ == Fine) {
        size_t used = 0;
        if (headHave_ < kPngHeadBytes) {
            used = Collect(head_, headHave_, kPngHeadBytes, data, size);
            if (headHave_ == kPngHeadBytes) {
                const PngHead head = JudgePngHead(head_, kPngHeadBytes);
                if (head.verdict == PngHead::NotPng) return Refused(L"not a PNG file", error);
                if (head.verdict == PngHead::TooLarge) return Refused(L"image too large", error);
                data_ = std::make_unique<ImageData>(head);
            }
        } else if (ended_) {
            used = size;
            otherBytes_ += size;
        } else if (frameHave_ < sizeof frame_) {
            used = Collect(frame_, frameHave_, sizeof frame_, data, size);
            if (frameHave_ == sizeof frame_) {
                const uint32_t length = BigEndian32(frame_);
                if (length > 0x7FFFFFFF || !IsChunkType(frame_ + 4)) return Refused(L"damaged PNG file", error);
                inImageData_ = std::memcmp(frame_ + 4, "IDAT", 4) == 0;
                inEnd_ = std::memcmp(frame_ + 4, "IEND", 4) == 0;
                // What a chunk declares counts at once: one that cannot fit stops before its data.
                (inImageData_ ? framingBytes_ : otherBytes_) += kChunkFraming + (inImageData_ ? 0 : uint64_t{length});
                if (inImageData_ && imageDataBytes_ + length > data_->most.dataBytes) verdict_ = TooLarge;
                dataLeft_ = length;
                crcLeft_ = 4;
            }
        } else if (dataLeft_ > 0) {
            used = static_cast<size_t>(std::min<uint64_t>(size, dataLeft_));
            dataLeft_ -= used;
            if (inImageData_) {
                imageDataBytes_ += used;
                data_->Take(data, used);
            }
        } else {
            used = std::min(size, crcLeft_);
            crcLeft_ -= used;
            if (crcLeft_ == 0) {
                frameHave_ = 0;
                ended_ = inEnd_;
            }
        }
        data += used;
        size -= used;
    }
    if (verdict_ != Fine) return verdict_;
    if (data_ && !data_->Justify(imageDataBytes_, framingBytes_)) return Refused(L"damaged PNG file", error);
    return Bounds();
}

ZipEntryWatch::Verdict PngEntryCheck::Bounds()
{
    if (otherBytes_ > kOtherChunkBytes) return verdict_ = TooLarge;
    if (data_ && (imageDataBytes_ > data_->most.dataBytes || framingBytes_ > data_->most.framingBytes ||
                  !data_->Justifies(data_->Counted(), imageDataBytes_, framingBytes_)))
        return verdict_ = TooLarge;
    return Fine;
}

ZipEntryWatch::Verdict PngEntryCheck::End(std::wstring& error)
{
    if (verdict_ != Fine) return verdict_;
    if (headHave_ < kPngHeadBytes) return Refused(L"not a PNG file", error);
    return Fine;
}
