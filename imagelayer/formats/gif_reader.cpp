/*
 * Reads a GIF into a 24-bit top-down image and a 1-bit transparency mask. ReadGif walks the blocks
 * in order: a graphic control extension sets the transparency of the next image and may mark the
 * file as animated, other extensions are skipped, and each image is decoded by ReadOneImage
 * through ReadGifImageData and then composited onto the shared Canvas by DrawImage. The first
 * image is held back, so that a lone image covering the whole screen can become the result
 * directly through FinishSingleImage. Otherwise the composited canvas is reduced to its smallest
 * depth. Reading stops at the trailer, or at the second image once a nonzero delay has been seen.
 */
#include "imagelayer/formats/gif.h"
#include "imagelayer/formats/picture_read.h"

#include "imagelayer/bitdepth.h"
#include "base/checked_size.h"
#include "base/file_bytes.h"
#include "imagelayer/formats/gif_blocks.h"
#include "imagelayer/formats/gif_lzw.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Buffers from calloc must be released with free, not delete.
struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};

// Next row of an interlaced image: passes start at rows 0, 4, 2, 1 and step 8, 8, 4, 2.
// Returns false when every pass is done.
bool NextInterlacedRow(int& pass, int& y, int height)
{
    static constexpr int kStart[4] = {0, 4, 2, 1};
    static constexpr int kStep[4] = {8, 8, 4, 2};
    // The caller starts at pass 0, row 0. For height 10 the rows go 0, 8, then 4, then 2, 6, then
    // 1, 3, 5, 7, 9.
    y += kStep[pass];
    // A loop rather than one step, because a later pass may also start beyond the image. With
    // height 1, starts 4, 2 and 1 are all skipped and the function returns false.
    while (y >= height) {
        if (++pass == 4) return false;
        y = kStart[pass];
    }
    return true;
}

struct Canvas {
    ImageBitmap image;  // 24 bits, top-down; the background is painted when an image is drawn
    MaskBitmap mask;    // 1 bit, top-down, {white, black}; bit 1 is transparent
    // The colour of the global table's background entry, or 0 when there is none.
    RgbQuad background = 0;
    // Set by the first PaintBackground, so the background is painted once, just before the first
    // image is drawn.
    bool painted = false;
};

void PaintBackground(Canvas& canvas)
{
    if (canvas.painted) return;
    canvas.painted = true;
    const RgbQuad colour = canvas.background;
    for (int y = 0; y < canvas.image.Height(); ++y) {
        uint8_t* row = canvas.image.Row(y);
        for (int x = 0; x < canvas.image.Width(); ++x) {
            row[3 * x] = static_cast<uint8_t>(QuadBlue(colour));
            row[3 * x + 1] = static_cast<uint8_t>(QuadGreen(colour));
            row[3 * x + 2] = static_cast<uint8_t>(QuadRed(colour));
        }
    }
}

// One image's indices as decoded, with what drawing them takes.
struct DecodedImage {
    gif::ImageDescriptor d;
    RgbQuad table[256];
    // -1 means no transparent index; decoded indices are 0..255 and never equal it.
    int transparentIndex = -1;
    // An image that covers the screen exactly decodes into an 8-bit bitmap that can become the
    // result; any other into a buffer of its own.
    ImageBitmap bitmap;
    // Owns the pixels when the image does not cover the screen; rows and stride then point into it
    // with stride = width.
    std::unique_ptr<uint8_t, FreeDeleter> buffer;
    uint8_t* rows = nullptr;
    size_t stride = 0;
};

void DrawImage(Canvas& canvas, const DecodedImage& image)
{
    PaintBackground(canvas);
    const gif::ImageDescriptor& d = image.d;
    const int screenWidth = canvas.image.Width();
    const int screenHeight = canvas.image.Height();
    const int transparentIndex = image.transparentIndex;
    for (int r = 0; r < d.height; ++r) {
        const int y = d.top + r;
        // Rows below the screen are clipped.
        if (y >= screenHeight) break;
        uint8_t* out = canvas.image.Row(y);
        uint8_t* maskRow = canvas.mask.Row(y);
        const uint8_t* in = image.rows + static_cast<size_t>(r) * image.stride;
        // Columns past the right edge are clipped; when left is at or beyond the screen width this
        // is zero or less and nothing is drawn.
        const int columns = std::min(d.width, screenWidth - d.left);
        for (int c = 0; c < columns; ++c) {
            const int x = d.left + c;
            // Mask bits run most significant first, e.g. x = 10 uses byte 1, bit 0x20.
            const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
            uint8_t& maskByte = maskRow[x >> 3];
            // The transparent index only fills what no earlier image has covered.
            if (in[c] == transparentIndex) {
                // A set bit means no earlier image covered the pixel. In that case the colour is
                // still written, but the pixel stays transparent in the mask.
                if (!(maskByte & bit)) continue;
            } else {
                // An opaque pixel clears its mask bit for good, so later transparent pixels leave
                // it alone.
                maskByte &= static_cast<uint8_t>(~bit);
            }
            const RgbQuad colour = image.table[in[c]];
            uint8_t* p = out + 3 * static_cast<size_t>(x);
            p[0] = static_cast<uint8_t>(QuadBlue(colour));
            p[1] = static_cast<uint8_t>(QuadGreen(colour));
            p[2] = static_cast<uint8_t>(QuadRed(colour));
        }
    }
}

// Reads one image behind its separator. False when the read must fail.
bool ReadOneImage(CheckedFileReader& file, const Canvas& canvas, const RgbQuad* globalTable,
                  const gif::GraphicControl& control, DecodedImage& image, ErrorText& error)
{
    gif::ImageDescriptor& d = image.d;
    if (!gif::ReadImageDescriptor(file, d)) return false;
    if (d.HasLocalTable()) {
        // A local table replaces the global one for this image only.
        if (!gif::ReadColorTable(file, gif::TableEntries(d.packed), image.table)) return false;
    } else if (globalTable) {
        std::copy(globalTable, globalTable + 256, image.table);
    } else {
        // An image with no colour table of either kind fails the read.
        return false;
    }
    image.transparentIndex = control.transparent ? control.transparentIndex : -1;

    const size_t count = static_cast<size_t>(d.width) * static_cast<size_t>(d.height);
    // Rejects images whose index buffer would exceed the bitmap size limit before anything is
    // allocated.
    if (count > checked::kMaxBitmapBytes) return false;
    // Only an exact cover of the screen gets an 8-bit bitmap that FinishSingleImage can take over
    // as the result.
    if (d.left == 0 && d.top == 0 && d.width == canvas.image.Width() && d.height == canvas.image.Height()) {
        image.bitmap = ImageBitmap::Create(d.width, d.height, 8, true);
        if (!image.bitmap) return false;
        image.rows = image.bitmap.Bits();
        image.stride = image.bitmap.Stride();
    } else {
        // Zero-filled, so pixels the data never reaches keep index 0; a zero-size image still gets
        // one byte, so the pointer is not null.
        image.buffer.reset(static_cast<uint8_t*>(std::calloc(count ? count : 1, 1)));
        if (!image.buffer) return false;
        image.rows = image.buffer.get();
        image.stride = static_cast<size_t>(d.width);
    }
    ReadGifImageData(image.rows, image.stride, file, d.width, d.height, d.Interlaced(), error);
    // ReadGifImageData reports failure only through error, so an empty error means the data
    // decoded.
    return error.empty();
}

// Index of `colour` in `colours`, added when new.
uint8_t SlotOf(std::vector<RgbQuad>& colours, RgbQuad colour)
{
    // A linear search is enough, because at most 256 distinct colours arrive.
    const auto found = std::find(colours.begin(), colours.end(), colour);
    if (found != colours.end()) return static_cast<uint8_t>(found - colours.begin());
    colours.push_back(colour);
    return static_cast<uint8_t>(colours.size() - 1);
}

// The result of a file whose one image covers the screen, taken from its indices without a
// 24-bit canvas: what reducing that canvas gives, colours in order of first appearance.
void FinishSingleImage(Canvas& canvas, DecodedImage& image)
{
    ImageBitmap& bitmap = image.bitmap;
    const int width = bitmap.Width();
    // The mask starts all transparent, and only pixels whose index differs from the transparent
    // one clear their bit.
    if (image.transparentIndex >= 0) {
        for (int y = 0; y < bitmap.Height(); ++y) {
            const uint8_t* row = bitmap.Row(y);
            uint8_t* maskRow = canvas.mask.Row(y);
            for (int x = 0; x < width; ++x)
                if (row[x] != image.transparentIndex) maskRow[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
        }
    }
    std::vector<RgbQuad> colours;
    colours.reserve(256);
    // Maps each file index to its new slot, so each index is looked up once. Two indices with the
    // same colour share a slot through SlotOf.
    int slot[256];
    std::fill(slot, slot + 256, -1);
    for (int y = 0; y < bitmap.Height(); ++y) {
        uint8_t* row = bitmap.Row(y);
        for (int x = 0; x < width; ++x) {
            int s = slot[row[x]];
            if (s < 0) s = slot[row[x]] = SlotOf(colours, image.table[row[x]]);
            // The indices are rewritten in place to the new slots. There are at most 256 of them,
            // so they fit in a byte.
            row[x] = static_cast<uint8_t>(s);
        }
    }
    const bool fewColours = colours.size() <= 16;
    bitmap.SetColorTable(std::move(colours));
    // The depth is reduced only when 16 or fewer colours remain. Otherwise the bitmap stays 8-bit
    // with its compacted table.
    if (fewColours) MinimizeBitDepth(bitmap);
    // The decoded bitmap replaces the 24-bit canvas, which is discarded unpainted.
    canvas.image = std::move(bitmap);
}

int ReadGif(CheckedFileReader& file, Canvas& canvas, ErrorText& error)
{
    char signature[7];
    uint8_t screen[7];
    // After the signature come the 7 bytes of the logical screen descriptor.
    if (!gif::ReadSignature(file, signature) || !file.Read(screen, 7)) return 0;
    const int width = screen[0] | screen[1] << 8;
    const int height = screen[2] | screen[3] << 8;
    const int packed = screen[4];
    const int background = screen[5];
    RgbQuad globalTable[256];
    const bool hasGlobalTable = packed & 0x80;
    if (hasGlobalTable && !gif::ReadColorTable(file, gif::TableEntries(packed), globalTable)) return 0;

    // The canvas's pages are taken only once an image is drawn on it.
    canvas.image = ImageBitmap::Create(width, height, 24, true);
    if (canvas.image.IsEmpty()) return 0;
    canvas.mask = ImageBitmap::Create(width, height, 1, true, {MakeRgbQuad(255, 255, 255), 0});
    if (canvas.mask.IsEmpty()) return 0;
    // A background index beyond the global table, or no global table at all, gives colour 0.
    canvas.background = hasGlobalTable && background < gif::TableEntries(packed) ? globalTable[background] : 0;
    // Every mask bit starts at 1, so each pixel is transparent until an opaque image pixel covers
    // it.
    std::memset(canvas.mask.Bits(), 0xFF, canvas.mask.ImageSize());

    gif::GraphicControl control;
    bool delaySeen = false, anyTransparent = false;
    int images = 0;
    // The first image waits: alone and covering the screen it becomes the result as it is.
    DecodedImage first;
    for (;;) {
        uint8_t block;
        // The file ending before a trailer fails the whole read.
        if (!file.U8(block)) return 0;
        if (block == gif::kExtension) {
            uint8_t label;
            if (!file.U8(label)) return 0;
            if (label == gif::kGraphicControl) {
                if (!gif::ReadGraphicControl(file, control)) return 0;
                // One nonzero delay marks the file as an animation for the rest of the read.
                if (control.delay != 0) delaySeen = true;
            } else if (!gif::SkipSubBlocks(file, error)) {
                return 0;
            }
        } else if (block == gif::kImageSeparator) {
            // An animation shows its first frame; what follows is not read.
            if (images > 0 && delaySeen) break;
            // A second image means compositing is needed: the held first image is drawn first,
            // then released.
            if (images == 1) {
                DrawImage(canvas, first);
                first = DecodedImage();
            }
            if (images == 0) {
                if (!ReadOneImage(file, canvas, hasGlobalTable ? globalTable : nullptr, control, first, error))
                    return 0;
            } else {
                DecodedImage image;
                if (!ReadOneImage(file, canvas, hasGlobalTable ? globalTable : nullptr, control, image, error))
                    return 0;
                DrawImage(canvas, image);
            }
            // Transparency applies only to the image that follows its control block, so it is
            // cleared after use. The delay flag stays set.
            anyTransparent |= control.transparent;
            ++images;
            control.transparent = false;
        } else if (block == gif::kTrailer) {
            if (images > 0) break;
            error = L"file does not contain an image";
            return 0;
        } else if (images == 0) {
            return 0;
        }
    }
    // first.bitmap is set only when the lone image covered the screen exactly.
    if (images == 1 && first.bitmap) {
        FinishSingleImage(canvas, first);
    } else {
        // A lone image that does not cover the screen is composited now, so the uncovered area
        // shows the background.
        if (images == 1) DrawImage(canvas, first);
        MinimizeBitDepth(canvas.image);
    }
    // When no image declared transparency, the mask is dropped, including over areas no image
    // covered.
    if (!anyTransparent) canvas.mask.Reset();
    return 1;
}

}  // namespace

void ReadGifImageData(uint8_t* pixels, size_t stride, CheckedFileReader& file, int width, int height,
                      bool interlaced, ErrorText& error)
{
    // The decoder tables are allocated without throwing, so a failed allocation becomes an
    // out-of-memory message.
    std::unique_ptr<LzwDecoderTables> tables(new (std::nothrow) LzwDecoderTables);
    if (!tables) {
        error = L"out of memory";
        return;
    }
    LzwDecoderTables& t = *tables;
    int zeroBlockSeen = 0;
    uint8_t minCodeSize;
    if (!file.U8(minCodeSize)) {
        error = L"read error / unexpected end of file";
        return;
    }
    // The init call checks the minimum code size; an invalid one leaves "data error" and stops
    // here.
    if (LzwDecode(t, file, 1, minCodeSize, &zeroBlockSeen, error) < 0) return;

    // An empty image decodes no rows and goes straight to the check for trailing data.
    bool allRows = width <= 0 || height <= 0;
    int value = 0;
    int pass = 0, y = 0;
    while (!allRows) {
        uint8_t* row = pixels + static_cast<size_t>(y) * stride;
        // A short row means the codes ended or broke, with the negative result left in value.
        if (LzwDecodeRun(t, file, row, width, &zeroBlockSeen, error, value) < width) break;
        if (interlaced) allRows = !NextInterlacedRow(pass, y, height);
        else allRows = ++y >= height;
    }
    if (allRows) {
        // With every row filled, the next result should be -2 from the end code or -1 after the
        // terminator. A pixel value means there is data beyond the image.
        value = LzwDecode(t, file, 0, 0, &zeroBlockSeen, error);
        if (value >= 0) error = L"invalid trailing data";
    }
    // Codes that run out after the terminator end the image: undecoded pixels keep index 0.
    if (LzwEndedEarly(t, value)) error.clear();
}

int ReadGifImageFrom(int fd, const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error)
{
    // Outputs are cleared first, so a failed read leaves them empty.
    error.clear();
    image.Reset();
    mask.Reset();
    CheckedFileReader file(fd);
    if (!file.IsOpen()) {
        error = L"failed to open file for reading";
        return 0;
    }
    Canvas canvas;
    if (!ReadGif(file, canvas, error)) {
        // A generic message is used only when the failing step left none of its own.
        if (error.empty()) error = std::wstring(L"an error occurred while reading ") + path;
        return 0;
    }
    image = std::move(canvas.image);
    mask = std::move(canvas.mask);
    return 1;
}

int ReadGifImage(const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error)
{
    return ReadPictureFile(path, image, &mask, error, [&](int fd) { return ReadGifImageFrom(fd, path, image, mask, error); });
}
