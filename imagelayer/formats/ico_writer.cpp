/*
 * Writes one or more bitmaps, each with an optional mask, as an icon file. PlanImage first settles
 * every image's size, bit depth and mask kind, reducing the bitmaps as it goes, and only then is
 * the file opened. The writer emits the 6-byte header and one 16-byte directory entry per image,
 * with offsets summed from BytesInResource. Each image then follows as a 40-byte header, the
 * colour bits and the transparency bits. A grey mask becomes the alpha bytes of a 32-bit image,
 * and an on-off mask becomes the AND bitmap.
 */
#include "imagelayer/formats/ico.h"

#include "imagelayer/bitdepth.h"
#include "imagelayer/bitmap_utils.h"
#include "base/file_bytes.h"
#include "imagelayer/pixel_map.h"

#include <cwchar>
#include <vector>

namespace {

enum class MaskKind { None, OnOff, Grey };

struct IconPlan {
    int width = 0;
    int height = 0;
    int depth = 0;
    MaskKind mask = MaskKind::None;

    // Rows are padded to whole 32-bit words: width 20 at depth 4 is 80 bits, (80+31)/32 = 3 words,
    // so 12 bytes.
    uint32_t XorRowSize() const { return 4 * ((static_cast<uint32_t>(width) * depth + 31) / 32); }
    uint32_t AndRowSize() const { return 4 * ((static_cast<uint32_t>(width) + 31) / 32); }
    // Palettised depths carry 4 bytes per colour, e.g. depth 8 gives 1024; 24 and 32 bits have no
    // table.
    uint32_t TableSize() const { return depth < 24 ? 4u << depth : 0; }
    uint32_t BytesInResource() const
    {
        // The directory offsets come from this, so it must equal what the image writers emit. For
        // 16x16 at 4 bpp: 40 + 64 + 16*(8+4) = 296.
        return 40 + TableSize() + static_cast<uint32_t>(height) * (XorRowSize() + AndRowSize());
    }
};

int DepthForColours(int colours)
{
    // Smallest palette depth that holds the count: 3 colours give 4, 200 give 8, more than 256
    // give 32.
    return colours <= 2 ? 1 : colours <= 16 ? 4 : colours <= 256 ? 8 : 32;
}

// Settles size and depth of one image, reducing it (and its mask) on the way. False with the
// message in error when the image cannot be an icon.
bool PlanImage(int number, ImageBitmap& image, MaskBitmap& mask, const std::wstring& path,
               IconPlan& plan, ErrorText& error)
{
    GetBitmapSize(image, &plan.width, &plan.height);
    // The directory keeps width and height in one byte each.
    if (plan.width > 255 || plan.height > 255) {
        wchar_t text[512];
        std::swprintf(text, 512, L"image %d size is %ix%i. Icon Export only supports up to 255 x 255",
                      number, plan.width, plan.height);
        error = text;
        return false;
    }
    if (image.IsEmpty()) {
        error = L"failed to write to " + path;
        return false;
    }
    if (mask.IsEmpty()) {
        plan.depth = DepthForColours(MinimizeBitDepth(image));
        return true;
    }
    if (mask.Width() != plan.width || mask.Height() != plan.height) {
        error = L"the mask does not have the size of the image. Cannot save " + path;
        return false;
    }
    MinimizeBitDepth(mask);
    // A 1-bit mask of two greys, or all black, has no on-off meaning: it is stored as alpha.
    if (mask.BitCount() != 1 || !IsBlackAndWhiteTable(mask.ColorTable())) {
        plan.mask = MaskKind::Grey;
        MinimizeBitDepth(image);
        // Only 32-bit pixels have alpha bytes to carry a grey mask.
        plan.depth = 32;
        return true;
    }
    plan.mask = MaskKind::OnOff;
    // Pixels under black mask pixels are cleared to 0 before the depth is chosen, so their colours
    // do not count.
    ForEachPixel(image, mask, ClearMaskedPixel, nullptr);
    plan.depth = DepthForColours(MinimizeBitDepth(image));
    return true;
}

// Low half first, which gives the little-endian 32-bit order.
void PutLe32(CheckedFileWriter& out, uint32_t value)
{
    out.U16LE(static_cast<uint16_t>(value));
    out.U16LE(static_cast<uint16_t>(value >> 16));
}

void WriteImageHeader(CheckedFileWriter& out, const IconPlan& plan)
{
    PutLe32(out, 40);
    PutLe32(out, static_cast<uint32_t>(plan.width));
    // The height counts the XOR and AND bitmaps together, hence twice the image height.
    PutLe32(out, 2u * static_cast<uint32_t>(plan.height));
    out.U16LE(1);
    out.U16LE(static_cast<uint16_t>(plan.depth));
    static const uint8_t kZeros[24] = {};
    // Compression, image size, resolutions and colour counts are 0; 4+4+4+2+2+24 makes the 40
    // bytes.
    out.Write(kZeros, 24);
}

// The XOR bitmap, bottom row first, with the colour table in front for palettised depths.
bool WriteColourBits(CheckedFileWriter& out, const IconPlan& plan, const ImageBitmap& image,
                     const MaskBitmap& mask)
{
    if (plan.depth == 32) {
        std::vector<uint8_t> pixels = GetDibBits(image, 32, false);
        std::vector<uint8_t> alpha = plan.mask == MaskKind::None ? std::vector<uint8_t>() : GetDibBits(mask, 32, false);
        if (pixels.empty() || (plan.mask != MaskKind::None && alpha.size() != pixels.size())) return false;
        // Alpha is the mean of the mask's three colour bytes, e.g. 90, 120 and 150 give 120; with
        // no mask every pixel is opaque.
        for (size_t i = 0; i < pixels.size(); i += 4)
            pixels[i + 3] = alpha.empty() ? 255 : static_cast<uint8_t>((alpha[i] + alpha[i + 1] + alpha[i + 2]) / 3);
        return out.Write(pixels.data(), pixels.size());
    }
    std::vector<RgbQuad> table;
    const std::vector<uint8_t> pixels = GetDibBits(image, plan.depth, false, &table);
    if (pixels.empty()) return false;
    // Zero entries pad the table to the full 2^depth size that TableSize counted.
    table.resize(static_cast<size_t>(1) << plan.depth, 0);
    for (RgbQuad quad : table) PutLe32(out, quad & 0xFFFFFF);
    return out.Write(pixels.data(), pixels.size());
}

// The AND bitmap: 1 marks a transparent pixel. A 32-bit icon carries its mask in the alpha bytes
// only, so its AND bitmap stays all 0.
bool WriteTransparencyBits(CheckedFileWriter& out, const IconPlan& plan, const MaskBitmap& mask)
{
    if (plan.mask != MaskKind::OnOff || plan.depth == 32) {
        const std::vector<uint8_t> zeros(static_cast<size_t>(plan.AndRowSize()) * static_cast<size_t>(plan.height), 0);
        return out.Write(zeros.data(), zeros.size());
    }
    std::vector<RgbQuad> table;
    std::vector<uint8_t> bits = GetDibBits(mask, 1, false, &table);
    if (bits.empty()) return false;
    // When entry 0 of the mask's table is black, black pixels read as 0, so the bits are inverted
    // to make them 1.
    if (!table.empty() && (table[0] & 0xFFFFFF) == 0)
        for (uint8_t& b : bits) b = static_cast<uint8_t>(~b);
    return out.Write(bits.data(), bits.size());
}

}  // namespace

int ClearMaskedPixel(uint32_t* imagePixel, uint32_t maskPixel, void*)
{
    // A black mask pixel marks transparency, so the image pixel under it becomes 0.
    if ((maskPixel & 0xFFFFFF) == 0) *imagePixel = 0;
    return 1;
}

int WriteIcoImagesTo(int fd, const wchar_t* path, int count, ImageBitmap* images, MaskBitmap* masks,
                     ErrorText& error)
{
    if (count < 1) {
        error = L"Count must be positive";
        return 0;
    }
    const std::wstring name = path ? path : L"";
    // Every image is settled before the file is touched, so a refusal leaves an old file alone.
    std::vector<IconPlan> plans(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        if (!PlanImage(i + 1, images[i], masks[i], name, plans[static_cast<size_t>(i)], error)) return 0;

    CheckedFileWriter out(fd, path);
    if (!out.IsOpen()) {
        error = out.Failure(L"failed to open " + name + L" for writing");
        return 0;
    }
    out.U16LE(0);
    out.U16LE(1);
    out.U16LE(static_cast<uint16_t>(count));
    // Image data starts after the header and the whole directory, e.g. 2 images give 6 + 32 = 38.
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(count);
    for (const IconPlan& plan : plans) {
        // Width, height, colour count 0, reserved 0, planes 1 as a 16-bit value, then the bit
        // count.
        const uint8_t head[8] = {static_cast<uint8_t>(plan.width), static_cast<uint8_t>(plan.height), 0, 0, 1, 0,
                                 static_cast<uint8_t>(plan.depth), 0};
        out.Write(head, 8);
        PutLe32(out, plan.BytesInResource());
        PutLe32(out, offset);
        offset += plan.BytesInResource();
    }
    // Directory write errors are caught here, and the image loop stops at its first failure.
    bool ok = !out.Failed();
    for (int i = 0; i < count && ok; ++i) {
        const IconPlan& plan = plans[static_cast<size_t>(i)];
        WriteImageHeader(out, plan);
        ok = WriteColourBits(out, plan, images[i], masks[i]) && WriteTransparencyBits(out, plan, masks[i]);
    }
    // A failed icon write leaves what was written; the save dispatcher restores its backup.
    if (!out.Close() || !ok) {
        error = out.Failure(L"failed to write to " + name);
        return 0;
    }
    return 1;
}

int WriteIcoImageTo(int fd, const wchar_t* path, const ImageBitmap& image, const MaskBitmap& mask, ErrorText& error)
{
    // Planning reduces the bitmaps and clears masked pixels, so it works on copies; an empty copy
    // of a non-empty bitmap counts as out of memory.
    ImageBitmap imageCopy = image.Clone();
    MaskBitmap maskCopy = mask.Clone();
    if ((imageCopy.IsEmpty() && !image.IsEmpty()) || (maskCopy.IsEmpty() && !mask.IsEmpty())) {
        error = L"out of memory";
        return 0;
    }
    return WriteIcoImagesTo(fd, path, 1, &imageCopy, &maskCopy, error);
}
