#include "imagelayer/formats/pcx.h"
#include "imagelayer/formats/picture_read.h"

#include "imagelayer/bitmap_utils.h"
#include "base/checked_size.h"
#include "imagelayer/formats/row_kernels.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

struct PcxHeader {
    uint8_t manufacturer = 0, version = 0, encoding = 0, bitsPerPixel = 0;
    uint16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0, hDpi = 0, vDpi = 0;
    uint8_t colormap[48] = {};
    uint8_t reserved = 0, planes = 0;
    uint16_t bytesPerLine = 0, paletteInfo = 0;
};

// The fields up to the DPI values; false when one is missing or the file is no PCX file.
bool ReadPcxLeadingFields(CheckedFileReader& file, PcxHeader& h, int* fieldsRead)
{
    *fieldsRead = 0;
    if (!file.U8(h.manufacturer) || h.manufacturer != 10 || !file.U8(h.version) || !file.U8(h.encoding) ||
        h.encoding != 1)
        return false;
    ++*fieldsRead;
    if (!file.U8(h.bitsPerPixel)) return false;
    ++*fieldsRead;
    if (!file.U16LE(h.xMin) || !file.U16LE(h.yMin) || !file.U16LE(h.xMax) || !file.U16LE(h.yMax)) return false;
    ++*fieldsRead;
    return file.U16LE(h.hDpi) && file.U16LE(h.vDpi);
}

bool ReadPcxHeader(CheckedFileReader& file, PcxHeader& h)
{
    int fieldsRead;
    return ReadPcxLeadingFields(file, h, &fieldsRead) && file.Read(h.colormap, 48) && file.U8(h.reserved) &&
           file.U8(h.planes) && file.U16LE(h.bytesPerLine) && file.U16LE(h.paletteInfo) && file.Skip(58);
}

using Palette = std::array<RgbQuad, 256>;

Palette GreyRamp(int entries)
{
    Palette p{};
    for (int i = 0; i < entries; ++i) {
        const int v = i * 255 / (entries - 1);
        p[i] = MakeRgbQuad(v, v, v);
    }
    return p;
}

Palette HeaderPalette(const uint8_t* colormap, int entries)
{
    Palette p{};
    for (int i = 0; i < entries; ++i) p[i] = MakeRgbQuad(colormap[3 * i], colormap[3 * i + 1], colormap[3 * i + 2]);
    return p;
}

void StoreRgb(uint8_t* out, RgbQuad c)
{
    out[0] = static_cast<uint8_t>(QuadBlue(c));
    out[1] = static_cast<uint8_t>(QuadGreen(c));
    out[2] = static_cast<uint8_t>(QuadRed(c));
}

// One line of packed 1/2/4-bit values, leftmost pixel in the high bits.
void ConvertPackedRow(const uint8_t* line, int bits, const Palette& palette, uint8_t* out, int width)
{
    const int perByte = 8 / bits, valueMask = (1 << bits) - 1;
    for (int x = 0; x < width; ++x, out += 3) {
        const int shift = 8 - bits * (x % perByte + 1);
        StoreRgb(out, palette[(line[x / perByte] >> shift) & valueMask]);
    }
}

// The 256-colour palette behind the pixel data, or the grey ramp the header asks for.
enum class PaletteResult { Ok, Unknown, ReadError };

PaletteResult TrailingPalette(CheckedFileReader& file, uint16_t paletteInfo, Palette& palette)
{
    // A file shorter than 769 bytes has no room for the palette and its marker.
    if (file.Size() >= 769 && file.Seek(file.Size() - 769) && file.Get() == 12) {
        uint8_t entries[768];
        if (!file.Read(entries, sizeof entries)) return PaletteResult::ReadError;
        palette = HeaderPalette(entries, 256);
        return PaletteResult::Ok;
    }
    if (paletteInfo & 2) {
        palette = GreyRamp(256);
        return PaletteResult::Ok;
    }
    return PaletteResult::Unknown;
}

// A run (at most 63 bytes) is stored as one block of this fixed size, which the compiler turns
// into a vector store or two; the bytes beyond the run are overwritten by what follows it.
constexpr size_t kRunSpare = 64;

// Decodes the pixel stream a line at a time, straight from the reader's buffered blocks. A run
// may carry on into the next line or plane.
class PcxLineDecoder {
public:
    explicit PcxLineDecoder(CheckedFileReader& file) : file_(file) {}

    // Fills `line` with `size` decoded bytes, and may write up to kRunSpare bytes past them;
    // false when the stream ends first.
    bool Decode(uint8_t* line, size_t size);
    // False when the last run reaches past the data the lines hold.
    bool EndsWithTheData() const { return pending_ == 0; }

private:
    CheckedFileReader& file_;
    size_t pending_ = 0;  // bytes of the current run still to store
    uint8_t value_ = 0;
};

bool PcxLineDecoder::Decode(uint8_t* line, size_t size)
{
    size_t pos = 0;
    while (pos < size) {
        if (pending_ > 0) {
            const size_t part = std::min(pending_, size - pos);
            std::memset(line + pos, value_, part);
            pos += part;
            pending_ -= part;
            continue;
        }
        const uint8_t* in;
        const size_t available = file_.Buffered(in);
        if (available == 0) return false;
        size_t i = 0;
        while (pos < size && i + 1 < available) {
            const uint8_t first = in[i];
            if (first < 0xC0) {
                line[pos++] = first;
                ++i;
                continue;
            }
            const size_t count = first & 0x3F;
            const size_t part = std::min(count, size - pos);
            std::memset(line + pos, in[i + 1], kRunSpare);
            pos += part;
            pending_ = count - part;
            value_ = in[i + 1];
            i += 2;
        }
        file_.Consume(i);
        // The block's last byte may be a count whose value starts the next block.
        if (pos < size && i + 1 == available) {
            uint8_t value;
            int count;
            if (!PcxReadRun(file_, &value, &count)) return false;
            pending_ = static_cast<size_t>(count);
            value_ = value;
        }
    }
    return true;
}

int ReadFailure(const wchar_t* path, ImageBitmap& image, ErrorText& error)
{
    image.Reset();
    if (error.empty()) error = L"an error has occurred while reading " + std::wstring(path);
    return 0;
}

}  // namespace

int PcxReadRun(CheckedFileReader& file, uint8_t* value, int* count)
{
    const int first = file.Get();
    if (first < 0) return 0;
    if ((first & 0xC0) != 0xC0) {
        *value = static_cast<uint8_t>(first);
        *count = 1;
        return 1;
    }
    const int second = file.Get();
    if (second < 0) return 0;
    *value = static_cast<uint8_t>(second);
    *count = first & 0x3F;
    return 1;
}

int ReadPcxImageFrom(int fd, const wchar_t* path, ImageBitmap& image, ErrorText& error)
{
    image.Reset();
    const std::wstring name(path ? path : L"");
    CheckedFileReader file(fd);
    if (!file.IsOpen()) {
        error = L"failed to open " + name + L" for reading";
        return 0;
    }
    PcxHeader h;
    // Geometry that the decoded lines cannot hold is refused before any memory is taken.
    if (!ReadPcxHeader(file, h) || h.xMax < h.xMin || h.yMax < h.yMin) return ReadFailure(path, image, error);
    const int width = h.xMax - h.xMin + 1, height = h.yMax - h.yMin + 1;
    const int bits = h.bitsPerPixel;
    if (bits == 1 || bits == 2 || bits == 4) {
        if (h.planes != 1) return ReadFailure(path, image, error);
    } else if (bits == 8) {
        if (h.planes != 1 && h.planes != 3) {
            error = L"unsupported image type in PCX file " + name;
            return ReadFailure(path, image, error);
        }
    } else {
        error = L"unsupported bit depth in PCX file " + name;
        return ReadFailure(path, image, error);
    }
    if (h.bytesPerLine < (static_cast<size_t>(width) * bits + 7) / 8) return ReadFailure(path, image, error);

    const size_t dataSize = static_cast<size_t>(h.bytesPerLine) * h.planes * static_cast<size_t>(height);
    size_t imageBytes;
    if (dataSize > checked::kMaxBitmapBytes || !checked::Mul3(width, height, 3, imageBytes) ||
        imageBytes > checked::kMaxBitmapBytes) {
        error = L"failed to create bitmap";
        return ReadFailure(path, image, error);
    }
    // A run of two file bytes gives at most 63 bytes; a file too short for the lines fails here.
    const uint64_t remaining = file.Remaining();
    if (dataSize > remaining / 2 * 63 + remaining % 2) return ReadFailure(path, image, error);
    const size_t lineBytes = static_cast<size_t>(h.bytesPerLine) * h.planes;
    const size_t band = BandLines(lineBytes, static_cast<size_t>(height));
    // Two bands, each with room for the runs' spare bytes: one converts while the next decodes.
    const size_t bandBytes = band * lineBytes + kRunSpare;
    std::unique_ptr<uint8_t[]> lines(new (std::nothrow) uint8_t[2 * bandBytes]);
    if (!lines) {
        error = L"out of memory";
        return ReadFailure(path, image, error);
    }
    Palette palette{};
    PaletteResult trailing = PaletteResult::Ok;
    if (bits < 8) {
        if (bits == 1)
            palette = h.paletteInfo & 1 ? GreyRamp(2) : HeaderPalette(h.colormap, 2);
        else
            palette = h.paletteInfo == 2 ? GreyRamp(1 << bits) : HeaderPalette(h.colormap, 1 << bits);
    } else if (h.planes == 1) {
        // Known before the lines so that each converts as it is decoded; its failure still
        // counts only once the pixel data decoded.
        const uint64_t dataStart = file.Position();
        trailing = TrailingPalette(file, h.paletteInfo, palette);
        file.Seek(dataStart);
    }

    image = ImageBitmap::Create(width, height, 24, true);
    if (image.IsEmpty()) {
        error = L"failed to create bitmap";
        return ReadFailure(path, image, error);
    }
    FaultInPixels(image.Bits(), image.ImageSize());
    // Lines are decoded in order, a band at a time; each band is converted row by row on the
    // other cores while the next one decodes.
    PcxLineDecoder decoder(file);
    const size_t plane = h.bytesPerLine;
    auto convert = [&](size_t y0, size_t count, const uint8_t* decoded) {
        ConvertBand(count, static_cast<size_t>(image.Width()), [&](size_t i) {
            const uint8_t* line = decoded + i * lineBytes;
            uint8_t* out = image.Row(static_cast<int>(y0 + i));
            if (bits < 8)
                ConvertPackedRow(line, bits, palette, out, width);
            else if (h.planes == 1)
                ExpandIndexed(line, palette.data(), out, static_cast<size_t>(width));
            else
                InterleavePlanes(line, line + plane, line + 2 * plane, out, static_cast<size_t>(width));
        });
    };
    BackgroundTask converting;
    bool complete = true;
    for (size_t y0 = 0, k = 0; complete && y0 < static_cast<size_t>(height); y0 += band, k ^= 1) {
        uint8_t* decoded = lines.get() + k * bandBytes;
        const size_t count = std::min(band, static_cast<size_t>(height) - y0);
        for (size_t i = 0; complete && i < count; ++i) complete = decoder.Decode(decoded + i * lineBytes, lineBytes);
        converting.Wait();
        if (complete) converting.Run([=, &convert] { convert(y0, count, decoded); });
    }
    converting.Wait();
    if (!complete) return ReadFailure(path, image, error);
    if (!decoder.EndsWithTheData()) return ReadFailure(path, image, error);
    if (trailing == PaletteResult::Unknown) error = L"unknown palette in " + name;
    if (trailing != PaletteResult::Ok) return ReadFailure(path, image, error);
    return 1;
}

int PcxWriteRun(CheckedFileWriter& file, uint8_t value, int count)
{
    if (count == 1 && value < 0xC0) return file.Put(value);
    return file.Put(static_cast<uint8_t>(0xC0 + count)) && file.Put(value);
}

int PcxPackRow(CheckedFileWriter& file, const uint8_t* row, size_t length)
{
    size_t i = 0;
    while (i < length) {
        const uint8_t value = row[i];
        int count = 1;
        while (count < 63 && i + count < length && row[i + count] == value) ++count;
        if (!PcxWriteRun(file, value, count)) return 0;
        i += static_cast<size_t>(count);
    }
    return 1;
}

namespace {

int Brightness(RgbQuad c) { return QuadRed(c) + QuadGreen(c) + QuadBlue(c); }

}  // namespace

int WritePcxImageTo(int fd, const wchar_t* path, const ImageBitmap& image, ErrorText& error)
{
    error.clear();
    const std::wstring name(path ? path : L"");
    const int width = image.Width(), height = image.Height();

    int depth = image.BitCount();
    if (depth != 1 && depth != 4 && depth != 8) depth = 24;
    std::vector<RgbQuad> table;
    if (depth == 1) {
        // PCX shows bit 1 as white and bit 0 as black; any other pair, a colour held twice
        // included, needs a real palette.
        table = image.ColorTable();
        table.resize(2, 0);
        if (!IsBlackAndWhiteTable(table)) depth = 4;
    }
    const int planeDepth = depth == 24 ? 8 : depth;
    const int planes = depth == 24 ? 3 : 1;
    size_t bytesPerLine = (static_cast<size_t>(width) * planeDepth + 7) / 8;
    bytesPerLine += bytesPerLine & 1;
    // The header keeps the last column and row and the line length in 16 bits.
    if (width == 0 || width > 65536 || height > 65536 || bytesPerLine > 65535) {
        error = L"an error occurred while saving " + name + L". Image is not saved";
        return 0;
    }

    std::vector<uint8_t> pixels = GetDibBits(image, depth, true, &table);
    std::vector<uint8_t> line;
    try {
        line.resize(bytesPerLine);
    } catch (const std::bad_alloc&) {
    }
    if (pixels.empty() || line.empty()) {
        error = L"out of memory";
        return 0;
    }
    table.resize(256, 0);
    const size_t stride = pixels.size() / static_cast<size_t>(height);
    const bool invert = depth == 1 && Brightness(table[0]) > Brightness(table[1]);

    CheckedFileWriter file(fd, path);
    if (!file.IsOpen()) {
        error = file.Failure(L"failed to open " + name + L" for writing");
        return 0;
    }
    uint8_t colormap[48] = {};
    if (depth == 4)
        for (int i = 0; i < 16; ++i) {
            colormap[3 * i] = static_cast<uint8_t>(QuadRed(table[i]));
            colormap[3 * i + 1] = static_cast<uint8_t>(QuadGreen(table[i]));
            colormap[3 * i + 2] = static_cast<uint8_t>(QuadBlue(table[i]));
        }
    file.Put(10);
    file.Put(5);
    file.Put(1);
    file.Put(static_cast<uint8_t>(planeDepth));
    file.U16LE(0);
    file.U16LE(0);
    file.U16LE(static_cast<uint16_t>(width - 1));
    file.U16LE(static_cast<uint16_t>(height - 1));
    file.U16LE(300);
    file.U16LE(300);
    file.Write(colormap, sizeof colormap);
    file.Put(0);
    file.Put(static_cast<uint8_t>(planes));
    file.U16LE(static_cast<uint16_t>(bytesPerLine));
    file.U16LE(depth == 1 ? 1 : 0);
    file.U16LE(static_cast<uint16_t>(width));
    file.U16LE(static_cast<uint16_t>(height));
    const uint8_t filler[54] = {};
    file.Write(filler, sizeof filler);

    for (int y = 0; y < height && !file.Failed(); ++y) {
        const uint8_t* in = &pixels[static_cast<size_t>(y) * stride];
        if (depth == 24) {
            for (int plane = 0; plane < 3; ++plane) {
                for (int x = 0; x < width; ++x) line[x] = in[3 * x + 2 - plane];
                PcxPackRow(file, line.data(), bytesPerLine);
            }
            continue;
        }
        std::memcpy(line.data(), in, std::min(bytesPerLine, stride));
        if (depth == 8 && (width & 1)) line[width] = 0;
        if (invert)
            for (uint8_t& b : line) b = static_cast<uint8_t>(~b);
        PcxPackRow(file, line.data(), bytesPerLine);
    }
    if (depth == 8) {
        file.Put(12);
        for (RgbQuad c : table) {
            const uint8_t entry[3] = {static_cast<uint8_t>(QuadRed(c)), static_cast<uint8_t>(QuadGreen(c)),
                                      static_cast<uint8_t>(QuadBlue(c))};
            file.Write(entry, 3);
        }
    }
    if (!file.Close()) {
        error = file.Failure(L"an error occurred while saving " + name + L". Image is not saved");
        return 0;
    }
    return 1;
}

std::wstring DescribePcxFileFrom(int fd, const wchar_t*)
{
    CheckedFileReader file(fd);
    if (!file.IsOpen()) return L"failed to open file\r\n";
    PcxHeader h;
    int fieldsRead;
    const bool complete = ReadPcxLeadingFields(file, h, &fieldsRead);
    std::wstring text;
    if (fieldsRead >= 1) text += L"compression: RLE\r\n";
    if (fieldsRead >= 2) text += L"bits per pixel: " + std::to_wstring(h.bitsPerPixel) + L"\r\n";
    if (fieldsRead >= 3) {
        wchar_t lines[256];
        swprintf(lines, 256, L"boundaries: (%i,%i)-(%i,%i)\r\nwidth x height: %i x %i\r\n", h.xMin, h.yMin, h.xMax,
                 h.yMax, h.xMax - h.xMin + 1, h.yMax - h.yMin + 1);
        text += lines;
    }
    if (!complete) return text + L"an error occurred reading the file\r\n";
    if (h.hDpi != 0 || h.vDpi != 0)
        text += L"horz x vert res.: " + std::to_wstring(h.hDpi) + L" x " + std::to_wstring(h.vDpi) + L" DPI\r\n";
    return text;
}

int ReadPcxImage(const wchar_t* path, ImageBitmap& image, ErrorText& error)
{
    return ReadPictureFile(path, image, nullptr, error, [&](int fd) { return ReadPcxImageFrom(fd, path, image, error); });
}

std::wstring DescribePcxFile(const wchar_t* path)
{
    return DescribePictureFile(path, [path](int fd) { return DescribePcxFileFrom(fd, path); });
}
