/*
 * Tests GIF writing, reading, the text report and the format dispatchers end to end, through files
 * in a temporary folder. The write tests check the exact bytes of the header, colour table and
 * extensions, refusals and write failures that must leave no file, and round trips of masked
 * images. The read tests build files with GifBuilder or hand-packed codes. They check the
 * composited pixels, the mask and the messages, and how early ends, damage and hostile sizes are
 * handled. Read and ReadBytesAsGif share one file name, so each file written replaces the last.
 * Masks use white for opaque and black for transparent throughout.
 */
#include "imagelayer/formats/gif.h"

#include "imagelayer/bitdepth.h"
#include "imagelayer/image_file.h"
#include "imagelayer/image_info.h"
#include "gif_test_util.h"
#include "tests/support/image_path_writers.h"

#include <gtest/gtest.h>

namespace {

// Colours as 0xRRGGBB, the form compared with what Pixels returns.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF, kBlack = 0;

// The result and outputs of one ReadGifImage call. The tests expect 1 on success and 0 on failure.
struct GifRead {
    int result = 0;
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
};

GifRead Read(const std::wstring& path)
{
    GifRead r;
    r.result = ReadGifImage(path.c_str(), r.image, r.mask, r.error);
    return r;
}

// Always writes to t.gif, overwriting whatever file was there.
GifRead ReadBytesAsGif(const TempFolder& dir, const Bytes& bytes)
{
    WriteBytes(dir.File("t.gif"), bytes);
    return Read(dir.WidePath("t.gif"));
}

// Mask bits as 1 = opaque, 0 = transparent, top row first.
std::vector<int> Opaque(const MaskBitmap& mask)
{
    std::vector<int> out;
    // Any mask value other than pure white counts as transparent.
    for (uint32_t p : Pixels(mask)) out.push_back(p == kWhite ? 1 : 0);
    return out;
}

// A file of one image `width` x 1 over the table red, green, blue, white whose data are these
// codes (value, bits) with minimum code size 2, and the trailer.
Bytes ImageWithCodes(std::vector<std::pair<int, int>> codes, int width)
{
    BitPacker p;
    for (auto [code, bits] : codes) p.Put(code, bits);
    Bytes b = GifBuilder(width, 1, {kRed, kGreen, kBlue, kWhite}, 3).bytes;
    // An image descriptor in GIF layout: separator 0x2C, left and top 0, width and height 1 as
    // little-endian pairs, and no local table or interlace flag. The minimum code size 2 follows.
    // The width is a single byte, so only widths below 256 fit.
    Append(b, {0x2C, 0, 0, 0, 0, uint8_t(width), 0, 1, 0, 0, 2});
    const Bytes blocks = SubBlocks(p.bytes);
    b.insert(b.end(), blocks.begin(), blocks.end());
    // 0x3B is the GIF trailer.
    b.push_back(0x3B);
    return b;
}

// Eight 3-bit codes without an end code: clear, white, white, clear, white, green, clear, blue.
// They fill exactly three bytes, so the codes run out right at the terminator.
const std::vector<std::pair<int, int>> kCodesWithoutEnd = {{4, 3}, {3, 3}, {3, 3}, {4, 3}, {3, 3}, {1, 3}, {4, 3}, {2, 3}};

}  // namespace

TEST(GifWriter, OneRedPixelIsByteExact)
{
    TempFolder dir;
    // A stale message must be cleared when the write succeeds.
    ErrorText error = L"old";
    ASSERT_EQ(WriteGifImage(dir.WidePath("r.gif").c_str(), MakeRgb(1, 1, {kRed}), MaskBitmap(), error), 1);
    EXPECT_TRUE(error.empty());
    // The header and a 1 x 1 screen come first. The packed byte 0x99 declares a sorted 4-entry
    // global table: red, then three black entries. Next come the image descriptor, the same LZW
    // bytes as the one-pixel encoder test, and the trailer. No extension is written without a mask
    // or a comment.
    const Bytes expected = {
        'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x99, 0, 0,
        0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0,
        2, 2, 0x44, 1, 0, 0x3B};
    EXPECT_EQ(ReadBytes(dir.File("r.gif")), expected);
}

TEST(GifWriter, TableOrderDepthAndTransparencyEntry)
{
    TempFolder dir;
    const std::wstring path = dir.WidePath("t.gif");
    ErrorText error;
    // Blue twice, red once, (250,250,250) and white counting as one 15-bit colour three times.
    ImageBitmap image = MakeRgb(6, 1, {kBlue, kRed, 0xFAFAFA, kBlue, kWhite, kWhite});
    ASSERT_EQ(WriteGifImage(path.c_str(), image, MaskBitmap(), error), 1);
    Bytes b = ReadBytes(dir.File("t.gif"));
    // Byte 10 is the screen descriptor's packed field, and bytes 13 to 24 are the four table
    // entries of 3 bytes each.
    EXPECT_EQ(b[10], 0x99) << "4-entry table, sorted";
    // Entries go by count, most first: white 3 (counting 0xFAFAFA), blue 2, red 1, then black
    // fill.
    EXPECT_EQ(Bytes(b.begin() + 13, b.begin() + 25),
              (Bytes{255, 255, 255, 0, 0, 255, 255, 0, 0, 0, 0, 0}));
    EXPECT_EQ(b[b.size() - 1], 0x3B);

    // A mask with a black pixel: entry 0 is the black transparent entry, masked colours still count.
    MaskBitmap mask = MakeRgb(6, 1, {kWhite, kBlack, kWhite, kWhite, kWhite, kWhite});
    ASSERT_EQ(WriteGifImage(path.c_str(), image, mask, error), 1);
    b = ReadBytes(dir.File("t.gif"));
    EXPECT_EQ(b[10], 0x99);
    // Red now appears only under the mask, yet it keeps its entry. Black takes entry 0, and the
    // other entries keep their order behind it.
    EXPECT_EQ(Bytes(b.begin() + 13, b.begin() + 25),
              (Bytes{0, 0, 0, 255, 255, 255, 0, 0, 255, 255, 0, 0}));
    // The graphic control extension: introducer 0x21 0xF9, block size 4, flags, zero delay,
    // transparent index 0 and the block terminator.
    EXPECT_EQ(Bytes(b.begin() + 25, b.begin() + 33), (Bytes{0x21, 0xF9, 4, 9, 0, 0, 0, 0}));
    GifRead r = Read(path);
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(Opaque(r.mask), (std::vector<int>{1, 0, 1, 1, 1, 1}));

    // An all-white mask is ignored: no graphic control extension.
    ASSERT_EQ(WriteGifImage(path.c_str(), image, MakeRgb(6, 1, std::vector<uint32_t>(6, kWhite)), error), 1);
    b = ReadBytes(dir.File("t.gif"));
    // Byte 25 follows the table directly. A 0x2C there means the image descriptor comes with no
    // extension before it.
    EXPECT_EQ(b[25], 0x2C);
    EXPECT_TRUE(Read(path).mask.IsEmpty());
}

TEST(GifWriter, Comments)
{
    TempFolder dir;
    const std::wstring path = dir.WidePath("c.gif");
    ErrorText error;
    const ImageBitmap image = MakeRgb(1, 1, {kRed});
    ASSERT_EQ(WriteGifImage(path.c_str(), image, MaskBitmap(), error, L""), 1);
    Bytes b = ReadBytes(dir.File("c.gif"));
    // An empty comment still writes a comment extension, 0x21 0xFE, holding only the terminator.
    // Without the comment argument nothing is written, as the one-pixel test shows.
    EXPECT_EQ(Bytes(b.begin() + 25, b.begin() + 28), (Bytes{0x21, 0xFE, 0}));

    const std::wstring long_comment(150, L'\u00e9');  // 300 bytes in UTF-8
    ASSERT_EQ(WriteGifImage(path.c_str(), image, MaskBitmap(), error, long_comment.c_str()), 1);
    b = ReadBytes(dir.File("c.gif"));
    // The 300 bytes are cut to one 255-byte sub-block. Its length byte sits at 27, and the
    // terminator follows the data at 27 + 256. Those bytes hold 127 whole é plus half of the next
    // one, and the report must show the 127.
    EXPECT_EQ(b[27], 255);
    EXPECT_EQ(b[27 + 256], 0);
    EXPECT_NE(DescribeGifFile(path.c_str()).find(L"comments: " + std::wstring(127, L'\u00e9')), std::wstring::npos);
}

TEST(GifWriter, RefusalsLeaveNoFile)
{
    TempFolder dir;
    const std::wstring path = dir.WidePath("x.gif");
    std::vector<uint32_t> many;
    // Each colour puts i % 32 in red's top 5 bits and i / 32 in green's top 5 bits, so all 257
    // stay distinct at 15 bits.
    for (int i = 0; i < 257; ++i) many.push_back(uint32_t((i % 32) << 19 | (i / 32) << 11));
    std::vector<uint32_t> exactly256(many.begin(), many.begin() + 256);
    MaskBitmap someBlack = MakeRgb(256, 1, std::vector<uint32_t>(256, kWhite));
    // Three masked pixels over 256 colours would need a 257th entry, because masked colours still
    // count.
    someBlack.Row(0)[0] = someBlack.Row(0)[1] = someBlack.Row(0)[2] = 0;
    MaskBitmap grey = MakeRgb(1, 1, {0x808080});
    struct Case {
        const char* name;
        ImageBitmap image;
        MaskBitmap mask;
        std::wstring message;
    } cases[] = {
        {"257 colours", MakeRgb(257, 1, many), {}, L"too many colours for GIF file format (max. 256, or 255 and transparency). Cannot save " + path},
        {"256 colours and transparency", MakeRgb(256, 1, exactly256), std::move(someBlack), L"too many colours for GIF file format (max. 256, or 255 and transparency). Cannot save " + path},
        {"grey mask", MakeRgb(1, 1, {kRed}), std::move(grey), L"the GIF file format supports transparency, but not partial transparency. Cannot save " + path},
        {"too wide", ImageBitmap::Create(65536, 1, 1, false), {}, L"image too large for GIF (max. 65535 x 65535). Cannot save " + path},
        {"mask of another size", MakeRgb(2, 1, {kRed, kRed}), MakeRgb(1, 1, {kWhite}), L"the mask does not have the size of the image. Cannot save " + path},
    };
    for (Case& c : cases) {
        ErrorText error;
        EXPECT_EQ(WriteGifImage(path.c_str(), c.image, c.mask, error), 0) << c.name;
        EXPECT_EQ(error, c.message) << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir.File("x.gif"))) << c.name;
    }
    ErrorText error;
    // Exactly 256 colours without a mask are accepted, so 256 is the limit itself. A path into a
    // missing folder fails with the system's message after a blank line.
    EXPECT_EQ(WriteGifImage(path.c_str(), MakeRgb(256, 1, exactly256), MaskBitmap(), error), 1);
    EXPECT_EQ(WriteGifImage(dir.WidePath("no/such/dir.gif").c_str(), MakeRgb(1, 1, {kRed}), MaskBitmap(), error), 0);
    EXPECT_EQ(error, L"failed to open file for writing\n\n\"" + dir.WidePath("no/such/dir.gif") + L"\": No such file or directory");
}

TEST(GifWriter, FullDiskLeavesNoFile)
{
    TempFolder dir;
    Random random(5);
    std::vector<uint32_t> pixels(200 * 200);
    for (auto& p : pixels) p = uint32_t(random.Below(200)) << 3;
    const ImageBitmap image = MakeRgb(200, 200, pixels);
    // Caps the file size at several points, from nothing at all upward. Each write must fail with
    // a message that names the file and ends with the system's text, and must leave no partial
    // file.
    for (rlim_t limit : {0, 10, 900, 20000}) {
        ErrorText error;
        {
            FileSizeLimit full(limit);
            EXPECT_EQ(WriteGifImage(dir.WidePath("f.gif").c_str(), image, MaskBitmap(), error), 0) << limit;
        }
        EXPECT_EQ(error, L"an error occurred while writing to " + dir.WidePath("f.gif") + L". Image is not saved\n\nFile too large") << limit;
        EXPECT_FALSE(std::filesystem::exists(dir.File("f.gif"))) << limit;
    }
}

TEST(GifRoundTrip, SeededImagesOfTwoTo256Colours)
{
    TempFolder dir;
    const std::wstring path = dir.WidePath("rt.gif");
    for (int colours : {2, 3, 16, 17, 100, 255, 256}) {
        Random random{uint32_t(colours)};
        const int w = 1 + random.Below(300), h = 1 + random.Below(300);
        std::vector<uint32_t> palette;
        // Each entry scales i % 32 and i / 32 by 255 / 31 into red and green, with blue fixed, so
        // no two entries are equal.
        for (int i = 0; i < colours; ++i) palette.push_back(uint32_t(i % 32 * 255 / 31) << 16 | uint32_t(i / 32 * 255 / 31) << 8 | 0x39);
        std::vector<uint32_t> pixels(size_t(w * h));
        // The first pixels take each palette entry once, so every colour is present; the rest are
        // random entries.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = palette[size_t(i < palette.size() ? int(i) : random.Below(colours))];
        // A picture smaller than the palette cannot show every colour, so it is skipped.
        if (pixels.size() < palette.size()) continue;
        // Below 256 colours, every seventh pixel is masked. Colours under the mask are not
        // compared, since those pixels carry the transparent entry's colour.
        const bool masked = colours < 256;
        MaskBitmap mask;
        std::vector<int> opaque(pixels.size(), 1);
        if (masked) {
            std::vector<uint32_t> m(pixels.size(), kWhite);
            for (size_t i = 0; i < m.size(); i += 7) { m[i] = kBlack; opaque[i] = 0; }
            mask = MakeRgb(w, h, m);
        }
        ErrorText error;
        ASSERT_EQ(WriteGifImage(path.c_str(), MakeRgb(w, h, pixels), mask, error), 1) << colours;
        GifRead r = Read(path);
        ASSERT_EQ(r.result, 1) << colours;
        std::vector<uint32_t> got = Pixels(r.image);
        for (size_t i = 0; i < pixels.size(); ++i) {
            if (opaque[i]) {
                ASSERT_EQ(got[i], pixels[i]) << colours << " at " << i;
            }
        }
        if (masked) {
            EXPECT_EQ(Opaque(r.mask), opaque) << colours;
        } else {
            EXPECT_TRUE(r.mask.IsEmpty());
        }
    }
}

TEST(GifReader, CompositingAndMaskRules)
{
    TempFolder dir;
    const std::vector<uint32_t> table = {kWhite, kRed, kGreen, kBlue};
    // A single transparent image smaller than the screen: outside and transparent pixels are
    // transparent; under them the canvas holds the transparent index's colour.
    GifRead r = ReadBytesAsGif(dir, GifBuilder(3, 2, table, 3).Control(true, 1)
        .Image(Spec().Left(0).Top(0).Width(2).Height(2).Indices(std::vector<uint8_t>{1, 2, 2, 1})).Trailer());
    ASSERT_EQ(r.result, 1);
    // Outside the 2 x 2 image the canvas shows blue, entry 3, the value passed after the table.
    // The transparent index 1 leaves red under its own pixels, which the mask marks 0.
    EXPECT_EQ(Pixels(r.image), (std::vector<uint32_t>{kRed, kGreen, kBlue, kGreen, kRed, kBlue}));
    EXPECT_EQ(Opaque(r.mask), (std::vector<int>{0, 1, 0, 1, 0, 0}));

    // Two images: the second's transparent index does not overwrite the first; an image
    // without the flag makes its pixels opaque; the second image is cut at the screen's edge.
    r = ReadBytesAsGif(dir, GifBuilder(3, 1, table, 0)
        .Image(Spec().Left(0).Top(0).Width(1).Height(1).Indices(std::vector<uint8_t>{3}))
        .Control(true, 2)
        .Image(Spec().Left(0).Top(0).Width(3).Height(1).Indices(std::vector<uint8_t>{2, 2, 1}))
        .Image(Spec().Left(2).Top(0).Width(2).Height(2).Indices(std::vector<uint8_t>{3, 3, 3, 3})).Trailer());
    ASSERT_EQ(r.result, 1);
    // The first image puts blue at x 0, and the second image's transparent index 2 leaves it
    // there. x 1 shows green and is masked. The third image has no control block, so x 2 becomes
    // opaque blue, and its parts beyond the screen are dropped.
    EXPECT_EQ(Pixels(r.image), (std::vector<uint32_t>{kBlue, kGreen, kBlue}));
    EXPECT_EQ(Opaque(r.mask), (std::vector<int>{1, 0, 1}));

    // No transparent flag anywhere: no mask. No global table: black background.
    r = ReadBytesAsGif(dir, GifBuilder(2, 1, {}).Control(false, 0)
        .Image(Spec().Width(1).Height(1).Indices(std::vector<uint8_t>{1}).LocalTable(table)).Trailer());
    ASSERT_EQ(r.result, 1);
    EXPECT_TRUE(r.mask.IsEmpty());
    // With no global table, the pixel outside the image is black, and the two colours leave at
    // most one bit per pixel.
    EXPECT_EQ(Pixels(r.image), (std::vector<uint32_t>{kRed, kBlack}));
    EXPECT_LE(r.image.BitCount(), 1) << "reduced";
}

// One image covering the screen is read from its indices, without the 24-bit canvas that any
// other file composites on; a 1-pixel image of the same index ahead of it takes that road
// with the same picture, so both must give the same depth, table, pixels and mask.
TEST(GifReader, ScreenCoveringImageReadsLikeAComposite)
{
    TempFolder dir;
    struct Case {
        const char* name;
        int width, height;
        std::vector<uint32_t> table;
        int minCodeSize;
        int transparentIndex;  // -1: no control block
        bool interlaced;
        int pixels;  // indices given; the rest of the image is left to the decoder's zeros
    };
    std::vector<uint32_t> many;
    for (int i = 0; i < 40; ++i) many.push_back(uint32_t(i * 6) << 16 | uint32_t(255 - i) << 8 | 0x11);
    // Entries 5 and 33 are equal, so the 40 entries hold 39 colours.
    many[33] = many[5];
    const Case cases[] = {
        {"duplicate entries merge, 4 bits", 7, 5, {kRed, kGreen, kRed, kBlue}, 2, -1, false, 35},
        {"two colours from three entries, 1 bit", 9, 3, {kGreen, kWhite, kGreen, kWhite}, 2, -1, false, 27},
        {"40 entries, 39 colours, 8 bits, interlaced", 13, 11, many, 6, -1, true, 143},
        {"transparent index", 6, 4, {kRed, kGreen, kBlue, kWhite}, 2, 2, false, 24},
        {"data end early", 5, 4, {kBlue, kGreen, kRed, kWhite}, 2, 3, false, 11},
    };
    for (const Case& c : cases) {
        Random random(uint32_t(c.width * 31 + c.height));
        std::vector<uint8_t> indices(size_t(c.pixels));
        for (auto& v : indices) v = uint8_t(random.Below(int(c.table.size())));
        indices[0] = 1;  // opaque in every case, so the lead image changes nothing
        Spec image = Spec().Width(c.width).Height(c.height).Indices(indices).Interlaced(c.interlaced);
        image.minCodeSize = c.minCodeSize;
        // The lead is a 1-pixel image of the main image's first index. Drawing it first changes no
        // pixel, yet it sends the file through the compositing path.
        Spec lead = Spec().Indices({indices[0]});
        lead.minCodeSize = c.minCodeSize;
        GifBuilder single(c.width, c.height, c.table), composite(c.width, c.height, c.table);
        composite.Image(lead);
        // The control block goes after the lead image so that, as in the single file, only the
        // main image is transparent.
        if (c.transparentIndex >= 0) {
            single.Control(true, c.transparentIndex);
            composite.Control(true, c.transparentIndex);
        }
        const GifRead a = ReadBytesAsGif(dir, single.Image(image).Trailer());
        const GifRead b = ReadBytesAsGif(dir, composite.Image(image).Trailer());
        ASSERT_EQ(a.result, 1) << c.name;
        ASSERT_EQ(b.result, 1) << c.name;
        EXPECT_EQ(a.image.BitCount(), b.image.BitCount()) << c.name;
        EXPECT_EQ(a.image.ColorTable(), b.image.ColorTable()) << c.name;
        EXPECT_EQ(Pixels(a.image), Pixels(b.image)) << c.name;
        // A mask comes back exactly when a control block names a transparent index.
        EXPECT_EQ(a.mask.IsEmpty(), c.transparentIndex < 0) << c.name;
        if (!a.mask.IsEmpty()) {
            EXPECT_EQ(Opaque(a.mask), Opaque(b.mask)) << c.name;
        }
    }
    // The table holds each colour once, in order of first appearance.
    const GifRead r = ReadBytesAsGif(dir, GifBuilder(4, 1, {kRed, kGreen, kRed, kBlue})
        .Image(Spec().Width(4).Indices(std::vector<uint8_t>{3, 2, 0, 1})).Trailer());
    ASSERT_EQ(r.result, 1);
    // Three colours give a 4-bit image. Entries 0 and 2, both red, merge, and the table follows
    // first use: blue from index 3, red from index 2, green from index 1.
    EXPECT_EQ(r.image.BitCount(), 4);
    EXPECT_EQ(r.image.ColorTable(), (std::vector<RgbQuad>{kBlue, kRed, kGreen}));
    EXPECT_EQ(Pixels(r.image), (std::vector<uint32_t>{kBlue, kRed, kRed, kGreen}));
}

TEST(GifReader, AnimationGivesItsFirstFrame)
{
    TempFolder dir;
    // After the first frame, whose control block sets a delay of 10, come a second control block
    // and a cut image descriptor with no trailer. The read must still succeed, so the reader stops
    // before that damage.
    Bytes bytes = GifBuilder(1, 1, {kRed, kGreen}).Control(false, 0, 10)
        .Image(Spec().Indices(std::vector<uint8_t>{1})).Control(false, 0, 10).Raw({0x2C, 0xEE, 0xEE}).bytes;  // damage behind
    GifRead r = ReadBytesAsGif(dir, bytes);
    ASSERT_EQ(r.result, 1) << std::string(r.error.begin(), r.error.end());
    EXPECT_EQ(Pixels(r.image), std::vector<uint32_t>{kGreen});
}

TEST(GifReader, InterlacedHeightThreeAndShortSubBlocks)
{
    TempFolder dir;
    // Rows come as 0, 2, 1.
    GifRead r = ReadBytesAsGif(dir, GifBuilder(1, 3, {kRed, kGreen, kBlue, kWhite})
        .Image(Spec().Width(1).Height(3).Indices(std::vector<uint8_t>{0, 2, 1}).Interlaced(true)).Trailer());
    ASSERT_EQ(r.result, 1);
    // Interlaced rows are stored in pass order, which for height 3 is rows 0, 2, 1. Index 2 (blue)
    // lands on row 2 and index 1 (green) on row 1.
    EXPECT_EQ(Pixels(r.image), (std::vector<uint32_t>{kRed, kGreen, kBlue}));

    Random random(9);
    std::vector<uint8_t> indices(40 * 30);
    for (auto& v : indices) v = uint8_t(random.Below(4));
    const std::vector<uint32_t> table = {kRed, kGreen, kBlue, kWhite};
    GifRead normal = ReadBytesAsGif(dir, GifBuilder(40, 30, table).Image(Spec().Width(40).Height(30).Indices(indices)).Trailer());
    // Sub-blocks of one byte each must give the same pixels as the default size.
    GifRead tiny = ReadBytesAsGif(dir, GifBuilder(40, 30, table).Image(Spec().Width(40).Height(30).Indices(indices).BlockSize(1)).Trailer());
    ASSERT_EQ(normal.result, 1);
    ASSERT_EQ(tiny.result, 1) << std::string(tiny.error.begin(), tiny.error.end());
    EXPECT_EQ(Pixels(normal.image), Pixels(tiny.image));
}

TEST(GifReader, Messages)
{
    TempFolder dir;
    const std::wstring generic = L"an error occurred while reading " + dir.WidePath("t.gif");
    const std::vector<uint32_t> table = {kRed, kGreen};
    Bytes longData = GifBuilder(1, 1, table).bytes;
    Append(longData, {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2});
    {
        BitPacker p;
        // Clear, two pixels and end, for a 1 x 1 image. The surplus pixel is what the trailing
        // data message reports.
        p.Put(4, 3); p.Put(1, 3); p.Put(1, 3); p.Put(5, 3);
        const Bytes blocks = SubBlocks(p.bytes);
        longData.insert(longData.end(), blocks.begin(), blocks.end());
        longData.push_back(0x3B);
    }
    struct Case {
        const char* name;
        Bytes bytes;
        std::wstring message;
    } cases[] = {
        {"GIF88a", GifBuilder(1, 1, table, 0, "GIF88a").Image(Spec().Indices(std::vector<uint8_t>{0})).Trailer(), generic},
        {"trailer first", GifBuilder(1, 1, table).Trailer(), L"file does not contain an image"},
        {"no trailer", GifBuilder(1, 1, table).Image(Spec().Indices(std::vector<uint8_t>{0})).bytes, generic},
        {"control block size 5", GifBuilder(1, 1, table).Raw({0x21, 0xF9, 5, 0, 0, 0, 0, 0, 0}).Image(Spec().Indices(std::vector<uint8_t>{0})).Trailer(), generic},
        {"stray byte before image", GifBuilder(1, 1, table).Raw({0x00}).Image(Spec().Indices(std::vector<uint8_t>{0})).Trailer(), generic},
        {"no colour table", GifBuilder(1, 1, {}).Image(Spec().Indices(std::vector<uint8_t>{0})).Trailer(), generic},
        {"no code size byte", GifBuilder(1, 1, table).Raw({0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0}).bytes, L"read error / unexpected end of file"},
        {"trailing data", longData, L"invalid trailing data"},
        {"extension cut", GifBuilder(1, 1, table).Raw({0x21, 0xFE, 5, 'a'}).bytes, L"error reading data block"},
        {"code size 12", GifBuilder(1, 1, table).Raw({0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 12, 1, 0, 0, 0x3B}).bytes, L"data error"},
    };
    // A stray byte before the image fails, while stray bytes after the first image are passed
    // over, as shown below. A code size of 12 fails like the out-of-range sizes of the LZW tests.
    for (Case& c : cases) {
        GifRead r = ReadBytesAsGif(dir, c.bytes);
        EXPECT_EQ(r.result, 0) << c.name;
        EXPECT_EQ(r.error, c.message) << c.name;
        EXPECT_TRUE(r.image.IsEmpty() && r.mask.IsEmpty()) << c.name;
    }
    // A stray byte after the first image is passed over; GIF87a reads like GIF89a.
    EXPECT_EQ(ReadBytesAsGif(dir, GifBuilder(1, 1, table, 0, "GIF87a").Image(Spec().Indices(std::vector<uint8_t>{1})).Raw({0x00, 0x77}).Trailer()).result, 1);
    GifRead r;
    r.error = L"stale";
    // A missing file replaces a stale message with its own text.
    r.result = ReadGifImage(dir.WidePath("missing.gif").c_str(), r.image, r.mask, r.error);
    EXPECT_EQ(r.error, L"failed to open file for reading");
}

TEST(GifReader, EarlyEndsAndOutOfTableIndices)
{
    TempFolder dir;
    // End code after two of four pixels: the rest is index 0.
    GifRead r = ReadBytesAsGif(dir, ImageWithCodes({{4, 3}, {1, 3}, {2, 3}, {5, 3}}, 4));
    ASSERT_EQ(r.result, 1);
    // The end code comes after two of four pixels, so the remaining pixels are index 0, red.
    EXPECT_EQ(Pixels(r.image), (std::vector<uint32_t>{kGreen, kBlue, kRed, kRed}));
    // Codes run out after the terminator: the image is kept.
    r = ReadBytesAsGif(dir, ImageWithCodes(kCodesWithoutEnd, 8));
    ASSERT_EQ(r.result, 1) << std::string(r.error.begin(), r.error.end());
    // All eight codes stay 3 bits, because after each clear the table never reaches 8. They give
    // five pixels, white, white, white, green, blue, and the rest of the 8-pixel row is index 0.
    EXPECT_EQ(Pixels(r.image), (std::vector<uint32_t>{kWhite, kWhite, kWhite, kGreen, kBlue, kRed, kRed, kRed}));
    // A stream without end code that ends exactly after the last pixel is complete.
    r = ReadBytesAsGif(dir, ImageWithCodes(kCodesWithoutEnd, 5));
    ASSERT_EQ(r.result, 1) << std::string(r.error.begin(), r.error.end());
    EXPECT_EQ(Pixels(r.image), (std::vector<uint32_t>{kWhite, kWhite, kWhite, kGreen, kBlue}));

    // An index beyond a 2-entry table is drawn black.
    r = ReadBytesAsGif(dir, GifBuilder(2, 1, {kRed, kGreen}).Image(Spec().Width(2).Indices(std::vector<uint8_t>{3, 1})).Trailer());
    ASSERT_EQ(r.result, 1);
    // Index 3 lies beyond the 2-entry table and is drawn black.
    EXPECT_EQ(Pixels(r.image), (std::vector<uint32_t>{kBlack, kGreen}));
}

TEST(GifReader, HostileSizesFailCleanly)
{
    TempFolder dir;
    const std::vector<uint32_t> table = {kRed, kGreen};
    // A screen larger than the bitmap cap, and an image whose index buffer would pass it.
    GifRead r = ReadBytesAsGif(dir, GifBuilder(65535, 65535, table).Image(Spec().Indices(std::vector<uint8_t>{0})).Trailer());
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.error, L"an error occurred while reading " + dir.WidePath("t.gif"));
    r = ReadBytesAsGif(dir, GifBuilder(1, 1, table).Image(Spec().Width(65535).Height(65535).Indices(std::vector<uint8_t>{0})).Trailer());
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.error, L"an error occurred while reading " + dir.WidePath("t.gif"));
}

TEST(GifReader, TruncationAndByteFlipSweep)
{
    TempFolder dir;
    const std::vector<uint32_t> table = {kRed, kGreen, kBlue, kWhite};
    const Bytes bytes = GifBuilder(4, 3, table).Comment("hi").Control(true, 2).Application()
        .Image(Spec().Left(1).Top(1).Width(3).Height(2).Indices(std::vector<uint8_t>{0, 1, 2, 3, 2, 1}).Interlaced(true))
        .Image(Spec().Width(2).Height(2).Indices(std::vector<uint8_t>{3, 3, 0, 1}).LocalTable(std::vector<uint32_t>{kBlue, kRed})).Trailer();
    ASSERT_EQ(ReadBytesAsGif(dir, bytes).result, 1);
    // The callback reads whatever t.gif holds each time the helper calls it. A failed read must
    // leave image and mask empty and set a message, and the report need only return.
    TruncateAndFlip(dir.File("t.gif"), bytes, [&] {
        GifRead r = Read(dir.WidePath("t.gif"));
        if (!r.result) {
            ASSERT_TRUE(r.image.IsEmpty() && r.mask.IsEmpty() && !r.error.empty());
        }
        DescribeGifFile(dir.WidePath("t.gif").c_str());
    });
}

TEST(GifReport, Lines)
{
    TempFolder dir;
    const std::wstring path = dir.WidePath("t.gif");
    std::vector<uint32_t> table256(256, 0);
    WriteBytes(dir.File("t.gif"), GifBuilder(16, 16, table256).Image(Spec().Width(16).Height(16).Indices(std::vector<uint8_t>(256, 1))).Trailer());
    // A 256-entry table gives 8 bits per pixel.
    EXPECT_EQ(DescribeGifFile(path.c_str()),
              L"GIF version: GIF89a\r\nwidth x height: 16 x 16\r\nbits per pixel: 8\r\nglobal color table: yes\r\n"
              L"number of images: 1\r\ninterlaced: no\r\ntransparency: no\r\nanimated: no\r\n");

    const std::vector<uint32_t> table = {kRed, kGreen};
    WriteBytes(dir.File("t.gif"), GifBuilder(2, 1, table, 0, "GIF87a").Comment("abc").Application()
        .Image(Spec().Indices(std::vector<uint8_t>{0}).Interlaced(true)).Control(true, 0, 5).Comment("def")
        .Image(Spec().Indices(std::vector<uint8_t>{1})).Trailer());
    // The version comes from the header even though extensions are present. The control block with
    // a delay makes the file transparent and animated, and the two comments are joined with " / ".
    EXPECT_EQ(DescribeGifFile(path.c_str()),
              L"GIF version: GIF87a\r\nwidth x height: 2 x 1\r\nbits per pixel: 1\r\nglobal color table: yes\r\n"
              L"number of images: 2\r\ninterlaced: no\r\ntransparency: yes\r\nanimated: yes\r\n"
              L"note: image file contains one or more application extensions\r\ncomments: abc / def\r\n");

    const std::wstring head = L"GIF version: GIF89a\r\nwidth x height: 1 x 1\r\nbits per pixel: 1\r\nglobal color table: yes\r\n";
    WriteBytes(dir.File("t.gif"), GifBuilder(1, 1, table).Image(Spec().Indices(std::vector<uint8_t>{0})).bytes);
    EXPECT_EQ(DescribeGifFile(path.c_str()), head + L"error: an error occurred while reading " + path + L"\r\n");
    WriteBytes(dir.File("t.gif"), GifBuilder(1, 1, table).Image(Spec().Indices(std::vector<uint8_t>{0})).Raw({0x00}).Trailer());
    // The reader passes over stray bytes after the first image, but the report names the stray
    // byte as an error.
    EXPECT_EQ(DescribeGifFile(path.c_str()), head + L"error: unknown command byte\r\n");
    WriteBytes(dir.File("t.gif"), GifBuilder(1, 1, table).Raw({0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0x3B}).bytes);
    // A code size of 0 gives the data error.
    EXPECT_EQ(DescribeGifFile(path.c_str()), head + L"error: data error\r\n");

    // Codes that run out at the terminator, on a byte boundary: the report takes the image as the
    // reader does.
    WriteBytes(dir.File("t.gif"), ImageWithCodes(kCodesWithoutEnd, 5));
    ASSERT_EQ(Read(path).result, 1);
    EXPECT_EQ(DescribeGifFile(path.c_str()),
              L"GIF version: GIF89a\r\nwidth x height: 5 x 1\r\nbits per pixel: 2\r\nglobal color table: yes\r\n"
              L"number of images: 1\r\ninterlaced: no\r\ntransparency: no\r\nanimated: no\r\n");
    // A missing file gives only the error line.
    EXPECT_EQ(DescribeGifFile(dir.WidePath("none.gif").c_str()), L"error: failed to open file for reading\r\n");
}

TEST(GifDispatch, LoadSaveAndDescribeThroughTheDispatchers)
{
    TempFolder dir;
    const std::wstring path = dir.WidePath("t.gif");
    ImageBitmap image = MakeRgb(2, 1, {kRed, kBlue});
    MaskBitmap mask = MakeRgb(2, 1, {kWhite, kBlack});
    ErrorText error;
    // Saving through the dispatcher with a mask writes a GIF. LoadImageFile reads it back with its
    // mask, and DescribeImageFile reports it as GIF89a.
    ASSERT_EQ(SaveImageFileWithMask(path.c_str(), image, mask, error), 2) << std::string(error.begin(), error.end());
    ImageBitmap loaded;
    MaskBitmap loadedMask;
    ASSERT_EQ(LoadImageFile(path.c_str(), loaded, loadedMask, error), 1);
    EXPECT_EQ(Pixels(loaded)[0], kRed);
    EXPECT_EQ(Opaque(loadedMask), (std::vector<int>{1, 0}));
    EXPECT_NE(DescribeImageFile(path.c_str()).find(L"GIF version: GIF89a\r\n"), std::wstring::npos);
}
