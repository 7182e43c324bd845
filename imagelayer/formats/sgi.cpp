#include "imagelayer/formats/sgi.h"

#include "imagelayer/checked_size.h"
#include "imagelayer/formats/row_kernels.h"
#include "imagelayer/utf8.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr uint16_t kSgiMagic = 474;
constexpr size_t kHeaderBytes = 512;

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

bool SgiUnpackRow(CheckedFileReader& file, uint8_t* row, size_t rowBytes, int bpc, uint32_t offset)
{
    if (!file.Seek(offset)) return false;
    const size_t sampleBytes = bpc == 2 ? 2 : 1;
    const size_t samples = rowBytes / sampleBytes;
    auto readValue = [&](uint32_t& v) {
        if (sampleBytes == 1) {
            const int c = file.Get();
            v = static_cast<uint32_t>(c);
            return c >= 0;
        }
        uint16_t w;
        if (!file.U16BE(w)) return false;
        v = w;
        return true;
    };
    auto store = [&](size_t p, uint32_t v) {
        if (sampleBytes == 1) {
            row[p] = static_cast<uint8_t>(v);
        } else {
            row[2 * p] = static_cast<uint8_t>(v >> 8);
            row[2 * p + 1] = static_cast<uint8_t>(v);
        }
    };
    size_t p = 0;
    while (p < samples) {
        uint32_t code;
        if (!readValue(code)) return false;
        const size_t n = code & 0x7F;
        if (n == 0) break;
        const size_t fit = std::min(n, samples - p);
        uint32_t v;
        if (code & 0x80) {
            if (sampleBytes == 1) {
                if (!file.Read(row + p, fit)) return false;
            } else {
                for (size_t i = 0; i < fit; ++i) {
                    if (!readValue(v)) return false;
                    store(p + i, v);
                }
            }
            if (!file.Skip((n - fit) * sampleBytes)) return false;
        } else {
            if (!readValue(v)) return false;
            for (size_t i = 0; i < fit; ++i) store(p + i, v);
        }
        p += n;
    }
    return true;
}

int ReadSgiImage(const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error)
{
    image.Reset();
    mask.Reset();
    error.clear();
    CheckedFileReader file(path);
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

    // Rows are read a band at a time, each channel's rows of the band together, and each row
    // of the band is then stored once with all its channels.
    const size_t band = BandLines(channels * rowBytes, height);
    std::vector<uint32_t> offsets;
    std::vector<uint8_t> planes;
    try {
        if (h.storage == 1) offsets.resize(static_cast<size_t>(channels) * height);
        planes.resize(static_cast<size_t>(channels) * band * rowBytes);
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
        for (int c = 0; c < channels; ++c) {
            uint8_t* rows = planes.data() + c * band * rowBytes;
            const size_t first = c * height + y0;
            if (h.storage == 0) {
                if (!file.Seek(dataStart + first * rowBytes) || !file.Read(rows, count * rowBytes))
                    return ReadFailure(path, image, mask, error);
                continue;
            }
            std::memset(rows, 0, count * rowBytes);
            for (size_t i = 0; i < count; ++i)
                if (!SgiUnpackRow(file, rows + i * rowBytes, rowBytes, h.bpc, offsets[first + i]))
                    return ReadFailure(path, image, mask, error);
        }
        // Row 0 of the file is the bottom row, as in the bottom-up bitmaps.
        ConvertBand(count, image.Stride(), [&](size_t i) {
            uint8_t* samples[4];
            for (int c = 0; c < channels; ++c) samples[c] = planes.data() + (c * band + i) * rowBytes;
            const size_t y = y0 + i;
            StoreRow(mode, channels, samples, scale, palette.data(), width, image.Bits() + y * image.Stride(),
                     mask ? mask.Bits() + y * mask.Stride() : nullptr);
        });
    }
    return 1;
}

namespace {

// Packs one row of byte samples: literal groups of up to 127, runs of 4 to 127, then a 0 code.
void PackSgiRow(const uint8_t* s, size_t w, std::vector<uint8_t>& out)
{
    out.clear();
    size_t p = 0;
    while (p < w) {
        size_t r = p;
        while (r + 4 < w && !(s[r] == s[r + 1] && s[r] == s[r + 2] && s[r] == s[r + 3])) ++r;
        if (r + 4 >= w) r = w;
        while (p < r) {
            const size_t k = std::min<size_t>(r - p, 127);
            out.push_back(static_cast<uint8_t>(0x80 + k));
            out.insert(out.end(), s + p, s + p + k);
            p += k;
        }
        if (r == w) break;
        size_t n = 1;
        while (n < 127 && r + n < w && s[r + n] == s[r]) ++n;
        out.push_back(static_cast<uint8_t>(n));
        out.push_back(s[r]);
        p = r + n;
    }
    out.push_back(0);
}

// One channel row (0 red, 1 green, 2 blue, 3 opacity) of 24-bit bottom-up pixels.
void ExtractChannel(const std::vector<uint8_t>& rgb, const std::vector<uint8_t>& alpha, size_t stride, size_t width,
                    int channel, size_t y, uint8_t* out)
{
    const uint8_t* in = (channel == 3 ? alpha : rgb).data() + y * stride;
    if (channel == 3) {
        for (size_t x = 0; x < width; ++x) out[x] = static_cast<uint8_t>((in[3 * x] + in[3 * x + 1] + in[3 * x + 2]) / 3);
    } else {
        for (size_t x = 0; x < width; ++x) out[x] = in[3 * x + 2 - channel];
    }
}

}  // namespace

int WriteSgiImage(const wchar_t* path, const ImageBitmap& image, const MaskBitmap& mask, ErrorText& error,
                  const wchar_t* imageName)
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
    const int depth = image.BitCount() == 0 ? 24 : image.BitCount();
    const bool rle = depth >= 1 && depth <= 8;
    const std::vector<uint8_t> rgb = GetDibBits(image, 24, false);
    const std::vector<uint8_t> alpha = mask ? GetDibBits(mask, 24, false) : std::vector<uint8_t>();
    if (rgb.empty() || (mask && alpha.empty())) {
        error = saveError;
        return 0;
    }
    CheckedFileWriter file(path);
    if (!file.IsOpen()) {
        error = L"failed to open " + name + L" for writing. File is not saved";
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
    const size_t stride = rgb.size() / rows;
    std::vector<uint8_t> current(w), other(w), packed;
    if (!rle) {
        for (int c = 0; c < zSize && !file.Failed(); ++c)
            for (size_t y = 0; y < rows && !file.Failed(); ++y) {
                ExtractChannel(rgb, alpha, stride, w, c, y, current.data());
                file.Write(current.data(), w);
            }
    } else {
        std::vector<uint32_t> offsets(static_cast<size_t>(zSize) * rows), lengths(offsets.size());
        std::vector<uint8_t> below(w);
        file.Seek(kHeaderBytes + 8 * offsets.size());
        for (int c = 0; c < zSize && !file.Failed(); ++c) {
            for (size_t y = 0; y < rows && !file.Failed(); ++y) {
                const size_t entry = c * rows + y;
                ExtractChannel(rgb, alpha, stride, w, c, y, current.data());
                // A row that repeats one already written shares its data.
                long long same = -1;
                if (y > 0 && current == below) same = static_cast<long long>(entry - 1);
                for (int earlier = 0; same < 0 && c < 3 && earlier < c; ++earlier) {
                    ExtractChannel(rgb, alpha, stride, w, earlier, y, other.data());
                    if (current == other) same = static_cast<long long>(earlier * rows + y);
                }
                if (same >= 0) {
                    offsets[entry] = offsets[same];
                    lengths[entry] = lengths[same];
                } else {
                    PackSgiRow(current.data(), w, packed);
                    offsets[entry] = static_cast<uint32_t>(file.Position());
                    lengths[entry] = static_cast<uint32_t>(packed.size());
                    file.Write(packed.data(), packed.size());
                }
                std::swap(below, current);
            }
        }
        file.Seek(kHeaderBytes);
        for (uint32_t v : offsets) file.U32BE(v);
        for (uint32_t v : lengths) file.U32BE(v);
    }
    if (!file.Close()) {
        file.Discard();
        error = saveError;
        return 0;
    }
    return 1;
}

std::wstring DescribeSgiFile(const wchar_t* path)
{
    CheckedFileReader file(path);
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
