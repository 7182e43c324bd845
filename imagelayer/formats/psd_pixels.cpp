#include "imagelayer/formats/psd_pixels.h"

#include "base/checked_size.h"
#include "imagelayer/color_models.h"
#include "imagelayer/formats/psd.h"
#include "imagelayer/formats/row_kernels.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

// PackBits until exactly `count` bytes came out, into `out`, or over them when `out` is null.
// The source gives Get(), Read(dest, n) and Skip(n) as CheckedFileReader does.
template <typename Source>
int UnpackRow(Source& in, uint8_t* out, size_t count)
{
    size_t produced = 0;
    while (produced < count) {
        const int header = in.Get();
        if (header < 0) return 0;
        const int n = static_cast<int8_t>(header);
        if (n >= 0) {
            const size_t length = static_cast<size_t>(n) + 1;
            if (length > count - produced) return 0;
            if (out ? !in.Read(out + produced, length) : !in.Skip(length)) return 0;
            produced += length;
        } else if (n != -128) {
            const size_t length = static_cast<size_t>(1 - n);
            const int value = in.Get();
            if (length > count - produced || value < 0) return 0;
            if (out) std::memset(out + produced, value, length);
            produced += length;
        }
    }
    return 1;
}

// The checks of a channel before its data: a known compression, a size that fits the cap
// ("out of memory" otherwise) and a file that can still hold the data: every byte raw, or two
// bytes per 128 packed. `count` gets width x height.
bool ChannelFits(const CheckedFileReader& file, int compression, int width, int height, size_t& count,
                 ErrorText& error)
{
    if ((compression != 0 && compression != 1) || width <= 0 || height <= 0) return false;
    if (!checked::Mul(static_cast<size_t>(width), static_cast<size_t>(height), count) ||
        count > checked::kMaxBitmapBytes) {
        error = L"out of memory";
        return false;
    }
    const uint64_t least = compression == 0 ? count
                                            : uint64_t(height) * 2 * ((uint64_t(width) + 127) / 128);
    return least <= file.Remaining();
}

}  // namespace

int UnpackBits(CheckedFileReader& file, uint8_t* out, size_t count)
{
    return UnpackRow(file, out, count);
}

std::unique_ptr<uint8_t[]> ReadPsdChannel(CheckedFileReader& file, int compression, int width,
                                          int height, ErrorText& error)
{
    size_t count;
    if (!ChannelFits(file, compression, width, height, count, error)) return nullptr;
    std::unique_ptr<uint8_t[]> plane(new (std::nothrow) uint8_t[count]);
    if (!plane) {
        error = L"out of memory";
        return nullptr;
    }
    if (compression == 0) return file.Read(plane.get(), count) ? std::move(plane) : nullptr;
    for (int y = 0; y < height; ++y)
        if (!UnpackBits(file, plane.get() + static_cast<size_t>(y) * static_cast<size_t>(width),
                        static_cast<size_t>(width)))
            return nullptr;
    return plane;
}

namespace psd {
namespace {

// The channels are at most the four of CMYK.
constexpr int kMaxChannels = 4;
// Bytes each channel reads ahead of its rows.
constexpr size_t kStreamBlock = size_t{1} << 18;

// Where one channel's rows begin, found and checked by LocateChannel.
struct ChannelSpan {
    int compression = 0;
    uint64_t start = 0;
};

// A layer channel opens with its own compression; PackBits adds a row table to pass over.
bool ReadLayerCompression(CheckedFileReader& file, int height, int& compression)
{
    uint16_t value;
    if (!file.U16BE(value) || value > 1) return false;
    compression = value;
    return compression == 0 || file.Skip(2ull * static_cast<uint64_t>(height));
}

// Passes over one channel's data at the file's position, checking them as reading them would:
// a channel that locates decodes without failure, so the bitmaps are made only for data that
// read, as when each channel was read whole before them.
bool LocateChannel(CheckedFileReader& file, const PixelSource& s, ChannelSpan& span, ErrorText& error)
{
    span.compression = s.compression;
    if (s.layer && !ReadLayerCompression(file, s.height, span.compression)) return false;
    size_t count;
    if (!ChannelFits(file, span.compression, s.width, s.height, count, error)) return false;
    span.start = file.Position();
    if (span.compression == 0) return file.Skip(count);
    for (int y = 0; y < s.height; ++y)
        if (!UnpackRow(file, nullptr, static_cast<size_t>(s.width))) return false;
    return true;
}

// One channel's bytes from its own place in the file through a buffer of its own, so that the
// channels of a row are decoded side by side without a plane of each.
class ChannelStream {
public:
    bool Open(const CheckedFileReader& file, uint64_t start, size_t capacity)
    {
        file_ = &file;
        next_ = start;
        capacity_ = capacity;
        buffer_.reset(new (std::nothrow) uint8_t[capacity]);
        return buffer_ != nullptr;
    }
    int Get() { return pos_ < len_ || Fill(1) ? buffer_[pos_++] : -1; }
    bool Read(void* dest, size_t n)
    {
        const uint8_t* bytes = Take(n);
        if (bytes) std::memcpy(dest, bytes, n);
        return bytes != nullptr;
    }
    bool Skip(uint64_t n)
    {
        const size_t buffered = len_ - pos_;
        if (n <= buffered) {
            pos_ += static_cast<size_t>(n);
        } else {
            next_ += n - buffered;
            pos_ = len_ = 0;
        }
        return true;
    }
    // The next n bytes (at most the capacity) in place, valid until the next call; null when the
    // file ends first.
    const uint8_t* Take(size_t n)
    {
        if (len_ - pos_ < n && !Fill(n)) return nullptr;
        const uint8_t* bytes = buffer_.get() + pos_;
        pos_ += n;
        return bytes;
    }

private:
    bool Fill(size_t n)
    {
        if (n > capacity_) return false;
        std::memmove(buffer_.get(), buffer_.get() + pos_, len_ - pos_);
        len_ -= pos_;
        pos_ = 0;
        const size_t got = file_->ReadAt(next_, buffer_.get() + len_, capacity_ - len_);
        next_ += got;
        len_ += got;
        return len_ >= n;
    }

    const CheckedFileReader* file_ = nullptr;
    std::unique_ptr<uint8_t[]> buffer_;
    uint64_t next_ = 0;  // file offset of the byte behind the buffered ones
    size_t capacity_ = 0;
    size_t pos_ = 0;
    size_t len_ = 0;
};

// Row after row of up to four located channels, side by side: raw rows in place in their
// stream's buffer, PackBits rows decoded into a row of their own.
class ChannelRows {
public:
    // False (with "out of memory") when the buffers cannot be had.
    bool Open(const CheckedFileReader& file, const ChannelSpan* spans, int count, int width, ErrorText& error)
    {
        count_ = count;
        width_ = static_cast<size_t>(width);
        for (int c = 0; c < count; ++c) {
            compression_[c] = spans[c].compression;
            bool ok = streams_[c].Open(file, spans[c].start, std::max(kStreamBlock, width_));
            if (ok && compression_[c] == 1) {
                decoded_[c].reset(new (std::nothrow) uint8_t[width_]);
                ok = decoded_[c] != nullptr;
            }
            if (!ok) {
                error = L"out of memory";
                return false;
            }
        }
        return true;
    }
    // The next row of every channel; false when the data fail (the file changed under us).
    bool Next(const uint8_t* rows[kMaxChannels])
    {
        for (int c = 0; c < count_; ++c) {
            if (compression_[c] == 0) {
                rows[c] = streams_[c].Take(width_);
            } else {
                rows[c] = UnpackRow(streams_[c], decoded_[c].get(), width_) ? decoded_[c].get() : nullptr;
            }
            if (!rows[c]) return false;
        }
        return true;
    }

private:
    int count_ = 0;
    size_t width_ = 0;
    int compression_[kMaxChannels] = {};
    ChannelStream streams_[kMaxChannels];
    std::unique_ptr<uint8_t[]> decoded_[kMaxChannels];
};

std::vector<RgbQuad> GreyTable()
{
    std::vector<RgbQuad> table(256);
    for (int i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = MakeRgbQuad(i, i, i);
    return table;
}

bool CreateBitmap(ImageBitmap& bitmap, const PixelSource& s, int bitCount,
                  const std::vector<RgbQuad>& table, ErrorText& error)
{
    bitmap = ImageBitmap::Create(s.width, s.height, bitCount, true, table);
    if (bitmap.IsEmpty()) error = L"failed to create bitmap";
    return !bitmap.IsEmpty();
}

// Fills a top-down 8-bit bitmap from one located channel.
bool FillSingle(const CheckedFileReader& file, const ChannelSpan& span, const PixelSource& s,
                ImageBitmap& bitmap, ErrorText& error)
{
    ChannelRows rows;
    if (!rows.Open(file, &span, 1, s.width, error)) return false;
    const uint8_t* row[kMaxChannels];
    for (int y = 0; y < s.height; ++y) {
        if (!rows.Next(row)) return false;
        std::memcpy(bitmap.Row(y), row[0], static_cast<size_t>(s.width));
    }
    return true;
}

// The format stores 255 for no ink.
void CmykRow(const uint8_t* const in[kMaxChannels], uint8_t* out, size_t width)
{
    for (size_t x = 0; x < width; ++x, out += 3)
        CmykToRgb(255 - in[0][x], 255 - in[1][x], 255 - in[2][x], 255 - in[3][x], out + 2, out + 1, out);
}

void LabRow(const uint8_t* const in[kMaxChannels], uint8_t* out, size_t width)
{
    for (size_t x = 0; x < width; ++x, out += 3) {
        uint8_t r, g, b;
        LabToXyz(in[0][x], in[1][x], in[2][x], &r, &g, &b);
        XyzToRgb(r, g, b, &r, &g, &b);
        ApplySrgbGamma(&r, &g, &b);
        out[0] = b;
        out[1] = g;
        out[2] = r;
    }
}

// Fills a top-down 24-bit bitmap from the located colour channels of an RGB, CMYK or Lab image.
bool FillColour(const CheckedFileReader& file, const ChannelSpan* spans, int channels, const PixelSource& s,
                ImageBitmap& image, ErrorText& error)
{
    ChannelRows rows;
    if (!rows.Open(file, spans, channels, s.width, error)) return false;
    const size_t width = static_cast<size_t>(s.width);
    const uint8_t* row[kMaxChannels];
    for (int y = 0; y < s.height; ++y) {
        if (!rows.Next(row)) return false;
        uint8_t* out = image.Row(y);
        switch (s.mode) {
        case Cmyk: CmykRow(row, out, width); break;
        case Lab: LabRow(row, out, width); break;
        default: InterleavePlanes(row[0], row[1], row[2], out, width); break;
        }
    }
    return true;
}

bool ReadBitmapMode(CheckedFileReader& file, const PixelSource& s, ImageBitmap& image, ErrorText& error)
{
    if (!CreateBitmap(image, s, 1, {MakeRgbQuad(255, 255, 255), 0}, error)) return false;
    int compression = s.compression;
    if (s.layer && !ReadLayerCompression(file, s.height, compression)) return false;
    const size_t rowBytes = (static_cast<size_t>(s.width) + 7) / 8;
    for (int y = 0; y < s.height; ++y) {
        const bool ok = compression == 0 ? file.Read(image.Row(y), rowBytes)
                                         : UnpackBits(file, image.Row(y), rowBytes) != 0;
        if (!ok) return false;
    }
    return true;
}

bool NeededDepthFits(const PixelSource& s)
{
    return s.depth == (s.mode == Bitmap ? 1 : 8);
}

}  // namespace

bool ReadPixels(CheckedFileReader& file, const PixelSource& s, const std::wstring& path,
                ImageBitmap& image, MaskBitmap& mask, ErrorText& error)
{
    if (s.mode == 5 || s.mode == 6) {
        error = L"unknown colour model in " + path;
        return false;
    }
    if (s.mode == Multichannel && s.depth == 8) {
        error = L"multichannel PSD files are not supported in " + path +
                L". Please save the file with another colour model and try again";
        return false;
    }
    if (!NeededDepthFits(s)) return false;
    const int colourChannels = s.mode == Cmyk ? 4 : (s.mode == Rgb || s.mode == Lab) ? 3 : 1;
    if (!s.layer && s.mergedChannels < colourChannels && colourChannels > 1) return false;

    ChannelSpan alpha;
    if (s.layer && s.transparency) {
        if (!CreateBitmap(mask, s, 8, GreyTable(), error) || !LocateChannel(file, s, alpha, error))
            return false;
        if (s.mode == Bitmap && !FillSingle(file, alpha, s, mask, error)) return false;
    }
    if (s.mode == Bitmap) return ReadBitmapMode(file, s, image, error);

    ChannelSpan spans[kMaxChannels];
    for (int c = 0; c < colourChannels; ++c)
        if (!LocateChannel(file, s, spans[c], error)) return false;
    if (s.layer && s.transparency && !FillSingle(file, alpha, s, mask, error)) return false;

    if (colourChannels == 1) {
        return CreateBitmap(image, s, 8, s.mode == Indexed ? s.indexedTable : GreyTable(), error) &&
               FillSingle(file, spans[0], s, image, error);
    }
    return CreateBitmap(image, s, 24, {}, error) && FillColour(file, spans, colourChannels, s, image, error);
}

}  // namespace psd
