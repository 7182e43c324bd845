#include "imagelayer/formats/psd_pixels.h"

#include "imagelayer/checked_size.h"
#include "imagelayer/color_models.h"
#include "imagelayer/formats/psd.h"

#include <cstring>
#include <new>

int UnpackBits(CheckedFileReader& file, uint8_t* out, size_t count)
{
    size_t produced = 0;
    while (produced < count) {
        const int header = file.Get();
        if (header < 0) return 0;
        const int n = static_cast<int8_t>(header);
        if (n >= 0) {
            const size_t length = static_cast<size_t>(n) + 1;
            if (length > count - produced || !file.Read(out + produced, length)) return 0;
            produced += length;
        } else if (n != -128) {
            const size_t length = static_cast<size_t>(1 - n);
            const int value = file.Get();
            if (length > count - produced || value < 0) return 0;
            std::memset(out + produced, value, length);
            produced += length;
        }
    }
    return 1;
}

std::unique_ptr<uint8_t[]> ReadPsdChannel(CheckedFileReader& file, int compression, int width,
                                          int height, ErrorText& error)
{
    if ((compression != 0 && compression != 1) || width <= 0 || height <= 0) return nullptr;
    size_t count;
    if (!checked::Mul(static_cast<size_t>(width), static_cast<size_t>(height), count) ||
        count > checked::kMaxBitmapBytes) {
        error = L"out of memory";
        return nullptr;
    }
    // The file must still hold the data: every byte raw, or two bytes per 128 packed.
    const uint64_t least = compression == 0 ? count
                                            : uint64_t(height) * 2 * ((uint64_t(width) + 127) / 128);
    if (least > file.Remaining()) return nullptr;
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

using Plane = std::unique_ptr<uint8_t[]>;

// A layer channel opens with its own compression; PackBits adds a row table to pass over.
bool ReadLayerCompression(CheckedFileReader& file, int height, int& compression)
{
    uint16_t value;
    if (!file.U16BE(value) || value > 1) return false;
    compression = value;
    return compression == 0 || file.Skip(2ull * static_cast<uint64_t>(height));
}

Plane ReadChannel(CheckedFileReader& file, const PixelSource& s, ErrorText& error)
{
    int compression = s.compression;
    if (s.layer && !ReadLayerCompression(file, s.height, compression)) return nullptr;
    return ReadPsdChannel(file, compression, s.width, s.height, error);
}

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

void CopyPlane(ImageBitmap& bitmap, const uint8_t* plane, int width, int height)
{
    for (int y = 0; y < height; ++y)
        std::memcpy(bitmap.Row(y), plane + static_cast<size_t>(y) * static_cast<size_t>(width),
                    static_cast<size_t>(width));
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

// Red, green and blue planes into a 24-bit bitmap.
bool FillRgb(const PixelSource& s, Plane planes[3], ImageBitmap& image, ErrorText& error)
{
    if (!CreateBitmap(image, s, 24, {}, error)) return false;
    const size_t width = static_cast<size_t>(s.width);
    for (int y = 0; y < s.height; ++y) {
        const size_t at = static_cast<size_t>(y) * width;
        const uint8_t *r = planes[0].get() + at, *g = planes[1].get() + at, *b = planes[2].get() + at;
        uint8_t* out = image.Row(y);
        for (size_t x = 0; x < width; ++x, out += 3) {
            out[0] = b[x];
            out[1] = g[x];
            out[2] = r[x];
        }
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

    if (s.layer && s.transparency) {
        if (!CreateBitmap(mask, s, 8, GreyTable(), error)) return false;
        Plane alpha = ReadChannel(file, s, error);
        if (!alpha) return false;
        CopyPlane(mask, alpha.get(), s.width, s.height);
    }
    if (s.mode == Bitmap) return ReadBitmapMode(file, s, image, error);

    Plane planes[4];
    for (int c = 0; c < colourChannels; ++c)
        if (!(planes[c] = ReadChannel(file, s, error))) return false;

    const size_t count = static_cast<size_t>(s.width) * static_cast<size_t>(s.height);
    switch (s.mode) {
    case Grayscale:
    case Duotone:
    case Indexed:
        if (!CreateBitmap(image, s, 8, s.mode == Indexed ? s.indexedTable : GreyTable(), error)) return false;
        CopyPlane(image, planes[0].get(), s.width, s.height);
        return true;
    case Cmyk:
        // The format stores 255 for no ink.
        for (size_t i = 0; i < count; ++i)
            CmykToRgb(255 - planes[0][i], 255 - planes[1][i], 255 - planes[2][i], 255 - planes[3][i],
                      &planes[0][i], &planes[1][i], &planes[2][i]);
        planes[3].reset();
        return FillRgb(s, planes, image, error);
    case Lab:
        for (size_t i = 0; i < count; ++i) {
            uint8_t* r = &planes[0][i];
            uint8_t* g = &planes[1][i];
            uint8_t* b = &planes[2][i];
            LabToXyz(*r, *g, *b, r, g, b);
            XyzToRgb(*r, *g, *b, r, g, b);
            ApplySrgbGamma(r, g, b);
        }
        return FillRgb(s, planes, image, error);
    default:
        return FillRgb(s, planes, image, error);
    }
}

}  // namespace psd
