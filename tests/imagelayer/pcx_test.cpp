/*
 * Tests the PCX codec. PcxPackRow and PcxReadRun write and read run-length bytes. ReadPcxImage
 * decodes 1, 2, 4 and 8 bits per pixel and three 8-bit planes into the bitmaps checked here.
 * WritePcxImage chooses the header depth and palette and deletes the file when writing fails, and
 * DescribePcxFile lists header fields. PcxFile builds the 128-byte header from a PcxSpec and
 * appends the given data. The tests cover palettes and depths, runs that cross buffer blocks,
 * lines and bands, each error message, sweeps over damaged files, round trips, and access through
 * the codec table.
 */
#include "imagelayer/bitdepth.h"
#include "imagelayer/codec_table.h"
#include "imagelayer/formats/pcx.h"

#include "tests/support/codec_test_support.h"

#include <gtest/gtest.h>

// GCC 12 warns about members left to their defaults in designated initializers.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// The defaults are one 8-bit plane, a 1x1 image at the origin, 2 bytes per line and paletteInfo 1.
struct PcxSpec {
    uint8_t bits = 8, planes = 1;
    uint16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    uint16_t bytesPerLine = 2, paletteInfo = 1;
    Bytes colormap;  // up to 48 bytes
    uint16_t hDpi = 0, vDpi = 0;
};

Bytes PcxFile(const PcxSpec& s, const Bytes& data)
{
    // Byte 0 is the manufacturer, 10; then the version, 5; then the encoding, 1 for run-length;
    // then bits per pixel.
    Bytes b{10, 5, 1, s.bits};
    // The six 16-bit values fill offsets 4 to 15 in the order the PCX header keeps, so the
    // colormap starts at 16, the planes byte sits at 65, bytesPerLine at 66 and paletteInfo at 68.
    for (unsigned v : {s.xMin, s.yMin, s.xMax, s.yMax, s.hDpi, s.vDpi}) PutLe16(b, v);
    Bytes colormap = s.colormap;
    colormap.resize(48, 0);
    b.insert(b.end(), colormap.begin(), colormap.end());
    b.push_back(0);
    b.push_back(s.planes);
    PutLe16(b, s.bytesPerLine);
    PutLe16(b, s.paletteInfo);
    // The header is padded with zeros to 128 bytes, where the pixel data starts.
    b.resize(128, 0);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

constexpr RgbQuad R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, W = 0xFFFFFF, K = 0;

TEST(PcxRuns, PackRowWritesRunsOfAtMost63)
{
    TempFolder folder;
    const struct {
        // A byte of 0xC0 or more is a run marker whose low six bits give the count. So a run holds
        // at most 63 bytes, and a lone value of 0xC0 or more must still be written as a run of
        // one.
        Bytes row, packed;
    } cases[] = {
        {Bytes(63, 0x41), {0xFF, 0x41}},
        {Bytes(64, 0x41), {0xFF, 0x41, 0x41}},
        {{0xC5}, {0xC1, 0xC5}},
        {Bytes(70, 0x20), {0xFF, 0x20, 0xC7, 0x20}},
        {{1, 2, 2, 0xBF}, {1, 0xC2, 2, 0xBF}},
    };
    for (const auto& c : cases) {
        const std::wstring path = folder.WidePath("run.bin");
        {
            CheckedFileWriter file(path.c_str());
            ASSERT_TRUE(PcxPackRow(file, c.row.data(), c.row.size()));
            ASSERT_TRUE(file.Close());
        }
        EXPECT_EQ(ReadBytes(folder.Path("run.bin")), c.packed);
        CheckedFileReader reader(path.c_str());
        Bytes unpacked;
        uint8_t value;
        int count;
        while (PcxReadRun(reader, &value, &count)) unpacked.insert(unpacked.end(), static_cast<size_t>(count), value);
        EXPECT_EQ(unpacked, c.row);
    }
}

TEST(PcxReader, PalettesPlanesAndDepths)
{
    TempFolder folder;
    const Bytes palette16 = {255, 0, 0, 0, 255, 0, 0, 0, 255};  // red, green, blue
    Bytes trailing{12};
    // The trailing palette is the marker 12 followed by 256 RGB entries; entry i is (i, 0, 255-i).
    for (int i = 0; i < 256; ++i) trailing.insert(trailing.end(), {static_cast<uint8_t>(i), 0, static_cast<uint8_t>(255 - i)});
    const struct {
        const char* name;
        Bytes file;
        std::vector<RgbQuad> expected;
    } cases[] = {
        {"1 bit, black and white", PcxFile({.bits = 1, .xMax = 3, .paletteInfo = 1}, {0x50, 0}), {K, W, K, W}},
        {"1 bit, header colours", PcxFile({.bits = 1, .xMax = 1, .paletteInfo = 0, .colormap = palette16}, {0x40, 0}), {R, G}},
        {"2 bits grey", PcxFile({.bits = 2, .xMax = 3, .paletteInfo = 2}, {0x1B, 0}), {K, 0x555555, 0xAAAAAA, W}},
        {"2 bits header colours", PcxFile({.bits = 2, .xMax = 2, .paletteInfo = 1, .colormap = palette16}, {0x18, 0}), {R, G, B}},
        {"4 bits grey", PcxFile({.bits = 4, .xMax = 1, .paletteInfo = 2}, {0xC1, 0xF0, 0}), {W, K}},
        {"4 bits header colours", PcxFile({.bits = 4, .xMax = 2, .paletteInfo = 1, .colormap = palette16}, {0x12, 0x00}), {G, B, R}},
        {"8 bits trailing palette", [&] { Bytes f = PcxFile({.xMax = 1}, {3, 0xC1, 250}); f.insert(f.end(), trailing.begin(), trailing.end()); return f; }(),
         {MakeRgbQuad(3, 0, 252), MakeRgbQuad(250, 0, 5)}},
        {"8 bits grey without a palette", PcxFile({.xMax = 1, .paletteInfo = 2}, {3, 0xC1, 250}), {0x030303, 0xFAFAFA}},
        {"8 bits, three planes, odd width with pad", PcxFile({.planes = 3, .xMax = 2, .bytesPerLine = 4}, {1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99}),
         {0x010407, 0x020508, 0x030609}},
        {"runs span lines and planes", PcxFile({.planes = 3, .xMax = 0, .yMax = 1}, {0xC6, 0x10, 0xC6, 0x20}), {0x101010, 0x202020}},
        {"origin not at zero", PcxFile({.xMin = 10, .yMin = 5, .xMax = 11, .yMax = 5, .paletteInfo = 2}, {1, 2}), {0x010101, 0x020202}},
    };
    for (const auto& c : cases) {
        ImageBitmap image;
        ErrorText error;
        ASSERT_EQ(ReadPcxImage(folder.Write("in.pcx", c.file).c_str(), image, error), 1) << c.name;
        EXPECT_EQ(image.BitCount(), 24) << c.name;
        EXPECT_TRUE(image.IsTopDown()) << c.name;
        EXPECT_EQ(Pixels(image), c.expected) << c.name;
    }
}

// The reader decodes its buffered blocks in place; a run whose count and value fall on either
// side of a block's end (or just before it) decodes like any other.
TEST(PcxReader, RunsAcrossReadBlocks)
{
    TempFolder folder;
    constexpr int kWidth = 30000;  // three planes of a line: 90000 bytes, beyond one 64 KiB block
    // Offsets in the file, just below and at the 64 KiB block end; the 128 header bytes are added
    // below, since data starts after them.
    for (size_t runAt : {65533u, 65534u, 65535u, 65536u}) {
        Bytes data, decoded;
        while (decoded.size() < 3 * kWidth) {
            // At runAt the two-byte run 0xC5 0xE7 is placed, so for 65535 its count and value fall
            // in different blocks.
            if (128 + data.size() == runAt) {
                Append(data, {0xC5, 0xE7});
                decoded.insert(decoded.end(), 5, 0xE7);
            } else {
                // Values are kept below 0xC0, so every other byte is a literal.
                const uint8_t v = static_cast<uint8_t>(decoded.size() * 7 % 0xC0);
                data.push_back(v);
                decoded.push_back(v);
            }
        }
        ImageBitmap image;
        ErrorText error;
        ASSERT_EQ(ReadPcxImage(folder.Write("in.pcx", PcxFile({.planes = 3, .xMax = kWidth - 1, .bytesPerLine = kWidth}, data)).c_str(), image, error), 1) << runAt;
        const std::vector<RgbQuad> pixels = Pixels(image);
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(pixels[x], MakeRgbQuad(decoded[x], decoded[kWidth + x], decoded[2 * kWidth + x])) << runAt << " at " << x;
    }
}

// Lines decode a band at a time while the band before converts; runs of up to 63 bytes carry on
// across line and band ends.
TEST(PcxReader, RunsAcrossLinesAndBands)
{
    TempFolder folder;
    constexpr int kWidth = 2001, kHeight = 1500;  // 2002 bytes a line, three bands of lines
    constexpr size_t kLine = kWidth + 1;
    Bytes decoded(kLine * kHeight), data;
    // Values change every 61 bytes, so runs end at places that line up with neither lines nor
    // bands.
    for (size_t i = 0; i < decoded.size(); ++i) decoded[i] = static_cast<uint8_t>(i / 61 * 13 % 256);
    for (size_t i = 0; i < decoded.size();) {
        size_t n = 1;
        while (n < 63 && i + n < decoded.size() && decoded[i + n] == decoded[i]) ++n;
        Append(data, {0xC0 | static_cast<int>(n), decoded[i]});
        i += n;
    }
    // A grey trailing palette makes each index read back as its own grey.
    data.push_back(12);
    for (int v = 0; v < 256; ++v) Append(data, {v, v, v});
    ImageBitmap image;
    ErrorText error;
    const Bytes file = PcxFile({.xMax = kWidth - 1, .yMax = kHeight - 1, .bytesPerLine = kLine}, data);
    ASSERT_EQ(ReadPcxImage(folder.Write("in.pcx", file).c_str(), image, error), 1);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // kLine includes the pad byte at the end of each line, which is not a pixel.
            const int v = decoded[y * kLine + x];
            ASSERT_EQ(GetPixelColor(image, x, y), MakeRgbQuad(v, v, v)) << x << "," << y;
        }
}

TEST(PcxReader, FailuresAndTheirMessages)
{
    TempFolder folder;
    const std::wstring path = folder.WidePath("in.pcx");
    // Most damage is expected to give this one general text.
    const std::wstring generic = L"an error has occurred while reading " + path;
    Bytes wrongMaker = PcxFile({.xMax = 1, .paletteInfo = 2}, {1, 2});
    wrongMaker[0] = 11;
    Bytes wrongEncoding = PcxFile({.xMax = 1, .paletteInfo = 2}, {1, 2});
    wrongEncoding[2] = 0;
    const struct {
        const char* name;
        Bytes file;
        std::wstring error;
    } cases[] = {
        {"unknown palette", PcxFile({.xMax = 1, .paletteInfo = 1}, {1, 2}), L"unknown palette in " + path},
        {"four planes of 1 bit", PcxFile({.bits = 1, .planes = 4, .xMax = 1}, Bytes(8, 0)), generic},
        {"two planes of 8 bits", PcxFile({.planes = 2, .xMax = 1}, Bytes(4, 0)), L"unsupported image type in PCX file " + path},
        {"3 bits per pixel", PcxFile({.bits = 3, .xMax = 1}, Bytes(2, 0)), L"unsupported bit depth in PCX file " + path},
        {"run past the data", PcxFile({.xMax = 1, .paletteInfo = 2}, {0xC3, 7}), generic},
        {"data cut short", PcxFile({.xMax = 3, .bytesPerLine = 4, .paletteInfo = 2}, {1, 2}), generic},
        {"xMax below xMin", PcxFile({.xMin = 5, .xMax = 4, .paletteInfo = 2}, {1, 2}), generic},
        {"yMax below yMin", PcxFile({.yMin = 1, .paletteInfo = 2}, {1, 2}), generic},
        {"lines shorter than the width", PcxFile({.xMax = 9, .bytesPerLine = 8, .paletteInfo = 2}, Bytes(10, 1)), generic},
        {"wrong manufacturer", wrongMaker, generic},
        {"wrong encoding", wrongEncoding, generic},
        {"short header", Bytes{10, 5, 1, 8, 0}, generic},
        {"too short for a trailing palette", [] { Bytes f = PcxFile({.xMax = 1}, Bytes(2, 1)); f.resize(768, 12); return f; }(),
         L"unknown palette in " + path},
        {"beyond the size cap", PcxFile({.planes = 3, .xMax = 65534, .yMax = 65534, .bytesPerLine = 65535}, {0xFF, 0}), L"failed to create bitmap"},
        {"more lines than the file holds", PcxFile({.xMax = 19999, .yMax = 19999, .bytesPerLine = 20000}, {0xFF, 0}), generic},
    };
    for (const auto& c : cases) {
        ImageBitmap image = ImageBitmap::Create(1, 1, 24, false);
        ErrorText error;
        EXPECT_EQ(ReadPcxImage(folder.Write("in.pcx", c.file).c_str(), image, error), 0) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_TRUE(image.IsEmpty()) << c.name;
    }
    // The reader keeps a message it was given and writes the general one only into an empty text.
    ImageBitmap image;
    ErrorText error = L"earlier";
    // A 1-byte file fails, but the earlier text is kept.
    EXPECT_EQ(ReadPcxImage(folder.Write("in.pcx", Bytes{10}).c_str(), image, error), 0);
    EXPECT_EQ(error, L"earlier");
    // A failure to open replaces the earlier text even though it is not empty.
    EXPECT_EQ(ReadPcxImage(folder.WidePath("none.pcx").c_str(), image, error), 0);
    EXPECT_EQ(error, L"failed to open " + folder.WidePath("none.pcx") + L" for reading");
}

TEST(PcxReader, HostileFilesFailCleanly)
{
    TempFolder folder;
    // Each damaged file also goes through DescribePcxFile, and a read must succeed exactly when it
    // returns a non-empty image.
    auto read = [](const std::wstring& path, ErrorText& e) {
        ImageBitmap image;
        DescribePcxFile(path.c_str());
        e.clear();
        const bool ok = ReadPcxImage(path.c_str(), image, e) != 0;
        EXPECT_EQ(ok, !image.IsEmpty());
        return ok;
    };
    const ImageBitmap images[] = {MakeNoisyImage(7, 3), Reduced(MakeImage(9, 3, [](int x, int y) { return (x + y) % 3 ? R : B; })),
                                  Reduced(MakeImage(9, 2, [](int x, int y) { return static_cast<RgbQuad>(x * 3 + y) * 0x010101; }))};
    for (const ImageBitmap& image : images) {
        ErrorText error;
        // Each seed is a valid file the writer made, so HostileSweep starts from real output.
        ASSERT_EQ(WritePcxImage(folder.WidePath("seed.pcx").c_str(), image, error), 1);
        HostileSweep(folder, ReadBytes(folder.Path("seed.pcx")), read);
    }
}

// EXPECT rather than ASSERT lets the test go on and compare whatever bytes were written.
Bytes WritePcx(const TempFolder& folder, const ImageBitmap& image)
{
    ErrorText error;
    EXPECT_EQ(WritePcxImage(folder.WidePath("out.pcx").c_str(), image, error), 1);
    return ReadBytes(folder.Path("out.pcx"));
}

TEST(PcxWriter, HeaderOfA24BitImage)
{
    TempFolder folder;
    const Bytes file = WritePcx(folder, MakeImage(3, 2, [](int x, int) { return x == 0 ? R : x == 1 ? G : B; }));
    // 10 5 1 8, then xMax 2 and yMax 1, then 0x012C = 300 for both resolutions; after the reserved
    // byte come 3 planes, 4 bytes per line (3 padded to an even 4), paletteInfo 0, then 3 and 2 at
    // offsets 70 and 72.
    Bytes header{10, 5, 1, 8, 0, 0, 0, 0, 2, 0, 1, 0, 0x2C, 1, 0x2C, 1};
    header.resize(64, 0);
    header.insert(header.end(), {0, 3, 4, 0, 0, 0, 3, 0, 2, 0});
    header.resize(128, 0);
    ASSERT_GE(file.size(), 128u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 128), header);
    // Each plane of each line packed on its own: red 255 0 0 pad, green 0 255 0 pad, blue 0 0 255 pad.
    const Bytes line{0xC1, 0xFF, 0xC3, 0, 0, 0xC1, 0xFF, 0xC2, 0, 0xC2, 0, 0xC1, 0xFF, 0};
    Bytes data(line);
    data.insert(data.end(), line.begin(), line.end());
    EXPECT_EQ(Bytes(file.begin() + 128, file.end()), data);
}

TEST(PcxWriter, EightBitFilesEndWithTheirPalette)
{
    TempFolder folder;
    const ImageBitmap image = Reduced(MakeImage(5, 4, [](int x, int y) { return static_cast<RgbQuad>((x * 4 + y) * 0x030507); }));
    ASSERT_EQ(image.BitCount(), 8);
    const Bytes file = WritePcx(folder, image);
    ASSERT_GT(file.size(), 128u + 769);
    // 769 bytes from the end is the marker 12; the next 768 are the palette, with entry 0's red at
    // -768 and its blue at -766.
    EXPECT_EQ(file[file.size() - 769], 12);
    const RgbQuad first = image.ColorTable()[0];
    EXPECT_EQ(file[file.size() - 768], QuadRed(first));
    EXPECT_EQ(file[file.size() - 766], QuadBlue(first));
    EXPECT_EQ(file[66], 6) << "odd width 5 gives 6 bytes per line";
}

TEST(PcxWriter, OneBitImagesKeepTheirColours)
{
    TempFolder folder;
    const struct {
        const char* name;
        std::vector<RgbQuad> table;
        uint8_t bits, paletteInfo;
    } cases[] = {
        {"black index 0", {K, W}, 1, 1},
        {"white index 0", {W, K}, 1, 1},
        {"red and blue", {R, B}, 4, 0},
        // One colour held twice, both indices used: a palette, since bit 1 would read as white.
        {"white twice", {W, W}, 4, 0},
        {"black twice", {K, K}, 4, 0},
    };
    for (const auto& c : cases) {
        ImageBitmap image = ImageBitmap::Create(2, 2, 1, false, c.table);
        image.Row(0)[0] = 0x40;  // top row: index 0, index 1
        image.Row(1)[0] = 0x80;  // bottom row: index 1, index 0
        const Bytes file = WritePcx(folder, image);
        EXPECT_EQ(file[3], c.bits) << c.name;
        EXPECT_EQ(file[68], c.paletteInfo) << c.name;
        // Only black and white stay at 1 bit with paletteInfo 1; other tables go to 4 bits with
        // the colours in the header colormap.
        if (c.bits == 1) {
            EXPECT_TRUE(std::all_of(file.begin() + 16, file.begin() + 64, [](uint8_t b) { return b == 0; })) << c.name;
        } else {
            Bytes colormap;
            for (RgbQuad q : c.table) Append(colormap, {QuadRed(q), QuadGreen(q), QuadBlue(q)});
            EXPECT_EQ(Bytes(file.begin() + 16, file.begin() + 22), colormap) << c.name;
            // Each 4-bit byte packs two pixels, padded to 2 bytes per line: 0x01 is index 0 then
            // 1, and 0x10 is 1 then 0. All bytes are below 0xC0, so none is a run marker.
            EXPECT_EQ(Bytes(file.begin() + 128, file.end()), (Bytes{0x01, 0x00, 0x10, 0x00})) << c.name << ": 4-bit lines";
        }
        ImageBitmap back;
        ErrorText error;
        ASSERT_EQ(ReadPcxImage(folder.WidePath("out.pcx").c_str(), back, error), 1) << c.name;
        EXPECT_TRUE(SamePixels(back, image)) << c.name;
    }
}

TEST(PcxWriter, RoundTripsAtEveryDepth)
{
    TempFolder folder;
    const ImageBitmap images[] = {
        MakeNoisyImage(31, 9),
        Reduced(MakeImage(31, 9, [](int x, int y) { return (x * y) % 2 ? W : K; })),
        Reduced(MakeImage(31, 9, [](int x, int y) { return static_cast<RgbQuad>((x + y) % 12 * 0x101010); })),
        Reduced(MakeImage(130, 9, [](int x, int y) { return static_cast<RgbQuad>((x + y * 7) % 200 * 0x010203); })),
        // Tall enough for the reader's lines to come in more than one band.
        MakeNoisyImage(101, 3600),
        // Large enough for the reader to fault in the new bitmap's pages in parallel.
        MakeImage(1500, 1000, [](int x, int y) { return (x / 100 + y / 70) % 3 ? R : static_cast<RgbQuad>(x * y); }),
        Reduced(MakeImage(1001, 1100, [](int x, int y) { return static_cast<RgbQuad>((x * 3 + y) % 199 * 0x010203); })),
    };
    for (const ImageBitmap& image : images) {
        WritePcx(folder, image);
        ImageBitmap back;
        ErrorText error;
        ASSERT_EQ(ReadPcxImage(folder.WidePath("out.pcx").c_str(), back, error), 1) << image.BitCount();
        EXPECT_TRUE(SamePixels(back, image)) << image.BitCount();
    }
}

TEST(PcxWriter, FailuresDeleteTheFile)
{
    TempFolder folder;
    const std::wstring path = folder.WidePath("out.pcx");
    ErrorText error = L"stale";
    const std::wstring nowhere = folder.WidePath("missing/out.pcx");
    EXPECT_EQ(WritePcxImage(nowhere.c_str(), MakeNoisyImage(3, 3), error), 0);
    // The text of the system error follows the message after a blank line.
    EXPECT_EQ(error, L"failed to open " + nowhere + L" for writing\n\nNo such file or directory");
    const ImageBitmap big = MakeNoisyImage(200, 200);
    // Limits of 10, 200 and 100000 bytes cut the write inside the header, just after it, and
    // further on; each must fail and leave no file.
    for (rlim_t limit : {10, 200, 100000}) {
        EXPECT_EQ(WithFileSizeLimit(limit, [&] { return WritePcxImage(path.c_str(), big, error); }), 0);
        EXPECT_EQ(error, L"an error occurred while saving " + path + L". Image is not saved\n\nFile too large");
        EXPECT_FALSE(std::filesystem::exists(folder.Path("out.pcx"))) << limit;
    }
}

TEST(PcxReport, DescribesTheHeader)
{
    TempFolder folder;
    // The width is xMax - xMin + 1 = 100 and the height is 50 - 2 + 1 = 49; the resolution line
    // appears here but not in the next case, whose values are zero.
    EXPECT_EQ(DescribePcxFile(folder.Write("d.pcx", PcxFile({.xMin = 1, .yMin = 2, .xMax = 100, .yMax = 50, .hDpi = 300, .vDpi = 72}, {})).c_str()),
              L"compression: RLE\r\nbits per pixel: 8\r\nboundaries: (1,2)-(100,50)\r\nwidth x height: 100 x 49\r\n"
              L"horz x vert res.: 300 x 72 DPI\r\n");
    EXPECT_EQ(DescribePcxFile(folder.Write("d.pcx", PcxFile({.bits = 1, .xMax = 7}, {})).c_str()),
              L"compression: RLE\r\nbits per pixel: 1\r\nboundaries: (0,0)-(7,0)\r\nwidth x height: 8 x 1\r\n");
    // A 6-byte file still gives the compression and bit lines before the read error.
    EXPECT_EQ(DescribePcxFile(folder.Write("d.pcx", Bytes{10, 5, 1, 8, 0, 0}).c_str()),
              L"compression: RLE\r\nbits per pixel: 8\r\nan error occurred reading the file\r\n");
    // A 3-byte file gives no field line at all, only the error.
    EXPECT_EQ(DescribePcxFile(folder.Write("d.pcx", Bytes{10, 5, 2}).c_str()), L"an error occurred reading the file\r\n");
    EXPECT_EQ(DescribePcxFile(folder.WidePath("none").c_str()), L"failed to open file\r\n");
}

TEST(PcxCodec, ReachedThroughTheCodecTable)
{
    const ImageBitmap image = MakeNoisyImage(4, 3);
    CodecRoundTrip back;
    // ASSERT_NO_FATAL_FAILURE stops the test if the helper hit a fatal assertion, so back is used
    // only after a complete round trip.
    ASSERT_NO_FATAL_FAILURE(RoundTripThroughCodecTable(ImageType::Pcx, "t.pcx", image, MaskBitmap(), back));
    EXPECT_TRUE(SamePixels(back.image, image));
    EXPECT_EQ(back.report.substr(0, 18), L"compression: RLE\r\n");
}

}  // namespace
