/*
 * Reads a BMP file from an open descriptor into an ImageBitmap. Decode takes the file length from
 * fstat and reads at most kBmpMaxHeadBytes of header. ParseBmpLayout checks that header before any
 * pixel memory is allocated. RLE streams are then expanded into a bottom-up bitmap, and other
 * pixel data is read directly into a bitmap of the file's depth; 32-bit bit fields whose masks
 * differ from kMasks888 are converted afterwards. Failures come back as Invalid (bad file or short
 * read) or NoBitmap (allocation or size cap), which ReadBmpImageFrom turns into its two error
 * texts.
 */
#include "imagelayer/formats/bmp_codec.h"
#include "imagelayer/formats/picture_read.h"
#include "base/file_bytes.h"

#include "base/files/file_access.h"
#include "imagelayer/formats/bmp_layout.h"
#include "imagelayer/formats/bmp_rle.h"

#include <sys/stat.h>

#include <bit>
#include <cstring>
#include <new>

namespace {

enum class Outcome { Ok, Invalid, NoBitmap };

// Seeks before every read, because Decode's header read leaves the position after the head rather
// than at pixelOffset. A failed seek or a short read gives false, which callers report as Invalid.
bool ReadAt(FILE* file, size_t offset, void* dest, size_t size)
{
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 &&
           std::fread(dest, 1, size, file) == size;
}

// Where the fourth byte of a converted 32-bit pixel comes from: the alpha mask, or else the bits
// no colour uses when they form one field.
uint32_t FourthByteMask(const BmpLayout& layout)
{
    if (layout.alphaMask) return layout.alphaMask;
    // Example: masks 0x7C00, 0x03E0 and 0x001F leave rest 0xFFFF8000. Shifted is 0x1FFFF, and
    // 0x1FFFF & 0x20000 is 0, so the top 17 bits form one field and are used. A rest of 0x80000001
    // is not one run and gives 0.
    const uint32_t rest = ~(layout.masks[0] | layout.masks[1] | layout.masks[2]);
    if (rest == 0) return 0;
    const uint32_t shifted = rest >> std::countr_zero(rest);
    return (shifted & (shifted + 1)) == 0 ? rest : 0;
}

// 32-bit pixels with their own masks become blue, green, red and the fourth byte.
Outcome ConvertBitFields32(const ImageBitmap& raw, const BmpLayout& layout, ImageBitmap& out)
{
    out = ImageBitmap::Create(layout.width, layout.height, 32, layout.topDown);
    if (!out) return Outcome::NoBitmap;
    if (!GetDibBits(raw, 32, layout.topDown, out.Bits(), out.ImageSize())) return Outcome::NoBitmap;
    const uint32_t fourth = FourthByteMask(layout);
    if (!fourth) return Outcome::Ok;
    // Scales the field to 0..255. For 0xC0000000, shift is 30 and maximum 3, so a field value of 2
    // becomes 2 * 255 / 3 = 170. The product is taken in 64 bits because a full 32-bit field times
    // 255 would overflow 32 bits.
    const int shift = std::countr_zero(fourth);
    const uint32_t maximum = fourth >> shift;
    const size_t pixels = static_cast<size_t>(layout.width) * static_cast<size_t>(layout.height);
    // Rows are padded to 4 bytes already at 32 bits, so the pixels are contiguous.
    for (size_t i = 0; i < pixels; ++i) {
        uint32_t p;
        std::memcpy(&p, raw.Bits() + 4 * i, 4);
        const uint64_t value = (p & fourth) >> shift;
        out.Bits()[4 * i + 3] = static_cast<uint8_t>(value * 255 / maximum);
    }
    return Outcome::Ok;
}

Outcome DecodeRle(FILE* file, uint64_t fileSize, const BmpLayout& layout, ImageBitmap& image)
{
    // ParseBmpLayout checks offsets against fileSize, so this subtraction does not wrap. At least
    // one byte is allocated so that an empty stream still has a buffer.
    const size_t streamSize = fileSize - layout.pixelOffset;
    std::unique_ptr<uint8_t[]> stream(new (std::nothrow) uint8_t[streamSize ? streamSize : 1]);
    if (!stream) return Outcome::NoBitmap;
    if (!ReadAt(file, layout.pixelOffset, stream.get(), streamSize)) return Outcome::Invalid;
    // Created bottom-up, the order ExpandBmpRle writes rows in. Its result is not checked, so a
    // short or damaged stream still yields the rows decoded so far.
    image = ImageBitmap::Create(layout.width, layout.height, layout.bitCount, false, layout.table);
    if (!image) return Outcome::NoBitmap;
    ExpandBmpRle(stream.get(), streamSize, image);
    return Outcome::Ok;
}

Outcome DecodeRows(FILE* file, const BmpLayout& layout, ImageBitmap& image)
{
    const bool bitFields = layout.compression == BI_BITFIELDS;
    const bool convert = bitFields && layout.bitCount == 32 && layout.masks != kMasks888;
    // 16-bit bit fields keep their masks; 32-bit ones are converted after reading.
    ImageBitmap raw = ImageBitmap::Create(layout.width, layout.height, layout.bitCount,
                                          layout.topDown, layout.table,
                                          bitFields ? &layout.masks : nullptr);
    if (!raw) return Outcome::NoBitmap;
    if (!ReadAt(file, layout.pixelOffset, raw.Bits(), raw.ImageSize())) return Outcome::Invalid;
    if (!convert) {
        image = std::move(raw);
        return Outcome::Ok;
    }
    return ConvertBitFields32(raw, layout, image);
}

Outcome Decode(FILE* file, ImageBitmap& image)
{
    struct stat info {};
    if (fstat(fileno(file), &info) != 0 || info.st_size < 0) return Outcome::Invalid;
    const uint64_t fileSize = static_cast<uint64_t>(info.st_size);

    uint8_t head[kBmpMaxHeadBytes];
    const size_t headSize = fileSize < sizeof head ? static_cast<size_t>(fileSize) : sizeof head;
    if (std::fread(head, 1, headSize, file) != headSize) return Outcome::Invalid;

    BmpLayout layout;
    switch (ParseBmpLayout(head, headSize, fileSize, layout)) {
    case BmpCheck::Invalid: return Outcome::Invalid;
    // A size over the cap is reported like a failed allocation, not as a bad file.
    case BmpCheck::TooLarge: return Outcome::NoBitmap;
    case BmpCheck::Ok: break;
    }
    const bool rle = layout.compression == BI_RLE8 || layout.compression == BI_RLE4;
    return rle ? DecodeRle(file, fileSize, layout, image) : DecodeRows(file, layout, image);
}

}  // namespace

// The caller's image is reset first and replaced only on success, so a failure leaves it empty.
// The NoBitmap error text carries no file name.
int ReadBmpImageFrom(int fd, const wchar_t* path, ImageBitmap& image, ErrorText& error)
{
    image.Reset();
    const std::wstring name = path ? path : L"";
    FilePtr file = ReadStreamOn(fd);
    if (!file) {
        error = L"failed to read " + name + L": unable to open file";
        return 0;
    }
    ImageBitmap decoded;
    switch (Decode(file.get(), decoded)) {
    case Outcome::Ok:
        image = std::move(decoded);
        return 1;
    case Outcome::Invalid:
        error = L"failed to read " + name + L": invalid or unsupported bitmap file";
        return 0;
    case Outcome::NoBitmap:
        break;
    }
    error = L"failed to create bitmap";
    return 0;
}

int ReadBmpImage(const wchar_t* path, ImageBitmap& image, ErrorText& error)
{
    return ReadPictureFile(path, image, nullptr, error, [&](int fd) { return ReadBmpImageFrom(fd, path, image, error); });
}
