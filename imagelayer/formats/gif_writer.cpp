/*
 * Saves one bitmap, with an optional on/off mask, as a single-image GIF89a. Every check that can
 * refuse the image runs before the file is opened: the size limit, the mask size, the mask's kind
 * and the palette, which is built from the 15-bit colours of the 16-bit pixel rows. The file then
 * gets the header and global table, an optional comment extension, a graphic control extension
 * when there is transparency, the LZW-coded image and the trailer. With transparency, palette slot
 * 0 is reserved, and WriteImageData writes index 0 for masked pixels and palette.indexOf for all
 * others.
 */
#include "imagelayer/formats/gif.h"

#include "imagelayer/bitdepth.h"
#include "imagelayer/bitmap_utils.h"
#include "base/file_bytes.h"
#include "imagelayer/formats/gif_lzw.h"
#include "base/utf8.h"

#include <algorithm>
#include <vector>

namespace {

// None means the mask has no black pixel, OnOff means it holds only pure black and pure white, and
// Partial means any other pixel occurs.
enum class MaskKind { None, OnOff, Partial };

// Reads the mask as 24-bit rows at three bytes a pixel. A channel sum of 0 is black and 765 (3 x
// 255) is white, and the first pixel that is neither returns Partial at once.
MaskKind ClassifyMask(const std::vector<uint8_t>& mask, int width, int height)
{
    const size_t stride = mask.size() / static_cast<size_t>(height);
    bool anyBlack = false;
    for (int y = 0; y < height; ++y) {
        const uint8_t* p = mask.data() + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x, p += 3) {
            const int sum = p[0] + p[1] + p[2];
            if (sum == 0) anyBlack = true;
            else if (sum != 765) return MaskKind::Partial;
        }
    }
    return anyBlack ? MaskKind::OnOff : MaskKind::None;
}

// Scales a 5-bit channel to 8 bits: 31 gives 255, and 16 gives 4080 / 31 = 131.
uint8_t Expand5(int v) { return static_cast<uint8_t>(v * 255 / 31); }

// The colour table: distinct 15-bit colours, most frequent first; equal counts keep their
// first-appearance order so the bytes written are reproducible.
struct Palette {
    // Colour and count pairs. After BuildPalette there are 256 of them, padded with zero entries.
    std::vector<ColorCount> entries;
    // One slot per 15-bit colour, holding -1 where the colour is not in the table.
    std::vector<int16_t> indexOf = std::vector<int16_t>(32768, -1);
    // The number of table entries in use, including the reserved transparent slot.
    int used = 0;
    // The index width in bits, at least 2; the table written has 2^bits entries.
    int bits = 2;
};

// False when there are more colours than the table can take.
bool BuildPalette(const std::vector<uint8_t>& pixels, size_t stride, int width, int height,
                  bool transparency, Palette& palette)
{
    // With transparency, slot 0 is a placeholder {0, 0} and the real colours start at index 1.
    const int start = transparency ? 1 : 0;
    // Maps each 15-bit colour to its entry while counting, so each pixel costs one lookup.
    std::vector<int32_t> position(32768, -1);
    auto& entries = palette.entries;
    if (transparency) entries.push_back({0, 0});
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = pixels.data() + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            // Reads a 16-bit little-endian pixel and drops its top bit.
            const int colour = (row[2 * x] | row[2 * x + 1] << 8) & 0x7FFF;
            int32_t& at = position[static_cast<size_t>(colour)];
            if (at < 0) {
                at = static_cast<int32_t>(entries.size());
                entries.push_back({static_cast<int16_t>(colour), 0});
            }
            ++entries[static_cast<size_t>(at)].count;
        }
    }
    // This is checked after counting, so the placeholder counts towards the 256 and at most 255
    // colours fit with transparency.
    if (entries.size() > 256) return false;
    const int distinct = static_cast<int>(entries.size()) - start;
    entries.resize(256, ColorCount{0, 0});
    std::stable_sort(entries.begin() + start, entries.end(), [](const ColorCount& a, const ColorCount& b) {
        return CompareColorCounts(&a, &b) < 0;
    });
    palette.used = start + distinct;
    while ((1 << palette.bits) < palette.used) ++palette.bits;
    // indexOf is filled after sorting so that its indices match the order of the table written.
    for (int i = start; i < palette.used; ++i)
        palette.indexOf[static_cast<size_t>(entries[static_cast<size_t>(i)].color)] = static_cast<int16_t>(i);
    return true;
}

void WriteHeader(CheckedFileWriter& out, int width, int height, const Palette& palette, bool transparency)
{
    const int b = palette.bits;
    out.Write("GIF89a", 6);
    out.U16LE(static_cast<uint16_t>(width));
    out.U16LE(static_cast<uint16_t>(height));
    // The packed byte sets the global-table flag, colour resolution and table size both b - 1, and
    // the sort flag. For b = 3 that is 0x80 | 0x20 | 0x08 | 0x02 = 0xAA. The background index and
    // aspect ratio follow as 0.
    out.Put(static_cast<uint8_t>(0x80 | (b - 1) << 4 | 0x08 | (b - 1)));
    out.Put(0);
    out.Put(0);
    // The table has 2^b zero-filled entries, so the transparent slot and any unused entries stay
    // black.
    std::vector<uint8_t> table(3u << b, 0);
    for (int i = transparency ? 1 : 0; i < palette.used; ++i) {
        const int colour = palette.entries[static_cast<size_t>(i)].color;
        // The 15-bit colour is split into three 5-bit fields, written highest first.
        table[3 * static_cast<size_t>(i)] = Expand5(colour >> 10 & 31);
        table[3 * static_cast<size_t>(i) + 1] = Expand5(colour >> 5 & 31);
        table[3 * static_cast<size_t>(i) + 2] = Expand5(colour & 31);
    }
    out.Write(table.data(), table.size());
}

void WriteComment(CheckedFileWriter& out, const wchar_t* comment)
{
    std::string text = WideToUtf8(comment);
    // One data sub-block holds at most 255 bytes, so longer text is cut at 255 bytes.
    if (text.size() > 255) text.resize(255);
    // These are the comment extension's introducer and label; an empty text writes only the block
    // terminator after them.
    out.Put(0x21);
    out.Put(0xFE);
    if (!text.empty()) {
        out.Put(static_cast<uint8_t>(text.size()));
        out.Write(text.data(), text.size());
    }
    out.Put(0);
}

// Encodes the image as indices, one row at a time. False when a write failed.
bool WriteImageData(CheckedFileWriter& out, const std::vector<uint8_t>& pixels, size_t stride,
                    const std::vector<uint8_t>& mask, int width, int height,
                    const Palette& palette, ErrorText& error)
{
    // The image separator, followed by left and top positions of 0.
    static const uint8_t kDescriptorStart[5] = {0x2C, 0, 0, 0, 0};
    out.Write(kDescriptorStart, 5);
    out.U16LE(static_cast<uint16_t>(width));
    out.U16LE(static_cast<uint16_t>(height));
    // The packed byte 0 means no local table and no interlacing.
    out.Put(0);
    if (out.Failed()) return false;

    LzwEncoderState state;
    if (!InitLzwEncoder(state, out, width, height, palette.bits, error)) return false;
    const size_t maskStride = mask.empty() ? 0 : mask.size() / static_cast<size_t>(height);
    std::vector<uint8_t> indices(static_cast<size_t>(width));
    bool ok = true;
    for (int y = 0; y < height && ok; ++y) {
        const uint8_t* row = pixels.data() + static_cast<size_t>(y) * stride;
        const uint8_t* maskRow = mask.empty() ? nullptr : mask.data() + static_cast<size_t>(y) * maskStride;
        for (int x = 0; x < width; ++x) {
            const int colour = (row[2 * x] | row[2 * x + 1] << 8) & 0x7FFF;
            // A mask pixel with a channel sum below 0x180 (384) is transparent and gets index 0.
            // The mask is on/off at this point, so black sums to 0.
            if (maskRow && maskRow[3 * x] + maskRow[3 * x + 1] + maskRow[3 * x + 2] < 0x180)
                indices[static_cast<size_t>(x)] = 0;
            else
                indices[static_cast<size_t>(x)] = static_cast<uint8_t>(palette.indexOf[static_cast<size_t>(colour)]);
        }
        // Each row is encoded as soon as it is built, and the loop stops after the first failed
        // encode.
        ok = LzwEncoder(state, indices.data(), indices.size()) != 0;
    }
    // Runs after the loop, whether or not the loop ended on a failure.
    FreeLzwEncoder(state);
    return ok;
}

}  // namespace

int WriteGifImageTo(int fd, const wchar_t* path, const ImageBitmap& image, const MaskBitmap& mask,
                    ErrorText& error, const wchar_t* comment)
{
    error.clear();
    const std::wstring name = path ? path : L"";
    const std::wstring writeError = L"an error occurred while writing to " + name + L". Image is not saved";
    int width, height;
    GetBitmapSize(image, &width, &height);
    // GIF stores width and height in 16-bit fields.
    if (width > 65535 || height > 65535) {
        error = L"image too large for GIF (max. 65535 x 65535). Cannot save " + name;
        return 0;
    }
    if (!mask.IsEmpty() && (mask.Width() != width || mask.Height() != height)) {
        error = L"the mask does not have the size of the image. Cannot save " + name;
        return 0;
    }
    // Pixels are fetched, and colours counted, before the file is touched.
    const std::vector<uint8_t> pixels = GetDibBits(image, 16, true);
    if (pixels.empty()) {
        error = writeError;
        return 0;
    }
    // Bytes per row, including any padding in the fetched bits.
    const size_t stride = pixels.size() / static_cast<size_t>(height);
    std::vector<uint8_t> maskPixels;
    if (!mask.IsEmpty()) {
        maskPixels = GetDibBits(mask, 24, true);
        if (maskPixels.empty()) {
            error = writeError;
            return 0;
        }
        const MaskKind kind = ClassifyMask(maskPixels, width, height);
        if (kind == MaskKind::Partial) {
            error = L"the GIF file format supports transparency, but not partial transparency. Cannot save " + name;
            return 0;
        }
        // An all-white mask marks nothing, so the image is written without transparency.
        if (kind == MaskKind::None) maskPixels.clear();
    }
    const bool transparency = !maskPixels.empty();
    Palette palette;
    if (!BuildPalette(pixels, stride, width, height, transparency, palette)) {
        error = L"too many colours for GIF file format (max. 256, or 255 and transparency). Cannot save " + name;
        return 0;
    }

    CheckedFileWriter out(fd, path);
    if (!out.IsOpen()) {
        error = out.Failure(L"failed to open file for writing");
        return 0;
    }
    WriteHeader(out, width, height, palette, transparency);
    if (comment) WriteComment(out, comment);
    if (transparency) {
        // The graphic control extension: block size 4, packed byte 0x09 (transparent flag with
        // disposal method 2), delay 0, transparent index 0, then the terminator.
        static const uint8_t kGraphicControl[8] = {0x21, 0xF9, 0x04, 0x09, 0, 0, 0, 0};
        out.Write(kGraphicControl, 8);
    }
    // 0x3B is the trailer. On any failure the encoder's error is kept if it set one, otherwise the
    // generic write message is used, and either is passed through out.Failure.
    if (!WriteImageData(out, pixels, stride, maskPixels, width, height, palette, error) ||
        !out.Put(0x3B) || !out.Close()) {
        error = out.Failure(error.empty() ? writeError : error);
        return 0;
    }
    return 1;
}
