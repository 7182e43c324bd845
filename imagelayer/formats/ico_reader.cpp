#include "imagelayer/formats/ico.h"

#include "imagelayer/checked_size.h"
#include "imagelayer/formats/file_bytes.h"
#include "imagelayer/pixel_map.h"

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
    image = ImageBitmap::Create(entry.width, entry.height, depth, false, table);
    mask = ImageBitmap::Create(entry.width, entry.height, 1, false, {kWhite, 0});
    if (image.IsEmpty() || mask.IsEmpty()) {
        error = L"out of memory";
        return false;
    }
    if (!file.Read(image.Bits(), image.ImageSize()) || !file.Read(mask.Bits(), mask.ImageSize()))
        return false;
    if (depth == 32) {
        ForEachPixel(mask, image, AlphaToMaskPixel, nullptr);
        ForEachPixel(image, ImageBitmap(), StripAlphaPixel, nullptr);
    }
    return true;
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

int ReadIcoImage(ImageChooser* chooser, const wchar_t* path, ImageBitmap& image, MaskBitmap& mask,
                 ErrorText& error, int chooseAutomatically)
{
    image.Reset();
    mask.Reset();
    const std::wstring name = path ? path : L"";
    CheckedFileReader file(path);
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
