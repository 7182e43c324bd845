/*
 * Tests the TIFF codec's reading, describing and writing against libtiff itself, which both makes
 * the files under test and serves as the reference reader. Helpers write pictures in many layouts,
 * either through the library or as hand-built directories. Each read result is then compared pixel
 * by pixel with the library's own whole-image RGBA read. Some tests change or replace a file
 * during a banded read through the global read hook. Others measure peak allocation with an
 * allocation watch to check that reads stay within bounds made from the bitmap, the band budget
 * and the stored strip bytes.
 */
#include "tests/support/allocation_watch.h"
#include "tests/support/codec_test_support.h"

#include "imagelayer/formats/tiff_codec.h"
#include "imagelayer/image_file.h"
#include "base/utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <utility>

namespace {

// Deleter for a libtiff handle, so a handle closes when its unique_ptr goes out of scope,
// including on an early ASSERT return.
struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Converts the wide path to UTF-8 for TIFFOpen; a failed open gives an empty pointer, which
// callers test with ASSERT_TRUE where it matters.
TiffPtr OpenForTest(const std::wstring& path, const char* mode)
{
    return TiffPtr(TIFFOpen(WideToUtf8(path).c_str(), mode));
}

// One page of 8-bit RGB(A) samples from `sample`, written by libtiff itself.
void WriteRgbPage(TIFF* tif, int width, int height, int samples, const std::function<uint8_t(int, int, int)>& sample,
                  uint16_t compression = COMPRESSION_NONE, uint32_t rowsPerStrip = 0)
{
    // Width and height go in as 32-bit values and the shorts as 16-bit, because TIFFSetField is
    // variadic and reads each argument at its tag's type.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t{PLANARCONFIG_CONTIG});
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t{PHOTOMETRIC_RGB});
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t{8});
    if (samples > 3) {
        // Only two kinds are listed, so this helper handles at most five samples: the first extra
        // is unassociated alpha and a second is unspecified.
        const uint16_t extra[2] = {EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_UNSPECIFIED};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(samples - 3), extra);
    }
    // A rowsPerStrip of 0 means one strip holding every row.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip ? rowsPerStrip : uint32_t(height));
    // One row buffer of width × samples bytes is refilled for each scanline; rows are written in
    // order 0..height-1, the order a compressed strip needs.
    std::vector<uint8_t> row(static_cast<size_t>(width * samples));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < samples; ++c) row[static_cast<size_t>(x * samples + c)] = sample(x, y, c);
        TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
    }
}

// Red is x·20, green y·30, blue 99 and alpha 255, each truncated to a byte; for example (3, 1)
// gives 60, 30, 99, which the alpha test checks.
uint8_t Gradient(int x, int y, int c) { return static_cast<uint8_t>(c == 0 ? x * 20 : c == 1 ? y * 30 : c == 2 ? 99 : 255); }

// One directory entry with a count of one; `type` picks how `value` is stored (3 as two bytes,
// anything else as four).
struct TiffEntry {
    uint16_t tag, type;
    uint32_t value;
};

// A classic little-endian TIFF header and one directory of single-value entries (type 3 short,
// 4 long), padded with 0x55 to `size` bytes.
Bytes TinyTiff(std::initializer_list<TiffEntry> entries, size_t size)
{
    // The header is the byte-order mark, the version 42 and the first directory's offset 8, which
    // is right after the header.
    Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto u16 = [&](uint32_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    // With n entries the directory takes 2 + 12·n + 4 bytes after the header, so eight entries end
    // at byte 110.
    u16(static_cast<uint32_t>(entries.size()));
    for (const TiffEntry& e : entries) {
        u16(e.tag);
        u16(e.type);
        u32(1);
        // A short value fills only half of the 4-byte value field, so two zero bytes pad it out.
        if (e.type == 3) { u16(e.value); u16(0); } else u32(e.value);
    }
    // A next-directory offset of zero ends the directory chain, so the file has one page.
    u32(0);
    // Padding stands in for sample data; a size smaller than the built bytes would cut off the
    // directory.
    b.resize(size, 0x55);
    return b;
}

// One grey directory claiming `width` x `height`.
Bytes ClaimedSizeTiff(uint32_t width, uint32_t height)
{
    // Width and height are stored as 4-byte longs, so the tests can claim sizes past 65535 such as
    // 60000 or 0x80000001.
    return TinyTiff({{256, 4, width}, {257, 4, height}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1}, {273, 4, 200},
                     {278, 4, 0xFFFFFFFF}, {279, 4, 16}},
                    216);
}

// 118 bytes: a 256 x 256 grey picture with 65535 samples per pixel in one LZW strip, which would
// take a 4 GiB strip buffer to decode.
Bytes ManySamplesTiff()
{
    // Eight entries end the directory at byte 110, the value one entry carries, and the 118-byte
    // total leaves the 8 bytes another entry gives.
    return TinyTiff({{256, 3, 256}, {257, 3, 256}, {258, 3, 8}, {259, 3, 5}, {262, 3, 1}, {273, 4, 110},
                     {277, 3, 65535}, {279, 4, 8}},
                    118);
}

// A TIFF of seeded random samples in a given layout, written strip by strip (or tile by tile)
// through the library.
struct Layout {
    const char* name;
    // Defaults describe 8-bit RGB, three samples, uncompressed, one contiguous strip, stored top
    // row first.
    uint16_t photometric = PHOTOMETRIC_RGB;
    uint16_t bits = 8;
    uint16_t samples = 3;
    uint16_t extra = 0;  // extra sample kind, when samples exceed the colour channels
    uint16_t compression = COMPRESSION_NONE;
    uint32_t rowsPerStrip = 0;  // 0: one strip
    uint32_t tile = 0;          // tile side; 0: strips
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    uint16_t predictor = 1;
    uint16_t subsampling = 2;  // YCbCr's, the same across and down
    // Changes the random samples without changing anything else, so two files can share a layout
    // but differ in content.
    uint32_t seed = 0;
};

void WriteLayout(const std::wstring& path, const Layout& layout, uint32_t width, uint32_t height)
{
    // ASSERT in a void helper only returns from the helper; callers carry on with whatever file
    // was left.
    TiffPtr tif = OpenForTest(path, "w");
    ASSERT_TRUE(tif);
    TIFF* t = tif.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_COMPRESSION, layout.compression);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, layout.photometric);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, layout.planar);
    TIFFSetField(t, TIFFTAG_ORIENTATION, layout.orientation);
    // The predictor tag is written only when asked for, so layouts without it keep the library's
    // default.
    if (layout.predictor != 1) TIFFSetField(t, TIFFTAG_PREDICTOR, layout.predictor);
    // Colour channels per photometric: four for separated, one for grey and palette, three
    // otherwise; samples above that count are extras.
    const uint16_t colours = layout.photometric == PHOTOMETRIC_SEPARATED ? 4
                             : layout.photometric == PHOTOMETRIC_MINISBLACK || layout.photometric == PHOTOMETRIC_MINISWHITE ||
                                       layout.photometric == PHOTOMETRIC_PALETTE
                                 ? 1
                                 : 3;
    if (layout.samples > colours) {
        std::vector<uint16_t> extra(layout.samples - colours, EXTRASAMPLE_UNSPECIFIED);
        // The first extra takes the layout's kind and any further extras stay unspecified.
        extra[0] = layout.extra;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(extra.size()), extra.data());
    }
    // The seed mixes size, photometric, bits and `seed`, so rewriting the same layout at the same
    // size gives identical bytes, while `seed` = 1 gives a replacement with other samples.
    Random random(width * 31 + height + layout.photometric * 7 + layout.bits + layout.seed);
    // Three colour-map channels of 2^bits entries each; for 4 bits that is 3 × 16 = 48 values,
    // split into red, green and blue thirds below.
    std::vector<uint16_t> map(3u << layout.bits);
    if (layout.photometric == PHOTOMETRIC_PALETTE) {
        for (uint16_t& v : map) v = uint16_t(random.Next());
        const size_t n = size_t{1} << layout.bits;
        TIFFSetField(t, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
    }
    // For JPEG the library is told the samples it receives are RGB, so it does the YCbCr
    // conversion itself; other YCbCr layouts get equal horizontal and vertical subsampling.
    if (layout.compression == COMPRESSION_JPEG) TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    else if (layout.photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, layout.subsampling, layout.subsampling);
    // Every stored sample is a random byte, passed to the library's encoder, so compressed layouts
    // hold valid codes for random pictures.
    auto bytes = [&](tmsize_t size) {
        Bytes b(static_cast<size_t>(size));
        for (uint8_t& v : b) v = uint8_t(random.Next());
        return b;
    };
    if (layout.tile) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, layout.tile);
        TIFFSetField(t, TIFFTAG_TILELENGTH, layout.tile);
        // Every tile, edge tiles included, is written at the full TIFFTileSize; the library keeps
        // the padding past the picture.
        for (uint32_t i = 0; i < TIFFNumberOfTiles(t); ++i) {
            Bytes b = bytes(TIFFTileSize(t));
            ASSERT_GE(TIFFWriteEncodedTile(t, i, b.data(), tmsize_t(b.size())), 0);
        }
        return;
    }
    const uint32_t rows = layout.rowsPerStrip ? layout.rowsPerStrip : height;
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows);
    // Strips per plane. With separate planes, strip numbers repeat this count once per plane, so i
    // % perPlane is the strip's place within its plane.
    const uint32_t perPlane = (height + rows - 1) / rows;
    for (uint32_t i = 0; i < TIFFNumberOfStrips(t); ++i) {
        // The last strip of each plane is short: for height 29 and 5 rows per strip, perPlane is 6
        // and strip 5 gets 29 − 25 = 4 rows.
        Bytes b = bytes(TIFFVStripSize(t, std::min(rows, height - i % perPlane * rows)));
        ASSERT_GE(TIFFWriteEncodedStrip(t, i, b.data(), tmsize_t(b.size())), 0);
    }
}

// The codec's image and mask hold what the library's own whole-image RGBA read gives.
::testing::AssertionResult ReadsAsTheLibrary(const std::wstring& path, const ImageBitmap& image, const MaskBitmap& mask)
{
    TiffPtr tif = OpenForTest(path, "r");
    uint32_t width = 0, height = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    std::vector<uint32_t> raster(size_t{width} * height);
    // The last argument asks the library to stop at the first error; the raster it fills is bottom
    // row first.
    if (!TIFFReadRGBAImage(tif.get(), width, height, raster.data(), 1)) return ::testing::AssertionFailure() << "library read failed";
    if (image.Width() != int(width) || image.Height() != int(height)) return ::testing::AssertionFailure() << "size";
    bool translucent = false;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Image row y is raster row height−1−y; for height 29, row 0 comes from raster row 28.
            const uint32_t p = raster[size_t{height - 1 - y} * width + x];  // bottom row first
            translucent |= TIFFGetA(p) != 255;
            const int ix = int(x), iy = int(y);
            // Only red, green and blue are compared here; alpha is compared through the mask.
            if (GetPixelColor(image, ix, iy) != MakeRgbQuad(TIFFGetR(p), TIFFGetG(p), TIFFGetB(p)))
                return ::testing::AssertionFailure() << "colour at " << x << "," << y;
            if (mask && GetPixelColor(mask, ix, iy) != MakeRgbQuad(TIFFGetA(p), TIFFGetA(p), TIFFGetA(p)))
                return ::testing::AssertionFailure() << "alpha at " << x << "," << y;
        }
    // The mask must exist exactly when some pixel's alpha is below 255, and be empty when every
    // pixel is opaque.
    if (translucent != !mask.IsEmpty()) return ::testing::AssertionFailure() << "mask " << !mask.IsEmpty();
    return ::testing::AssertionSuccess();
}

// The stored bytes a read may hold beside its bands: the library reads a strip or tile's stored
// bytes whole into its own buffer (the file is not mapped), one handle per plane read, growing
// the buffer as it reads, so that for a moment the old buffer stands beside the new.
size_t StoredBytesHeldWhole(const std::wstring& path)
{
    TiffPtr tif = OpenForTest(path, "r");
    uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    uint64_t largest = 0;
    // The largest stored strip bounds one read buffer.
    for (uint32_t i = 0; i < TIFFNumberOfStrips(tif.get()); ++i) largest = std::max(largest, TIFFGetStrileByteCount(tif.get(), i));
    // Doubled for the moment an old buffer and its larger replacement coexist, and multiplied by
    // the samples for separate planes, one handle per plane; a 10,000-byte strip in three planes
    // gives 60,000.
    return 2 * static_cast<size_t>(largest) * (planar == PLANARCONFIG_SEPARATE ? samples : 1);
}

std::vector<Layout> EveryLayout()
{
    std::vector<Layout> layouts = {
        {.name = "bilevel", .photometric = PHOTOMETRIC_MINISBLACK, .bits = 1, .samples = 1},
        {.name = "fax", .photometric = PHOTOMETRIC_MINISWHITE, .bits = 1, .samples = 1, .compression = COMPRESSION_CCITTFAX4},
        {.name = "grey 2 lzw", .photometric = PHOTOMETRIC_MINISBLACK, .bits = 2, .samples = 1, .compression = COMPRESSION_LZW},
        {.name = "white 4 packbits strips of 5", .photometric = PHOTOMETRIC_MINISWHITE, .bits = 4, .samples = 1,
         .compression = COMPRESSION_PACKBITS, .rowsPerStrip = 5},
        {.name = "grey 8 deflate bottom up", .photometric = PHOTOMETRIC_MINISBLACK, .bits = 8, .samples = 1,
         .compression = COMPRESSION_ADOBE_DEFLATE, .orientation = ORIENTATION_BOTLEFT},
        {.name = "grey 16 lzw strips of 7", .photometric = PHOTOMETRIC_MINISBLACK, .bits = 16, .samples = 1,
         .compression = COMPRESSION_LZW, .rowsPerStrip = 7},
        {.name = "grey alpha", .photometric = PHOTOMETRIC_MINISBLACK, .bits = 8, .samples = 2, .extra = EXTRASAMPLE_UNASSALPHA,
         .compression = COMPRESSION_LZW},
        {.name = "palette 1", .photometric = PHOTOMETRIC_PALETTE, .bits = 1, .samples = 1},
        {.name = "palette 4 strips of 3", .photometric = PHOTOMETRIC_PALETTE, .bits = 4, .samples = 1,
         .compression = COMPRESSION_LZW, .rowsPerStrip = 3},
        {.name = "palette 8", .photometric = PHOTOMETRIC_PALETTE, .bits = 8, .samples = 1, .compression = COMPRESSION_ADOBE_DEFLATE},
        {.name = "rgb 16 deflate", .bits = 16, .compression = COMPRESSION_ADOBE_DEFLATE},
        {.name = "rgb lzw predictor", .compression = COMPRESSION_LZW, .predictor = PREDICTOR_HORIZONTAL},
        {.name = "rgba associated", .samples = 4, .extra = EXTRASAMPLE_ASSOCALPHA, .compression = COMPRESSION_LZW},
        {.name = "rgba unassociated strips of 4", .samples = 4, .extra = EXTRASAMPLE_UNASSALPHA, .rowsPerStrip = 4},
        {.name = "rgba 16 unassociated", .bits = 16, .samples = 4, .extra = EXTRASAMPLE_UNASSALPHA, .compression = COMPRESSION_LZW},
        {.name = "rgb and an unspecified extra", .samples = 4, .extra = EXTRASAMPLE_UNSPECIFIED},
        {.name = "cmyk", .photometric = PHOTOMETRIC_SEPARATED, .samples = 4, .compression = COMPRESSION_LZW},
        {.name = "lab", .photometric = PHOTOMETRIC_CIELAB, .compression = COMPRESSION_LZW},
        {.name = "ycbcr 2x2", .photometric = PHOTOMETRIC_YCBCR},
        {.name = "ycbcr 2x2 lzw", .photometric = PHOTOMETRIC_YCBCR, .compression = COMPRESSION_LZW},
        {.name = "ycbcr 4x4 deflate strips of 8", .photometric = PHOTOMETRIC_YCBCR, .compression = COMPRESSION_ADOBE_DEFLATE,
         .rowsPerStrip = 8, .subsampling = 4},
        {.name = "ycbcr 1x1 deflate", .photometric = PHOTOMETRIC_YCBCR, .compression = COMPRESSION_ADOBE_DEFLATE,
         .subsampling = 1},
        {.name = "ycbcr 2x2 lzw bottom up", .photometric = PHOTOMETRIC_YCBCR, .compression = COMPRESSION_LZW,
         .orientation = ORIENTATION_BOTRIGHT},
        {.name = "rgb planes one strip each", .compression = COMPRESSION_LZW, .planar = PLANARCONFIG_SEPARATE},
        {.name = "rgba planes strips of 6", .samples = 4, .extra = EXTRASAMPLE_UNASSALPHA, .rowsPerStrip = 6,
         .planar = PLANARCONFIG_SEPARATE},
        {.name = "grey and alpha planes", .photometric = PHOTOMETRIC_MINISBLACK, .samples = 2,
         .extra = EXTRASAMPLE_ASSOCALPHA, .compression = COMPRESSION_ADOBE_DEFLATE, .planar = PLANARCONFIG_SEPARATE},
        {.name = "rgb tiles", .compression = COMPRESSION_LZW, .tile = 16},
        {.name = "grey tiles bottom up", .photometric = PHOTOMETRIC_MINISBLACK, .samples = 1, .tile = 16,
         .orientation = ORIENTATION_BOTRIGHT},
        {.name = "rgb planes in tiles", .tile = 16, .planar = PLANARCONFIG_SEPARATE},
    };
    // One contiguous LZW RGB layout for each orientation value from top-left through left-bottom.
    for (uint16_t orientation = ORIENTATION_TOPLEFT; orientation <= ORIENTATION_LEFTBOT; ++orientation)
        layouts.push_back({.name = "rgb lzw, each orientation", .compression = COMPRESSION_LZW, .orientation = orientation});
    // JPEG is tried only when the linked libtiff has that codec.
    if (TIFFIsCODECConfigured(COMPRESSION_JPEG))
        layouts.push_back({.name = "jpeg", .photometric = PHOTOMETRIC_YCBCR, .compression = COMPRESSION_JPEG, .rowsPerStrip = 16});
    return layouts;
}

// tests/data/tiff, where CTest says or beside this source.
std::filesystem::path SeedFolder()
{
    // The environment variable, when set, names the data root; otherwise the root is the data
    // folder two levels above this source file.
    const char* data = std::getenv("KOPTRA_TEST_DATA");
    return (data ? std::filesystem::path(data) : std::filesystem::path(__FILE__).parent_path().parent_path() / "data") / "tiff";
}

}  // namespace

TEST(TiffCodec, EveryLayoutReadsAsTheLibrarysWholeImage)
{
    // One path is rewritten for every layout, since opening with "w" replaces the previous file.
    TempFolder dir;
    const std::wstring path = dir.WidePath("layout.tif");
    for (const Layout& layout : EveryLayout()) {
        SCOPED_TRACE(std::string(layout.name) + ", orientation " + std::to_string(layout.orientation));
        WriteLayout(path, layout, 37, 29);
        // Bands of the default size (the whole picture), of one row (or the least the layout
        // allows) and of two rows, which start inside strips.
        for (size_t bandBytes : {kTiffBandBytes, size_t{1}, size_t{600}}) {
            SCOPED_TRACE(bandBytes);
            ImageBitmap image;
            MaskBitmap mask;
            ErrorText error;
            size_t held = 0;
            // The 1 result is success; `held` is filled in but not checked here.
            ASSERT_EQ(ReadTiffImageInBands(path.c_str(), image, mask, error, bandBytes, held), 1) << WideToUtf8(error);
            EXPECT_TRUE(ReadsAsTheLibrary(path, image, mask));
        }
    }
    // Seed files, not made by this library, are read through the whole-image entry point and
    // checked the same way.
    for (const char* sample : {"alpha.tif", "bilevel.tif", "palette.tif", "rgb.tif"}) {
        SCOPED_TRACE(sample);
        const std::wstring seed = Utf8ToWide((SeedFolder() / sample).string());
        ImageBitmap image;
        MaskBitmap mask;
        ErrorText error;
        ASSERT_EQ(ReadTiffImage(seed.c_str(), image, mask, error), 1) << WideToUtf8(error);
        EXPECT_TRUE(ReadsAsTheLibrary(seed, image, mask));
    }
}

TEST(TiffCodec, AOneStripPictureIsReadInBandsOfBoundedBytes)
{
    // 300 x 200 RGB in one LZW strip (or one per plane): 240,000 bytes of RGBA, read in bands
    // of at most 16 KiB.
    TempFolder dir;
    const std::wstring path = dir.WidePath("one-strip.tif");
    for (const Layout& layout : {Layout{.name = "top first", .compression = COMPRESSION_LZW},
                                 Layout{.name = "bottom first", .compression = COMPRESSION_LZW, .orientation = ORIENTATION_BOTRIGHT},
                                 Layout{.name = "planes", .compression = COMPRESSION_LZW, .planar = PLANARCONFIG_SEPARATE}}) {
        SCOPED_TRACE(layout.name);
        WriteLayout(path, layout, 300, 200);
        ImageBitmap image;
        MaskBitmap mask;
        ErrorText error;
        size_t held = 0;
        // 16 << 10 is 16 KiB, far under the 240,000 bytes of RGBA, so the single strip or plane
        // has to be decoded in many bands.
        ASSERT_EQ(ReadTiffImageInBands(path.c_str(), image, mask, error, 16 << 10, held), 1) << WideToUtf8(error);
        // `held` must report a positive amount no larger than the band budget.
        EXPECT_GT(held, 0u);
        EXPECT_LE(held, size_t{16} << 10);
        EXPECT_TRUE(ReadsAsTheLibrary(path, image, mask));
    }
}

namespace {

// A read in bands of 600 bytes that calls `hook` before each band, where another program acts.
struct BandedRead {
    // The read's return value; 1 on success, 0 on failure.
    int result = 0;
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
};
// The hook is global codec state: it is set just for this read and cleared afterward, so later
// reads in the same process run without it.
BandedRead ReadInBandsWith(const std::wstring& path, std::function<void(int band)> hook)
{
    BandedRead read;
    size_t held = 0;
    SetTiffReadHook(std::move(hook));
    read.result = ReadTiffImageInBands(path.c_str(), read.image, read.mask, read.error, 600, held);
    SetTiffReadHook({});
    return read;
}

}  // namespace

TEST(TiffCodec, PlanesComeFromTheFileOpenedEvenWhenAnotherIsRenamedOverIt)
{
    // Once the first handle is open, another picture is saved over the path by rename: one of
    // the same size with other samples, and a larger one whose rows would not fit the buffers
    // made for the first. Every plane must still come from the file the read opened.
    TempFolder dir;
    // `path` is what the read opens; `first` keeps the original content for comparison and `other`
    // is the file renamed over `path`.
    const std::wstring path = dir.WidePath("planes.tif"), first = dir.WidePath("first.tif"), other = dir.WidePath("other.tif");
    const Layout planes{.name = "planes", .compression = COMPRESSION_LZW, .planar = PLANARCONFIG_SEPARATE};
    struct Case {
        const char* name;
        uint32_t width, height;
    };
    // The larger case, 300 × 200, has rows and planes that would not fit buffers sized for 37 ×
    // 29.
    for (const Case& c : {Case{"same size", 37, 29}, Case{"larger", 300, 200}}) {
        SCOPED_TRACE(c.name);
        WriteLayout(first, planes, 37, 29);
        // A copy, not a rename, so `first` survives as the reference after `path` is replaced.
        WriteBytes(path, ReadBytes(first));
        Layout replacement = planes;
        replacement.seed = 1;
        WriteLayout(other, replacement, c.width, c.height);
        const BandedRead read = ReadInBandsWith(path, [&](int band) {
            // Renaming at band 0, after the first handle is open, means later plane handles would
            // see the new file if they reopened the path.
            if (band == 0) std::filesystem::rename(WideToUtf8(other), WideToUtf8(path));
        });
        ASSERT_EQ(read.result, 1) << WideToUtf8(read.error);
        // Compared with `first`, so any plane taken from the replacement shows up as a colour
        // mismatch.
        EXPECT_TRUE(ReadsAsTheLibrary(first, read.image, read.mask));
    }
}

namespace {

void WriteAllTo(int fd, const Bytes& bytes)
{
    // A short or failed write fails the test, so each change is applied in full or reported.
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
}

// How another program changes a file under a read.
struct Change {
    const char* name;
    std::function<void(const std::string& path, const Bytes& other)> apply;
};

std::vector<Change> ChangesUnderARead()
{
    return {
        {"cut", [](const std::string& path, const Bytes&) { ASSERT_EQ(truncate(path.c_str(), 200), 0); }},
        {"grown",
         [](const std::string& path, const Bytes&) {
             // Appends 4096 bytes, leaving all the original content in place.
             const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
             WriteAllTo(fd, Bytes(4096, 0x77));
             close(fd);
         }},
        {"rewritten, as a save rewrites it",
         [](const std::string& path, const Bytes& other) {
             // O_TRUNC empties the file before the new content goes in, so for a moment the read's
             // open file is empty.
             const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
             WriteAllTo(fd, other);
             close(fd);
         }},
        {"overwritten at the same size",
         [](const std::string& path, const Bytes& other) {
             // Without O_TRUNC the new bytes overwrite from the start in place; any longer tail of
             // the old content stays.
             const int fd = open(path.c_str(), O_WRONLY);
             WriteAllTo(fd, other);
             close(fd);
         }},
    };
}

}  // namespace

TEST(TiffCodec, AFileChangedWhileItIsReadFailsCleanlyOrReadsWhole)
{
    // The file is cut, grown or rewritten in place right after the open or between two bands,
    // for each way of storing rows. The read fails with a reason, or gives the first content
    // whole; never a signal (the file is not mapped) nor a picture mixed from both contents.
    TempFolder dir;
    const std::wstring path = dir.WidePath("changing.tif"), first = dir.WidePath("first.tif"),
                       other = dir.WidePath("other.tif");
    const std::vector<Layout> layouts = {
        {.name = "strips", .compression = COMPRESSION_LZW, .rowsPerStrip = 4},
        {.name = "one strip", .compression = COMPRESSION_ADOBE_DEFLATE},
        {.name = "one uncompressed strip"},
        {.name = "planes", .compression = COMPRESSION_LZW, .planar = PLANARCONFIG_SEPARATE},
        {.name = "tiles", .compression = COMPRESSION_LZW, .tile = 16},
    };
    for (const Layout& layout : layouts) {
        // Both files share the layout and size; only the seed differs, so a mixed picture would
        // differ from `first` in some pixels.
        WriteLayout(first, layout, 37, 40);
        Layout replacement = layout;
        replacement.seed = 1;
        WriteLayout(other, replacement, 37, 40);
        for (const Change& change : ChangesUnderARead())
            for (int seam : {0, 1}) {
                SCOPED_TRACE(std::string(layout.name) + ", " + change.name + " at band " + std::to_string(seam));
                // Each case starts from a fresh copy of `first`, because the previous change left
                // `path` altered.
                WriteBytes(path, ReadBytes(first));
                WrittenAnHourAgo(WideToUtf8(path));
                int changes = 0;
                const BandedRead read = ReadInBandsWith(path, [&](int band) {
                    if (band != seam) return;
                    ++changes;
                    change.apply(WideToUtf8(path), ReadBytes(other));
                });
                // Exactly one change must happen, which also proves the read reached band `seam`.
                EXPECT_EQ(changes, 1);
                // A failed read has to leave a reason and no partial image or mask.
                if (read.result == 0) {
                    EXPECT_FALSE(read.error.empty());
                    EXPECT_TRUE(read.image.IsEmpty());
                    EXPECT_TRUE(read.mask.IsEmpty());
                } else {
                    EXPECT_TRUE(ReadsAsTheLibrary(first, read.image, read.mask));
                }
            }
    }
}

TEST(TiffCodec, TheProgramsOwnSaveRefusesWhileAReadHoldsTheFile)
{
    // A read holds the file's shared lock: the program's save of the same file, from another
    // window or instance, refuses instead of cutting the file under it.
    TempFolder dir;
    const std::wstring path = dir.WidePath("held.tif"), first = dir.WidePath("first.tif");
    WriteLayout(first, {.name = "strips", .compression = COMPRESSION_LZW, .rowsPerStrip = 4}, 37, 40);
    WriteBytes(path, ReadBytes(first));
    ErrorText saveError;
    int saved = -1;
    // The save runs inside the read, at band 1, while the read still has the file open.
    const BandedRead read = ReadInBandsWith(path, [&](int band) {
        if (band != 1) return;
        ImageBitmap small = MakeTestImage(4, 4, 24);
        MaskBitmap none;
        saved = SaveImageFileWithMask(path.c_str(), small, none, saveError);
    });
    EXPECT_EQ(saved, 0);
    // The save's error must name the lock held by the read.
    EXPECT_NE(saveError.find(L"the file is locked by another program"), std::wstring::npos) << WideToUtf8(saveError);
    ASSERT_EQ(read.result, 1) << WideToUtf8(read.error);
    EXPECT_TRUE(ReadsAsTheLibrary(first, read.image, read.mask));
    // The file's bytes are unchanged, so the refused save cut nothing.
    EXPECT_EQ(ReadBytes(path), ReadBytes(first));
}

TEST(TiffCodec, DamagedOneStripFilesReadInSmallBandsFailWithAReason)
{
    TempFolder dir;
    const std::wstring path = dir.WidePath("one-strip.tif");
    std::vector<Layout> layouts;
    // One RGBA layout for each compression, so the damaged-input sweep reaches each decoder
    // through the banded path.
    for (uint16_t compression : {uint16_t{COMPRESSION_LZW}, uint16_t{COMPRESSION_ADOBE_DEFLATE}, uint16_t{COMPRESSION_PACKBITS}})
        layouts.push_back({.name = "rgba", .samples = 4, .extra = EXTRASAMPLE_UNASSALPHA, .compression = compression});
    // Subsampled YCbCr whose last block reaches past the last row.
    layouts.push_back({.name = "ycbcr", .photometric = PHOTOMETRIC_YCBCR, .compression = COMPRESSION_LZW});
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(std::string(layout.name) + ", compression " + std::to_string(layout.compression));
        WriteLayout(path, layout, 37, 29);
        // HostileSweep gets the file bytes and a reader that reports success as a boolean and
        // fills `error`; it reads in bands of 600 bytes.
        HostileSweep(dir, ReadBytes(path), [](const std::wstring& file, ErrorText& error) {
            ImageBitmap image;
            MaskBitmap mask;
            size_t held = 0;
            return ReadTiffImageInBands(file.c_str(), image, mask, error, 600, held) == 1;
        });
    }
}

TEST(TiffCodec, AOneStripPictureTakesItsBitmapAndOneBand)
{
    if (!AllocationWatch::Supported()) GTEST_SKIP() << "needs the sanitizer's allocation hooks";
    // 2000 x 1500 RGB in one Deflate strip: a 9 MB bitmap, 12 MB of RGBA, 9 MB of samples;
    // beside the bitmap the read holds one band and the strip's stored bytes.
    TempFolder dir;
    const std::wstring path = dir.WidePath("one-strip.tif");
    // 2000 × 1500 × 3 is 9,000,000 bytes of bitmap; RGBA for the whole picture would be
    // 12,000,000.
    WriteLayout(path, {.name = "one strip", .compression = COMPRESSION_ADOBE_DEFLATE}, 2000, 1500);
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
    // The watch starts after the empty bitmaps exist, so its peak counts only what the read
    // allocates.
    AllocationWatch watch;
    ASSERT_EQ(ReadTiffImage(path.c_str(), image, mask, error), 1) << WideToUtf8(error);
    // The bound is the bitmap, one default band, the stored strip bytes and 1 MiB of slack, so a
    // whole-picture RGBA raster, or 9 MB of decoded samples, would exceed it.
    EXPECT_LT(watch.PeakBytes(), image.ImageSize() + kTiffBandBytes + StoredBytesHeldWhole(path) + (size_t{1} << 20));
}

TEST(TiffCodec, EveryCommonLayoutIsReadInBandsOfBoundedBytes)
{
    if (!AllocationWatch::Supported()) GTEST_SKIP() << "needs the sanitizer's allocation hooks";
    // 1000 x 800: 3.2 MB of RGBA for the whole picture, 0.8 MB in one plane, read in bands of
    // 32 KiB. Beside its bitmap a read may hold its bands, each handle's decoder and the stored
    // bytes of the strip or tile it decodes, never a raster or a decoded strip of the whole picture.
    const uint32_t width = 1000, height = 800;
    // 32 << 10 is 32 KiB per band; 640 << 10 is 640 KiB of slack, less than the 800,000 bytes of
    // one decoded plane.
    const size_t bandBytes = 32 << 10, bound = 640 << 10;
    std::vector<Layout> layouts = {
        {.name = "rgb strips of 16", .rowsPerStrip = 16},
        {.name = "rgb one strip", .compression = COMPRESSION_ADOBE_DEFLATE},
        {.name = "rgb tiles of 256", .compression = COMPRESSION_LZW, .tile = 256},
        {.name = "rgba planes", .samples = 4, .extra = EXTRASAMPLE_UNASSALPHA, .compression = COMPRESSION_LZW,
         .planar = PLANARCONFIG_SEPARATE},
        {.name = "palette", .photometric = PHOTOMETRIC_PALETTE, .samples = 1, .compression = COMPRESSION_LZW},
        {.name = "grey", .photometric = PHOTOMETRIC_MINISBLACK, .samples = 1, .compression = COMPRESSION_PACKBITS},
        {.name = "rgb 16", .bits = 16, .compression = COMPRESSION_ADOBE_DEFLATE},
        {.name = "ycbcr", .photometric = PHOTOMETRIC_YCBCR},
        {.name = "ycbcr lzw", .photometric = PHOTOMETRIC_YCBCR, .compression = COMPRESSION_LZW},
        {.name = "ycbcr deflate", .photometric = PHOTOMETRIC_YCBCR, .compression = COMPRESSION_ADOBE_DEFLATE},
    };
    if (TIFFIsCODECConfigured(COMPRESSION_JPEG))
        layouts.push_back({.name = "jpeg", .photometric = PHOTOMETRIC_YCBCR, .compression = COMPRESSION_JPEG});
    TempFolder dir;
    const std::wstring path = dir.WidePath("layout.tif");
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        WriteLayout(path, layout, width, height);
        ImageBitmap image;
        MaskBitmap mask;
        ErrorText error;
        size_t held = 0;
        AllocationWatch watch;
        ASSERT_EQ(ReadTiffImageInBands(path.c_str(), image, mask, error, bandBytes, held), 1) << WideToUtf8(error);
        // The mask's size is included because RGBA layouts build a mask beside the image.
        EXPECT_LT(watch.PeakBytes(), image.ImageSize() + mask.ImageSize() + StoredBytesHeldWhole(path) + bound);
    }
}

TEST(TiffCodec, AlphaMakesAMaskOnlyWhenSomePixelIsNotOpaque)
{
    TempFolder dir;
    // 255 keeps every pixel opaque; 254 makes one pixel translucent.
    for (uint8_t alpha : {uint8_t{255}, uint8_t{254}}) {
        const std::wstring path = dir.WidePath("alpha.tif");
        {
            TiffPtr tif = OpenForTest(path, "w");
            // The page is written in a nested scope so the handle closes and flushes the file
            // before it is read.
            WriteRgbPage(tif.get(), 5, 3, 4, [&](int x, int y, int c) { return c == 3 ? (x == 4 && y == 2 ? alpha : uint8_t{255}) : Gradient(x, y, c); });
        }
        ImageBitmap image;
        MaskBitmap mask;
        // Starting with stale text checks that a successful read clears the error.
        ErrorText error = L"stale";
        ASSERT_EQ(ReadTiffImage(path.c_str(), image, mask, error), 1) << WideToUtf8(error);
        EXPECT_EQ(error, L"");
        // A read with alpha still gives a 24-bit image; alpha goes only to the mask, which is
        // bottom-up like the image.
        EXPECT_EQ(image.BitCount(), 24);
        EXPECT_FALSE(image.IsTopDown());
        EXPECT_EQ(GetPixelColor(image, 3, 1), MakeRgbQuad(60, 30, 99));
        if (alpha == 255) {
            EXPECT_TRUE(mask.IsEmpty());
        } else {
            ASSERT_EQ(mask.BitCount(), 8);
            EXPECT_FALSE(mask.IsTopDown());
            // The single translucent pixel (4, 2) shows as grey 254 in the mask, and every other
            // pixel shows as 255.
            EXPECT_EQ(GetPixelColor(mask, 4, 2), MakeRgbQuad(254, 254, 254));
            EXPECT_EQ(GetPixelColor(mask, 0, 0), MakeRgbQuad(255, 255, 255));
        }
    }
}

TEST(TiffCodec, LateTranslucencyInATallStripedFileStillMasksEveryRow)
{
    // Many strips of LZW rows, decoded band by band; the translucent pixel is in the last strip,
    // which is the bottom row of a file stored top first and the top row of one stored bottom first.
    TempFolder dir;
    // With 3 rows per strip, 1100 rows make 367 strips; the translucent pixel sits in stored row
    // 1099, in the last strip.
    const int width = 2048, height = 1100;
    for (uint16_t orientation : {uint16_t{ORIENTATION_TOPLEFT}, uint16_t{ORIENTATION_BOTLEFT}}) {
        SCOPED_TRACE(orientation);
        const std::wstring path = dir.WidePath("tall.tif");
        {
            TiffPtr tif = OpenForTest(path, "w");
            // The orientation is set before WriteRgbPage so the same stored rows appear either
            // top-first or bottom-first.
            TIFFSetField(tif.get(), TIFFTAG_ORIENTATION, orientation);
            WriteRgbPage(tif.get(), width, height, 4,
                         [](int x, int y, int c) { return c == 3 ? uint8_t(y == 1099 && x == 7 ? 3 : 255) : uint8_t((x + y * c) & 0xFF); },
                         COMPRESSION_LZW, 3);
        }
        ImageBitmap image;
        MaskBitmap mask;
        ErrorText error;
        ASSERT_EQ(ReadTiffImage(path.c_str(), image, mask, error), 1) << WideToUtf8(error);
        ASSERT_EQ(mask.BitCount(), 8);
        // These rows include the first and last, and rows on both sides of 512 and 1024.
        for (int y : {0, 1, 511, 512, 600, 1024, 1098, 1099})
            for (int x : {0, 7, 2047}) {
                // With bottom-left orientation the displayed row 0 is stored row 1099, so (7, 0)
                // is the translucent pixel.
                const int stored = orientation == ORIENTATION_TOPLEFT ? y : height - 1 - y;  // row in the file
                const int alpha = stored == 1099 && x == 7 ? 3 : 255;
                ASSERT_EQ(GetPixelColor(mask, x, y), MakeRgbQuad(alpha, alpha, alpha)) << x << "," << y;
                if (alpha == 255) {  // colours of translucent pixels come back premultiplied
                    ASSERT_EQ(QuadBlue(GetPixelColor(image, x, y)), (x + stored * 2) & 0xFF) << x << "," << y;
                    ASSERT_EQ(QuadRed(GetPixelColor(image, x, y)), x & 0xFF) << x << "," << y;
                }
            }
    }
}

TEST(TiffCodec, FirstPageOfSeveralWithItsPageNumber)
{
    TempFolder dir;
    const std::wstring path = dir.WidePath("pages.tif");
    {
        TiffPtr tif = OpenForTest(path, "w");
        for (int page = 0; page < 3; ++page) {
            // Each page is marked as a page with its number out of 3 before its samples are
            // written; TIFFWriteDirectory then closes that page and starts the next.
            TIFFSetField(tif.get(), TIFFTAG_SUBFILETYPE, uint32_t{FILETYPE_PAGE});
            TIFFSetField(tif.get(), TIFFTAG_PAGENUMBER, uint16_t(page), uint16_t{3});
            // Widths 4, 5 and 6 and values 0, 100 and 200 tell the pages apart.
            WriteRgbPage(tif.get(), 4 + page, 2, 3, [&](int, int, int) { return uint8_t(page * 100); });
            TIFFWriteDirectory(tif.get());
        }
    }
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
    ASSERT_EQ(ReadTiffImage(path.c_str(), image, mask, error), 1);
    EXPECT_EQ(image.Width(), 4);
    // Width 4 and value 0 show that the first page was read.
    EXPECT_EQ(GetPixelColor(image, 0, 0), 0u);
    // The description covers the first page only, with its number as 0/3.
    EXPECT_EQ(DescribeTiffFile(path.c_str()),
              L"width x height: 4 x 2\r\nbits per sample: 8\r\ncompression: none\r\npage number: 0/3\r\n");
}

TEST(TiffCodec, DescriberLines)
{
    TempFolder dir;
    const std::wstring path = dir.WidePath("described.tif");
    {
        TiffPtr tif = OpenForTest(path, "w");
        TIFFSetField(tif.get(), TIFFTAG_ARTIST, "Ann \xC3\x85");
        TIFFSetField(tif.get(), TIFFTAG_DOCUMENTNAME, "doc");
        // An empty host computer name gives no line in the expected description.
        TIFFSetField(tif.get(), TIFFTAG_HOSTCOMPUTER, "");
        TIFFSetField(tif.get(), TIFFTAG_IMAGEDESCRIPTION, "a plot");
        TIFFSetField(tif.get(), TIFFTAG_PAGENAME, "first");
        // Five samples give two extras, listed together in the extra-samples line.
        WriteRgbPage(tif.get(), 7, 5, 5, Gradient, COMPRESSION_LZW);
    }
    EXPECT_EQ(DescribeTiffFile(path.c_str()),
              L"width x height: 7 x 5\r\nauthor: Ann Å\r\nbits per sample: 8\r\ncompression: LZW\r\n"
              L"document name: doc\r\nextra samples: 1=unassociated alpha2=unknown\r\ncomment: a plot\r\n"
              L"page name: first\r\n");

    // A missing file is described by two lines, the open failure and the library's reason.
    EXPECT_EQ(DescribeTiffFile(dir.WidePath("missing.tif").c_str()), L"failed to open file\r\nerror: TIFF error: Cannot open\r\n");
}

TEST(TiffCodec, WriterTagsByShape)
{
    TempFolder dir;
    struct Case { int bits; bool withMask; uint16_t photometric, samples, bitsPerSample; };
    // Palette pictures of 1, 4 and 8 bits keep one sample at their depth; 24- and 32-bit pictures
    // become 8-bit RGB; any picture with a mask becomes RGB plus one alpha sample.
    for (const Case& c : {Case{1, false, PHOTOMETRIC_PALETTE, 1, 1}, Case{4, false, PHOTOMETRIC_PALETTE, 1, 4},
                          Case{8, false, PHOTOMETRIC_PALETTE, 1, 8}, Case{24, false, PHOTOMETRIC_RGB, 3, 8},
                          Case{32, false, PHOTOMETRIC_RGB, 3, 8}, Case{4, true, PHOTOMETRIC_RGB, 4, 8}}) {
        SCOPED_TRACE(std::to_string(c.bits) + (c.withMask ? " with mask" : ""));
        const std::wstring path = dir.WidePath("tags.tif");
        const ImageBitmap image = MakeTestImage(33, 9, c.bits);
        const MaskBitmap mask = c.withMask ? MakeTestMask(33, 9) : MaskBitmap();
        ErrorText error = L"stale";
        ASSERT_EQ(WriteTiffImage(path.c_str(), image, mask, error), 1) << WideToUtf8(error);
        EXPECT_EQ(error, L"");

        TiffPtr tif = OpenForTest(path, "r");
        ASSERT_TRUE(tif);
        uint32_t width = 0, height = 0, rowsPerStrip = 0;
        uint16_t compression = 0, orientation = 0, planar = 0, photometric = 0, samples = 0, bits = 0;
        TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
        TIFFGetField(tif.get(), TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(tif.get(), TIFFTAG_ORIENTATION, &orientation);
        TIFFGetField(tif.get(), TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetField(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetField(tif.get(), TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        EXPECT_EQ(width, 33u);
        EXPECT_EQ(height, 9u);
        EXPECT_EQ(compression, COMPRESSION_NONE);
        EXPECT_EQ(orientation, ORIENTATION_TOPLEFT);
        EXPECT_EQ(planar, PLANARCONFIG_CONTIG);
        EXPECT_EQ(photometric, c.photometric);
        EXPECT_EQ(samples, c.samples);
        EXPECT_EQ(bits, c.bitsPerSample);
        // The library's default strip height is well above 9 rows: one strip of exactly the rows.
        EXPECT_EQ(rowsPerStrip, TIFFDefaultStripSize(tif.get(), uint32_t(-1)));
        EXPECT_EQ(TIFFNumberOfStrips(tif.get()), 1u);
        // The single strip's stored size is 9 full scanlines, which shows the strip was written
        // uncompressed.
        EXPECT_EQ(TIFFGetStrileByteCount(tif.get(), 0), uint64_t(TIFFScanlineSize(tif.get())) * 9);
        uint16_t extraCount = 0;
        uint16_t* extra = nullptr;
        // The extra-samples tag exists only when a mask was written, and then it lists a single
        // unassociated alpha.
        EXPECT_EQ(TIFFGetField(tif.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extra) != 0, c.withMask);
        if (c.withMask) {
            ASSERT_EQ(extraCount, 1);
            EXPECT_EQ(extra[0], EXTRASAMPLE_UNASSALPHA);
        }
        // The write handle's reader is closed before the codec reads the same file back.
        tif.reset();

        // Read back: opaque colours exactly, alpha exactly.
        ImageBitmap back;
        MaskBitmap backMask;
        ASSERT_EQ(ReadTiffImage(path.c_str(), back, backMask, error), 1);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 33; ++x) {
                // Without a mask every pixel counts as opaque; with one, colours are compared only
                // where the mask is fully opaque.
                const RgbQuad opacity = c.withMask ? GetPixelColor(mask, x, y) : 0xFFFFFF;
                // The source's top byte is cleared before comparing, since the 32-bit source's
                // fourth byte is not written back.
                if (opacity == 0xFFFFFF) { ASSERT_EQ(GetPixelColor(back, x, y), GetPixelColor(image, x, y) & 0xFFFFFF) << x << "," << y; }
                if (c.withMask) { ASSERT_EQ(GetPixelColor(backMask, x, y), opacity) << x << "," << y; }
            }
    }
}

TEST(TiffCodec, OneBitWidth33KeepsItsRowsAndBlackWhiteMap)
{
    TempFolder dir;
    const std::wstring path = dir.WidePath("bw.tif");
    // Two colours, black at index 0 and white at index 1, so a set bit is a white pixel.
    ImageBitmap image = ImageBitmap::Create(33, 2, 1, true, {MakeRgbQuad(0, 0, 0), MakeRgbQuad(255, 255, 255)});
    image.Row(0)[0] = 0x80;  // leftmost pixel white
    // Byte 4 bit 7 is pixel 32, the only pixel in the last byte of a 33-pixel row.
    image.Row(0)[4] = 0x80;  // pixel 32 white
    image.Row(1)[1] = 0x0F;
    ErrorText error;
    ASSERT_EQ(WriteTiffImage(path.c_str(), image, MaskBitmap(), error), 1);
    TiffPtr tif = OpenForTest(path, "r");
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    ASSERT_TRUE(TIFFGetField(tif.get(), TIFFTAG_COLORMAP, &red, &green, &blue));
    EXPECT_EQ(red[0], 0);
    EXPECT_EQ(blue[0], 0);
    // Palette entries are written on the library's 16-bit scale, so 255 becomes 65535.
    EXPECT_EQ(red[1], 65535);
    EXPECT_EQ(green[1], 65535);
    Bytes row(static_cast<size_t>(TIFFScanlineSize(tif.get())));
    // 33 one-bit pixels round up to 5 bytes per row.
    ASSERT_EQ(row.size(), 5u);
    ASSERT_EQ(TIFFReadScanline(tif.get(), row.data(), 0, 0), 1);
    // The file's row 0 holds the image's row 0, so the rows stay in their order.
    EXPECT_EQ(row, (Bytes{0x80, 0, 0, 0, 0x80}));
    ASSERT_EQ(TIFFReadScanline(tif.get(), row.data(), 1, 0), 1);
    EXPECT_EQ(row, (Bytes{0, 0x0F, 0, 0, 0}));
}

TEST(TiffCodec, FailureTexts)
{
    TempFolder dir;
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;

    const std::wstring missing = dir.WidePath("missing.tif");
    EXPECT_EQ(ReadTiffImage(missing.c_str(), image, mask, error), 0);
    EXPECT_EQ(error, L"TIFF error: Cannot open");
    const std::wstring unwritable = dir.WidePath("no/folder.tif");
    EXPECT_EQ(WriteTiffImage(unwritable.c_str(), MakeTestImage(4, 4, 24), MaskBitmap(), error), 0);
    // A write failure puts the library's reason first, then a blank line, then the quoted path
    // with the system's reason.
    EXPECT_EQ(error, L"TIFF error: Cannot open\n\n\"" + unwritable + L"\": No such file or directory");

    // Each of the library's messages is a sentence of its own.
    const std::wstring farDirectory = dir.WidePath("far.tif");
    // The 12-byte file's header points its directory outside the file, so the library reports two
    // messages.
    WriteBytes(farDirectory, Bytes{'I', 'I', 42, 0, 0x08, 0x1B, 0xB7, 0x00, 0, 0, 0, 0});
    EXPECT_EQ(ReadTiffImage(farDirectory.c_str(), image, mask, error), 0);
    // The two messages come out joined into a single text, each as its own sentence.
    EXPECT_EQ(error, L"TIFF error: Can not read TIFF directory count. Failed to read directory at offset 12000008");

    // Messages with numbers are formatted from the library's own arguments.
    const std::wstring text = dir.WidePath("text.tif");
    WriteBytes(text, Bytes{'h', 'e', 'l', 'l', 'o', '\n', '\n', '\n'});
    // Eight bytes of text have no TIFF byte-order mark.
    EXPECT_EQ(ReadTiffImage(text.c_str(), image, mask, error), 0);
    EXPECT_EQ(error, L"Not a TIFF or MDI file, bad magic number 25960 (0x6568)");
    EXPECT_TRUE(image.IsEmpty());

    // Sizes whose raster overflows, and sizes beyond the bitmap cap.
    const std::wstring overflow = dir.WidePath("overflow.tif");
    // 0x80000001 squared does not fit in 32 or 64 bits of bytes, so the raster size overflows; the
    // read fails with the generic loading message rather than a crash.
    WriteBytes(overflow, ClaimedSizeTiff(0x80000001, 0x80000001));
    EXPECT_EQ(ReadTiffImage(overflow.c_str(), image, mask, error), 0);
    EXPECT_EQ(error, L"an error occurred while loading " + overflow);
    const std::wstring huge = dir.WidePath("huge.tif");
    // 60000 × 60000 fits in the arithmetic but exceeds the bitmap cap, so the bitmap is refused.
    WriteBytes(huge, ClaimedSizeTiff(60000, 60000));
    EXPECT_EQ(ReadTiffImage(huge.c_str(), image, mask, error), 0);
    EXPECT_EQ(error, L"failed to create bitmap");
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_TRUE(mask.IsEmpty());

    // FullDevice gives an empty string where no full device is available, and then this case is
    // skipped.
    if (const std::wstring full = dir.FullDevice(); !full.empty()) {
        EXPECT_EQ(WriteTiffImage(full.c_str(), MakeTestImage(300, 200, 24), MaskBitmap(), error), 0);
        EXPECT_EQ(error, L"Error writing TIFF header\n\n\"" + full + L"\": No space left on device");
    }
}

// The library hands most of its reasons over as the argument of a bare "%s".
TEST(TiffCodec, ReasonsPassedAsABareStringShowThrough)
{
    TempFolder dir;
    const std::wstring path = dir.WidePath("grey3.tif");
    {
        TiffPtr tif = OpenForTest(path, "w");
        // 3 bits per sample is written without error, though the reader refuses such samples.
        TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, uint32_t{8});
        TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, uint32_t{2});
        TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, uint16_t{PHOTOMETRIC_MINISBLACK});
        TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, uint16_t{1});
        TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, uint16_t{3});
        TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, uint32_t{2});
        // 8 pixels × 3 bits is 3 bytes per row, so two rows fill the 6-byte strip.
        Bytes strip(6, 0x5A);
        ASSERT_EQ(TIFFWriteEncodedStrip(tif.get(), 0, strip.data(), 6), 6);
    }
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
    EXPECT_EQ(ReadTiffImage(path.c_str(), image, mask, error), 0);
    // The reason is the library's own text, passed through unchanged.
    EXPECT_EQ(error, L"Sorry, can not handle images with 3-bit samples");
}

TEST(TiffCodec, MaskOfAnotherSizeIsRefusedBeforeTheFileIsMade)
{
    TempFolder dir;
    const std::wstring path = dir.WidePath("m.tif");
    ErrorText error;
    // An 8 × 8 image with a 4 × 4 mask is refused before any file is opened.
    EXPECT_EQ(WriteTiffImage(path.c_str(), MakeTestImage(8, 8, 24), MakeTestMask(4, 4), error), 0);
    EXPECT_EQ(error, L"the mask does not have the size of the image. Cannot save " + path);
    EXPECT_FALSE(std::filesystem::exists(WideToUtf8(path)));
}

TEST(TiffCodec, ManySamplesPerPixelFailAtOnceWithSmallMemory)
{
    if (!AllocationWatch::Supported()) GTEST_SKIP() << "needs the sanitizer's allocation hooks";
    TempFolder dir;
    const std::wstring path = dir.WidePath("samples.tif");
    // The hand-built file claims 65535 samples per pixel in 118 bytes.
    WriteBytes(path, ManySamplesTiff());
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
    {
        AllocationWatch watch;
        EXPECT_EQ(ReadTiffImage(path.c_str(), image, mask, error), 0);
        // Failing must take under 64 MiB at its peak, not the 4 GiB strip buffer the claimed
        // layout implies.
        EXPECT_LT(watch.PeakBytes(), size_t{64} << 20);
    }
    EXPECT_EQ(error, L"an error occurred while loading " + path);
    {
        AllocationWatch watch;
        // rfind with position 0 only tests the start, so the description must begin with the size
        // line; it also stays under 64 MiB.
        EXPECT_EQ(DescribeTiffFile(path.c_str()).rfind(L"width x height: 256 x 256\r\n", 0), 0u);
        EXPECT_LT(watch.PeakBytes(), size_t{64} << 20);
    }
}
