#include "imagelayer/formats/ico.h"
#include "imagelayer/formats/picture_read.h"

#include "base/checked_size.h"
#include "base/file_bytes.h"
#include "imagelayer/formats/row_kernels.h"
#include "imagelayer/bitdepth.h"

#include <array>
#include <vector>

namespace {

constexpr RgbQuad kWhite = 0xFFFFFF;

struct IconImageHeader {
    uint32_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
};

bool ReadHeader(CheckedFileReader& file, IconImageHeader& h)
{
    uint8_t b[40];
    if (!file.Read(b, 40)) return false;
    auto u32 = [&](int at) {
        return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
               static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
    };
    h.size = u32(0);
    h.width = static_cast<int32_t>(u32(4));
    h.height = static_cast<int32_t>(u32(8));
    h.planes = static_cast<uint16_t>(b[12] | b[13] << 8);
    h.bitCount = static_cast<uint16_t>(b[14] | b[15] << 8);
    h.compression = u32(16);
    h.xPelsPerMeter = static_cast<int32_t>(u32(24));
    h.yPelsPerMeter = static_cast<int32_t>(u32(28));
    return true;
}

// Only uncompressed DIB images of the entry's size are read; a PNG image fails here too.
bool HeaderFitsEntry(const IconImageHeader& h, const IconDirectoryEntry& e)
{
    const int depth = h.bitCount;
    return h.size == 40 && h.width == e.width && h.height == 2 * e.height && h.planes == 1 &&
           h.compression == 0 && h.xPelsPerMeter == 0 && h.yPelsPerMeter == 0 && e.width != 0 &&
           e.height != 0 &&
           (depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32);
}

// The largest width x height of the raw bytes; on equal area the larger colour-count byte.
int LargestEntry(const std::vector<IconDirectoryEntry>& entries)
{
    int chosen = 0;
    for (size_t i = 1; i < entries.size(); ++i) {
        const IconDirectoryEntry& a = entries[i];
        const IconDirectoryEntry& b = entries[static_cast<size_t>(chosen)];
        const int area = a.width * a.height, chosenArea = b.width * b.height;
        if (area > chosenArea || (area == chosenArea && a.colorCount > b.colorCount))
            chosen = static_cast<int>(i);
    }
    return chosen;
}

// Icons are at most 255 x 255: the width and height are bytes of the directory entry.
constexpr size_t kMaxSide = 255;

bool AllEqual(const uint8_t* bytes, size_t n, uint8_t value)
{
    uint8_t differ = 0;  // bytes, not ints: 32 bytes a step
    for (size_t x = 0; x < n; ++x) differ |= static_cast<uint8_t>(bytes[x] ^ value);
    return differ == 0;
}

// The grey levels of a mask row by AlphaToMaskPixel: the alpha where the AND bitmap (table
// {white, black}) leaves the pixel white, black where its bit is set.
void ApplyAndBits(const uint8_t* andRow, uint8_t* levels, size_t width)
{
    for (size_t x = 0; x < width; x += 8) {
        const unsigned bits = andRow[x >> 3];
        if (bits == 0) continue;
        for (size_t k = 0; k < 8 && x + k < width; ++k)
            if (bits & (0x80u >> k)) levels[x + k] = 0;
    }
}

// The mask's grey levels in order of first appearance (memory order), the order of the table
// MinimizeBitDepth gives a grey image.
class LevelOrder {
public:
    LevelOrder() { rank_.fill(-1); }
    void See(const uint8_t* levels, size_t width)
    {
        if (last_ >= 0 && AllEqual(levels, width, static_cast<uint8_t>(last_))) return;
        for (size_t x = 0; x < width; ++x) {
            if (levels[x] == last_) continue;
            last_ = levels[x];
            if (rank_[static_cast<size_t>(last_)] < 0) {
                rank_[static_cast<size_t>(last_)] = static_cast<int16_t>(table_.size());
                table_.push_back(static_cast<RgbQuad>(last_) * 0x010101u);
            }
        }
    }
    uint8_t Rank(uint8_t level) const { return static_cast<uint8_t>(rank_[level]); }
    const std::vector<RgbQuad>& Table() const { return table_; }

private:
    std::array<int16_t, 256> rank_;
    std::vector<RgbQuad> table_;
    int last_ = -1;
};

// Replaces an 8-bit bitmap of grey levels by what MinimizeBitDepth makes of those greys at 24
// bits: 1 bit up to 2 levels, 4 up to 16, else 8, the table in order of first appearance.
void ReduceLevels(MaskBitmap& levels, const LevelOrder& order)
{
    const std::vector<RgbQuad>& table = order.Table();
    const int depth = table.size() <= 2 ? 1 : table.size() <= 16 ? 4 : 8;
    const size_t width = static_cast<size_t>(levels.Width());
    const size_t rows = static_cast<size_t>(levels.Height());
    ImageBitmap reduced;
    if (depth < 8) reduced = ImageBitmap::Create(levels.Width(), levels.Height(), depth, false, table);
    if (!reduced) {
        for (size_t r = 0; r < rows; ++r) {
            uint8_t* row = levels.Bits() + r * levels.Stride();
            for (size_t x = 0; x < width; ++x) row[x] = order.Rank(row[x]);
        }
        levels.SetColorTable(table);
        return;
    }
    if (table.size() > 1) {  // one level is index 0 everywhere: the zeroed pixels
        const size_t perByte = static_cast<size_t>(8 / depth);
        for (size_t r = 0; r < rows; ++r) {
            const uint8_t* in = levels.Bits() + r * levels.Stride();
            uint8_t* out = reduced.Bits() + r * reduced.Stride();
            for (size_t x = 0; x < width; x += perByte) {
                unsigned byte = 0;
                for (size_t k = 0; k < perByte; ++k)
                    byte = byte << depth | (x + k < width ? order.Rank(in[x + k]) : 0u);
                out[x / perByte] = static_cast<uint8_t>(byte);
            }
        }
    }
    levels = std::move(reduced);
}

// A 32-bit image with its AND bitmap, as the two pixel maps AlphaToMaskPixel and StripAlphaPixel
// leave it: the colours without alpha and a grey mask, both reduced. An icon is small, so this
// runs in plain row loops straight from the file, with no 32-bit copy and no threads.
bool ReadAlphaIcon(CheckedFileReader& file, int width, int height, ImageBitmap& image, MaskBitmap& mask,
                   ErrorText& error)
{
    image = ImageBitmap::Create(width, height, 24, false);
    mask = ImageBitmap::Create(width, height, 8, false);
    if (image.IsEmpty() || mask.IsEmpty()) {
        error = L"out of memory";
        return false;
    }
    const size_t columns = static_cast<size_t>(width);
    const size_t rows = static_cast<size_t>(height);
    const size_t xorStride = 4 * columns;
    const size_t andStride = (columns + 31) / 32 * 4;
    // The AND bitmap follows the colours; it is read first, beside the reader's position.
    std::array<uint8_t, (kMaxSide + 31) / 32 * 4 * kMaxSide> andBits;
    if (xorStride * rows + andStride * rows > file.Remaining() ||
        file.ReadAt(file.Position() + xorStride * rows, andBits.data(), andStride * rows) != andStride * rows)
        return false;
    LevelOrder order;
    std::array<uint8_t, 4 * kMaxSide> pixels;
    for (size_t r = 0; r < rows; ++r) {
        // A row in the reader's buffer is used in place; one that crosses its end is copied.
        const uint8_t* row = nullptr;
        if (file.Buffered(row) >= xorStride) {
            file.Consume(xorStride);
        } else if (file.Read(pixels.data(), xorStride)) {
            row = pixels.data();
        } else {
            return false;
        }
        uint8_t* levels = mask.Bits() + r * mask.Stride();
        SplitAlpha(row, image.Bits() + r * image.Stride(), levels, columns);
        const uint8_t* andRow = andBits.data() + r * andStride;
        if (!AllEqual(andRow, andStride, 0)) ApplyAndBits(andRow, levels, columns);
        order.See(levels, columns);
    }
    ReduceLevels(mask, order);
    MinimizeBitDepth(image);
    return true;
}

std::wstring FileNameOf(const wchar_t* path)
{
    const std::wstring p = path;
    const size_t slash = p.find_last_of(L"/\\");
    return slash == std::wstring::npos ? p : p.substr(slash + 1);
}

// False on failure, with the message in error or, for a short read, none yet.
bool ReadIco(CheckedFileReader& file, ImageChooser* chooser, const std::wstring& path,
                ImageBitmap& image, MaskBitmap& mask, ErrorText& error, int chooseAutomatically)
{
    const std::wstring dataError = L"data error while reading " + path;
    uint16_t reserved, type, count;
    if (!file.U16LE(reserved)) return false;
    if (reserved != 0) {
        error = dataError;
        return false;
    }
    if (!file.U16LE(type)) return false;
    if (type != 1) {
        error = dataError;
        return false;
    }
    if (!file.U16LE(count)) return false;
    if (count == 0) {
        error = path + L" does not contain any images";
        return false;
    }
    if (16ull * count > file.Remaining()) return false;
    std::vector<IconDirectoryEntry> entries(count);
    for (IconDirectoryEntry& e : entries) {
        uint8_t b[4];
        if (!file.Read(b, 4) || !file.U16LE(e.planes) || !file.U16LE(e.bitCount) ||
            !file.U32LE(e.bytesInRes) || !file.U32LE(e.imageOffset))
            return false;
        e.width = b[0];
        e.height = b[1];
        e.colorCount = b[2];
        e.reserved = b[3];
    }

    int chosen = 0;
    if (count > 1 && chooseAutomatically) {
        chosen = LargestEntry(entries);
    } else if (count > 1) {
        const std::optional<int> pick = chooser ? chooser->ChooseIcon(FileNameOf(path.c_str()), entries)
                                                : std::nullopt;
        if (!pick || *pick < 0 || *pick >= count) {
            error = L"user cancel";
            return false;
        }
        chosen = *pick;
    }
    const IconDirectoryEntry& entry = entries[static_cast<size_t>(chosen)];

    IconImageHeader header;
    if (!file.Seek(entry.imageOffset)) {
        error = dataError;
        return false;
    }
    if (!ReadHeader(file, header)) return false;
    if (!HeaderFitsEntry(header, entry)) {
        error = dataError;
        return false;
    }
    const int depth = header.bitCount;
    std::vector<RgbQuad> table;
    if (depth <= 8) {
        const int entriesInFile = depth < 8 ? 1 << depth : (entry.colorCount ? entry.colorCount : 256);
        table.assign(static_cast<size_t>(1) << depth, 0);  // entries the file does not fill are black
        for (int i = 0; i < entriesInFile; ++i) {
            uint32_t quad;
            if (!file.U32LE(quad)) return false;
            table[static_cast<size_t>(i)] = quad & 0xFFFFFF;
        }
    }
    if (depth == 32) return ReadAlphaIcon(file, entry.width, entry.height, image, mask, error);
    image = ImageBitmap::Create(entry.width, entry.height, depth, false, table);
    mask = ImageBitmap::Create(entry.width, entry.height, 1, false, {kWhite, 0});
    if (image.IsEmpty() || mask.IsEmpty()) {
        error = L"out of memory";
        return false;
    }
    return file.Read(image.Bits(), image.ImageSize()) && file.Read(mask.Bits(), mask.ImageSize());
}

}  // namespace

int AlphaToMaskPixel(uint32_t* maskPixel, uint32_t imagePixel, void*)
{
    if (*maskPixel & 0xFFFFFF) *maskPixel = (imagePixel >> 24) * 0x010101u;
    return 1;
}

int StripAlphaPixel(uint32_t* pixel, uint32_t, void*)
{
    *pixel &= 0xFFFFFF;
    return 1;
}

int ReadIcoImageFrom(ImageChooser* chooser, int fd, const wchar_t* path, ImageBitmap& image, MaskBitmap& mask,
                     ErrorText& error, int chooseAutomatically)
{
    image.Reset();
    mask.Reset();
    const std::wstring name = path ? path : L"";
    CheckedFileReader file(fd);
    if (!file.IsOpen()) {
        error = L"failed to open " + name + L" for reading";
        return 0;
    }
    if (ReadIco(file, chooser, name, image, mask, error, chooseAutomatically)) return 1;
    image.Reset();
    mask.Reset();
    if (error.empty()) error = L"unexpected end of file in " + name;
    return 0;
}

int ReadIcoImage(ImageChooser* chooser, const wchar_t* path, ImageBitmap& image, MaskBitmap& mask,
                 ErrorText& error, int chooseAutomatically)
{
    return ReadPictureFile(path, image, &mask, error, [&](int fd) {
        return ReadIcoImageFrom(chooser, fd, path, image, mask, error, chooseAutomatically);
    });
}
