#include "imagelayer/formats/sgi.h"
#include "imagelayer/formats/picture_read.h"

#include "base/checked_size.h"
#include "base/file_bytes.h"
#include "imagelayer/formats/row_kernels.h"
#include "base/utf8.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

constexpr uint16_t kSgiMagic = 474;
constexpr size_t kHeaderBytes = 512;
// RLE bands hold the codes they read beside the decoded rows, and take enough rows that their
// decoding spreads over the cores.
constexpr size_t kRleBandBytes = size_t{8} << 20;

struct SgiHeader {
    uint8_t storage = 0, bpc = 0;
    uint16_t dimension = 0, xSize = 0, ySize = 0, zSize = 0;
    uint32_t pixMin = 0, pixMax = 0, reserved = 0;
    uint8_t name[80] = {};
    uint32_t colorMap = 0;

    size_t SampleBytes() const { return bpc == 2 ? 2 : 1; }
};

// A header whose dimension does not fit its sizes is read the way such files were meant.
// Returns true when the header needed mending.
bool MendHeader(SgiHeader& h)
{
    if (h.bpc == 3 && h.dimension == 1) {
        h.bpc = 1;
        h.dimension = 3;
        return true;
    }
    if (h.dimension != 3) {
        h.zSize = 1;
        return true;
    }
    return false;
}

enum class HeaderResult { Ok, BadMagic, BadFields, ShortName };

HeaderResult ReadSgiHeader(CheckedFileReader& file, SgiHeader& h)
{
    uint16_t magic;
    if (!file.U16BE(magic) || magic != kSgiMagic) return HeaderResult::BadMagic;
    if (!file.U8(h.storage) || !file.U8(h.bpc) || h.storage > 1 || h.bpc < 1 || h.bpc > 3)
        return HeaderResult::BadFields;
    if (!file.U16BE(h.dimension) || !file.U16BE(h.xSize) || !file.U16BE(h.ySize) || !file.U16BE(h.zSize) ||
        !file.U32BE(h.pixMin) || !file.U32BE(h.pixMax) || !file.U32BE(h.reserved))
        return HeaderResult::BadFields;
    if (!file.Read(h.name, sizeof h.name) || !file.U32BE(h.colorMap)) return HeaderResult::ShortName;
    return HeaderResult::Ok;
}

// What the reader makes of the channels it reads.
enum class SgiMode { Grey, Rgb, Rgba, Screen, Dithered };

bool ChooseMode(const SgiHeader& h, SgiMode& mode)
{
    switch (h.colorMap) {
    case 0:
        if (h.zSize == 1) mode = SgiMode::Grey;
        else if (h.zSize == 3) mode = SgiMode::Rgb;
        else if (h.zSize == 4) mode = SgiMode::Rgba;
        else return false;
        return true;
    case 1:
        mode = SgiMode::Dithered;
        return h.zSize == 3 && h.bpc == 1;
    case 2:
        mode = SgiMode::Screen;
        return h.bpc == 1 && h.pixMin == 0 && h.pixMax <= 256 && h.zSize != 4 && h.zSize >= 1;
    default:
        return false;
    }
}

// Scales samples to 0..255 by PIXMAX (0 standing for the sample's full range), clamped.
class SampleScale {
public:
    SampleScale(const SgiHeader& h)
        : twoBytes_(h.bpc == 2), max_(h.pixMax != 0 ? h.pixMax : (twoBytes_ ? 65535u : 255u))
    {
        for (uint64_t v = 0; v < 256; ++v) lut_[v] = Scale(v);
    }
    // Turns a row of samples into one byte each, in place: byte x of the row becomes sample x.
    void ScaleRow(uint8_t* row, size_t width) const
    {
        if (twoBytes_) {
            for (size_t x = 0; x < width; ++x) row[x] = Scale(static_cast<uint64_t>(row[2 * x]) << 8 | row[2 * x + 1]);
        } else if (max_ != 255) {
            for (size_t x = 0; x < width; ++x) row[x] = lut_[row[x]];
        }
    }

private:
    uint8_t Scale(uint64_t v) const { return static_cast<uint8_t>(std::min<uint64_t>(v * 255 / max_, 255)); }

    bool twoBytes_;
    uint64_t max_;
    uint8_t lut_[256];
};

// The colours of the one-channel modes, by sample byte.
std::vector<RgbQuad> ChannelPalette(SgiMode mode)
{
    std::vector<RgbQuad> palette(256);
    for (int b = 0; b < 256; ++b) {
        // Dithered: red in bits 0-2, green in 3-5, blue in 6-7.
        palette[b] = mode == SgiMode::Dithered ? MakeRgbQuad((b & 7) * 255 / 7, (b >> 3 & 7) * 255 / 7, (b >> 6) * 85)
                                               : MakeRgbQuad(b, b, b);
    }
    return palette;
}

// Stores one row of every channel read (`samples[c]`, raw as the file holds them) into the
// image row and the mask row of the same height. Scaling happens in place.
void StoreRow(SgiMode mode, int channels, uint8_t* const* samples, const SampleScale& scale,
              const RgbQuad* palette, size_t width, uint8_t* rgb, uint8_t* alpha)
{
    switch (mode) {
    case SgiMode::Grey:
        scale.ScaleRow(samples[0], width);
        ExpandIndexed(samples[0], palette, rgb, width);
        break;
    case SgiMode::Screen:
    case SgiMode::Dithered:
        ExpandIndexed(samples[0], palette, rgb, width);
        break;
    case SgiMode::Rgb:
    case SgiMode::Rgba:
        for (int c = 0; c < channels; ++c) scale.ScaleRow(samples[c], width);
        InterleavePlanes(samples[0], samples[1], samples[2], rgb, width);
        if (channels == 4) std::memcpy(alpha, samples[3], width);
        break;
    }
}

int ReadFailure(const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error)
{
    image.Reset();
    mask.Reset();
    if (error.empty())
        error = L"an error occurred while reading " + std::wstring(path) +
                L": the image is corrupt or its format is unsupported.";
    return 0;
}

std::vector<RgbQuad> GreyTable()
{
    std::vector<RgbQuad> table(256);
    for (int i = 0; i < 256; ++i) table[i] = MakeRgbQuad(i, i, i);
    return table;
}

}  // namespace

namespace {

// The most bytes the codes of one RLE row can take: every code but the last gives at least one
// sample for at most two samples' bytes, and the last may be a literal of 127 samples.
size_t RowCodeBound(size_t samples, size_t sampleBytes) { return sampleBytes * (2 * samples + 128); }

// Bytes to spare behind every decoded RLE row and behind the codes read: a run or a literal of
// one-byte samples (at most 127) is then stored as one block of this fixed size, which the
// compiler turns into a few vector stores; the row's later codes overwrite what lies beyond it.
constexpr size_t kSpare = 128;

// Decodes an RLE row of `samples` samples of `sampleBytes` bytes (two: big-endian) from the
// `available` bytes at `in`, which have kSpare readable bytes behind them, into `row`, which
// has kSpare bytes to spare behind it. Codes that stop early leave the rest of the row 0;
// samples beyond the row are dropped. False when the codes run past the bytes.
bool UnpackRow(const uint8_t* in, size_t available, uint8_t* row, size_t samples, size_t sampleBytes)
{
    size_t i = 0, p = 0;
    while (p < samples) {
        if (available - i < sampleBytes) return false;
        const uint8_t code = in[i + sampleBytes - 1];  // a two-byte code counts by its low byte
        i += sampleBytes;
        const size_t n = code & 0x7F;
        if (n == 0) break;
        if (code & 0x80) {
            if (available - i < n * sampleBytes) return false;
            if (sampleBytes == 1) std::memcpy(row + p, in + i, kSpare);
            else std::memcpy(row + 2 * p, in + i, 2 * std::min(n, samples - p));
            i += n * sampleBytes;
        } else {
            if (available - i < sampleBytes) return false;
            if (sampleBytes == 1) {
                std::memset(row + p, in[i], kSpare);
            } else {
                for (size_t k = 0; k < std::min(n, samples - p); ++k) std::memcpy(row + 2 * (p + k), in + i, 2);
            }
            i += sampleBytes;
        }
        p += n;
    }
    if (p < samples) std::memset(row + p * sampleBytes, 0, (samples - p) * sampleBytes);
    return true;
}

struct RowCodes {
    size_t start = 0;  // in the band's buffer
    size_t size = 0;   // bytes there, fewer than the bound where the file ends
};

// Reads the codes of the RLE rows at `offsets` into `buffer` (room for RowCodeBound bytes a
// row): rows that lie near each other in the file come in one read. False when a row starts
// past the end of the file.
bool ReadRowCodes(const CheckedFileReader& file, const std::vector<uint32_t>& offsets, size_t bound,
                  std::vector<uint8_t>& buffer, std::vector<RowCodes>& codes)
{
    std::vector<size_t> order(offsets.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return offsets[a] < offsets[b]; });
    const uint64_t size = file.Size();
    size_t used = 0;
    for (size_t k = 0; k < order.size();) {
        const uint64_t first = offsets[order[k]];
        if (first > size) return false;
        uint64_t end = std::min<uint64_t>(size, first + bound);
        size_t next = k + 1;
        for (; next < order.size() && offsets[order[next]] <= end; ++next)
            end = std::max(end, std::min<uint64_t>(size, offsets[order[next]] + bound));
        const size_t got = file.ReadAt(first, buffer.data() + used, static_cast<size_t>(end - first));
        for (; k < next; ++k) {
            const size_t into = static_cast<size_t>(offsets[order[k]] - first);
            codes[order[k]] = {used + into, got > into ? got - into : 0};
        }
        used += static_cast<size_t>(end - first);
    }
    return true;
}

}  // namespace

int ReadSgiImageFrom(int fd, const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error)
{
    image.Reset();
    mask.Reset();
    error.clear();
    CheckedFileReader file(fd);
    if (!file.IsOpen()) {
        error = L"failed to open " + std::wstring(path ? path : L"") + L" for reading.";
        return 0;
    }
    SgiHeader h;
    const HeaderResult header = ReadSgiHeader(file, h);
    if (header == HeaderResult::BadMagic) {
        error = L"invalid magic number in file";
        return 0;
    }
    SgiMode mode;
    if (header != HeaderResult::Ok || !file.Skip(404)) return ReadFailure(path, image, mask, error);
    MendHeader(h);
    if (!ChooseMode(h, mode)) return ReadFailure(path, image, mask, error);

    const size_t width = h.xSize, height = h.ySize, sampleBytes = h.SampleBytes();
    const size_t rowBytes = width * sampleBytes;
    int channels = mode == SgiMode::Rgb ? 3 : mode == SgiMode::Rgba ? 4 : 1;
    // The file must hold what is read before memory is taken for it.
    const uint64_t dataBytes = h.storage == 0 ? static_cast<uint64_t>(channels) * height * rowBytes
                                              : static_cast<uint64_t>(h.zSize) * height * 8;
    if (width == 0 || height == 0 || dataBytes > file.Remaining()) return ReadFailure(path, image, mask, error);

    image = ImageBitmap::Create(h.xSize, h.ySize, 24, false);
    if (image.IsEmpty()) return ReadFailure(path, image, mask, error);
    if (mode == SgiMode::Rgba) {
        mask = ImageBitmap::Create(h.xSize, h.ySize, 8, false, GreyTable());
        if (mask.IsEmpty()) channels = 3;  // read without transparency
    }
    FaultInPixels(image.Bits(), image.ImageSize());
    if (mask) FaultInPixels(mask.Bits(), mask.ImageSize());

    // Rows are taken a band at a time: verbatim rows each channel's rows of the band in one
    // read; RLE rows by reading the band's codes first, rows that lie near each other in one
    // read, and decoding them in parallel. Each row of the band is stored once with all its
    // channels.
    const bool rle = h.storage == 1;
    const size_t bound = RowCodeBound(width, sampleBytes);
    const size_t band = rle ? BandLines(channels * (rowBytes + bound), height, kRleBandBytes)
                            : BandLines(channels * rowBytes, height);
    const size_t planeRow = rle ? rowBytes + kSpare : rowBytes;  // verbatim rows are read back to back
    std::vector<uint32_t> offsets, bandOffsets;
    std::vector<uint8_t> planes, codeBytes;
    std::vector<RowCodes> codes;
    try {
        planes.resize(static_cast<size_t>(channels) * band * planeRow);
        if (rle) {
            offsets.resize(static_cast<size_t>(channels) * height);
            bandOffsets.reserve(static_cast<size_t>(channels) * band);
            codes.resize(static_cast<size_t>(channels) * band);
            codeBytes.resize(static_cast<size_t>(channels) * band * bound + kSpare);
        }
    } catch (const std::bad_alloc&) {
        return ReadFailure(path, image, mask, error);
    }
    const uint64_t dataStart = file.Position();
    for (uint32_t& offset : offsets)
        if (!file.U32BE(offset)) return ReadFailure(path, image, mask, error);

    const SampleScale scale(h);
    const std::vector<RgbQuad> palette = ChannelPalette(mode);
    for (size_t y0 = 0; y0 < height; y0 += band) {
        const size_t count = std::min(band, height - y0);
        bandOffsets.clear();
        for (int c = 0; c < channels; ++c) {
            const size_t first = c * height + y0;
            if (rle) {
                bandOffsets.insert(bandOffsets.end(), offsets.begin() + first, offsets.begin() + first + count);
            } else if (!file.Seek(dataStart + first * rowBytes) ||
                       !file.Read(planes.data() + c * band * planeRow, count * rowBytes)) {
                return ReadFailure(path, image, mask, error);
            }
        }
        if (rle && !ReadRowCodes(file, bandOffsets, bound, codeBytes, codes)) return ReadFailure(path, image, mask, error);
        std::atomic<bool> corrupt{false};
        // Row 0 of the file is the bottom row, as in the bottom-up bitmaps.
        ConvertBand(count, channels * width, [&](size_t i) {
            uint8_t* samples[4];
            for (int c = 0; c < channels; ++c) {
                samples[c] = planes.data() + (c * band + i) * planeRow;
                if (!rle) continue;
                const RowCodes& row = codes[c * count + i];
                if (!UnpackRow(codeBytes.data() + row.start, row.size, samples[c], width, sampleBytes)) {
                    corrupt = true;
                    return;
                }
            }
            const size_t y = y0 + i;
            StoreRow(mode, channels, samples, scale, palette.data(), width, image.Bits() + y * image.Stride(),
                     mask ? mask.Bits() + y * mask.Stride() : nullptr);
        });
        if (corrupt) return ReadFailure(path, image, mask, error);
    }
    return 1;
}

namespace {

// The most bytes PackSgiRow writes for a row of `w` samples: all literal groups and the end code.
size_t PackedRowBound(size_t w) { return w + w / 127 + 2; }

// How many of the samples from s[0] on, at most `limit`, equal s[0]; compared a word at a time.
size_t RunLength(const uint8_t* s, size_t limit)
{
    const uint64_t pattern = s[0] * 0x0101010101010101ull;
    size_t n = 0;
    while (n + 8 <= limit) {
        uint64_t word;
        std::memcpy(&word, s + n, 8);
        const uint64_t differ = word ^ pattern;
        if (differ != 0) return n + static_cast<size_t>(std::countr_zero(differ) / 8);
        n += 8;
    }
    while (n < limit && s[n] == s[0]) ++n;
    return n;
}

// Packs one row of byte samples into `out` (PackedRowBound bytes): literal groups of up to 127,
// runs of 4 to 127, then a 0 code. Returns the number of bytes written.
size_t PackSgiRow(const uint8_t* s, size_t w, uint8_t* out)
{
    uint8_t* o = out;
    size_t p = 0;
    while (p < w) {
        size_t r = p;
        while (r + 4 < w && !(s[r] == s[r + 1] && s[r] == s[r + 2] && s[r] == s[r + 3])) ++r;
        if (r + 4 >= w) r = w;
        while (p < r) {
            const size_t k = std::min<size_t>(r - p, 127);
            *o++ = static_cast<uint8_t>(0x80 + k);
            std::memcpy(o, s + p, k);
            o += k;
            p += k;
        }
        if (r == w) break;
        const size_t n = RunLength(s + r, std::min<size_t>(127, w - r));
        *o++ = static_cast<uint8_t>(n);
        *o++ = s[r];
        p = r + n;
    }
    *o++ = 0;
    return static_cast<size_t>(o - out);
}

// The channel rows the writer stores, read from the bitmaps a row at a time as their 24-bit
// form gives them: channel 0 red, 1 green, 2 blue, 3 the mask's grey ((red + green + blue) / 3);
// row y counted from the bottom. 8-bit and 24-bit bitmaps are read in place. Safe to use from
// several threads at once.
class SgiChannelRows {
public:
    SgiChannelRows(const ImageBitmap& image, const MaskBitmap& mask)
        : image_(image), mask_(mask), width_(static_cast<size_t>(image.Width()))
    {
        for (int i = 0; i < 256; ++i) {
            const RgbQuad c = Entry(image.ColorTable(), i), m = mask ? Entry(mask.ColorTable(), i) : 0;
            for (int channel = 0; channel < 3; ++channel) table_[channel][i] = static_cast<uint8_t>(c >> 8 * (2 - channel));
            table_[3][i] = static_cast<uint8_t>((QuadRed(m) + QuadGreen(m) + QuadBlue(m)) / 3);
        }
    }

    void Get(int channel, size_t y, uint8_t* out) const
    {
        const ImageBitmap& source = channel == 3 ? mask_ : image_;
        const int row = source.Height() - 1 - static_cast<int>(y);
        const uint8_t* in = source.Row(row);
        if (source.BitCount() == 8) {
            const uint8_t* table = table_[channel];
            for (size_t x = 0; x < width_; ++x) out[x] = table[in[x]];
        } else if (source.BitCount() == 24 && channel == 3) {
            for (size_t x = 0; x < width_; ++x) out[x] = static_cast<uint8_t>((in[3 * x] + in[3 * x + 1] + in[3 * x + 2]) / 3);
        } else if (source.BitCount() == 24) {
            in += 2 - channel;
            for (size_t x = 0; x < width_; ++x) out[x] = in[3 * x];
        } else {
            std::vector<uint32_t> pixels(width_);
            ReadRow32(source, row, pixels.data());
            if (channel == 3) {
                for (size_t x = 0; x < width_; ++x) {
                    const uint32_t p = pixels[x];
                    out[x] = static_cast<uint8_t>((QuadRed(p) + QuadGreen(p) + QuadBlue(p)) / 3);
                }
            } else {
                const int shift = 8 * (2 - channel);
                for (size_t x = 0; x < width_; ++x) out[x] = static_cast<uint8_t>(pixels[x] >> shift);
            }
        }
    }

    // Whether colour channel `channel` of row y equals `samples`.
    bool Matches(int channel, size_t y, const uint8_t* samples) const
    {
        const uint8_t* in = image_.Row(image_.Height() - 1 - static_cast<int>(y));
        if (image_.BitCount() == 8) {
            const uint8_t* table = table_[channel];
            for (size_t x = 0; x < width_; ++x)
                if (table[in[x]] != samples[x]) return false;
            return true;
        }
        if (image_.BitCount() == 24) {
            in += 2 - channel;
            for (size_t x = 0; x < width_; ++x)
                if (in[3 * x] != samples[x]) return false;
            return true;
        }
        std::vector<uint8_t> other(width_);
        Get(channel, y, other.data());
        return std::memcmp(other.data(), samples, width_) == 0;
    }

private:
    static RgbQuad Entry(const std::vector<RgbQuad>& table, int i)
    {
        return static_cast<size_t>(i) < table.size() ? table[static_cast<size_t>(i)] : 0;
    }

    const ImageBitmap& image_;
    const MaskBitmap& mask_;
    size_t width_;
    uint8_t table_[4][256];
};

// Writes the RLE rows and their tables. Each band of a channel's rows is read and packed in
// parallel; the packed rows are then written in file order, a row that repeats one already
// written sharing its data: the row below in the same channel, or, for green and blue, the same
// row of an earlier colour channel. False, with the file unfinished, when a row would start past
// `lastRowOffset`.
bool WriteRleRows(CheckedFileWriter& file, const SgiChannelRows& channels, int zSize, size_t w, size_t rows,
                  uint64_t lastRowOffset)
{
    std::vector<uint32_t> offsets(static_cast<size_t>(zSize) * rows), lengths(offsets.size());
    const size_t bound = PackedRowBound(w);
    const size_t band = BandLines(w + bound, rows);
    // Slot 0 holds the row below the band, slots 1 to `band` the band's rows.
    std::vector<uint8_t> samples((band + 1) * w), packed(band * bound);
    std::vector<size_t> packedSize(band);
    std::vector<long long> shared(band);
    file.Seek(kHeaderBytes + 8 * offsets.size());
    for (int c = 0; c < zSize && !file.Failed(); ++c) {
        for (size_t y0 = 0; y0 < rows && !file.Failed(); y0 += band) {
            const size_t count = std::min(band, rows - y0);
            ConvertBand(count, w, [&](size_t i) { channels.Get(c, y0 + i, samples.data() + (i + 1) * w); });
            ConvertBand(count, w, [&](size_t i) {
                const size_t y = y0 + i, entry = c * rows + y;
                const uint8_t* current = samples.data() + (i + 1) * w;
                shared[i] = -1;
                if (y > 0 && std::memcmp(current, current - w, w) == 0) shared[i] = static_cast<long long>(entry - 1);
                for (int earlier = 0; shared[i] < 0 && c < 3 && earlier < c; ++earlier)
                    if (channels.Matches(earlier, y, current)) shared[i] = static_cast<long long>(earlier * rows + y);
                if (shared[i] < 0) packedSize[i] = PackSgiRow(current, w, packed.data() + i * bound);
            });
            for (size_t i = 0; i < count; ++i) {
                const size_t entry = c * rows + y0 + i;
                if (shared[i] >= 0) {
                    offsets[entry] = offsets[shared[i]];
                    lengths[entry] = lengths[shared[i]];
                } else {
                    if (file.Position() > lastRowOffset) return false;
                    offsets[entry] = static_cast<uint32_t>(file.Position());
                    lengths[entry] = static_cast<uint32_t>(packedSize[i]);
                    file.Write(packed.data() + i * bound, packedSize[i]);
                }
            }
            std::memcpy(samples.data(), samples.data() + count * w, w);
        }
    }
    file.Seek(kHeaderBytes);
    for (uint32_t v : offsets) file.U32BE(v);
    for (uint32_t v : lengths) file.U32BE(v);
    return true;
}

}  // namespace

int WriteSgiImageTo(int fd, const wchar_t* path, const ImageBitmap& image, const MaskBitmap& mask, ErrorText& error,
                    const wchar_t* imageName)
{
    return WriteSgiImageWithinTo(fd, path, image, mask, error, imageName, std::numeric_limits<uint32_t>::max());
}

int WriteSgiImageWithinTo(int fd, const wchar_t* path, const ImageBitmap& image, const MaskBitmap& mask,
                          ErrorText& error, const wchar_t* imageName, uint64_t lastRowOffset)
{
    error.clear();
    const std::wstring name(path ? path : L"");
    const std::wstring saveError = L"an error has occurred while saving " + name + L". File is not saved";
    const int width = image.Width(), height = image.Height();
    if (width > 65535 || height > 65535) {
        error = L"image too large for SGI (max. 65535 x 65535). Cannot save " + name;
        return 0;
    }
    if (mask && (mask.Width() != width || mask.Height() != height)) {
        error = L"the mask does not have the size of the image. Cannot save " + name;
        return 0;
    }
    if (image.IsEmpty()) {
        error = saveError;
        return 0;
    }
    const int depth = image.BitCount();
    const bool rle = depth >= 1 && depth <= 8;
    CheckedFileWriter file(fd, path);
    if (!file.IsOpen()) {
        error = file.Failure(L"failed to open " + name + L" for writing. File is not saved");
        return 0;
    }
    const int zSize = mask ? 4 : 3;
    uint8_t header[kHeaderBytes] = {};
    header[0] = kSgiMagic >> 8;
    header[1] = kSgiMagic & 0xFF;
    header[2] = rle ? 1 : 0;
    header[3] = 1;
    header[5] = 3;
    header[6] = static_cast<uint8_t>(width >> 8);
    header[7] = static_cast<uint8_t>(width);
    header[8] = static_cast<uint8_t>(height >> 8);
    header[9] = static_cast<uint8_t>(height);
    header[11] = static_cast<uint8_t>(zSize);
    header[19] = 255;
    if (imageName) {
        const std::string utf8 = WideToUtf8(imageName);
        std::memcpy(header + 24, utf8.data(), std::min<size_t>(utf8.size(), 79));
    }
    file.Write(header, sizeof header);

    const size_t w = static_cast<size_t>(width), rows = static_cast<size_t>(height);
    const SgiChannelRows channels(image, mask);
    try {
        if (!rle) {
            std::vector<uint8_t> current(w);
            for (int c = 0; c < zSize && !file.Failed(); ++c)
                for (size_t y = 0; y < rows && !file.Failed(); ++y) {
                    channels.Get(c, y, current.data());
                    file.Write(current.data(), w);
                }
        } else if (!WriteRleRows(file, channels, zSize, w, rows, lastRowOffset)) {
            error = L"image too large for SGI (its rows pass the 4 GiB a row table can point to). Cannot save " + name;
            return 0;
        }
    } catch (const std::bad_alloc&) {
        error = saveError;
        return 0;
    }
    if (!file.Close()) {
        error = file.Failure(saveError);
        return 0;
    }
    return 1;
}

std::wstring DescribeSgiFileFrom(int fd, const wchar_t*)
{
    CheckedFileReader file(fd);
    if (!file.IsOpen()) return L"failed to open file\r\n";
    const wchar_t* readError = L"an error occurred while reading the image\r\n";
    SgiHeader h;
    const HeaderResult header = ReadSgiHeader(file, h);
    if (header == HeaderResult::BadMagic || header == HeaderResult::BadFields) return readError;

    std::wstring text;
    if (MendHeader(h)) text += L"error: color format error\r\n";
    text += L"width x height: " + std::to_wstring(h.xSize) + L" x " + std::to_wstring(h.ySize) + L"\r\n";
    text += L"compression: " + std::wstring(h.storage == 1 ? L"RLE" : L"none");
    text += L"\r\nsamples per pixel: " + std::to_wstring(h.zSize) + L"\r\nbytes per sample: " +
            std::to_wstring(h.bpc) + L"\r\nnumber of channels: " + std::to_wstring(h.zSize) +
            L"\r\npixel range: " + std::to_wstring(h.pixMin) + L"-" + std::to_wstring(h.pixMax) + L"\r\n";
    if (header == HeaderResult::ShortName) return text + readError;

    const wchar_t* type = L"unknown";
    switch (h.colorMap) {
    case 0:
        if (h.zSize == 1) type = L"gray scale";
        else if (h.zSize == 3) type = L"RGB";
        else if (h.zSize == 4) type = L"RGBA";
        break;
    case 1: if (h.zSize == 1) type = L"1 byte bit-fields"; break;
    case 2: if (h.zSize == 1) type = L"indexed; unknown color map"; break;
    case 3: type = L"color map data (no image)"; break;
    }
    text += L"color type: " + std::wstring(type) + L"\r\n";
    if (h.name[0] != 0) {
        const size_t len = std::find(h.name, h.name + 80, 0) - h.name;
        text += L"comment: " + Utf8ToWide(std::string_view(reinterpret_cast<const char*>(h.name), len)) + L"\r\n";
    }
    return text;
}

int ReadSgiImage(const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error)
{
    return ReadPictureFile(path, image, &mask, error, [&](int fd) { return ReadSgiImageFrom(fd, path, image, mask, error); });
}

std::wstring DescribeSgiFile(const wchar_t* path)
{
    return DescribePictureFile(path, [path](int fd) { return DescribeSgiFileFrom(fd, path); });
}
