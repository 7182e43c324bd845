/*
 * Reads TGA files (colour-mapped, true colour or grey, raw or run-length encoded) into a 32-bit
 * image, with any alpha moved into a separate 8-bit grey mask. It also writes 8-bit indexed images
 * (RLE when packing shrinks them) or uncompressed 24- and 32-bit ones, and describes a file's
 * header, ID field, footer and extension area as text lines. On reading, the header and any colour
 * map are read first, then the type and depth are checked, and the file size is checked before any
 * memory is given to the pixels. DecodePixels then dispatches to a templated raw or RLE decoder,
 * and the alpha split, row flip and mirror follow the header's descriptor bits. The writer
 * prepares all pixel data before it opens the file, so the header can name the final image type.
 */
#include "imagelayer/formats/tga.h"
#include "imagelayer/formats/picture_read.h"

#include "imagelayer/bitmap_utils.h"
#include "base/checked_size.h"
#include "base/utf8.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// How one stored value becomes a 32-bit pixel (blue, green, red, alpha from the low byte up).
enum class TgaValue { Index8, Index16, Rgb16, Bgr24, Bgra32, Grey8 };

// Entries are already decoded to 32-bit pixels. `first` is the file index of entries[0], and
// Lookup returns 0 outside the range: with first 16 and 8 entries, index 20 gives entries[4],
// while 10 and 24 give 0. The index >= first test runs before the subtraction, so the unsigned
// difference cannot wrap.
struct ColorMap {
    std::vector<uint32_t> entries;
    uint32_t first = 0;

    uint32_t Lookup(uint32_t index) const
    {
        return index >= first && index - first < entries.size() ? entries[index - first] : 0;
    }
};

// Stored bytes per value for each kind; Index8 and Grey8 use the default of 1.
template <TgaValue K> constexpr size_t kValueBytes = 1;
template <> constexpr size_t kValueBytes<TgaValue::Index16> = 2;
template <> constexpr size_t kValueBytes<TgaValue::Rgb16> = 2;
template <> constexpr size_t kValueBytes<TgaValue::Bgr24> = 3;
template <> constexpr size_t kValueBytes<TgaValue::Bgra32> = 4;

// Scales a 5-bit channel to 8 bits, so 31 becomes 255 and 16 becomes 131.
uint32_t Expand5(uint32_t v) { return (v & 31) * 255 / 31; }

// `map` is consulted only by the index kinds. Rgb16 puts bits 0-4 in the blue byte, 5-9 in green
// and 10-14 in red, leaving alpha 0. Grey8 copies the sample into all three colour bytes, so 0x40
// becomes 0x404040.
template <TgaValue K>
uint32_t DecodeValue(const uint8_t* p, const ColorMap& map)
{
    if constexpr (K == TgaValue::Index8) return map.Lookup(p[0]);
    if constexpr (K == TgaValue::Index16) return map.Lookup(p[0] | p[1] << 8);
    if constexpr (K == TgaValue::Rgb16) {
        const uint32_t w = p[0] | p[1] << 8;  // bit 15 is not colour
        return Expand5(w) | Expand5(w >> 5) << 8 | Expand5(w >> 10) << 16;
    }
    if constexpr (K == TgaValue::Bgr24) return p[0] | p[1] << 8 | static_cast<uint32_t>(p[2]) << 16;
    if constexpr (K == TgaValue::Bgra32)
        return p[0] | p[1] << 8 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    if constexpr (K == TgaValue::Grey8) return p[0] * 0x010101u;
}

// Copies the value in host byte order, so on a little-endian machine the bytes land as blue,
// green, red, alpha.
void StorePixel(uint8_t* pixels, size_t index, uint32_t value)
{
    std::memcpy(pixels + index * 4, &value, 4);
}

// Reads one stored row of width * B bytes at a time. `total` is width * height, so `pos` always
// steps to a row start, and the first short read stops decoding.
template <TgaValue K>
bool DecodeRaw(CheckedFileReader& file, uint8_t* pixels, size_t total, size_t width, const ColorMap& map)
{
    constexpr size_t B = kValueBytes<K>;
    std::vector<uint8_t> row(width * B);
    for (size_t pos = 0; pos < total; pos += width) {
        if (!file.Read(row.data(), row.size())) return false;
        for (size_t x = 0; x < width; ++x) StorePixel(pixels, pos + x, DecodeValue<K>(&row[x * B], map));
    }
    return true;
}

// One packet stream over the whole image. 32-bit packets may not cross a row end.
template <TgaValue K>
bool DecodeRle(CheckedFileReader& file, uint8_t* pixels, size_t total, size_t width, const ColorMap& map)
{
    constexpr size_t B = kValueBytes<K>;
    // Holds the largest packet, 128 values of B bytes each.
    uint8_t values[128 * B];
    for (size_t pos = 0; pos < total;) {
        // The head byte's high bit marks a run of one repeated value, and its low 7 bits hold the
        // count minus one: 0x83 repeats one value 4 times, 0x05 is followed by 6 literal values.
        const int head = file.Get();
        if (head < 0) return false;
        const size_t count = (head & 0x7F) + 1;
        // A packet that would run past the last pixel fails the read rather than writing outside
        // the image.
        if (count > total - pos) return false;
        // With width 10, a packet starting at x = 8 may hold at most 2 pixels: a count of 3 gives
        // 8 + 3 > 10 and fails.
        if (K == TgaValue::Bgra32 && pos % width + count > width) return false;
        if (head & 0x80) {
            if (!file.Read(values, B)) return false;
            const uint32_t value = DecodeValue<K>(values, map);
            for (size_t i = 0; i < count; ++i) StorePixel(pixels, pos + i, value);
        } else {
            if (!file.Read(values, count * B)) return false;
            for (size_t i = 0; i < count; ++i) StorePixel(pixels, pos + i, DecodeValue<K>(&values[i * B], map));
        }
        pos += count;
    }
    return true;
}

template <TgaValue K>
bool Decode(bool rle, CheckedFileReader& file, uint8_t* pixels, size_t total, size_t width, const ColorMap& map)
{
    return rle ? DecodeRle<K>(file, pixels, total, width, map) : DecodeRaw<K>(file, pixels, total, width, map);
}

// Turns the runtime kind into a template instance, so the inner loops decode with a fixed value
// size.
bool DecodePixels(TgaValue kind, bool rle, CheckedFileReader& file, uint8_t* pixels, size_t total,
                  size_t width, const ColorMap& map)
{
    switch (kind) {
    case TgaValue::Index8: return Decode<TgaValue::Index8>(rle, file, pixels, total, width, map);
    case TgaValue::Index16: return Decode<TgaValue::Index16>(rle, file, pixels, total, width, map);
    case TgaValue::Rgb16: return Decode<TgaValue::Rgb16>(rle, file, pixels, total, width, map);
    case TgaValue::Bgr24: return Decode<TgaValue::Bgr24>(rle, file, pixels, total, width, map);
    case TgaValue::Bgra32: return Decode<TgaValue::Bgra32>(rle, file, pixels, total, width, map);
    case TgaValue::Grey8: return Decode<TgaValue::Grey8>(rle, file, pixels, total, width, map);
    }
    return false;
}

// Runtime counterpart of kValueBytes, used for the size estimate before decoding; the two must
// agree.
size_t ValueBytes(TgaValue kind)
{
    switch (kind) {
    case TgaValue::Index16: case TgaValue::Rgb16: return 2;
    case TgaValue::Bgr24: return 3;
    case TgaValue::Bgra32: return 4;
    default: return 1;
    }
}

// The value kind that the image type decodes at the header's pixel depth.
bool PixelKind(const TgaHeader& h, TgaValue& kind)
{
    switch (h.imageType) {
    case 1:
        if (h.pixelDepth == 8) { kind = TgaValue::Index8; return true; }
        if (h.pixelDepth == 16) { kind = TgaValue::Index16; return true; }
        return false;
    // Packed indexed images accept only 8-bit indices, while type 1 also takes 16-bit ones.
    case 9:
        if (h.pixelDepth == 8) { kind = TgaValue::Index8; return true; }
        return false;
    case 2:
        // Only uncompressed true colour accepts 15- and 16-bit values; other depths share the 24-
        // and 32-bit cases with type 10.
        if (h.pixelDepth == 15 || h.pixelDepth == 16) { kind = TgaValue::Rgb16; return true; }
        [[fallthrough]];
    case 10:
        if (h.pixelDepth == 24) { kind = TgaValue::Bgr24; return true; }
        if (h.pixelDepth == 32) { kind = TgaValue::Bgra32; return true; }
        return false;
    case 3: case 11:
        if (h.pixelDepth == 8) { kind = TgaValue::Grey8; return true; }
        return false;
    }
    return false;
}

bool ReadColorMap(CheckedFileReader& file, const TgaHeader& h, ColorMap& map)
{
    // Entry sizes round up to whole bytes: 15 and 16 give 2, 24 gives 3, 32 gives 4. The product
    // is checked against the bytes left before allocating, so a map length larger than the file
    // fails without a large allocation.
    const size_t entryBytes = (h.colorMapEntrySize + 7) / 8;
    const size_t length = h.colorMapLength;
    if (length * entryBytes > file.Remaining()) return false;
    std::vector<uint8_t> raw(length * entryBytes);
    if (!file.Read(raw.data(), raw.size())) return false;
    map.first = h.colorMapFirst;
    map.entries.resize(length);
    for (size_t i = 0; i < length; ++i) {
        const uint8_t* p = &raw[i * entryBytes];
        switch (h.colorMapEntrySize) {
        // The caller allows only 15, 16, 24 and 32, so the default branch handles the 32-bit
        // entries.
        case 15: case 16: map.entries[i] = DecodeValue<TgaValue::Rgb16>(p, map); break;
        case 24: map.entries[i] = DecodeValue<TgaValue::Bgr24>(p, map); break;
        default: map.entries[i] = DecodeValue<TgaValue::Bgra32>(p, map); break;
        }
    }
    return true;
}

// Moves the fourth byte of every pixel into the mask.
void SplitAlpha(ImageBitmap& image, MaskBitmap& mask)
{
    // The mask must have the image's size; the image's alpha byte is cleared once it has been
    // copied.
    const size_t width = static_cast<size_t>(image.Width());
    for (int y = 0; y < image.Height(); ++y) {
        uint8_t* pixel = image.Row(y);
        uint8_t* alpha = mask.Row(y);
        for (size_t x = 0; x < width; ++x, pixel += 4) {
            alpha[x] = pixel[3];
            pixel[3] = 0;
        }
    }
}

// Swaps pixel groups of `bytesPerPixel` bytes inward from both ends of each row; for an odd width
// the middle pixel stays where it is.
void MirrorRows(ImageBitmap& bitmap, size_t bytesPerPixel)
{
    const size_t width = static_cast<size_t>(bitmap.Width());
    for (int y = 0; y < bitmap.Height(); ++y) {
        uint8_t* row = bitmap.Row(y);
        for (size_t left = 0, right = width - 1; left < right; ++left, --right)
            std::swap_ranges(row + left * bytesPerPixel, row + (left + 1) * bytesPerPixel,
                             row + right * bytesPerPixel);
    }
}

// Identity palette, so each mask value reads as the grey level of the same number.
std::vector<RgbQuad> GreyTable()
{
    std::vector<RgbQuad> table(256);
    for (int i = 0; i < 256; ++i) table[i] = MakeRgbQuad(i, i, i);
    return table;
}

// A message already in `error` is kept, and the generic one is added only when it is empty. Both
// bitmaps are reset so a caller never keeps a partly decoded image, and 0 is the failure result.
int ReadFailure(const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error)
{
    if (error.empty()) error += L"an error occurred while reading " + std::wstring(path);
    image.Reset();
    mask.Reset();
    return 0;
}

}  // namespace

// Reads the 18 header bytes in file order, 16-bit fields little-endian, and stops at the first
// failed read.
bool ReadTgaHeader(CheckedFileReader& file, TgaHeader& h)
{
    return file.U8(h.idLength) && file.U8(h.colorMapType) && file.U8(h.imageType) &&
           file.U16LE(h.colorMapFirst) && file.U16LE(h.colorMapLength) && file.U8(h.colorMapEntrySize) &&
           file.U16LE(h.xOrigin) && file.U16LE(h.yOrigin) && file.U16LE(h.width) && file.U16LE(h.height) &&
           file.U8(h.pixelDepth) && file.U8(h.descriptor);
}

int ReadTgaImageFrom(int fd, const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error)
{
    // Clearing both outputs first means every early return leaves them empty; 1 is returned only
    // at the end.
    image.Reset();
    mask.Reset();
    const std::wstring name(path ? path : L"");
    CheckedFileReader file(fd);
    if (!file.IsOpen()) {
        error += L"failed to open file " + name + L". Unable to read image";
        return 0;
    }
    TgaHeader h;
    // The ID field lies between the header and the colour map, so it is skipped here.
    if (!ReadTgaHeader(file, h) || !file.Skip(h.idLength)) return ReadFailure(path, image, mask, error);

    ColorMap map;
    // A colour map is read whenever one is declared, even for true-colour types, because it sits
    // before the pixel data.
    if (h.colorMapType != 0) {
        const uint8_t size = h.colorMapEntrySize;
        if (size != 15 && size != 16 && size != 24 && size != 32) {
            // Without a known entry size the pixel data cannot even be found.
            error += L"unknown color format in " + name;
            return ReadFailure(path, image, mask, error);
        }
        if (!ReadColorMap(file, h, map)) return ReadFailure(path, image, mask, error);
    }

    // The checked product width * height * 4 guards both the allocation size and the cap before
    // any bitmap exists.
    size_t imageBytes;
    if (h.width == 0 || h.height == 0 || !checked::Mul3(h.width, h.height, 4, imageBytes) ||
        imageBytes > checked::kMaxBitmapBytes) {
        error = L"failed to create bitmap";
        return ReadFailure(path, image, mask, error);
    }
    const uint8_t type = h.imageType;
    if (type == 0) {
        error = L"file " + name + L" contains no image data";
        return ReadFailure(path, image, mask, error);
    }
    if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) {
        error += L"unexpected image color format in " + name;
        return ReadFailure(path, image, mask, error);
    }
    const bool mapped = type == 1 || type == 9;
    if (mapped && h.colorMapType == 0) {
        error += L"color map not found in " + name;
        return ReadFailure(path, image, mask, error);
    }
    TgaValue kind;
    if (!PixelKind(h, kind)) {
        error = L"unexpected pixel depth for specified color format in " + name;
        return ReadFailure(path, image, mask, error);
    }

    // The file must be able to hold the pixels before they get memory: raw data in full, packed
    // data at the densest packing (128 pixels per packet of one value).
    const bool rle = type > 8;
    const uint64_t total = static_cast<uint64_t>(h.width) * h.height;
    const uint64_t valueBytes = ValueBytes(kind);
    const uint64_t leastBytes = rle ? (total + 127) / 128 * (1 + valueBytes) : total * valueBytes;
    // For a 100 x 100 RLE 24-bit image the least is (10000 + 127) / 128 = 79 packets of 4 bytes,
    // 316 bytes; raw data needs 30000.
    if (leastBytes > file.Remaining()) return ReadFailure(path, image, mask, error);

    // Every kind decodes to 32 bits per pixel, which DecodeValue and StorePixel rely on.
    image = ImageBitmap::Create(h.width, h.height, 32, false);
    if (image.IsEmpty()) {
        error = L"failed to create bitmap";
        return ReadFailure(path, image, mask, error);
    }
    if (!DecodePixels(kind, rle, file, image.Bits(), total, h.width, map))
        return ReadFailure(path, image, mask, error);

    // Alpha exists when the values are 32-bit or the colour map entries are 32-bit; otherwise the
    // fourth byte stays 0 and no mask is made.
    if (kind == TgaValue::Bgra32 || (mapped && h.colorMapEntrySize == 32)) {
        mask = ImageBitmap::Create(h.width, h.height, 8, false, GreyTable());
        if (mask.IsEmpty()) {
            error = L"failed to create transparency bitmap";
            return ReadFailure(path, image, mask, error);
        }
        SplitAlpha(image, mask);
    }

    // Descriptor bit 0x20 marks rows stored top to bottom and bit 0x10 pixels stored right to
    // left. The mask gets the same change so it stays aligned with the image.
    if (h.descriptor & 0x20) {
        FlipRows(image.Bits(), static_cast<int>(image.Stride()), image.Height());
        if (mask) FlipRows(mask.Bits(), static_cast<int>(mask.Stride()), mask.Height());
    }
    if (h.descriptor & 0x10) {
        MirrorRows(image, 4);
        if (mask) MirrorRows(mask, 1);
    }
    return 1;
}

// Returns false when n is at most 129, when rowLength is 0, or when packing would not fit below
// `limit`; the caller then writes the indices raw.
bool PackTgaIndices(const uint8_t* block, size_t n, size_t rowLength, std::vector<uint8_t>& out)
{
    out.clear();
    if (n <= 129 || rowLength == 0) return false;
    // Before each packet the output is below `limit`: with n = 1000 it holds at most 870 bytes, so
    // after a 129-byte packet it is still below 1000.
    const size_t limit = n - 129;  // a packet is at most 129 bytes: the output stays below n
    out.reserve(n);
    size_t i = 0;
    auto fourEqualAt = [&](size_t p) {
        return block[p] == block[p + 1] && block[p] == block[p + 2] && block[p] == block[p + 3];
    };
    // Packets end at every row end, as readers that decode row by row require.
    for (size_t rowEnd = std::min(rowLength, n); i < n; rowEnd = std::min(rowEnd + rowLength, n)) {
        while (i < rowEnd) {
            if (out.size() >= limit) return false;
            size_t p = i;
            while (p + 4 < rowEnd && !fourEqualAt(p)) ++p;
            if (p + 4 >= rowEnd) p = rowEnd;
            while (i < p) {
                if (out.size() >= limit) return false;
                // Literal headers hold the count minus one: 200 literal bytes become header 127
                // with 128 bytes, then header 71 with 72 bytes.
                const size_t k = std::min<size_t>(p - i, 128);
                out.push_back(static_cast<uint8_t>(k - 1));
                out.insert(out.end(), block + i, block + i + k);
                i += k;
            }
            // The literals reached the row end, so the next row starts with a fresh scan.
            if (i == rowEnd) break;
            if (out.size() >= limit) return false;
            // `i` sits where four equal bytes begin, so every run holds at least 4 bytes. Ten
            // equal bytes get header 0x89.
            size_t count = 1;
            while (count < 128 && i + count < rowEnd && block[i + count] == block[i]) ++count;
            out.push_back(static_cast<uint8_t>(0x80 | (count - 1)));
            out.push_back(block[i]);
            i += count;
        }
    }
    return true;
}

int WriteTgaImageTo(int fd, const wchar_t* path, const ImageBitmap& image, const MaskBitmap& mask, ErrorText& error)
{
    const std::wstring name(path ? path : L"");
    const ErrorText saveError = L"an error occurred while saving TGA file " + name + L". File is not saved";
    const int width = image.Width(), height = image.Height();
    // The header stores width and height in 16-bit fields.
    if (width > 65535 || height > 65535) {
        error = L"image too large for TGA (max. 65535 x 65535). Cannot save " + name;
        return 0;
    }
    if (mask && (mask.Width() != width || mask.Height() != height)) {
        error = L"the mask does not have the size of the image. Cannot save " + name;
        return 0;
    }
    // A mask forces 32 bits even for indexed images, which are then written as true colour.
    const int depth = mask ? 32 : image.BitCount() <= 8 ? 8 : 24;

    // Everything is prepared before the file exists, so the header can carry the final type.
    std::vector<RgbQuad> table;
    // The row stride is taken as the buffer size over the height, so any row padding is skipped
    // when rows are copied. The mask is fetched at 24 bits so its rows share that stride.
    std::vector<uint8_t> pixels = GetDibBits(image, depth == 8 ? 8 : 24, false, &table);
    std::vector<uint8_t> alpha = mask ? GetDibBits(mask, 24, false) : std::vector<uint8_t>();
    std::vector<uint8_t> block, packed;
    bool prepared = !pixels.empty() && (!mask || !alpha.empty());
    // Indexed rows are copied into a tight block of width * height bytes, which is both the raw
    // output and the input to packing. A failed packing leaves `packed` empty and selects type 1
    // instead of 9.
    if (prepared && depth == 8) {
        try {
            const size_t w = static_cast<size_t>(width);
            const size_t stride = pixels.size() / static_cast<size_t>(height);
            block.resize(w * static_cast<size_t>(height));
            for (size_t y = 0; y < static_cast<size_t>(height); ++y)
                std::memcpy(&block[y * w], &pixels[y * stride], w);
            pixels = {};
            if (!PackTgaIndices(block.data(), block.size(), w, packed)) packed.clear();
        } catch (const std::bad_alloc&) {
            prepared = false;
        }
    }
    if (!prepared) {
        error = saveError;
        return 0;
    }

    CheckedFileWriter file(fd, path);
    if (!file.IsOpen()) {
        error = file.Failure(L"failed to open file " + name + L". Unable to write image");
        return 0;
    }
    const bool colorMapped = depth == 8;
    // The header has no ID field and a colour map of 256 entries of 24 bits starting at index 0.
    // It declares 8 alpha bits only for 32-bit images, and bit 0x20 is never set, so rows go out
    // in buffer order.
    file.Put(0);
    file.Put(colorMapped ? 1 : 0);
    file.Put(colorMapped ? (packed.empty() ? 1 : 9) : 2);
    file.U16LE(0);
    file.U16LE(colorMapped ? 256 : 0);
    file.Put(colorMapped ? 24 : 0);
    file.U16LE(0);
    file.U16LE(0);
    file.U16LE(static_cast<uint16_t>(width));
    file.U16LE(static_cast<uint16_t>(height));
    file.Put(static_cast<uint8_t>(depth));
    file.Put(depth == 32 ? 8 : 0);

    const size_t w = static_cast<size_t>(width);
    if (colorMapped) {
        // All 256 entries are always written, in blue, green, red order, with zero entries past
        // the end of the fetched palette.
        for (size_t i = 0; i < 256; ++i) {
            const RgbQuad c = i < table.size() ? table[i] : 0;
            const uint8_t entry[3] = {static_cast<uint8_t>(QuadBlue(c)), static_cast<uint8_t>(QuadGreen(c)),
                                      static_cast<uint8_t>(QuadRed(c))};
            file.Write(entry, 3);
        }
        if (packed.empty())
            file.Write(block.data(), block.size());
        else
            file.Write(packed.data(), packed.size());
    } else {
        const size_t stride = pixels.size() / static_cast<size_t>(height);
        std::vector<uint8_t> row(w * 4);
        // Writing stops once the writer reports a failure; Close then reports it.
        for (size_t y = 0; y < static_cast<size_t>(height) && !file.Failed(); ++y) {
            const uint8_t* in = &pixels[y * stride];
            if (depth == 24) {
                file.Write(in, w * 3);
                continue;
            }
            const uint8_t* m = &alpha[y * stride];
            for (size_t x = 0; x < w; ++x) {
                std::memcpy(&row[x * 4], in + x * 3, 3);
                // Alpha is the mean of the mask's three channels, so (255, 128, 0) gives 127.
                row[x * 4 + 3] = static_cast<uint8_t>((m[x * 3] + m[x * 3 + 1] + m[x * 3 + 2]) / 3);
            }
            file.Write(row.data(), row.size());
        }
    }
    // Close is where a failure from any earlier Put or Write turns into the returned error.
    if (!file.Close()) {
        error = file.Failure(saveError);
        return 0;
    }
    return 1;
}

namespace {

// A fixed-size text field: up to its first NUL, decoded from UTF-8.
std::wstring FieldText(const uint8_t* field, size_t size)
{
    // The length runs to the first NUL, or over the whole field when none is found.
    const size_t len = std::find(field, field + size, 0) - field;
    return Utf8ToWide(std::string_view(reinterpret_cast<const char*>(field), len));
}

// Packed and unpacked types share a name, because compression is reported on its own line.
const wchar_t* TypeName(uint8_t type)
{
    switch (type) {
    case 0: return L"no image";
    case 1: case 9: return L"indexed";
    case 2: case 10: return L"true color";
    case 3: case 11: return L"BW";
    default: return L"unknown";
    }
}

// Appends a text field's lines; false when the field cannot be read.
bool DescribeTextField(CheckedFileReader& file, size_t size, const wchar_t* unterminated, const wchar_t* label,
                       std::wstring& text)
{
    // Sized for the largest field, the 81-byte comment lines; the other fields are 41 bytes.
    uint8_t field[81];
    if (!file.Read(field, size)) return false;
    // A field without a final NUL is flagged, yet its text is still shown, decoded over its full
    // size.
    if (field[size - 1] != 0) text += unterminated;
    if (field[0] != 0) text += label + FieldText(field, size) + L"\r\n";
    return true;
}

void DescribeExtensionArea(CheckedFileReader& file, uint32_t offset, std::wstring& text)
{
    const wchar_t* readError = L"an error occurred while reading the image\r\n";
    // Reading starts 2 bytes into the area. The fields follow in order: author, four comment
    // lines, six 16-bit stamp values, job name, 6 skipped bytes, software ID. Any failed read adds
    // the error line and stops, keeping the lines already added.
    if (!file.Seek(static_cast<uint64_t>(offset) + 2) ||
        !DescribeTextField(file, 41, L"error: author name not terminated\r\n", L"author: ", text)) {
        text += readError;
        return;
    }
    for (int i = 0; i < 4; ++i)
        if (!DescribeTextField(file, 81, L"error: comment line not terminated\r\n", L"comment: ", text)) {
            text += readError;
            return;
        }
    uint16_t stamp[6];
    for (uint16_t& v : stamp)
        if (!file.U16LE(v)) {
            text += readError;
            return;
        }
    // The stamp is shown only when some value is nonzero, in stored order as a/b/c - d:e:f.
    if (std::any_of(stamp, stamp + 6, [](uint16_t v) { return v != 0; })) {
        wchar_t line[96];
        swprintf(line, 96, L"date: %i/%i/%i - %i:%02i:%02i\r\n", stamp[0], stamp[1], stamp[2], stamp[3],
                 stamp[4], stamp[5]);
        text += line;
    }
    if (!DescribeTextField(file, 41, L"error: job name not terminated\r\n", L"job name: ", text) ||
        !file.Skip(6) ||
        !DescribeTextField(file, 41, L"error: software id not terminated\r\n", L"software ID: ", text))
        text += readError;
}

}  // namespace

// Every line ends in CRLF. A read failure after the header returns the lines gathered so far with
// the error line appended.
std::wstring DescribeTgaFileFrom(int fd, const wchar_t*)
{
    CheckedFileReader file(fd);
    if (!file.IsOpen()) return L"failed to open file\r\n";
    const wchar_t* readError = L"an error occurred while reading the image\r\n";
    TgaHeader h;
    if (!ReadTgaHeader(file, h)) return readError;

    std::wstring text = L"width x height: " + std::to_wstring(h.width) + L" x " + std::to_wstring(h.height) + L"\r\n";
    text += L"image type: " + std::wstring(TypeName(h.imageType)) + L"\r\ncompression: " +
            (h.imageType > 8 ? L"RLE" : L"none") + L"\r\n";
    text += L"bits per pixel: " + std::to_wstring(h.pixelDepth) + L"\r\n";
    text += L"ordering: " + std::wstring(h.descriptor & 0x10 ? L"right to left" : L"left to right") + L"," +
            (h.descriptor & 0x20 ? L"top to bottom" : L"bottom to top") + L"\r\n";
    if (h.idLength != 0) {
        uint8_t id[255];
        // The header stores idLength in one byte, so the 255-byte buffer always holds the field.
        if (!file.Read(id, h.idLength)) return text + readError;
        text += L"comment: " + FieldText(id, h.idLength) + L"\r\n";
    }

    // The footer is the file's last 26 bytes: bytes 0-3 hold the extension offset, little-endian,
    // and bytes 8-23 hold the signature.
    uint8_t footer[26];
    if (file.Size() < 26 || !file.Seek(file.Size() - 26) || !file.Read(footer, 26) ||
        std::memcmp(footer + 8, "TRUEVISION-XFILE", 16) != 0)
        return text + L"footer: not found\r\n";
    text += L"footer: TRUEVISION-XFILE\r\n";
    const uint32_t extensionOffset = footer[0] | footer[1] << 8 | footer[2] << 16 | static_cast<uint32_t>(footer[3]) << 24;
    // An offset of 0 means the file has no extension area.
    if (extensionOffset != 0) DescribeExtensionArea(file, extensionOffset, text);
    return text;
}

int ReadTgaImage(const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error)
{
    // Opening the path is left to ReadPictureFile, which hands the descriptor to ReadTgaImageFrom.
    return ReadPictureFile(path, image, &mask, error, [&](int fd) { return ReadTgaImageFrom(fd, path, image, mask, error); });
}

std::wstring DescribeTgaFile(const wchar_t* path)
{
    return DescribePictureFile(path, [path](int fd) { return DescribeTgaFileFrom(fd, path); });
}
