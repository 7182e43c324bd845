#include "imagelayer/formats/gif.h"

#include "imagelayer/bitdepth.h"
#include "imagelayer/checked_size.h"
#include "imagelayer/formats/file_bytes.h"
#include "imagelayer/formats/gif_blocks.h"
#include "imagelayer/formats/gif_lzw.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};

// Next row of an interlaced image: passes start at rows 0, 4, 2, 1 and step 8, 8, 4, 2.
// Returns false when every pass is done.
bool NextInterlacedRow(int& pass, int& y, int height)
{
    static constexpr int kStart[4] = {0, 4, 2, 1};
    static constexpr int kStep[4] = {8, 8, 4, 2};
    y += kStep[pass];
    while (y >= height) {
        if (++pass == 4) return false;
        y = kStart[pass];
    }
    return true;
}

struct Canvas {
    ImageBitmap image;  // 24 bits, top-down
    MaskBitmap mask;    // 1 bit, top-down, {white, black}; bit 1 is transparent
};

void DrawImage(Canvas& canvas, const gif::ImageDescriptor& d, const uint8_t* pixels,
               const RgbQuad table[256], const gif::GraphicControl& control)
{
    const int screenWidth = canvas.image.Width();
    const int screenHeight = canvas.image.Height();
    const int transparentIndex = control.transparent ? control.transparentIndex : -1;
    for (int r = 0; r < d.height; ++r) {
        const int y = d.top + r;
        if (y >= screenHeight) break;
        uint8_t* out = canvas.image.Row(y);
        uint8_t* maskRow = canvas.mask.Row(y);
        const uint8_t* in = pixels + static_cast<size_t>(r) * static_cast<size_t>(d.width);
        const int columns = std::min(d.width, screenWidth - d.left);
        for (int c = 0; c < columns; ++c) {
            const int x = d.left + c;
            const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
            uint8_t& maskByte = maskRow[x >> 3];
            // The transparent index only fills what no earlier image has covered.
            if (in[c] == transparentIndex) {
                if (!(maskByte & bit)) continue;
            } else {
                maskByte &= static_cast<uint8_t>(~bit);
            }
            const RgbQuad colour = table[in[c]];
            uint8_t* p = out + 3 * static_cast<size_t>(x);
            p[0] = static_cast<uint8_t>(QuadBlue(colour));
            p[1] = static_cast<uint8_t>(QuadGreen(colour));
            p[2] = static_cast<uint8_t>(QuadRed(colour));
        }
    }
}

// Reads one image behind its separator and draws it. False when the read must fail.
bool ReadOneImage(CheckedFileReader& file, Canvas& canvas, const RgbQuad* globalTable,
                  const gif::GraphicControl& control, ErrorText& error)
{
    gif::ImageDescriptor d;
    if (!gif::ReadImageDescriptor(file, d)) return false;
    RgbQuad localTable[256];
    const RgbQuad* table = globalTable;
    if (d.HasLocalTable()) {
        if (!gif::ReadColorTable(file, gif::TableEntries(d.packed), localTable)) return false;
        table = localTable;
    }
    if (!table) return false;

    const size_t count = static_cast<size_t>(d.width) * static_cast<size_t>(d.height);
    if (count > checked::kMaxBitmapBytes) return false;
    std::unique_ptr<uint8_t, FreeDeleter> pixels(static_cast<uint8_t*>(std::calloc(count ? count : 1, 1)));
    if (!pixels) return false;
    ReadGifImageData(pixels.get(), file, d.width, d.height, d.Interlaced(), error);
    if (!error.empty()) return false;
    DrawImage(canvas, d, pixels.get(), table, control);
    return true;
}

int ReadGif(CheckedFileReader& file, Canvas& canvas, ErrorText& error)
{
    char signature[7];
    uint8_t screen[7];
    if (!gif::ReadSignature(file, signature) || !file.Read(screen, 7)) return 0;
    const int width = screen[0] | screen[1] << 8;
    const int height = screen[2] | screen[3] << 8;
    const int packed = screen[4];
    const int background = screen[5];
    RgbQuad globalTable[256];
    const bool hasGlobalTable = packed & 0x80;
    if (hasGlobalTable && !gif::ReadColorTable(file, gif::TableEntries(packed), globalTable)) return 0;

    canvas.image = ImageBitmap::Create(width, height, 24, true);
    if (canvas.image.IsEmpty()) return 0;
    canvas.mask = ImageBitmap::Create(width, height, 1, true, {MakeRgbQuad(255, 255, 255), 0});
    if (canvas.mask.IsEmpty()) return 0;
    const RgbQuad backColour =
        hasGlobalTable && background < gif::TableEntries(packed) ? globalTable[background] : 0;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = canvas.image.Row(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<uint8_t>(QuadBlue(backColour));
            row[3 * x + 1] = static_cast<uint8_t>(QuadGreen(backColour));
            row[3 * x + 2] = static_cast<uint8_t>(QuadRed(backColour));
        }
    }
    std::memset(canvas.mask.Bits(), 0xFF, canvas.mask.ImageSize());

    gif::GraphicControl control;
    bool delaySeen = false, imageRead = false, anyTransparent = false;
    for (;;) {
        uint8_t block;
        if (!file.U8(block)) return 0;
        if (block == gif::kExtension) {
            uint8_t label;
            if (!file.U8(label)) return 0;
            if (label == gif::kGraphicControl) {
                if (!gif::ReadGraphicControl(file, control)) return 0;
                if (control.delay != 0) delaySeen = true;
            } else if (!gif::SkipSubBlocks(file, error)) {
                return 0;
            }
        } else if (block == gif::kImageSeparator) {
            // An animation shows its first frame; what follows is not read.
            if (imageRead && delaySeen) break;
            if (!ReadOneImage(file, canvas, hasGlobalTable ? globalTable : nullptr, control, error))
                return 0;
            anyTransparent |= control.transparent;
            imageRead = true;
            control.transparent = false;
        } else if (block == gif::kTrailer) {
            if (imageRead) break;
            error = L"file does not contain an image";
            return 0;
        } else if (!imageRead) {
            return 0;
        }
    }
    if (!anyTransparent) canvas.mask.Reset();
    return 1;
}

}  // namespace

void ReadGifImageData(uint8_t* pixels, CheckedFileReader& file, int width, int height, bool interlaced,
                      ErrorText& error)
{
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
    if (LzwDecode(t, file, 1, minCodeSize, &zeroBlockSeen, error) < 0) return;

    bool allRows = width <= 0 || height <= 0;
    int value = 0;
    int pass = 0, y = 0;
    while (!allRows) {
        uint8_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x) {
            value = LzwDecode(t, file, 0, 0, &zeroBlockSeen, error);
            if (value < 0) break;
            row[x] = static_cast<uint8_t>(value);
        }
        if (value < 0) break;
        if (interlaced) allRows = !NextInterlacedRow(pass, y, height);
        else allRows = ++y >= height;
    }
    if (allRows) {
        value = LzwDecode(t, file, 0, 0, &zeroBlockSeen, error);
        if (value >= 0) error = L"invalid trailing data";
    }
    // Codes that run out after the terminator end the image: undecoded pixels keep index 0.
    if (value == -1 && t.stop == LzwStop::EndOfData) error.clear();
}

int ReadGifImage(const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error)
{
    error.clear();
    image.Reset();
    mask.Reset();
    CheckedFileReader file(path);
    if (!file.IsOpen()) {
        error = L"failed to open file for reading";
        return 0;
    }
    Canvas canvas;
    if (!ReadGif(file, canvas, error)) {
        if (error.empty()) error = std::wstring(L"an error occurred while reading ") + path;
        return 0;
    }
    MinimizeBitDepth(canvas.image);
    image = std::move(canvas.image);
    mask = std::move(canvas.mask);
    return 1;
}
