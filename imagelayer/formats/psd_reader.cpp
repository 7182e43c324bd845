/*
 * Reads a version 1 PSD file in its section order: the header, the colour-mode data (kept only as
 * the palette of an indexed file), the skipped image resources, then the layer records. With
 * layers present and no automatic choice, the chooser picks one layer or the merged image. The
 * merged image is found by seeking to the end the layer section declared. A layer is found by
 * skipping the channel data of the layers before it. Pixels go through psd::ReadPixels, and a
 * layer is then padded to the document size. ReadPsdImageFrom empties the outputs before and after
 * a failed read and supplies a generic message when no specific one was set.
 */
#include "imagelayer/formats/psd.h"
#include "imagelayer/formats/picture_read.h"

#include "base/file_bytes.h"
#include "imagelayer/formats/psd_pixels.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// Channels, depth and mode are the file's 16-bit fields taken as signed. Width and height stay raw
// and are range-checked by the reader that uses them.
struct PsdHeader {
    int channels = 0;
    uint32_t height = 0;
    uint32_t width = 0;
    int depth = 0;
    int mode = 0;
};

// Id -1 is transparency, and 0 upward are the colour channels in order. Length counts the
// channel's bytes in the layer data that follow all records.
struct PsdChannelInfo {
    int16_t id = 0;
    int32_t length = 0;
};

// Edges are signed, so a layer may start left of or above the canvas. Its size is right - left by
// bottom - top.
struct PsdLayerRecord {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::vector<PsdChannelInfo> channels;
    std::string name;
};

// Fields are read in file order with no gaps. A mode field of 0x8000 or more turns negative when
// cast, so it fails the 0..9 check like any other out-of-range value.
bool ReadHeader(CheckedFileReader& file, PsdHeader& h)
{
    uint8_t signature[4], reserved[6];
    uint16_t version, channels, depth, mode;
    if (!file.Read(signature, 4) || !MatchSignature(signature, "8BPS") || !ReadBigEndian16(file, &version) ||
        version != 1 || !file.Read(reserved, 6) || !ReadBigEndian16(file, &channels) ||
        !ReadBigEndian32(file, &h.height) || !ReadBigEndian32(file, &h.width) ||
        !ReadBigEndian16(file, &depth) || !ReadBigEndian16(file, &mode))
        return false;
    h.channels = static_cast<int16_t>(channels);
    h.depth = static_cast<int16_t>(depth);
    h.mode = static_cast<int16_t>(mode);
    return h.mode >= 0 && h.mode <= 9;
}

// The 768 bytes of an indexed file: 256 reds, then greens, then blues.
bool ReadColourModeData(CheckedFileReader& file, const PsdHeader& h, std::vector<RgbQuad>& table)
{
    uint32_t length;
    if (!ReadBigEndian32(file, &length)) return false;
    // Other modes skip the block whatever its length. An indexed file must hold exactly 768 bytes
    // here.
    if (h.mode != psd::Indexed) return file.Skip(length);
    uint8_t rgb[768];
    if (length != 768 || !file.Read(rgb, 768)) return false;
    table.resize(256);
    // Planar layout: entry 5 takes rgb[5], rgb[261] and rgb[517].
    for (int i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = MakeRgbQuad(rgb[i], rgb[256 + i], rgb[512 + i]);
    return true;
}

// The record is read field by field, and the position afterwards is the start of the next record.
bool ReadLayerRecord(CheckedFileReader& file, PsdLayerRecord& layer)
{
    uint32_t rect[4];
    uint16_t count;
    for (uint32_t& v : rect)
        if (!ReadBigEndian32(file, &v)) return false;
    layer.top = static_cast<int32_t>(rect[0]);
    layer.left = static_cast<int32_t>(rect[1]);
    layer.bottom = static_cast<int32_t>(rect[2]);
    layer.right = static_cast<int32_t>(rect[3]);
    // A negative count fails. Each channel entry is 6 bytes (2 id + 4 length), so 1000 channels
    // need 6000 bytes left before the vector is sized.
    if (!ReadBigEndian16(file, &count) || static_cast<int16_t>(count) < 0 || 6ull * count > file.Remaining())
        return false;
    layer.channels.resize(count);
    for (PsdChannelInfo& c : layer.channels) {
        uint16_t id;
        uint32_t length;
        if (!ReadBigEndian16(file, &id) || !ReadBigEndian32(file, &length)) return false;
        c.id = static_cast<int16_t>(id);
        c.length = static_cast<int32_t>(length);
    }
    uint8_t blend[12];
    uint32_t extraLength, maskLength, rangesLength, nameLength;
    if (!file.Read(blend, 12) || !MatchSignature(blend, "8BIM") || !ReadBigEndian32(file, &extraLength))
        return false;
    // The mask, blending ranges and name are measured from here. The rest of extraLength, up to
    // its end, is passed over so the next record starts at the right byte.
    const uint64_t extraStart = file.Position();
    // Layer-mask data of any length that fits the extra data is passed over.
    if (!ReadBigEndian32(file, &maskLength) || maskLength > extraLength || !file.Skip(maskLength) ||
        !ReadBigEndian32(file, &rangesLength) || !file.Skip(rangesLength) ||
        !ReadPascalName(file, layer.name, &nameLength))
        return false;
    const uint64_t used = file.Position() - extraStart;
    // When the name or ranges ran past the declared extra length, used exceeds it and the record
    // fails.
    return used <= extraLength && file.Skip(extraLength - used);
}

struct LayerSection {
    // Computed as the position after the 4-byte length plus that length.
    uint64_t end = 0;  // where the merged image's data begin
    bool mergedTransparency = false;
    std::vector<PsdLayerRecord> layers;
};

bool ReadLayerSection(CheckedFileReader& file, LayerSection& section)
{
    uint32_t length, infoLength;
    if (!ReadBigEndian32(file, &length)) return false;
    section.end = file.Position() + length;
    // An empty section or empty layer info leaves no layers but keeps end, so the merged image can
    // still be found.
    if (length == 0) return true;
    if (!ReadBigEndian32(file, &infoLength)) return false;
    if (infoLength == 0) return true;
    uint16_t rawCount;
    if (!ReadBigEndian16(file, &rawCount)) return false;
    // A negative count marks merged transparency, and its magnitude is the layer count: 0xFFFD
    // reads as -3, giving 3 layers.
    int count = static_cast<int16_t>(rawCount);
    if (count < 0) {
        section.mergedTransparency = true;
        count = -count;
    }
    section.layers.resize(static_cast<size_t>(count));
    for (PsdLayerRecord& layer : section.layers)
        if (!ReadLayerRecord(file, layer)) return false;
    return true;
}

// The channel lists a layer of each colour mode may have; -1 (transparency) may lead.
bool ChannelListFits(const std::vector<PsdChannelInfo>& channels, int mode, bool& transparency)
{
    // Transparency is set before any mode test, even for the modes accepted below without checks,
    // which psd::ReadPixels refuses later.
    transparency = !channels.empty() && channels[0].id == -1;
    if (mode == 5 || mode == 6 || mode == psd::Multichannel) return true;
    const size_t colours = mode == psd::Cmyk ? 4 : (mode == psd::Rgb || mode == psd::Lab) ? 3 : 1;
    const size_t first = transparency && mode != psd::Bitmap ? 1 : 0;
    // Example: an RGB layer with transparency must list exactly -1, 0, 1, 2; without transparency,
    // exactly 0, 1, 2.
    if (channels.size() != first + colours) return false;
    for (size_t i = 0; i < colours; ++i)
        if (channels[first + i].id != static_cast<int16_t>(i)) return false;
    return true;
}

// Palette index with the least squared RGB distance to white. Strict < keeps the lowest index on
// ties, and an empty table gives 0.
uint8_t NearestToWhite(const std::vector<RgbQuad>& table)
{
    size_t best = 0;
    int bestDistance = 1 << 30;
    for (size_t i = 0; i < table.size(); ++i) {
        const int r = 255 - QuadRed(table[i]), g = 255 - QuadGreen(table[i]), b = 255 - QuadBlue(table[i]);
        const int distance = r * r + g * g + b * b;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return static_cast<uint8_t>(best);
}

void FillWhite(ImageBitmap& canvas, int mode)
{
    // Bitmap mode: index 0 is white and the canvas starts zeroed.
    if (canvas.BitCount() == 1) return;
    // 24-bit canvases and other 8-bit ones use byte 255. An indexed canvas uses the palette entry
    // closest to white.
    const uint8_t white = canvas.BitCount() == 24 ? 255
                          : mode == psd::Indexed  ? NearestToWhite(canvas.ColorTable())
                                                  : 255;
    std::memset(canvas.Bits(), white, canvas.ImageSize());
}

// Copies the part of `layer` that lands on `canvas` when its top-left corner sits at (left, top).
void CopyClipped(const ImageBitmap& layer, ImageBitmap& canvas, int64_t left, int64_t top)
{
    // Example: a canvas 100 wide and a layer 30 wide at left -10 give x0 = 0 and x1 = 20, so layer
    // columns 10..29 land on canvas columns 0..19. Int64 keeps left + width from overflowing.
    const int64_t x0 = std::max<int64_t>(0, left), x1 = std::min<int64_t>(canvas.Width(), left + layer.Width());
    const int64_t y0 = std::max<int64_t>(0, top), y1 = std::min<int64_t>(canvas.Height(), top + layer.Height());
    if (x0 >= x1 || y0 >= y1) return;
    const int bits = layer.BitCount();
    for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* in = layer.Row(static_cast<int>(y - top));
        uint8_t* out = canvas.Row(static_cast<int>(y));
        if (bits == 1) {
            for (int64_t x = x0; x < x1; ++x) {
                const int64_t from = x - left;
                // Bits are MSB first. Source and target bit offsets differ by left mod 8, so 1-bit
                // rows are copied bit by bit.
                const bool set = in[from >> 3] & (0x80 >> (from & 7));
                const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
                out[x >> 3] = set ? out[x >> 3] | bit : out[x >> 3] & ~bit;
            }
        } else {
            // One byte per pixel for 8-bit, three for 24-bit.
            const int64_t bytes = bits / 8;
            std::memcpy(out + x0 * bytes, in + (x0 - left) * bytes, static_cast<size_t>((x1 - x0) * bytes));
        }
    }
}

// Puts a layer on a white canvas of the document's size (its mask on a transparent one).
bool PlaceOnCanvas(const PsdHeader& h, const PsdLayerRecord& layer, ImageBitmap& image,
                   MaskBitmap& mask, ErrorText& error)
{
    // A layer already at the origin with the document's size is left as read.
    if (layer.left == 0 && layer.top == 0 && static_cast<uint32_t>(image.Width()) == h.width &&
        static_cast<uint32_t>(image.Height()) == h.height)
        return true;
    // A size beyond int range becomes 0; an empty canvas that results is reported as out of memory
    // below.
    const int width = h.width > 0x7FFFFFFF ? 0 : static_cast<int>(h.width);
    const int height = h.height > 0x7FFFFFFF ? 0 : static_cast<int>(h.height);
    ImageBitmap canvas = ImageBitmap::Create(width, height, image.BitCount(), true, image.ColorTable());
    MaskBitmap maskCanvas;
    if (!canvas.IsEmpty() && !mask.IsEmpty())
        maskCanvas = ImageBitmap::Create(width, height, 8, true, mask.ColorTable());
    if (canvas.IsEmpty() || (!mask.IsEmpty() && maskCanvas.IsEmpty())) {
        error = L"out of memory";
        return false;
    }
    FillWhite(canvas, h.mode);
    CopyClipped(image, canvas, layer.left, layer.top);
    // The layer bitmaps are replaced only after both canvases exist and hold the copy.
    image = std::move(canvas);
    if (!mask.IsEmpty()) {
        CopyClipped(mask, maskCanvas, layer.left, layer.top);
        mask = std::move(maskCanvas);
    }
    return true;
}

std::wstring FileNameOf(const std::wstring& path)
{
    // Both separators count: "a/b\\c.psd" gives "c.psd".
    const size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool ReadMerged(CheckedFileReader& file, const PsdHeader& h, const LayerSection& section,
                psd::PixelSource& source, const std::wstring& path, ImageBitmap& image,
                MaskBitmap& mask, ErrorText& error)
{
    uint16_t compression;
    // Seeking to section.end makes the merged read independent of where the layer records stopped.
    if (!file.Seek(section.end) || !ReadBigEndian16(file, &compression)) return false;
    if (compression > 1) {
        error = L"unknown compression mode in " + path;
        return false;
    }
    // The PackBits row table holds 2 bytes per row for every header channel, extra ones too: 3
    // channels of 100 rows skip 600 bytes.
    if (compression == 1 &&
        (h.channels < 0 || !file.Skip(2ull * static_cast<uint64_t>(h.channels) * h.height)))
        return false;
    // Zero or out-of-int-range sizes fail here, after the compression field has been checked.
    if (h.width == 0 || h.height == 0 || h.width > 0x7FFFFFFF || h.height > 0x7FFFFFFF) return false;
    source.width = static_cast<int>(h.width);
    source.height = static_cast<int>(h.height);
    source.compression = compression;
    // ReadPixels refuses a colour image whose header lists fewer channels than its mode needs.
    source.mergedChannels = h.channels;
    // Extra channels (alpha, spot colours) of the merged image are not read: it has no mask.
    return psd::ReadPixels(file, source, path, image, mask, error);
}

bool ReadLayer(CheckedFileReader& file, const PsdHeader& h, const LayerSection& section, int chosen,
               psd::PixelSource& source, const std::wstring& path, ImageBitmap& image,
               MaskBitmap& mask, ErrorText& error)
{
    // The channel data of all layers follow the records, layer after layer.
    uint64_t skip = 0;
    // Example: if layer 0 has channels of 100 and 200 bytes, reading layer 1 skips 300 bytes from
    // the end of the records. A negative length fails.
    for (int k = 0; k < chosen; ++k)
        for (const PsdChannelInfo& c : section.layers[static_cast<size_t>(k)].channels) {
            if (c.length < 0) return false;
            skip += static_cast<uint64_t>(c.length);
        }
    const PsdLayerRecord& layer = section.layers[static_cast<size_t>(chosen)];
    // Int64 keeps right - left from overflowing. With left -5 and right 10, the width is 15.
    const int64_t width = int64_t{layer.right} - layer.left, height = int64_t{layer.bottom} - layer.top;
    if (!file.Skip(skip) || !ChannelListFits(layer.channels, h.mode, source.transparency) || width < 1 ||
        height < 1 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return false;
    // With layer set, ReadPixels reads each channel's own compression field and row table.
    source.layer = true;
    source.width = static_cast<int>(width);
    source.height = static_cast<int>(height);
    // Placement runs only after the pixels and any mask were read whole.
    return psd::ReadPixels(file, source, path, image, mask, error) &&
           PlaceOnCanvas(h, layer, image, mask, error);
}

bool ReadPsd(CheckedFileReader& file, ImageChooser* chooser, const std::wstring& path,
             ImageBitmap& image, MaskBitmap& mask, ErrorText& error, int chooseAutomatically)
{
    PsdHeader h;
    psd::PixelSource source;
    LayerSection section;
    uint32_t resourcesLength;
    // Each length-prefixed block is parsed or skipped in order, so the next one starts where the
    // previous one ended.
    if (!ReadHeader(file, h) || !ReadColourModeData(file, h, source.indexedTable) ||
        !ReadBigEndian32(file, &resourcesLength) || !file.Skip(resourcesLength) ||
        !ReadLayerSection(file, section))
        return false;
    source.mode = h.mode;
    source.depth = h.depth;

    int chosen = -1;
    const int count = static_cast<int>(section.layers.size());
    // Without layers, or with chooseAutomatically set, chosen stays -1 and the merged image is
    // read. A pick of -1 also means the merged image.
    if (count > 0 && !chooseAutomatically) {
        std::vector<std::string> names;
        for (const PsdLayerRecord& layer : section.layers) names.push_back(layer.name);
        const std::optional<int> pick = chooser ? chooser->ChoosePsdLayer(FileNameOf(path), names) : std::nullopt;
        // A missing chooser, no answer, or an index outside -1..count-1 is reported as a user
        // cancel.
        if (!pick || *pick < -1 || *pick >= count) {
            error = L"user cancel";
            return false;
        }
        chosen = *pick;
    }
    if (chosen < 0) return ReadMerged(file, h, section, source, path, image, mask, error);
    return ReadLayer(file, h, section, chosen, source, path, image, mask, error);
}

}  // namespace

int ReadPsdImageFrom(ImageChooser* chooser, int fd, const wchar_t* path, ImageBitmap& image, MaskBitmap& mask,
                     ErrorText& error, int chooseAutomatically)
{
    // Outputs are emptied first, so an early failure leaves no partial image or mask.
    error.clear();
    image.Reset();
    mask.Reset();
    // A null path gives an empty name in the messages.
    const std::wstring name = path ? path : L"";
    CheckedFileReader file(fd);
    if (!file.IsOpen()) {
        error = L"unable to open " + name + L" for reading";
        return 0;
    }
    if (ReadPsd(file, chooser, name, image, mask, error, chooseAutomatically)) return 1;
    image.Reset();
    mask.Reset();
    // A specific message set deeper in the read is kept; the generic one is used only when none
    // was set.
    if (error.empty()) error = L"an error occurred while reading " + name;
    return 0;
}

int ReadPsdImage(ImageChooser* chooser, const wchar_t* path, ImageBitmap& image, MaskBitmap& mask,
                 ErrorText& error, int chooseAutomatically)
{
    // The lambda reads from the descriptor that ReadPictureFile passes to it, through
    // ReadPsdImageFrom.
    return ReadPictureFile(path, image, &mask, error, [&](int fd) {
        return ReadPsdImageFrom(chooser, fd, path, image, mask, error, chooseAutomatically);
    });
}
