/*
 * Tests for the SGI reader, writer and header report. Input files are built byte by byte: SgiFile
 * lays out the 512-byte header from an SgiSpec and appends the data, and RleData adds the row
 * start and length tables in front of encoded rows. Reader tests pass these files to ReadSgiImage
 * and check the pixels (rows from the top), the mask and the exact error text. Writer tests check
 * the written header bytes, the RLE tables and which rows share data, round trips through the
 * reader, and refusals that leave no file behind. Within a test, each file is written to the same
 * TempFolder name, replacing the one before.
 */
#include "imagelayer/bitdepth.h"
#include "imagelayer/codec_table.h"
#include "imagelayer/formats/sgi.h"

#include "tests/support/codec_test_support.h"

#include <gtest/gtest.h>

// GCC 12 warns about members left to their defaults in designated initializers.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Header fields whose defaults describe a 1 x 1, three-channel, one-byte, verbatim image with
// range 0-255 and no colour map. Designated initializers override only the fields they name, and
// they must follow this declaration order, which every case keeps.
struct SgiSpec {
    uint8_t storage = 0, bpc = 1;
    uint16_t dimension = 3, x = 1, y = 1, z = 3;
    uint32_t pixMin = 0, pixMax = 255;
    std::string name;
    uint32_t colorMap = 0;
};

// Appends the low `bytes` bytes of v, most significant first; for example, PutBE(b, 528, 4)
// appends 00 00 02 10.
void PutBE(Bytes& b, uint32_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Header layout: magic at 0-1, storage at 2, bytes per channel at 3, then big-endian dimension, x,
// y and z at 4-11, PIXMIN at 12, PIXMAX at 16, four zero bytes at 20, the name at 24-103 and the
// colour map at 104-107.
Bytes SgiFile(const SgiSpec& s, const Bytes& data)
{
    Bytes b{0x01, 0xDA, s.storage, s.bpc};
    PutBE(b, s.dimension, 2);
    PutBE(b, s.x, 2);
    PutBE(b, s.y, 2);
    PutBE(b, s.z, 2);
    PutBE(b, s.pixMin, 4);
    PutBE(b, s.pixMax, 4);
    PutBE(b, 0, 4);
    // The name field is always 80 bytes, with zeros after the copied text.
    Bytes name(80, 0);
    std::copy(s.name.begin(), s.name.end(), name.begin());
    b.insert(b.end(), name.begin(), name.end());
    PutBE(b, s.colorMap, 4);
    // Pads the header with zeros so that the data always start at byte 512, which is the base
    // RleData's offsets assume.
    b.resize(512, 0);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Keeps the first n bytes, so a test can cut a valid file short at a chosen byte.
Bytes Prefix(Bytes b, size_t n)
{
    b.erase(b.begin() + static_cast<long>(n), b.end());
    return b;
}

// RLE tables for `rows` rows whose encoded data follow the tables in the given order.
Bytes RleData(const std::vector<Bytes>& rows)
{
    // The start table and the length table each take 4 bytes per row, so the first row's data
    // begin at 512 + 8 * rows. For example, one 6-byte row gets start 520 and length 6. Pass one
    // entry per row of every channel, because the tables are not split by channel here.
    Bytes tables, data;
    uint32_t offset = 512 + 8 * static_cast<uint32_t>(rows.size());
    for (const Bytes& r : rows) {
        PutBE(tables, offset, 4);
        offset += static_cast<uint32_t>(r.size());
    }
    for (const Bytes& r : rows) PutBE(tables, static_cast<uint32_t>(r.size()), 4);
    for (const Bytes& r : rows) data.insert(data.end(), r.begin(), r.end());
    tables.insert(tables.end(), data.begin(), data.end());
    return tables;
}

// Each case reads one file through ReadSgiImage and expects a 24-bit image, no mask and no error.
// Some of the expected values follow from the data. For PIXMAX 100, 50 scales to 50 * 255 / 100 =
// 127.5, read as 0x7F. The two-byte sample 0x8000 gives 32768 * 255 / 65535 ≈ 127.5, also 0x7F.
// With PIXMAX 1023, 0x03FF becomes 255 and 0x0800 clamps to 255. In the dithered case, 0x07 fills
// red and 0xF8 fills green and blue. The RLE code 0x03 is a run of three, 0x82 is two literals and
// 0 ends the row.
TEST(SgiReader, ChannelsStoragesAndScaling)
{
    TempFolder folder;
    const struct {
        const char* name;
        Bytes file;
        std::vector<RgbQuad> expected;  // rows from the top
    } cases[] = {
        {"verbatim RGB, rows from the bottom", SgiFile({.y = 2}, {1, 2, 3, 4, 5, 6}), {0x020406, 0x010305}},
        {"one channel is grey", SgiFile({.x = 2, .z = 1}, {7, 9}), {0x070707, 0x090909}},
        {"dimension 2 reads the first channel as grey", SgiFile({.dimension = 2, .z = 3}, {7, 8, 9}), {0x070707}},
        {"bpc 3 with dimension 1 is RGB of one byte", SgiFile({.bpc = 3, .dimension = 1, .z = 3}, {1, 2, 3}), {0x010203}},
        {"PIXMAX 100 scales", SgiFile({.z = 1, .pixMax = 100}, {50}), {0x7F7F7F}},
        {"samples above PIXMAX clamp", SgiFile({.z = 1, .pixMax = 100}, {200}), {0xFFFFFF}},
        {"PIXMAX 0 is the full range", SgiFile({.z = 1, .pixMax = 0}, {200}), {0xC8C8C8}},
        {"two-byte samples scale in full", SgiFile({.bpc = 2, .z = 1, .pixMax = 65535}, {0x80, 0x00}), {0x7F7F7F}},
        {"two-byte samples, PIXMAX 0", SgiFile({.bpc = 2, .z = 1, .pixMax = 0}, {0xFF, 0xFF}), {0xFFFFFF}},
        {"two-byte samples, PIXMAX 1023", SgiFile({.bpc = 2, .x = 2, .z = 1, .pixMax = 1023}, {0x03, 0xFF, 0x08, 0x00}), {0xFFFFFF, 0xFFFFFF}},
        {"screen image, unscaled", SgiFile({.z = 1, .pixMax = 256, .colorMap = 2}, {200}), {0xC8C8C8}},
        {"dithered: red bits 0-2, green 3-5, blue 6-7", SgiFile({.x = 2, .z = 3, .colorMap = 1}, {0x07, 0xF8, 0, 0, 0, 0}), {0xFF0000, 0x00FFFF}},
        {"RLE runs and literals", SgiFile({.storage = 1, .x = 5, .z = 1}, RleData({{0x03, 9, 0x82, 1, 2, 0}})), {0x090909, 0x090909, 0x090909, 0x010101, 0x020202}},
        {"RLE codes that stop early leave 0", SgiFile({.storage = 1, .x = 3, .z = 1}, RleData({{0x01, 9, 0}})), {0x090909, 0, 0}},
        {"RLE samples beyond the row dropped", SgiFile({.storage = 1, .x = 2, .z = 1}, RleData({{0x83, 1, 2, 3, 0}})), {0x010101, 0x020202}},
        {"RLE rows may share data", [] {
             // Both rows' starts point at 528 (512 plus two 8-byte table entries) with length 3,
             // so both decode the same run of two 5s.
             Bytes tables;
             PutBE(tables, 528, 4); PutBE(tables, 528, 4); PutBE(tables, 3, 4); PutBE(tables, 3, 4);
             tables.insert(tables.end(), {0x02, 5, 0});
             return SgiFile({.storage = 1, .x = 2, .y = 2, .z = 1}, tables);
         }(), {0x050505, 0x050505, 0x050505, 0x050505}},
        {"RLE two-byte codes", SgiFile({.storage = 1, .bpc = 2, .x = 2, .z = 1, .pixMax = 65535}, RleData({{0, 2, 0xFF, 0xFF, 0, 0}})), {0xFFFFFF, 0xFFFFFF}},
    };
    // The file is rewritten for each case, so a case cannot read data left by the one before.
    for (const auto& c : cases) {
        ImageBitmap image;
        MaskBitmap mask;
        ErrorText error;
        ASSERT_EQ(ReadSgiImage(folder.Write("in.sgi", c.file).c_str(), image, mask, error), 1) << c.name;
        EXPECT_TRUE(error.empty()) << c.name;
        EXPECT_EQ(image.BitCount(), 24) << c.name;
        EXPECT_EQ(Pixels(image), c.expected) << c.name;
        EXPECT_TRUE(mask.IsEmpty()) << c.name;
    }
}

// Rows of literals and a run; with these row counts the row that crosses the file's first 64 KiB
// has its run code, its run value or its literals on the far side.
TEST(SgiReader, RleRowsAcrossReadBlocks)
{
    TempFolder folder;
    // Each row is 1 literal code, 99 literals, a run code, a run value and the end code, which
    // makes 103 bytes.
    constexpr int kWidth = 199;  // 99 literal samples and a run of 100: 103 bytes a row
    // The data begin at 512 + 8 * rows. With 648 rows they start at 5696, and the row at 5696 +
    // 580 * 103 = 65436 has byte 100, its run code, at 65536. With 635 rows the run value lands
    // there, and with 680 rows a literal does.
    for (int rows : {648, 635, 680}) {
        std::vector<Bytes> encoded;
        for (int y = 0; y < rows; ++y) {
            // 0x80 | 99 is a literal code for 99 samples. The run that follows repeats y & 0xFF
            // 100 times.
            Bytes row{0x80 | 99};
            for (int x = 0; x < 99; ++x) row.push_back(static_cast<uint8_t>(y * 7 + x));
            Append(row, {100, y & 0xFF, 0});
            encoded.push_back(row);
        }
        ImageBitmap image;
        MaskBitmap mask;
        ErrorText error;
        const Bytes file = SgiFile({.storage = 1, .x = kWidth, .y = static_cast<uint16_t>(rows), .z = 1}, RleData(encoded));
        ASSERT_EQ(ReadSgiImage(folder.Write("in.sgi", file).c_str(), image, mask, error), 1) << rows;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int v = x < 99 ? (y * 7 + x) & 0xFF : y & 0xFF;
                // The file's row y is the image's row rows - 1 - y, because the file stores rows
                // from the bottom.
                ASSERT_EQ(GetPixelColor(image, x, rows - 1 - y), MakeRgbQuad(v, v, v)) << rows << ": " << x << "," << y;
            }
    }
}

// A tall image decodes in several bands. Its rows lie in the file in reverse order; every third
// row ends early (the rest 0, whatever the band before left there), every third shares the data
// of the top row, and the others end in a run that reaches past the row.
TEST(SgiReader, RleRowsInAnyOrderAcrossBands)
{
    TempFolder folder;
    constexpr int kWidth = 1000, kHeight = 6000;
    // Rows with y % 3 == 1 hold five literals and then the end code, so the remaining 995 samples
    // must be 0. The other rows hold eight runs of 127 (1016 samples), which run past the width of
    // 1000 with no end code.
    auto encode = [](int y) {
        Bytes row;
        if (y % 3 == 1) {
            row.push_back(0x80 | 5);
            for (int k = 0; k < 5; ++k) row.push_back(static_cast<uint8_t>(y + k));
            row.push_back(0);
        } else {
            for (int x = 0; x < kWidth; x += 127) Append(row, {127, y & 0xFF});
        }
        return row;
    };
    // Only the start half of the tables is filled below; the length half stays zero.
    Bytes tables(8 * kHeight), data;
    std::vector<uint32_t> offsets(kHeight);
    // Rows are encoded from the top down, so their data lie in the file in reverse order. Rows
    // with y % 3 == 2 are skipped, except the top row (5999 % 3 == 2), which their table entries
    // all point to.
    for (int y = kHeight - 1; y >= 0; --y) {
        if (y % 3 == 2 && y != kHeight - 1) continue;
        offsets[y] = 512 + 8 * kHeight + static_cast<uint32_t>(data.size());
        const Bytes row = encode(y);
        data.insert(data.end(), row.begin(), row.end());
    }
    for (int y = 0; y < kHeight; ++y) {
        const uint32_t offset = y % 3 == 2 ? offsets[kHeight - 1] : offsets[y];
        // Stores the offset big-endian, one byte at a time, into entry y of the start table.
        for (int b = 0; b < 4; ++b) tables[4 * y + b] = static_cast<uint8_t>(offset >> (24 - 8 * b));
    }
    tables.insert(tables.end(), data.begin(), data.end());
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
    const Bytes file = SgiFile({.storage = 1, .x = kWidth, .y = kHeight, .z = 1}, tables);
    ASSERT_EQ(ReadSgiImage(folder.Write("in.sgi", file).c_str(), image, mask, error), 1);
    for (int y = 0; y < kHeight; ++y) {
        const int source = y % 3 == 2 ? kHeight - 1 : y;
        const uint8_t* row = image.Row(kHeight - 1 - y);
        for (int x = 0; x < kWidth; ++x) {
            // Expected value: a row that ends early keeps source + x for its first five samples
            // and 0 after them, and any other row is source & 0xFF throughout.
            const int v = source % 3 == 1 ? (x < 5 ? (source + x) & 0xFF : 0) : source & 0xFF;
            // Grey output has equal bytes, so checking the first byte of each 3-byte pixel is
            // enough.
            ASSERT_EQ(row[3 * x], v) << x << "," << y;
        }
    }
}

TEST(SgiReader, FourthChannelBecomesTheMask)
{
    TempFolder folder;
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
    // The channels are R {1, 2}, G {3, 4}, B {5, 6} and A {127, 64}, scaled by 255 / 127. So 1, 3,
    // 5 become 2, 6, 10, and alpha 127, 64 becomes 255, 128.
    const Bytes file = SgiFile({.x = 2, .z = 4, .pixMax = 127}, {1, 2, 3, 4, 5, 6, 127, 64});
    ASSERT_EQ(ReadSgiImage(folder.Write("in.sgi", file).c_str(), image, mask, error), 1);
    EXPECT_EQ(Pixels(image), (std::vector<RgbQuad>{0x02060A, 0x04080C}));
    ASSERT_FALSE(mask.IsEmpty());
    EXPECT_EQ(mask.BitCount(), 8);
    EXPECT_EQ(mask.Row(0)[0], 255);
    EXPECT_EQ(mask.Row(0)[1], 128);
    // The mask is 8-bit with a grey colour table, so entry 9 is (9, 9, 9).
    EXPECT_EQ(mask.ColorTable().at(9), MakeRgbQuad(9, 9, 9));
}

TEST(SgiReader, FailuresAndTheirMessages)
{
    TempFolder folder;
    const std::wstring path = folder.WidePath("in.sgi");
    // Every failure except a wrong magic number and an unopenable file reports this one generic
    // message.
    const std::wstring generic = L"an error occurred while reading " + path + L": the image is corrupt or its format is unsupported.";
    Bytes badMagic = SgiFile({}, {1, 2, 3});
    // Changes only the second magic byte (0xDA to 0xDB).
    badMagic[1] = 0xDB;
    const struct {
        const char* name;
        Bytes file;
        std::wstring error;
    } cases[] = {
        {"wrong magic", badMagic, L"invalid magic number in file"},
        {"storage 2", SgiFile({.storage = 2}, {1, 2, 3}), generic},
        {"bpc 4", SgiFile({.bpc = 4}, {1, 2, 3}), generic},
        {"short header", Prefix(SgiFile({}, {}), 300), generic},
        {"two channels", SgiFile({.z = 2}, {1, 2}), generic},
        {"colour map only", SgiFile({.colorMap = 3}, {1, 2, 3}), generic},
        {"screen with PIXMAX 257", SgiFile({.z = 1, .pixMax = 257, .colorMap = 2}, {1}), generic},
        {"screen with PIXMIN 1", SgiFile({.z = 1, .pixMin = 1, .colorMap = 2}, {1}), generic},
        {"screen with four channels", SgiFile({.z = 4, .colorMap = 2}, {1, 2, 3, 4}), generic},
        {"dithered with one channel", SgiFile({.z = 1, .colorMap = 1}, {1}), generic},
        {"verbatim cut short", SgiFile({.x = 2}, {1, 2, 3, 4, 5}), generic},
        {"screen image cut short", SgiFile({.x = 2, .z = 1, .colorMap = 2}, {1}), generic},
        {"RLE row offset past the end", [] {
             Bytes t; PutBE(t, 4000, 4); PutBE(t, 3, 4); t.insert(t.end(), {1, 5, 0});
             return SgiFile({.storage = 1, .z = 1}, t);
         }(), generic},
        {"RLE row ends inside its codes", SgiFile({.storage = 1, .x = 4, .z = 1}, RleData({{0x84, 1, 2}})), generic},
        {"RLE tables cut short", SgiFile({.storage = 1, .y = 2, .z = 3}, Bytes(20, 0)), generic},
        {"width 0", SgiFile({.x = 0}, {}), generic},
        {"more rows than the file holds", SgiFile({.x = 30000, .y = 30000}, {1, 2, 3}), generic},
        {"tables larger than the file", SgiFile({.storage = 1, .x = 65535, .y = 65535, .z = 3}, {0x81, 0}), generic},
    };
    for (const auto& c : cases) {
        ImageBitmap image;
        MaskBitmap mask;
        // The error text is primed with "stale" so each case shows that a failed read replaces it.
        ErrorText error = L"stale";
        EXPECT_EQ(ReadSgiImage(folder.Write("in.sgi", c.file).c_str(), image, mask, error), 0) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        // A failed read must leave both the image and the mask empty.
        EXPECT_TRUE(image.IsEmpty() && mask.IsEmpty()) << c.name;
    }
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
    EXPECT_EQ(ReadSgiImage(folder.WidePath("none.sgi").c_str(), image, mask, error), 0);
    EXPECT_EQ(error, L"failed to open " + folder.WidePath("none.sgi") + L" for reading.");
}

TEST(SgiReader, HostileFilesFailCleanly)
{
    TempFolder folder;
    // Calls DescribeSgiFile as well as the reader on each file. The read counts as a success
    // exactly when it leaves a non-empty image.
    auto read = [](const std::wstring& path, ErrorText& e) {
        ImageBitmap image;
        MaskBitmap mask;
        DescribeSgiFile(path.c_str());
        const bool ok = ReadSgiImage(path.c_str(), image, mask, e) != 0;
        EXPECT_EQ(ok, !image.IsEmpty());
        return ok;
    };
    const ImageBitmap noisy = MakeNoisyImage(5, 3);
    const ImageBitmap few = Reduced(MakeImage(12, 4, [](int x, int y) { return (x / 5 + y) % 3 ? 0xFF0000u : 0x0000FFu; }));
    const MaskBitmap none;
    for (int form = 0; form < 3; ++form) {
        ErrorText error;
        // The writer makes three seeds: noisy with no mask, noisy used as its own mask, and a
        // reduced image of few colours.
        ASSERT_EQ(WriteSgiImage(folder.WidePath("seed.sgi").c_str(), form == 2 ? few : noisy, form == 1 ? noisy : none, error, L"n"), 1);
        HostileSweep(folder, ReadBytes(folder.Path("seed.sgi")), read);
    }
    // Seed with two-byte codes: 0x0082 gives literals 0x0102 and 0x0304, 0x0001 gives a run of one
    // 0x0909, and 0x0000 ends the row.
    HostileSweep(folder, SgiFile({.storage = 1, .bpc = 2, .x = 3, .z = 1, .pixMax = 0}, RleData({{0, 0x82, 1, 2, 3, 4, 0, 1, 9, 9, 0, 0}})), read);
}

Bytes WriteSgi(const TempFolder& folder, const ImageBitmap& image, const MaskBitmap& mask = MaskBitmap(),
               const wchar_t* name = nullptr)
{
    ErrorText error;
    // Uses EXPECT rather than ASSERT, so a failed write still returns whatever bytes the file
    // holds.
    EXPECT_EQ(WriteSgiImage(folder.WidePath("out.sgi").c_str(), image, mask, error, name), 1);
    return ReadBytes(folder.Path("out.sgi"));
}

TEST(SgiWriter, HeaderAndVerbatimChannels)
{
    TempFolder folder;
    // Pixels are 0x102030 times 1 to 4, in reading order from the top left: 0x102030, 0x204060,
    // 0x306090 and 0x4080C0.
    const ImageBitmap image = MakeImage(2, 2, [](int x, int y) { return static_cast<RgbQuad>(0x102030 * (1 + x + 2 * y)); });
    const Bytes file = WriteSgi(folder, image, MaskBitmap(), L"plot \u00e9");
    // Verbatim storage, one byte per channel, dimension 3, 2 x 2 pixels, 3 channels, range 0-255.
    // The name is written as UTF-8, so é takes the two bytes C3 A9.
    Bytes header{0x01, 0xDA, 0, 1, 0, 3, 0, 2, 0, 2, 0, 3, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0};
    const std::string name = "plot \xC3\xA9";
    header.insert(header.end(), name.begin(), name.end());
    header.resize(512, 0);
    ASSERT_EQ(file.size(), 512u + 12);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 512), header);
    // Red channel bottom row first (pixels 3, 4 then 1, 2), then green, then blue.
    EXPECT_EQ(Bytes(file.begin() + 512, file.end()),
              (Bytes{0x30, 0x40, 0x10, 0x20, 0x60, 0x80, 0x20, 0x40, 0x90, 0xC0, 0x30, 0x60}));

    const Bytes longName = WriteSgi(folder, image, MaskBitmap(), std::wstring(100, L'x').c_str());
    // The 100-character name is cut to 79 characters and a terminating zero, filling the 80-byte
    // field at bytes 24-103.
    EXPECT_EQ(std::string(longName.begin() + 24, longName.begin() + 104), std::string(79, 'x') + '\0');
    const Bytes withMask = WriteSgi(folder, image, MakeImage(2, 2, [](int, int) { return 0x808080u; }));
    // A mask adds a fourth channel (byte 11 is the low byte of z). That channel is written last,
    // so the file ends with the mask's sample 0x80.
    EXPECT_EQ(withMask[11], 4);
    EXPECT_EQ(withMask.back(), 0x80);
}

TEST(SgiWriter, RleRowsTablesAndSharing)
{
    TempFolder folder;
    // Grey: green and blue rows repeat the red ones. Row 0 (bottom) has 5 equal samples, row 1 four.
    const ImageBitmap grey = Reduced(MakeImage(5, 2, [](int x, int y) { return y == 0 ? (x == 4 ? 0x404040u : 0x202020u) : 0x101010u; }));
    ASSERT_LE(grey.BitCount(), 8);
    const Bytes file = WriteSgi(folder, grey);
    ASSERT_EQ(file[2], 1);
    // The tables start at 512. The row data follow 2 tables × 3 channels × 2 rows × 4 bytes = 48
    // bytes later.
    const size_t tables = 512, rowData = 512 + 8 * 3 * 2;
    auto entry = [&](size_t table, size_t index) {
        // Table 0 holds row starts and table 1 holds row lengths. Each is 24 bytes, ordered by
        // channel and then by row.
        const size_t at = tables + table * 4 * 6 + index * 4;
        return static_cast<uint32_t>(file[at] << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3]);
    };
    // Bottom row: 0x10 x5 -> run; top row: a run of four 0x20 may start before the last four samples.
    EXPECT_EQ(entry(0, 0), 512u + 8 * 6);
    // The top row's data follow the bottom row's 3 bytes (05 10 00).
    EXPECT_EQ(entry(0, 1), rowData + 3);
    EXPECT_EQ(Bytes(file.begin() + rowData, file.end()), (Bytes{0x05, 0x10, 0, 0x04, 0x20, 0x81, 0x40, 0}));
    for (size_t channel = 1; channel < 3; ++channel)
        for (size_t row = 0; row < 2; ++row) {
            // Grey channels repeat the red rows, so green and blue point at the same starts and
            // lengths as red.
            EXPECT_EQ(entry(0, channel * 2 + row), entry(0, row));
            EXPECT_EQ(entry(1, channel * 2 + row), entry(1, row));
        }
    // The lengths are 3 for 05 10 00 and 5 for 04 20 81 40 00.
    EXPECT_EQ(entry(1, 0), 3u);
    EXPECT_EQ(entry(1, 1), 5u);

    // Rows alike: one encoded row per channel at most.
    const Bytes striped = WriteSgi(folder, Reduced(MakeImage(4, 6, [](int x, int) { return x % 2 ? 0xFF0000u : 0x00FF00u; })));
    // All six rows of a channel share one 6-byte encoded row (four literal samples and the end
    // code), giving 512 + 144 bytes of tables + 3 × 6.
    EXPECT_EQ(striped.size(), 512u + 8 * 3 * 6 + 3 * 6);
    const Bytes fourEqual = WriteSgi(folder, Reduced(MakeImage(4, 1, [](int, int) { return 0x070707u; })));
    // All three grey channels share one row, and four equal samples are written here as a literal
    // of four.
    EXPECT_EQ(Bytes(fourEqual.begin() + 512 + 24, fourEqual.end()), (Bytes{0x84, 7, 7, 7, 7, 0}));
}

// A large image is packed in parallel bands of rows; sharing holds across their ends: rows come
// in groups of four alike, every other group grey.
TEST(SgiWriter, TallImagesShareRowsAcrossBands)
{
    TempFolder folder;
    constexpr int kWidth = 1001, kHeight = 1100;
    const ImageBitmap image = Reduced(MakeImage(kWidth, kHeight, [](int x, int y) {
        const int group = (kHeight - 1 - y) / 4;  // counted from the bottom, as the file's rows
        // Pixels with group / 4 % 2 == 0 in the file's row order are grey; the others differ per
        // channel.
        const auto v = static_cast<RgbQuad>((x * 3 + group) % 127);  // 253 colours in all
        return group % 2 ? v * 0x010203u : v * 0x010101u;
    }));
    ASSERT_EQ(image.BitCount(), 8);
    const Bytes file = WriteSgi(folder, image);
    auto offset = [&](size_t channel, size_t row) {
        // The start table is ordered by channel first, so the entry for (channel, row) sits at 512
        // + (channel × height + row) × 4.
        const size_t at = 512 + (channel * kHeight + row) * 4;
        return static_cast<uint32_t>(file[at] << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3]);
    };
    for (size_t channel = 0; channel < 3; ++channel)
        for (size_t row = 0; row < kHeight; ++row) {
            const bool grey = row / 4 % 2 == 0;
            if (row > 0) {
                // A row shares its predecessor's data exactly when it is not the first row of a
                // group of four.
                ASSERT_EQ(offset(channel, row) == offset(channel, row - 1), row % 4 != 0) << channel << " " << row;
            }
            if (channel > 0) {
                // Green and blue share red's rows exactly on the grey groups.
                ASSERT_EQ(offset(channel, row) == offset(0, row), grey) << channel << " " << row;
            }
        }
    ImageBitmap back;
    MaskBitmap mask;
    ErrorText error;
    ASSERT_EQ(ReadSgiImage(folder.WidePath("out.sgi").c_str(), back, mask, error), 1);
    EXPECT_TRUE(SamePixels(back, image));
}

TEST(SgiWriter, RoundTripsWithAndWithoutMask)
{
    TempFolder folder;
    const std::wstring path = folder.WidePath("out.sgi");
    const ImageBitmap noisy = MakeNoisyImage(300, 7);
    const ImageBitmap mapped = Reduced(MakeImage(300, 7, [](int x, int y) { return static_cast<RgbQuad>((x / 3 + y) % 50 * 0x030405); }));
    const MaskBitmap alpha = Reduced(MakeImage(300, 7, [](int x, int) { return (x % 256) * 0x010101u; }));
    const MaskBitmap none;
    // Tall enough for the reader's rows to come in more than one band; an odd width.
    const ImageBitmap tallNoisy = MakeNoisyImage(201, 1400);
    const ImageBitmap tallMapped = Reduced(MakeImage(201, 1400, [](int x, int y) { return static_cast<RgbQuad>((x / 3 + y) % 50 * 0x030405); }));
    // Large enough for the reader to fault in the new bitmap's pages in parallel.
    const ImageBitmap large = MakeImage(1500, 1000, [](int x, int y) { return (x / 100 + y / 70) % 3 ? 0xFF0000u : static_cast<RgbQuad>(x * y); });
    const MaskBitmap tallAlpha = Reduced(MakeImage(201, 1400, [](int x, int y) { return (x + y) % 256 * 0x010101u; }));
    // Depths read through the general row conversion: a 4-bit image with an on-off mask.
    const ImageBitmap fourBit = Reduced(MakeImage(300, 7, [](int x, int y) { return static_cast<RgbQuad>((x + y) % 12 * 0x151005); }));
    const MaskBitmap onOff = Reduced(MakeImage(300, 7, [](int x, int y) { return (x + y) % 3 ? 0xFFFFFFu : 0u; }));
    const struct {
        const ImageBitmap& image;
        const MaskBitmap& mask;
    } cases[] = {{noisy, none}, {noisy, alpha}, {mapped, none}, {mapped, alpha}, {tallNoisy, tallAlpha}, {tallMapped, tallAlpha}, {fourBit, onOff}, {large, none}};
    for (const auto& c : cases) {
        ErrorText error;
        // The bit count is streamed to tell apart which case failed.
        ASSERT_EQ(WriteSgiImage(path.c_str(), c.image, c.mask, error), 1) << c.image.BitCount();
        ImageBitmap image;
        MaskBitmap mask;
        ASSERT_EQ(ReadSgiImage(path.c_str(), image, mask, error), 1) << error.size();
        EXPECT_TRUE(SamePixels(image, c.image));
        ASSERT_EQ(mask.IsEmpty(), c.mask.IsEmpty());
        if (!mask.IsEmpty()) {
            EXPECT_TRUE(SamePixels(mask, c.mask));
        }
    }
}

TEST(SgiWriter, RefusalsAndFailuresLeaveNoFile)
{
    TempFolder folder;
    const std::wstring path = folder.WidePath("out.sgi");
    ErrorText error;
    // A height of 65536 is one past the limit, so the write is refused before any file is opened.
    EXPECT_EQ(WriteSgiImage(path.c_str(), ImageBitmap::Create(1, 65536, 8, false), MaskBitmap(), error), 0);
    EXPECT_EQ(error, L"image too large for SGI (max. 65535 x 65535). Cannot save " + path);
    EXPECT_EQ(WriteSgiImage(path.c_str(), MakeNoisyImage(4, 4), MakeNoisyImage(3, 4), error), 0);
    EXPECT_EQ(error, L"the mask does not have the size of the image. Cannot save " + path);
    // Neither refusal above may create the output file.
    EXPECT_FALSE(std::filesystem::exists(folder.Path("out.sgi")));
    const std::wstring nowhere = folder.WidePath("missing/out.sgi");
    EXPECT_EQ(WriteSgiImage(nowhere.c_str(), MakeNoisyImage(4, 4), MaskBitmap(), error), 0);
    // The system's error text (here, a missing folder) is appended after a blank line.
    EXPECT_EQ(error, L"failed to open " + nowhere + L" for writing. File is not saved\n\nNo such file or directory");

    const ImageBitmap noisy = MakeNoisyImage(200, 200);
    const ImageBitmap mapped = Reduced(MakeImage(200, 200, [](int x, int y) { return (x ^ y) % 7 * 0x102030u; }));
    for (const ImageBitmap* image : {&noisy, &mapped})
        for (rlim_t limit : {10, 600, 20000}) {
            // The three size limits cut the write off at different depths into the file. Each time
            // the write must fail with the "File too large" text and remove the partial file.
            EXPECT_EQ(WithFileSizeLimit(limit, [&] { return WriteSgiImage(path.c_str(), *image, MaskBitmap(), error); }), 0);
            EXPECT_EQ(error, L"an error has occurred while saving " + path + L". File is not saved\n\nFile too large");
            EXPECT_FALSE(std::filesystem::exists(folder.Path("out.sgi"))) << limit;
        }

    // Row offsets are 32 bits: a row that would start past them fails the save, at the last
    // offset the file really needs and not before.
    ASSERT_EQ(WriteSgiImage(path.c_str(), mapped, MaskBitmap(), error), 1);
    const Bytes file = ReadBytes(folder.Path("out.sgi"));
    uint64_t lastOffset = 0;
    // The start table covers 3 channels × 200 rows × 4 bytes; the largest entry is the last row
    // start the file needs.
    for (size_t at = 512; at < 512 + 4 * 3 * 200; at += 4)
        lastOffset = std::max<uint64_t>(lastOffset, uint64_t{file[at]} << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3]);
    // The last argument is the highest row start the write may use. Passing exactly lastOffset
    // succeeds and gives the same bytes as before.
    EXPECT_EQ(WriteSgiImageWithin(path.c_str(), mapped, MaskBitmap(), error, nullptr, lastOffset), 1);
    EXPECT_EQ(ReadBytes(folder.Path("out.sgi")), file);
    const std::wstring fresh = folder.WidePath("far.sgi");
    // One byte lower fails with the 4 GiB message and leaves no far.sgi.
    EXPECT_EQ(WriteSgiImageWithin(fresh.c_str(), mapped, MaskBitmap(), error, nullptr, lastOffset - 1), 0);
    EXPECT_EQ(error, L"image too large for SGI (its rows pass the 4 GiB a row table can point to). Cannot save " + fresh);
    EXPECT_FALSE(std::filesystem::exists(folder.Path("far.sgi")));
}

TEST(SgiReport, DescribesTheHeader)
{
    TempFolder folder;
    auto describe = [&](const Bytes& file) { return DescribeSgiFile(folder.Write("d.sgi", file).c_str()); };
    // Each report line ends in \r\n. The comment line appears only when the name is non-empty.
    EXPECT_EQ(describe(SgiFile({.storage = 1, .x = 640, .y = 480, .z = 4, .name = "my plot"}, {})),
              L"width x height: 640 x 480\r\ncompression: RLE\r\nsamples per pixel: 4\r\nbytes per sample: 1\r\n"
              L"number of channels: 4\r\npixel range: 0-255\r\ncolor type: RGBA\r\ncomment: my plot\r\n");
    // The report flags bpc 3 with an error line first, although the reader decodes this header as
    // RGB.
    EXPECT_EQ(describe(SgiFile({.bpc = 3, .dimension = 1, .z = 3}, {})),
              L"error: color format error\r\nwidth x height: 1 x 1\r\ncompression: none\r\nsamples per pixel: 3\r\n"
              L"bytes per sample: 1\r\nnumber of channels: 3\r\npixel range: 0-255\r\ncolor type: RGB\r\n");
    // Dimension 2 reports one channel even though z is 3.
    EXPECT_EQ(describe(SgiFile({.bpc = 2, .dimension = 2, .z = 3, .pixMax = 65535}, {})),
              L"error: color format error\r\nwidth x height: 1 x 1\r\ncompression: none\r\nsamples per pixel: 1\r\n"
              L"bytes per sample: 2\r\nnumber of channels: 1\r\npixel range: 0-65535\r\ncolor type: gray scale\r\n");
    const struct {
        uint16_t z;
        uint32_t colorMap;
        const wchar_t* type;
    } types[] = {{2, 0, L"unknown"}, {1, 1, L"1 byte bit-fields"}, {3, 1, L"unknown"}, {1, 2, L"indexed; unknown color map"},
                 {3, 2, L"unknown"}, {3, 3, L"color map data (no image)"}, {3, 9, L"unknown"}};
    // Only the "color type" line is checked, for each combination of z and colour map.
    for (const auto& t : types)
        EXPECT_NE(describe(SgiFile({.z = t.z, .colorMap = t.colorMap}, {})).find(L"color type: " + std::wstring(t.type) + L"\r\n"),
                  std::wstring::npos) << t.colorMap;
    Bytes wrongMagic = SgiFile({}, {});
    wrongMagic[0] = 0;
    // A wrong magic number, or 0 bytes per sample, gives only the error line.
    EXPECT_EQ(describe(wrongMagic), L"an error occurred while reading the image\r\n");
    EXPECT_EQ(describe(SgiFile({.bpc = 0}, {})), L"an error occurred while reading the image\r\n");
    // Cut at 60 bytes, the header still holds every field up to PIXMAX (bytes 0-19), so the report
    // lists those before the error line.
    const Bytes cutName = Prefix(SgiFile({}, {}), 60);
    EXPECT_EQ(describe(cutName), L"width x height: 1 x 1\r\ncompression: none\r\nsamples per pixel: 3\r\nbytes per sample: 1\r\n"
                                 L"number of channels: 3\r\npixel range: 0-255\r\nan error occurred while reading the image\r\n");
    EXPECT_EQ(DescribeSgiFile(folder.WidePath("none").c_str()), L"failed to open file\r\n");
}

TEST(SgiCodec, ReachedThroughTheCodecTable)
{
    const ImageBitmap image = MakeNoisyImage(4, 3);
    CodecRoundTrip back;
    // The image serves as its own mask, so the round trip must bring back a non-empty mask.
    ASSERT_NO_FATAL_FAILURE(RoundTripThroughCodecTable(ImageType::Sgi, "t.sgi", image, image, back));
    EXPECT_TRUE(SamePixels(back.image, image));
    EXPECT_FALSE(back.mask.IsEmpty());
    // The report begins with the 23-character size line, \r\n included.
    EXPECT_EQ(back.report.substr(0, 23), L"width x height: 4 x 3\r\n");
}

}  // namespace
