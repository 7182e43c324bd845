#include "imagelayer/clipboard.h"

#include "base/utf8.h"
#include "imagelayer/formats/codec_support.h"
#include "imagelayer/formats/png_codec.h"
#include "imagelayer/formats/png_library.h"

#include <cstring>
#include <new>
#include <vector>

// Another program's PNG is decoded by libpng straight into the rows of the clipboard's bitmap:
// nothing deeper than that bitmap is ever held, whatever the file's own depth.

namespace {

struct PasteReader {
    explicit PasteReader(ErrorText& error) : error(&error) {}
    ~PasteReader()
    {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    PasteReader(const PasteReader&) = delete;
    PasteReader& operator=(const PasteReader&) = delete;

    ErrorText* error;
    const uint8_t* next = nullptr;
    size_t left = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_uint_32 width = 0, height = 0;
    int colorType = 0, fileDepth = 0;
    ImageBitmap image;
    std::vector<png_bytep> rows;
};

[[noreturn]] void PasteError(png_structp png, png_const_charp message)
{
    auto* error = static_cast<ErrorText*>(png_get_error_ptr(png));
    try {
        *error = L"the image cannot be read: " + Utf8ToWide(message ? message : "");
    } catch (const std::bad_alloc&) {
    }
    png_longjmp(png, 1);
}

void ReadBytes(png_structp png, png_bytep out, size_t length)
{
    auto* r = static_cast<PasteReader*>(png_get_io_ptr(png));
    if (length > r->left) png_error(png, "the data ends early");
    std::memcpy(out, r->next, length);
    r->next += length;
    r->left -= length;
}

void ReadHeader(PasteReader& r)
{
    png_set_read_fn(r.png, &r, ReadBytes);
    png_read_info(r.png, r.info);
    png_get_IHDR(r.png, r.info, &r.width, &r.height, &r.fileDepth, &r.colorType, nullptr, nullptr, nullptr);
}

// Every shape becomes blue, green, red and a fourth byte: palette, grey and low depths expand,
// 16-bit samples keep their high byte as a file's do, and a picture without alpha gets 0xFF.
void AskForScreenPixels(PasteReader& r)
{
    png_set_expand(r.png);
    png_set_strip_16(r.png);
    if (!(r.colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(r.png);
    png_set_bgr(r.png);
    png_set_filler(r.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    if (png_get_rowbytes(r.png, r.info) != size_t{4} * r.width) png_error(r.png, "unexpected row size");
}

void ReadRows(PasteReader& r)
{
    png_read_image(r.png, r.rows.data());
    png_read_end(r.png, nullptr);
}

// The alpha channel is dropped as the rest of the program drops it: the colour stays, opaque.
void MakeOpaque(ImageBitmap& image)
{
    for (int y = 0; y < image.Height(); ++y) {
        uint8_t* row = image.Row(y);
        for (int x = 0; x < image.Width(); ++x) row[4 * x + 3] = 0xFF;
    }
}

// The size check's reason, telling too when a file of the picture would open: the file reader
// keeps the picture at its own depth (24 bits for colour), the clipboard's bitmap at 32.
ErrorText TooLarge(const PasteReader& r)
{
    const int width = static_cast<int>(r.width), height = static_cast<int>(r.height);
    ErrorText reason = BeyondBitmapCap(width, height, 32);
    if (!reason.empty() && BeyondBitmapCap(width, height, PngBitmapDepth(r.colorType, r.fileDepth)).empty())
        reason += L" at the 32 bits a pixel of a pasted picture; saved to a file, it opens with Open Image";
    return reason;
}

bool Decode(PasteReader& r)
{
    if (!RunLibraryStep(png_jmpbuf(r.png), [&] { ReadHeader(r); })) return false;
    if (ErrorText reason = TooLarge(r); !reason.empty()) {
        *r.error = std::move(reason);
        return false;
    }
    if (!RunLibraryStep(png_jmpbuf(r.png), [&] { AskForScreenPixels(r); })) return false;
    r.image = ImageBitmap::Create(static_cast<int>(r.width), static_cast<int>(r.height), 32, false);
    if (!r.image) {
        *r.error = L"out of memory";
        return false;
    }
    r.rows.resize(r.height);
    for (int y = 0; y < r.image.Height(); ++y) r.rows[static_cast<size_t>(y)] = r.image.Row(y);
    if (!RunLibraryStep(png_jmpbuf(r.png), [&] { ReadRows(r); })) return false;
    if (png_get_color_type(r.png, r.info) & PNG_COLOR_MASK_ALPHA) MakeOpaque(r.image);
    return true;
}

}  // namespace

ImageBitmap ClipboardBitmapFromPng(const uint8_t* bytes, size_t length, ErrorText& error)
{
    error.clear();
    try {
        PasteReader r(error);
        r.next = bytes;
        r.left = bytes ? length : 0;
        r.png = CreatePixelReadStruct(&error, PasteError, IgnorePngWarning);
        if (r.png) r.info = png_create_info_struct(r.png);
        if (r.png && r.info && Decode(r)) return std::move(r.image);
    } catch (const std::bad_alloc&) {
        error = L"out of memory";
    }
    if (error.empty()) error = L"out of memory";  // libpng could not set itself up
    return {};
}
