/*
 * Tests the BMP writer by writing bitmaps into a per-test temporary folder, reading the raw bytes
 * back, and checking little-endian header fields at their fixed offsets. Most cases then
 * round-trip the file through the reader. A second suite writes files built from a BmpSpec, passes
 * them to DescribeBmpFile and compares its CRLF-separated text. Whatever row order a bitmap keeps
 * in memory, the file it produces is bottom-up, so the first stored row is the image's last.
 * Failure cases check both the error text and that no partial file is left behind.
 */
#include "imagelayer/formats/bmp_codec.h"

#include "bmp_builder.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_folder.h"
#include "tests/support/image_path_writers.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Assembles the 32-bit little-endian value that starts at byte `at`; the caller must keep at + 3
// inside the vector, which the size assertions before each call ensure.
uint32_t Le32(const std::vector<uint8_t>& v, size_t at)
{
    return uint32_t{v[at]} | uint32_t{v[at + 1]} << 8 | uint32_t{v[at + 2]} << 16 | uint32_t{v[at + 3]} << 24;
}

// Every byte of every row gets y * 40 + i * 3 + 1, cut to eight bits, stride padding included, so
// rows and columns all differ and a swapped row shows up; for example, row 1, byte 2 holds 47.
ImageBitmap Gradient(int width, int height, int bits, bool topDown, const ChannelMasks* masks = nullptr)
{
    ImageBitmap b = ImageBitmap::Create(width, height, bits, topDown, {}, masks);
    for (int y = 0; y < height; ++y)
        for (size_t i = 0; i < b.Stride(); ++i) b.Row(y)[i] = static_cast<uint8_t>(y * 40 + i * 3 + 1);
    return b;
}

}  // namespace

TEST(BmpWriter, FourBitLayoutHasTheFullTable)
{
    // Three 4-bit pixels fill 12 bits, padded to a 4-byte row, so the two rows take 8 bytes after
    // the 118-byte header; only three of the sixteen table entries are given.
    ImageBitmap image = ImageBitmap::Create(3, 2, 4, true, {MakeRgbQuad(255, 0, 0), MakeRgbQuad(0, 0, 255), 0x123456});
    image.Row(0)[0] = 0x12;
    TempFolder folder;
    const std::wstring path = folder.WidePath("four.bmp");
    ErrorText error;
    ASSERT_EQ(WriteBmpImage(path.c_str(), image, error), 1);
    const std::vector<uint8_t> file = ReadBytes(folder.Path("four.bmp"));
    ASSERT_EQ(file.size(), 118u + 8);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(Le32(file, 2), file.size());
    EXPECT_EQ(Le32(file, 10), 118u) << "14 + 40 + 16 entries";
    EXPECT_EQ(Le32(file, 14), 40u);
    // The bitmap is top-down, yet the stored height is positive: the writer reverses the rows
    // instead of storing a negative height.
    EXPECT_EQ(Le32(file, 22), 2u) << "positive height: bottom-up";
    EXPECT_EQ(Le32(file, 30), BI_RGB);
    // Offset 34 is the image size, 2 rows of 4 bytes; offset 46, the used-colour count, stays zero
    // because the full table is written.
    EXPECT_EQ(Le32(file, 34), 8u);
    EXPECT_EQ(Le32(file, 46), 0u);
    // The table starts at offset 54 with four bytes per entry, so entry 2 sits at 62 and the unset
    // entry 3 at 66.
    EXPECT_EQ(Le32(file, 54), 0xFF0000u);
    EXPECT_EQ(Le32(file, 62), 0x123456u);
    EXPECT_EQ(Le32(file, 66), 0u) << "entries beyond the bitmap's table are zero";
    // Offset 118 + 4 is the start of the second stored row.
    EXPECT_EQ(file[118 + 4], 0x12) << "the top row is stored last";
}

TEST(BmpWriter, TwentyFourBitRowsGoBottomUpAndReadBack)
{
    TempFolder folder;
    // Both storage orders must produce the same bottom-up file and read back to the same pixels.
    for (bool topDown : {false, true}) {
        const ImageBitmap image = Gradient(5, 3, 24, topDown);
        const std::wstring path = folder.WidePath("rgb.bmp");
        ErrorText error;
        ASSERT_EQ(WriteBmpImage(path.c_str(), image, error), 1);
        const std::vector<uint8_t> file = ReadBytes(folder.Path("rgb.bmp"));
        EXPECT_EQ(Le32(file, 10), 54u);
        // Five 24-bit pixels take 15 bytes, padded to 16 per row, and the three rows follow the
        // 54-byte header directly because there is no colour table.
        ASSERT_EQ(file.size(), 54u + 3 * 16);
        // Row(2) is the bottom row in either order, and all 16 bytes, padding included, must match
        // the first stored row.
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + 54, file.begin() + 70),
                  std::vector<uint8_t>(image.Row(2), image.Row(2) + 16)) << "bottom row first";
        ImageBitmap back;
        ASSERT_EQ(ReadBmpImage(path.c_str(), back, error), 1);
        EXPECT_EQ(back.BitCount(), 24);
        // The reader reports the file's own order, bottom-up, but pixel (x, y) still names the
        // same pixel as in the source.
        EXPECT_FALSE(back.IsTopDown());
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) EXPECT_EQ(GetPixelColor(back, x, y), GetPixelColor(image, x, y));
    }
}

TEST(BmpWriter, SixteenBitsKeepTheirMasksAndThirtyTwoTheirFourthByte)
{
    TempFolder folder;
    const std::wstring path = folder.WidePath("deep.bmp");
    ErrorText error;
    // 5-6-5 goes out as bit fields behind the header, the pixels as they are.
    ImageBitmap image565 = ImageBitmap::Create(2, 1, 16, false, {}, &kMasks565);
    // Pixel bytes are little-endian, so 0xF800 sets all five red bits and 0x0020 in pixel 1 is the
    // lowest of the six green bits.
    image565.Row(0)[0] = 0x00; image565.Row(0)[1] = 0xF8;  // red
    image565.Row(0)[2] = 0x20; image565.Row(0)[3] = 0x00;  // green's lowest bit
    ASSERT_EQ(WriteBmpImage(path.c_str(), image565, error), 1);
    const std::vector<uint8_t> file = ReadBytes(folder.Path("deep.bmp"));
    // Two 16-bit pixels fill one 4-byte row; the three 4-byte masks sit between the 54-byte header
    // and the pixels, which puts the data offset at 66.
    ASSERT_EQ(file.size(), 54u + 12 + 4);
    EXPECT_EQ(Le32(file, 10), 66u);
    EXPECT_EQ(Le32(file, 30), BI_BITFIELDS);
    EXPECT_EQ(Le32(file, 54), 0xF800u);
    EXPECT_EQ(Le32(file, 58), 0x07E0u);
    EXPECT_EQ(Le32(file, 62), 0x001Fu);
    ImageBitmap back;
    ASSERT_EQ(ReadBmpImage(path.c_str(), back, error), 1);
    EXPECT_EQ(back.Masks(), kMasks565);
    // Full red in 5-6-5 reads back as 255, 0, 0.
    EXPECT_EQ(GetPixelColor(back, 0, 0), MakeRgbQuad(255, 0, 0));
    EXPECT_EQ(GetPixelColor(back, 1, 0), GetPixelColor(image565, 1, 0));

    // 5-5-5 stays plain BI_RGB.
    ImageBitmap image555 = ImageBitmap::Create(1, 1, 16, false);
    // A 16-bit bitmap created without masks is written with no mask block.
    ASSERT_EQ(WriteBmpImage(path.c_str(), image555, error), 1);
    EXPECT_EQ(Le32(ReadBytes(folder.Path("deep.bmp")), 30), BI_RGB);

    // Gradient also fills the fourth byte of each 32-bit pixel, so comparing raw 12-byte rows
    // shows that byte surviving the round trip; reading into `back` replaces its earlier content.
    const ImageBitmap image32 = Gradient(3, 2, 32, true);
    ASSERT_EQ(WriteBmpImage(path.c_str(), image32, error), 1);
    ASSERT_EQ(ReadBmpImage(path.c_str(), back, error), 1);
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(std::vector<uint8_t>(back.Row(y), back.Row(y) + 12),
                  std::vector<uint8_t>(image32.Row(y), image32.Row(y) + 12)) << "fourth byte kept";
}

TEST(BmpWriter, FailuresLeaveNoFile)
{
    TempFolder folder;
    ErrorText error;
    const ImageBitmap image = Gradient(64, 64, 24, false);

    // The parent folder does not exist, so opening fails and the system's error text follows after
    // a blank line.
    const std::wstring noFolder = folder.WidePath("absent/x.bmp");
    EXPECT_EQ(WriteBmpImage(noFolder.c_str(), image, error), 0);
    EXPECT_EQ(error, L"cannot open \"" + noFolder + L"\" for writing. File is not saved.\n\nNo such file or directory");

    const std::wstring empty = folder.WidePath("empty.bmp");
    // A default-constructed bitmap has nothing to store, so the write fails and no file is left.
    EXPECT_EQ(WriteBmpImage(empty.c_str(), ImageBitmap(), error), 0);
    EXPECT_EQ(error, L"failed to store bitmap file " + empty + L". Image is not saved");
    EXPECT_FALSE(std::filesystem::exists(folder.Path("empty.bmp")));

    const std::wstring full = folder.WidePath("full.bmp");
    {
        // The 64 x 64 24-bit image needs 54 + 64 * 192 = 12342 bytes, well past 1000, so the write
        // cannot complete and the partial file must be removed; the limit ends with the block.
        FileSizeLimit diskFull(1000);
        EXPECT_EQ(WriteBmpImage(full.c_str(), image, error), 0);
    }
    EXPECT_EQ(error, L"failed to store bitmap file " + full + L". Image is not saved\n\nFile too large");
    EXPECT_FALSE(std::filesystem::exists(folder.Path("full.bmp")));
}

TEST(BmpDescriber, ReportsTheHeaderFields)
{
    TempFolder folder;
    // Each call overwrites d.bmp, so only the current spec is on disk.
    auto describe = [&](const BmpSpec& s) {
        return DescribeBmpFile(folder.Write("d.bmp", BuildBmp(s)).c_str());
    };
    BmpSpec plain;
    plain.width = 100;
    plain.height = 50;
    // With zero resolution and a zero colour count, only the four basic lines appear.
    EXPECT_EQ(describe(plain),
              L"compression: none\r\norder: bottom-up\r\nwidth x height: 100 x 50\r\nbits per pixel: 24\r\n");

    BmpSpec palette;
    palette.bitCount = 8;
    // A negative height means top-down and is reported by its magnitude.
    palette.height = -7;
    palette.xPels = 2835;
    palette.yPels = 100;
    palette.colorsImportant = 12;
    palette.compression = BI_RLE8;
    // The width of 2 comes from BmpSpec's default; with no used-colour count an 8-bit file reports
    // 1 << 8 = 256 colours, and the resolution and important-colour lines appear because those
    // fields are set.
    EXPECT_EQ(describe(palette),
              L"compression: RLE 8bit\r\norder: top-down\r\nwidth x height: 2 x 7\r\nbits per pixel: 8\r\n"
              L"horz x vert res: 2835 x 100pixels per meter\r\ncolors: 256\r\n\r\nimportant colors: 12\r\n\r\n");

    BmpSpec few;
    few.bitCount = 4;
    few.colorsUsed = 5;
    // Compression 7 lies past the named values and is reported as unknown.
    few.compression = 7;
    EXPECT_EQ(describe(few), L"compression: unknown\r\norder: bottom-up\r\nwidth x height: 2 x 2\r\n"
                             L"bits per pixel: 4\r\ncolors: 5\r\n\r\n");

    const char* names[] = {"none", "RLE 8bit", "RLE 4bit", "bit-fields (no compression)", "JPEG", "PNG"};
    for (uint32_t c = 0; c < 6; ++c) {
        BmpSpec s;
        s.compression = c;
        // "compression: " is 13 characters long, so the name starts at index 13.
        EXPECT_EQ(describe(s).substr(13, std::string(names[c]).size()), Utf8ToWide(names[c]));
    }

    // 53 bytes is one short of the 14-byte file header plus the 40-byte info header.
    EXPECT_EQ(DescribeBmpFile(folder.Write("short.bmp", std::vector<uint8_t>(53, 0)).c_str()), L"error reading file\r\n");

    // Core and OS/2 headers are widened to the 40-byte fields, as the reader reads them; a core
    // file may be shorter than a 40-byte header.
    struct {
        uint32_t headerSize;
        int32_t width, height;
        uint16_t bitCount;
        uint32_t colorsUsed;
        int32_t xPels;
        const wchar_t* text;
    } const narrow[] = {
        {12, 37, 21, 24, 0, 0, L"compression: none\r\norder: bottom-up\r\nwidth x height: 37 x 21\r\nbits per pixel: 24\r\n"},
        {12, 1, 1, 1, 0, 0,
         L"compression: none\r\norder: bottom-up\r\nwidth x height: 1 x 1\r\nbits per pixel: 1\r\ncolors: 2\r\n\r\n"},
        {16, 37, 21, 8, 5, 2835,
         L"compression: none\r\norder: bottom-up\r\nwidth x height: 37 x 21\r\nbits per pixel: 8\r\ncolors: 256\r\n\r\n"},
        {64, 37, -21, 8, 5, 2835,
         L"compression: none\r\norder: top-down\r\nwidth x height: 37 x 21\r\nbits per pixel: 8\r\n"
         L"horz x vert res: 2835 x 0pixels per meter\r\ncolors: 5\r\n\r\n"},
    };
    // A 12-byte core header has no colour count or resolution, and a 16-byte header ends after the
    // bit count, so their colorsUsed and xPels read as zero: 256 colours and no resolution line.
    // The 64-byte header holds both fields, so 5 colours and 2835 appear, with yPels still zero.
    for (const auto& c : narrow) {
        BmpSpec s;
        s.headerSize = c.headerSize;
        s.width = c.width;
        s.height = c.height;
        s.bitCount = c.bitCount;
        s.colorsUsed = c.colorsUsed;
        s.xPels = c.xPels;
        // A 1-bit file needs a two-entry table and one pixel row padded to 4 bytes; the other
        // cases carry no pixels.
        if (c.bitCount == 1) s.table = {0, 0xFFFFFF};
        s.pixels.assign(c.bitCount == 1 ? 4 : 0, 0);
        EXPECT_EQ(describe(s), c.text) << c.headerSize;
    }
    // A missing file gives its own message, distinct from a short read.
    EXPECT_EQ(DescribeBmpFile(folder.WidePath("missing.bmp").c_str()), L"failed to open file\r\n");
}
