#include "imagelayer/formats/png_codec.h"
#include "imagelayer/formats/picture_read.h"

#include "imagelayer/bitdepth.h"
#include "imagelayer/bitmap_utils.h"
#include "base/checked_size.h"
#include "base/files/file_access.h"
#include "imagelayer/formats/codec_support.h"
#include "imagelayer/formats/png_library.h"
#include "imagelayer/pixel_map.h"
#include "base/utf8.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

// libpng reports errors through callbacks that must not return: they append their text to the
// running operation's ErrorText (reached through libpng's error pointer) and jump back into
// the step that made the call (RunLibraryStep). Everything that must survive the jump lives in
// a state object owned by the entry point's frame.

namespace {

struct PngOperation {
    const wchar_t* path;
    ErrorText* error;
};

void AppendPngMessage(png_const_structrp png, const wchar_t* prefix, png_const_charp message) noexcept
{
    auto* op = static_cast<PngOperation*>(png_get_error_ptr(png));
    try {
        op->error->append(prefix).append(op->path).append(L": ").append(Utf8ToWide(message ? message : ""));
    } catch (const std::bad_alloc&) {
    }
}

[[noreturn]] void PngReadError(png_structp png, png_const_charp message)
{
    AppendPngMessage(png, L"error reading ", message);
    png_longjmp(png, 1);
}

[[noreturn]] void PngWriteError(png_structp png, png_const_charp message)
{
    AppendPngMessage(png, L"error writing ", message);
    png_longjmp(png, 1);
}

void PngReadWarning(png_structp png, png_const_charp message)
{
    AppendPngMessage(png, L"warning reading ", message);
}

// ---------------------------------------------------------------------------------------------
// Reading

// The report keeps only the text chunks it shows, with bounds of their own.
constexpr png_alloc_size_t kLargestTextChunk = png_alloc_size_t{1} << 20;
constexpr png_uint_32 kMostTextChunks = 64;

enum class KeptChunks { PixelsOnly, PixelsAndText };

// Null when libpng cannot set itself up.
png_structp CreateReadStruct(PngOperation& op, png_error_ptr warning, KeptChunks kept)
{
    png_structp png = CreatePixelReadStruct(&op, PngReadError, warning);
    if (png && kept == KeptChunks::PixelsAndText) {
        static const png_byte textChunks[] = "tEXt\0zTXt\0iTXt";
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, textChunks, 3);
        png_set_chunk_malloc_max(png, kLargestTextChunk);
        png_set_chunk_cache_max(png, kMostTextChunks);
    }
    return png;
}

constexpr uint32_t kMatchesNoPixel = 0xFF000000;  // pixels handed to the key pass have top byte 0

struct PngReader {
    PngReader(const wchar_t* path, ErrorText& error) : op{path, &error} {}

    PngOperation op;
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;

    png_uint_32 width = 0, height = 0;
    int colorType = 0;
    int fileDepth = 0;  // before STRIP_16
    int passes = 1;
    bool reduceWanted = false;  // the picture is wanted at the depth the open keeps it at
    bool reducing = false;      // and its rows go straight to that depth

    bool hasKey = false;
    uint32_t key = 0;

    ImageBitmap image;
    MaskBitmap mask;
    // Where libpng decodes rows that the bitmap cannot take as they are (alpha to be split off).
    std::vector<uint8_t> staging;
    size_t stagingStride = 0;
    std::vector<png_bytep> rows;

    ~PngReader()
    {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    bool SplitsAlpha() const { return colorType & PNG_COLOR_MASK_ALPHA; }
};

// A tRNS sample brought to the 8-bit form in which the image holds it; above 255 for a sample
// outside the depth's range, so it matches no pixel.
unsigned KeySample(unsigned sample, int depth)
{
    if (depth == 16) return sample >> 8;
    if (depth < 8) return sample * 255 / ((1u << depth) - 1);
    return sample;
}

void TakeColorKey(PngReader& r)
{
    png_color_16p color = nullptr;
    if (r.colorType & PNG_COLOR_MASK_PALETTE) return;
    if (!png_get_tRNS(r.png, r.info, nullptr, nullptr, &color) || !color) return;
    unsigned red, green, blue;
    if (r.colorType == PNG_COLOR_TYPE_GRAY) {
        red = green = blue = KeySample(color->gray, r.fileDepth);
    } else {
        red = KeySample(color->red, r.fileDepth);
        green = KeySample(color->green, r.fileDepth);
        blue = KeySample(color->blue, r.fileDepth);
    }
    r.hasKey = true;
    r.key = (red > 255 || green > 255 || blue > 255) ? kMatchesNoPixel : (red << 16 | green << 8 | blue);
}

// A colour table of 2^depth entries (256 when the image holds one byte per pixel).
std::vector<RgbQuad> ImageColorTable(const PngReader& r, int imageDepth)
{
    std::vector<RgbQuad> table(size_t{1} << imageDepth, 0);
    if (r.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp palette = nullptr;
        int count = 0;
        png_get_PLTE(r.png, r.info, &palette, &count);
        const size_t entries = std::min(table.size(), size_t{1} << r.fileDepth);
        const size_t used = std::min(entries, static_cast<size_t>(palette ? count : 0));
        for (size_t i = 0; i < used; ++i)
            table[i] = MakeRgbQuad(palette[i].red, palette[i].green, palette[i].blue);
    } else {
        // Grey: the levels of the file's depth spread over 0..255.
        const int levels = 1 << std::min(r.fileDepth, 8);
        const std::vector<RgbQuad> greys = GreyColorTable(levels);
        std::copy(greys.begin(), greys.end(), table.begin());
    }
    return table;
}

// Makes the bitmaps for the file's shape and points `rows` at where libpng is to decode.
// Returns false with the reader's own message in the error text.
bool PrepareTargets(PngReader& r)
{
    const int decodedDepth = png_get_bit_depth(r.png, r.info);
    if ((r.colorType == PNG_COLOR_TYPE_RGB || r.colorType == PNG_COLOR_TYPE_RGB_ALPHA) && decodedDepth != 8) {
        *r.op.error = L"unsupported bit depth in " + std::wstring(r.op.path);
        return false;
    }
    if (r.colorType == PNG_COLOR_TYPE_GRAY_ALPHA && decodedDepth != 8) {
        *r.op.error = L"Unsupported bit depth in reading PNG file " + std::wstring(r.op.path);
        return false;
    }

    const int width = static_cast<int>(r.width), height = static_cast<int>(r.height);
    const int imageDepth = PngBitmapDepth(r.colorType, r.fileDepth);

    r.image = ImageBitmap::Create(width, height, imageDepth, true,
                                  imageDepth <= 8 ? ImageColorTable(r, imageDepth) : std::vector<RgbQuad>{});
    if (!r.image) {
        *r.op.error = L"failed to create bitmap";
        return false;
    }
    if (r.SplitsAlpha()) {
        r.mask = CreateGreyMask(width, height, true);
        if (!r.mask) {
            r.image.Reset();
            *r.op.error = L"failed to create transparency bitmap";
            return false;
        }
    }

    const size_t rowBytes = png_get_rowbytes(r.png, r.info);
    try {
        r.rows.resize(r.height);
        if (!r.SplitsAlpha()) {
            if (rowBytes > r.image.Stride()) throw std::bad_alloc();
            for (int y = 0; y < height; ++y) r.rows[static_cast<size_t>(y)] = r.image.Row(y);
            return true;
        }
        // Rows with alpha are split after decoding: one staging row suffices unless passes of
        // an interlaced file revisit earlier rows.
        const size_t stagingRows = r.passes > 1 ? r.height : 1;
        size_t size;
        if (!checked::Mul(rowBytes, stagingRows, size) || size > checked::kMaxBitmapBytes) throw std::bad_alloc();
        r.staging.resize(size);
        r.stagingStride = rowBytes;
        for (size_t y = 0; y < r.height; ++y)
            r.rows[y] = r.staging.data() + (r.passes > 1 ? y * rowBytes : 0);
    } catch (const std::bad_alloc&) {
        r.image.Reset();
        r.mask.Reset();
        *r.op.error = L"failed to create bitmap";
        return false;
    }
    return true;
}

// Moves one decoded row with alpha into the image row and the mask row.
void SplitAlphaRow(PngReader& r, const uint8_t* in, int y)
{
    uint8_t* pixels = r.image.Row(y);
    uint8_t* alpha = r.mask.Row(y);
    if (r.colorType == PNG_COLOR_TYPE_RGB_ALPHA) {
        for (png_uint_32 x = 0; x < r.width; ++x, in += 4, pixels += 3) {
            std::memcpy(pixels, in, 3);  // blue, green, red
            alpha[x] = in[3];
        }
    } else {
        for (png_uint_32 x = 0; x < r.width; ++x, in += 2) {
            pixels[x] = in[0];
            alpha[x] = in[1];
        }
    }
}

// Grey and palette pictures of 2 bits or more and colour pictures, without transparency, whose
// rows come once and in order: their rows are reduced as they come.
bool ReducesAsRead(const PngReader& r, int interlace)
{
    const bool kind = r.colorType == PNG_COLOR_TYPE_GRAY || r.colorType == PNG_COLOR_TYPE_PALETTE ||
                      (r.colorType == PNG_COLOR_TYPE_RGB && r.fileDepth >= 8);
    return r.reduceWanted && kind && r.fileDepth >= 2 && interlace == PNG_INTERLACE_NONE &&
           !png_get_valid(r.png, r.info, PNG_INFO_tRNS);
}

void ReadHeader(PngReader& r)
{
    png_init_io(r.png, r.file);
    png_read_info(r.png, r.info);
    int interlace = 0;
    png_get_IHDR(r.png, r.info, &r.width, &r.height, &r.fileDepth, &r.colorType, &interlace, nullptr, nullptr);
    TakeColorKey(r);
    r.reducing = ReducesAsRead(r, interlace);

    png_set_strip_16(r.png);
    png_set_bgr(r.png);
    // One byte per pixel, as the 8-bit image holds it, or as the reduction takes rows.
    if (r.fileDepth == 2 || (r.reducing && r.fileDepth < 8)) png_set_packing(r.png);
    r.passes = png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
}

void ReadRows(PngReader& r)
{
    if (r.SplitsAlpha() && r.passes == 1) {
        for (png_uint_32 y = 0; y < r.height; ++y) {
            png_read_row(r.png, r.rows[y], nullptr);
            SplitAlphaRow(r, r.rows[y], static_cast<int>(y));
        }
    } else {
        png_read_image(r.png, r.rows.data());
        if (r.SplitsAlpha())
            for (png_uint_32 y = 0; y < r.height; ++y) SplitAlphaRow(r, r.rows[y], static_cast<int>(y));
    }
    png_read_end(r.png, nullptr);
}

int PaletteIndex(const uint8_t* row, int x, int depth)
{
    if (depth == 8) return row[x];
    const int perByte = 8 / depth;
    const int shift = 8 - depth * (1 + x % perByte);
    return (row[x / perByte] >> shift) & ((1 << depth) - 1);
}

// Palette transparency: an 8-bit mask whose grey is the tRNS alpha of each pixel's index.
bool MakePaletteMask(PngReader& r)
{
    png_bytep alpha = nullptr;
    int count = 0;
    if (!png_get_tRNS(r.png, r.info, &alpha, &count, nullptr) || !alpha || count <= 0) return true;
    r.mask = CreateGreyMask(r.image.Width(), r.image.Height(), true);
    if (!r.mask) return false;
    const int depth = r.image.BitCount();
    for (int y = 0; y < r.image.Height(); ++y) {
        const uint8_t* in = r.image.Row(y);
        uint8_t* out = r.mask.Row(y);
        for (int x = 0; x < r.image.Width(); ++x) {
            const int index = PaletteIndex(in, x, depth);
            out[x] = index < count ? alpha[index] : 255;
        }
    }
    return true;
}

// Colour key: a 1-bit mask, opaque everywhere except where the image holds the key colour.
void MakeKeyMask(PngReader& r)
{
    r.mask = CreateMaskBitmap(r.image.Width(), r.image.Height(), MakeRgbQuad(255, 255, 255));
    if (r.mask && !ForEachPixel(r.mask, r.image, ClearKeyedMaskPixel, &r.key)) r.mask.Reset();
}

// Rows are decoded a band of about this many bytes at a time when they are reduced as they come.
constexpr size_t kReducedBandBytes = size_t{256} << 10;

constexpr int kReadWholePicture = -1;

// Decodes the rows a band at a time into `kept` (ReducingIndexRows or ReducingColorRows), which
// makes the bitmap the open keeps. kReadWholePicture when the reduction cannot finish from the
// rows as they come.
template <typename Kept>
int DecodeReducedInto(PngReader& r, Kept& kept, size_t pixelBytes)
{
    const size_t rowBytes = size_t{r.width} * pixelBytes;
    if (kept.Failed() != ReductionFailure::None || png_get_rowbytes(r.png, r.info) != rowBytes) {
        *r.op.error = L"failed to create bitmap";
        return 0;
    }
    const size_t bandRows = std::clamp<size_t>(kReducedBandBytes / rowBytes, 1, r.height);
    std::vector<uint8_t> band(bandRows * rowBytes);
    const bool read = RunLibraryStep(png_jmpbuf(r.png), [&] {
        for (png_uint_32 y = 0; y < r.height;) {
            const png_uint_32 rows = static_cast<png_uint_32>(std::min<size_t>(bandRows, r.height - y));
            for (png_uint_32 i = 0; i < rows; ++i) png_read_row(r.png, band.data() + i * rowBytes, nullptr);
            if (!kept.Put(band.data(), rowBytes, static_cast<int>(rows))) return;
            y += rows;
        }
        png_read_end(r.png, nullptr);
    });
    if (!read) return 0;
    switch (kept.Failed()) {
    case ReductionFailure::None: break;
    case ReductionFailure::NeedsWholePicture: return kReadWholePicture;
    case ReductionFailure::OutOfMemory: *r.op.error = L"failed to create bitmap"; return 0;
    }
    r.image = kept.Finish();
    return 1;
}

int DecodeReduced(PngReader& r)
{
    const int width = static_cast<int>(r.width), height = static_cast<int>(r.height);
    // A picture that would pass the cap at the file's depth fails before any pixel work, as the
    // whole read fails, whatever depth it would end at.
    if (!BeyondBitmapCap(width, height, PngBitmapDepth(r.colorType, r.fileDepth)).empty()) {
        *r.op.error = L"failed to create bitmap";
        return 0;
    }
    if (r.colorType == PNG_COLOR_TYPE_RGB) {
        ReducingColorRows kept(width, height, true);
        return DecodeReducedInto(r, kept, 3);
    }
    const int sourceDepth = PngBitmapDepth(r.colorType, r.fileDepth);
    ReducingIndexRows kept(width, height, true, sourceDepth, ImageColorTable(r, sourceDepth));
    return DecodeReducedInto(r, kept, 1);
}

int DecodeInto(PngReader& r)
{
    if (!RunLibraryStep(png_jmpbuf(r.png), [&] { ReadHeader(r); })) return 0;
    if (r.reducing) return DecodeReduced(r);
    if (!PrepareTargets(r) ||
        !RunLibraryStep(png_jmpbuf(r.png), [&] { ReadRows(r); }))
        return 0;
    if (r.colorType == PNG_COLOR_TYPE_PALETTE && !MakePaletteMask(r)) {
        *r.op.error = L"failed to create transparency bitmap";
        return 0;
    }
    if (r.hasKey) MakeKeyMask(r);
    return r.SplitsAlpha() ? 2 : 1;
}

// ---------------------------------------------------------------------------------------------
// Writing

struct PngWriter {
    PngWriter(const wchar_t* path, ErrorText& error) : op{path, &error} {}

    PngOperation op;
    CheckedFileWriter* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;

    int width = 0, height = 0;
    int colorType = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    bool bgr = false;
    std::vector<png_color> palette;
    std::vector<uint8_t> pixels;  // rows made for the file when the bitmap's own cannot serve
    std::optional<BgrRows> bgrSource;
    std::vector<png_bytep> rows;

    ~PngWriter()
    {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    }
};

void PointRows(PngWriter& w, size_t stride)
{
    w.rows.resize(static_cast<size_t>(w.height));
    for (size_t y = 0; y < w.rows.size(); ++y) w.rows[y] = w.pixels.data() + y * stride;
}

bool PrepareAlphaRows(PngWriter& w, const ImageBitmap& image, const MaskBitmap& mask)
{
    w.pixels = RgbaPixels(image, mask);
    if (w.pixels.empty()) return false;
    w.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    PointRows(w, static_cast<size_t>(w.width) * 4);
    return true;
}

// The bitmap's own packed rows and a palette of 2^depth entries from its table.
bool PreparePaletteRows(PngWriter& w, const ImageBitmap& image)
{
    std::vector<RgbQuad> table;
    w.depth = image.BitCount();
    w.pixels = GetDibBits(image, w.depth, true, &table);
    if (w.pixels.empty()) return false;
    w.palette.assign(size_t{1} << w.depth, png_color{0, 0, 0});
    for (size_t i = 0; i < table.size() && i < w.palette.size(); ++i)
        w.palette[i] = png_color{static_cast<png_byte>(QuadRed(table[i])),
                                 static_cast<png_byte>(QuadGreen(table[i])),
                                 static_cast<png_byte>(QuadBlue(table[i]))};
    w.colorType = PNG_COLOR_TYPE_PALETTE;
    PointRows(w, w.pixels.size() / static_cast<size_t>(w.height));
    return true;
}

bool PrepareTrueColourRows(PngWriter& w, const ImageBitmap& image)
{
    if (image.IsEmpty()) return true;  // an empty image is for libpng to refuse
    const BgrRows& source = w.bgrSource.emplace(image);
    if (source.IsEmpty()) return false;
    // libpng copies each row before its transforms run, so the bitmap's rows stay untouched.
    for (const uint8_t* row : source.Rows()) w.rows.push_back(const_cast<png_bytep>(row));
    w.colorType = PNG_COLOR_TYPE_RGB;
    w.bgr = true;
    return true;
}

// The library writes through the file's own writer, which keeps the system's reason of a failed
// write for the message; the writer flushes at its close.
void WritePngData(png_structp png, png_bytep data, size_t length)
{
    if (!static_cast<CheckedFileWriter*>(png_get_io_ptr(png))->Write(data, length)) png_error(png, "Write Error");
}

void FlushPngData(png_structp) {}

void EncodeRows(PngWriter& w)
{
    png_set_write_fn(w.png, w.file, WritePngData, FlushPngData);
    png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(w.width), static_cast<png_uint_32>(w.height), w.depth,
                 w.colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!w.palette.empty()) png_set_PLTE(w.png, w.info, w.palette.data(), static_cast<int>(w.palette.size()));
    png_set_rows(w.png, w.info, w.rows.empty() ? nullptr : w.rows.data());
    png_write_png(w.png, w.info, w.bgr ? PNG_TRANSFORM_BGR : PNG_TRANSFORM_IDENTITY, nullptr);
}

// ---------------------------------------------------------------------------------------------
// The report

struct PngDescriber {
    PngDescriber(const wchar_t* path, ErrorText& error) : op{path, &error} {}

    PngOperation op;
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::wstring lines;

    ~PngDescriber()
    {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

void AppendHeaderLines(PngDescriber& d)
{
    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(d.png, d.info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
    d.lines += SizeLine(width, height);
    d.lines += L"bit per pixel: " + std::to_wstring(depth) + L"\r\n";
    if (colorType & PNG_COLOR_MASK_PALETTE) d.lines += L"colors: palette\r\n";
    else if (colorType & PNG_COLOR_MASK_COLOR) d.lines += L"colors: RGB\r\n";
    else d.lines += L"colors: gray-scale\r\n";
    if (colorType & PNG_COLOR_MASK_ALPHA) d.lines += L"alpha channel: present\r\n";
    d.lines += interlace != PNG_INTERLACE_NONE ? L"interlaced: yes\r\n" : L"interlaced: no\r\n";

    png_textp texts = nullptr;
    const int count = png_get_text(d.png, d.info, &texts, nullptr);
    for (int i = 0; i < count && texts; ++i)
        d.lines += Utf8ToWide(texts[i].key ? texts[i].key : "") + L": " +
                   Utf8ToWide(texts[i].text ? texts[i].text : "") + L"\r\n";
}

void ReadHeader(PngDescriber& d)
{
    png_init_io(d.png, d.file);
    png_read_info(d.png, d.info);
}

}  // namespace

int ClearKeyedMaskPixel(uint32_t* pixel, uint32_t sourcePixel, void* user)
{
    if (sourcePixel != *static_cast<const uint32_t*>(user)) return 0;
    *pixel = 0;
    return 1;
}

int PngBitmapDepth(int colorType, int fileDepth)
{
    const bool grey = colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA;
    const int depth = std::min(fileDepth, 8);
    return grey || colorType == PNG_COLOR_TYPE_PALETTE ? (depth == 2 ? 8 : depth) : 24;
}

namespace {

// Reads the picture at the file's depth or, when `reduce` asks and the rows allow, straight at
// the depth the open keeps it at (`reduced` then says so). kReadWholePicture when that did not
// work out and the picture is to be read whole.
int DecodePng(int fd, const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error, bool reduce,
              bool& reduced)
{
    reduced = false;
    image.Reset();
    mask.Reset();
    FilePtr file = ReadStreamOn(fd);
    if (!file) {
        error = L"failed to open " + std::wstring(path) + L" for reading";
        return 0;
    }
    int result = 0;
    try {
        PngReader r(path, error);
        r.file = file.get();
        r.reduceWanted = reduce;
        r.png = CreateReadStruct(r.op, IgnorePngWarning, KeptChunks::PixelsOnly);
        if (r.png) r.info = png_create_info_struct(r.png);
        if (r.png && r.info) result = DecodeInto(r);
        if (result > 0) {
            image = std::move(r.image);
            mask = std::move(r.mask);
            reduced = r.reducing;
        }
    } catch (const std::bad_alloc&) {
        result = 0;
    }
    if (!result && error.empty()) error = L"an error occurred while reading " + std::wstring(path);
    return result;
}

}  // namespace

int DecodePngImageFrom(int fd, const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error)
{
    bool reduced = false;
    return DecodePng(fd, path, image, mask, error, false, reduced);
}

int ReadPngImageFrom(int fd, const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error)
{
    bool reduced = false;
    int result = DecodePng(fd, path, image, mask, error, true, reduced);
    if (result == kReadWholePicture) {
        error.clear();
        result = DecodePng(fd, path, image, mask, error, false, reduced);
    }
    if (result && !reduced) {
        MinimizeBitDepth(image);
        if (mask) MinimizeBitDepth(mask);
    }
    return result;
}

int WritePngImageTo(int fd, const wchar_t* path, const ImageBitmap& image, const MaskBitmap& mask, ErrorText& error)
{
    if (mask && (mask.Width() != image.Width() || mask.Height() != image.Height())) {
        error = L"the mask does not have the size of the image. Cannot save " + std::wstring(path);
        return 0;
    }
    // The library refuses a larger side only once the file is made; refused here, in its words,
    // no file is touched.
    if (image.Width() > PNG_USER_WIDTH_MAX || image.Height() > PNG_USER_HEIGHT_MAX) {
        error += L"error writing " + std::wstring(path) + L": Invalid IHDR data";
        return 0;
    }
    CheckedFileWriter file(fd, path);
    if (!file.IsOpen()) {
        error = file.Failure(L"failed to open " + std::wstring(path) + L" for writing");
        return 0;
    }
    const std::wstring failure = L"an error occurred while writing " + std::wstring(path);
    bool written = false;
    try {
        PngWriter w(path, error);
        w.file = &file;
        w.width = image.Width();
        w.height = image.Height();
        const int bits = image.BitCount();
        bool prepared;
        if (mask) prepared = PrepareAlphaRows(w, image, mask);
        else if (bits == 1 || bits == 4 || bits == 8) prepared = PreparePaletteRows(w, image);
        else prepared = PrepareTrueColourRows(w, image);
        if (!prepared) {
            error = failure;
        } else {
            w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w.op, PngWriteError, IgnorePngWarning);
            if (w.png) w.info = png_create_info_struct(w.png);
            if (!w.png || !w.info) error = failure;
            else written = RunLibraryStep(png_jmpbuf(w.png), [&] { EncodeRows(w); });
        }
    } catch (const std::bad_alloc&) {
        error = failure;
        written = false;
    }
    if (!written) {
        file.Close();  // the part written stays
        error = file.Failure(error);
        return 0;
    }
    return CloseWrittenFile(file, path, error) ? 1 : 0;
}

std::wstring DescribePngFileFrom(int fd, const wchar_t* path)
{
    FilePtr file = ReadStreamOn(fd);
    if (!file) return L"failed to open file\r\n";
    ErrorText messages;
    std::wstring report;
    try {
        PngDescriber d(path, messages);
        d.file = file.get();
        d.png = CreateReadStruct(d.op, PngReadWarning, KeptChunks::PixelsAndText);
        if (d.png) d.info = png_create_info_struct(d.png);
        const bool read = d.png && d.info && RunLibraryStep(png_jmpbuf(d.png), [&] { ReadHeader(d); });
        if (read) AppendHeaderLines(d);
        report = std::move(d.lines);
        if (!read && messages.empty()) messages = L"an error occurred while reading file";
    } catch (const std::bad_alloc&) {
        if (messages.empty()) messages = L"an error occurred while reading file";
    }
    if (!messages.empty()) report += messages + L"\r\n";
    return report;
}

int DecodePngImage(const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error)
{
    return ReadPictureFile(path, image, &mask, error, [&](int fd) { return DecodePngImageFrom(fd, path, image, mask, error); });
}

std::wstring DescribePngFile(const wchar_t* path)
{
    return DescribePictureFile(path, [path](int fd) { return DescribePngFileFrom(fd, path); });
}

int ReadPngImage(const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error)
{
    return ReadPictureFile(path, image, &mask, error, [&](int fd) { return ReadPngImageFrom(fd, path, image, mask, error); });
}
