/*
 * Tests the ICO reader, writer and report. The inputs are files built byte by byte with BuildIco
 * from IconSpec values, and the writer's output is checked against exact expected bytes. ReadIco
 * wraps ReadIcoImage so each case gets its result, bitmaps and message together, and FakeChooser
 * records what the reader shows when it asks for an entry. Reader tests cover entry choice,
 * messages, depths, tables, masks and damaged files. Writer tests cover the depth chosen from
 * colours and mask, masks stored as AND bits or alpha, and refusals. The last test goes through
 * the generic load, save and describe functions.
 */
#include "imagelayer/formats/ico.h"

#include "imagelayer/image_file.h"
#include "imagelayer/image_info.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/ico_builder.h"
#include "imagelayer/pixel_map.h"

#include <gtest/gtest.h>

#include <cstring>


namespace {

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kWhite = 0xFFFFFF, kBlack = 0;

// Distinguishable 4-bit icons: every pixel index 1, table entry 1 tells them apart.
IconSpec Icon4(int w, int h, int colorCount, uint32_t colour)
{
    // Each byte 0x11 holds index 1 for both of its pixels, so the pixel at (0, 0) has the colour
    // of table entry 1, which tells the icons apart.
    IconSpec s;
    s.width = w;
    s.height = h;
    s.colorCount = colorCount;
    s.table.assign(16, 0);
    s.table[1] = colour;
    s.xorBits.assign(RowSize(w, 4) * size_t(h), 0x11);
    return s;
}

// Both callbacks count their calls, keep what they were shown and return the preset answer.
class FakeChooser : public ImageChooser {
public:
    std::optional<int> answer;
    int calls = 0;
    std::wstring fileName;
    std::vector<IconDirectoryEntry> entries;
    std::vector<std::string> layerNames;

    std::optional<int> ChooseIcon(const std::wstring& name, const std::vector<IconDirectoryEntry>& e) override
    {
        ++calls;
        fileName = name;
        entries = e;
        return answer;
    }
    std::optional<int> ChoosePsdLayer(const std::wstring& name, const std::vector<std::string>& names) override
    {
        ++calls;
        fileName = name;
        layerNames = names;
        return answer;
    }
};

struct IcoRead {
    int result = 0;
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
};

// With automatic 1 the reader picks an entry itself; with 0 it asks the chooser when there is more
// than one entry.
IcoRead ReadIco(const std::wstring& path, ImageChooser* chooser = nullptr, int automatic = 1)
{
    IcoRead r;
    r.result = ReadIcoImage(chooser, path.c_str(), r.image, r.mask, r.error, automatic);
    return r;
}

}  // namespace

TEST(IcoReader, ChoosesTheLargestWithTheColourCountAsTieBreak)
{
    TempFolder dir;
    const std::wstring path = dir.WidePath("t.ico");
    IconSpec big32 = Icon4(32, 32, 0, kBlue);
    // A 32 x 32 entry with colour count 16 beats one with 0 in either order. With nothing to tell
    // two entries apart, the first one stays. A 0 x 0 entry counts as area 0 and loses to 16 x 16.
    struct Case {
        const char* name;
        std::vector<IconSpec> images;
        uint32_t expected;
    } cases[] = {
        {"4-bpp beats same-size 0 count", {Icon4(16, 16, 16, kRed), Icon4(32, 32, 16, kWhite), Icon4(32, 32, 0, kBlue)}, kWhite},
        {"order does not matter", {Icon4(16, 16, 16, kRed), Icon4(32, 32, 0, kBlue), Icon4(32, 32, 16, kWhite)}, kWhite},
        {"full tie keeps the first", {Icon4(8, 8, 16, kRed), Icon4(8, 8, 16, kBlue)}, kRed},
        {"256 x 256 has area 0", {Icon4(16, 16, 16, kRed), Icon4(0, 0, 16, kBlue)}, kRed},
    };
    for (const Case& c : cases) {
        WriteBytes(dir.File("t.ico"), BuildIco(c.images));
        IcoRead r = ReadIco(path);
        ASSERT_EQ(r.result, 1) << c.name;
        EXPECT_EQ(GetPixelColor(r.image, 0, 0) & 0xFFFFFF, c.expected) << c.name;
    }
}

TEST(IcoReader, AsksTheChooserOnlyWithoutAutomaticChoice)
{
    TempFolder dir;
    const std::wstring path = dir.WidePath("two.ico");
    WriteBytes(dir.File("two.ico"), BuildIco({Icon4(16, 16, 16, kRed), Icon4(8, 8, 16, kBlue)}));
    FakeChooser chooser;
    chooser.answer = 1;
    // With automatic choice the chooser is never called, even when one is given, and the larger 16
    // x 16 entry wins.
    IcoRead r = ReadIco(path, &chooser, 1);
    EXPECT_EQ(chooser.calls, 0);
    EXPECT_EQ(r.image.Width(), 16);

    r = ReadIco(path, &chooser, 0);
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(chooser.calls, 1);
    // The chooser gets the file name without its folder. Its answer is a zero-based entry index,
    // so 1 picks the 8 x 8 entry.
    EXPECT_EQ(chooser.fileName, L"two.ico");
    ASSERT_EQ(chooser.entries.size(), 2u);
    EXPECT_EQ(chooser.entries[1].width, 8);
    EXPECT_EQ(chooser.entries[1].bitCount, 4);
    EXPECT_EQ(r.image.Width(), 8);

    // No answer, an index past the two entries, and -1 each fail as a user cancel with both
    // bitmaps empty; so does asking with no chooser.
    for (std::optional<int> answer : {std::optional<int>(), std::optional<int>(2), std::optional<int>(-1)}) {
        chooser.answer = answer;
        r = ReadIco(path, &chooser, 0);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.error, L"user cancel");
        EXPECT_TRUE(r.image.IsEmpty() && r.mask.IsEmpty());
    }
    EXPECT_EQ(ReadIco(path, nullptr, 0).error, L"user cancel");
    // One entry needs no choice.
    WriteBytes(dir.File("two.ico"), BuildIco({Icon4(8, 8, 16, kBlue)}));
    chooser.calls = 0;
    EXPECT_EQ(ReadIco(path, &chooser, 0).result, 1);
    EXPECT_EQ(chooser.calls, 0);
}

TEST(IcoReader, Messages)
{
    TempFolder dir;
    const std::wstring path = dir.WidePath("t.ico");
    const std::wstring dataError = L"data error while reading " + path;
    auto with = [](std::function<void(IconSpec&)> change) {
        IconSpec s = Icon4(2, 2, 16, kRed);
        change(s);
        return BuildIco({s});
    };
    // Dropping the last 3 bytes cuts into the AND bitmap at the end of the entry.
    Bytes cut = BuildIco({Icon4(2, 2, 16, kRed)});
    cut.resize(cut.size() - 3);
    Bytes farOffset = BuildIco({Icon4(2, 2, 16, kRed)});
    // The first directory entry starts at byte 6, and its image offset at byte 18. Setting the low
    // byte to 0xFF turns offset 22 into 255, past the end of this small file.
    farOffset[18] = 0xFF;
    IconSpec png = Icon4(2, 2, 16, kRed);
    png.headerSize = 0x474E5089;
    // Header problems give the generic data error, a file that ends early gives the end-of-file
    // message, and a count of 0 gives its own message. The count of 65535 fails on the missing
    // entries, not as a data error. The header height must be twice the image height, so 2 for a 2
    // x 2 image fails.
    struct Case {
        const char* name;
        Bytes bytes;
        std::wstring message;
    } cases[] = {
        {"reserved word", BuildIco({Icon4(2, 2, 16, kRed)}, 1), dataError},
        {"cursor", BuildIco({Icon4(2, 2, 16, kRed)}, 0, 2), dataError},
        {"count 0", BuildIco({}), path + L" does not contain any images"},
        {"only 256 x 256", BuildIco({Icon4(0, 0, 16, kRed)}), dataError},
        {"PNG image", BuildIco({png}), dataError},
        {"resolution", with([](IconSpec& s) { s.xResolution = 3780; }), dataError},
        {"compressed", with([](IconSpec& s) { s.compression = 1; }), dataError},
        {"header width", with([](IconSpec& s) { s.headerWidth = 3; }), dataError},
        {"header height not doubled", with([](IconSpec& s) { s.headerHeight = 2; }), dataError},
        {"depth 7", with([](IconSpec& s) { s.depth = 7; s.table.resize(128); }), dataError},
        {"offset past the end", farOffset, dataError},
        {"cut inside the AND bitmap", cut, L"unexpected end of file in " + path},
        {"entries cut", Bytes{0, 0, 1, 0, 9, 0, 16, 16}, L"unexpected end of file in " + path},
        {"huge count", Bytes{0, 0, 1, 0, 0xFF, 0xFF, 16, 16, 0, 0}, L"unexpected end of file in " + path},
    };
    for (Case& c : cases) {
        WriteBytes(dir.File("t.ico"), c.bytes);
        IcoRead r = ReadIco(path);
        EXPECT_EQ(r.result, 0) << c.name;
        EXPECT_EQ(r.error, c.message) << c.name;
        EXPECT_TRUE(r.image.IsEmpty() && r.mask.IsEmpty()) << c.name;
    }
    EXPECT_EQ(ReadIco(dir.WidePath("none.ico")).error, L"failed to open " + dir.WidePath("none.ico") + L" for reading");
}

TEST(IcoReader, DepthsTablesAndMasks)
{
    TempFolder dir;
    const std::wstring path = dir.WidePath("t.ico");
    // 8 bpp: colour count 16 reads 16 entries, 0 reads 256; the pixel data follow either way.
    for (int colourCount : {16, 0}) {
        // A 4 x 1 image at 8 bpp has indices 5, 5, 0, 5, and AND bit 0x40 falls on the second
        // pixel. That pixel's mask reads black while its colour stays red.
        IconSpec s;
        s.width = 4; s.height = 1; s.depth = 8; s.colorCount = colourCount;
        s.table.assign(colourCount ? 16 : 256, 0);
        s.table[5] = kRed;
        s.xorBits = {5, 5, 0, 5};
        s.andBits = {0x40, 0, 0, 0};
        WriteBytes(dir.File("t.ico"), BuildIco({s}));
        IcoRead r = ReadIco(path);
        ASSERT_EQ(r.result, 1) << colourCount;
        EXPECT_EQ(r.image.BitCount(), 8);
        EXPECT_EQ(Pixels(r.image), (std::vector<uint32_t>{kRed, kRed, kBlack, kRed}));
        EXPECT_EQ(r.mask.BitCount(), 1);
        EXPECT_EQ(Pixels(r.mask), (std::vector<uint32_t>{kWhite, kBlack, kWhite, kWhite}));
    }
    // 32 bpp: alpha becomes the mask's grey, an AND bit of 1 black whatever the alpha.
    IconSpec s;
    s.width = 3; s.height = 1; s.depth = 32; s.colorCount = 0;
    // The bytes are stored as blue, green, red, alpha: red opaque, blue at alpha 128, green
    // opaque. AND bit 0x20 falls on the third pixel and makes its mask black despite its alpha of
    // 255.
    s.xorBits = {0, 0, 255, 255, 255, 0, 0, 128, 0, 255, 0, 255};
    s.andBits = {0x20, 0, 0, 0};
    WriteBytes(dir.File("t.ico"), BuildIco({s}));
    IcoRead r = ReadIco(path);
    ASSERT_EQ(r.result, 1);
    // The alpha is not kept in the image, so its depth is at most 24.
    EXPECT_LE(r.image.BitCount(), 24);
    EXPECT_EQ(Pixels(r.image), (std::vector<uint32_t>{kRed, kBlue, 0x00FF00}));
    EXPECT_EQ(Pixels(r.mask), (std::vector<uint32_t>{kWhite, 0x808080, kBlack}));
    // Opaque everywhere: an all-white mask, reduced to 1 bit.
    s.xorBits = {0, 0, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255};
    s.andBits = {0, 0, 0, 0};
    WriteBytes(dir.File("t.ico"), BuildIco({s}));
    r = ReadIco(path);
    EXPECT_EQ(r.mask.BitCount(), 1);
    EXPECT_EQ(Pixels(r.mask), std::vector<uint32_t>(3, kWhite));
}

// A 32-bit icon reads exactly as the two pixel maps make it of the stored image and AND bitmap:
// same depths, same tables (first-appearance order), same bytes.
TEST(IcoReader, AlphaIconsMatchThePixelMaps)
{
    TempFolder dir;
    struct Case {
        const char* name;
        int width, height;
        int alphaLevels;   // alpha values drawn from this many levels
        int colours;       // colours drawn from this many
        int andEvery;      // every n-th pixel has its AND bit set; 0 for none
    } cases[] = {
        {"opaque, one level", 13, 5, 1, 300, 0},
        {"two levels with AND bits", 13, 5, 2, 5, 3},
        {"under 16 levels, odd width", 37, 9, 9, 16, 7},
        {"many levels and colours", 40, 20, 200, 2, 5},
        {"largest icon", 255, 255, 3, 1000, 11},
    };
    for (const Case& c : cases) {
        Random random(uint32_t(c.width * 7 + c.alphaLevels));
        IconSpec s;
        s.width = c.width; s.height = c.height; s.depth = 32; s.colorCount = 0;
        std::vector<uint32_t> palette(size_t(c.colours));
        for (auto& p : palette) p = random.Next() & 0xFFFFFF;
        for (int i = 0; i < c.width * c.height; ++i) {
            // Levels are spread over 0..255; for example, 3 levels give 0, 127 and 255.
            const uint32_t alpha = c.alphaLevels == 1 ? 255u : uint32_t(random.Below(c.alphaLevels) * 255 / (c.alphaLevels - 1));
            PutLe32(s.xorBits, palette[size_t(random.Below(c.colours))] | alpha << 24);
        }
        s.andBits.assign(RowSize(c.width, 1) * size_t(c.height), 0);
        for (int y = 0; y < c.height && c.andEvery; ++y)
            for (int x = 0; x < c.width; ++x)
                if ((y * c.width + x) % c.andEvery == 0) s.andBits[size_t(y) * RowSize(c.width, 1) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        WriteBytes(dir.File("t.ico"), BuildIco({s}));
        IcoRead r = ReadIco(dir.WidePath("t.ico"));
        ASSERT_EQ(r.result, 1) << c.name;

        // The reference takes the stored bytes as they are: the XOR bytes go into a 32-bit bitmap
        // and the AND bytes into a 1-bit bitmap with white at index 0, both created with false as
        // the fourth argument.
        ImageBitmap image = ImageBitmap::Create(c.width, c.height, 32, false);
        MaskBitmap mask = ImageBitmap::Create(c.width, c.height, 1, false, {kWhite, kBlack});
        std::memcpy(image.Bits(), s.xorBits.data(), image.ImageSize());
        std::memcpy(mask.Bits(), s.andBits.data(), mask.ImageSize());
        // The mask must be derived from image before StripAlphaPixel removes the alpha it reads.
        ASSERT_EQ(ForEachPixel(mask, image, AlphaToMaskPixel, nullptr), 1);
        ASSERT_EQ(ForEachPixel(image, ImageBitmap(), StripAlphaPixel, nullptr), 1);
        for (auto [got, want, what] : {std::tuple{&r.image, &image, "image"}, std::tuple{&r.mask, &mask, "mask"}}) {
            ASSERT_EQ(got->BitCount(), want->BitCount()) << c.name << " " << what;
            EXPECT_EQ(got->IsTopDown(), want->IsTopDown()) << c.name << " " << what;
            EXPECT_EQ(got->ColorTable(), want->ColorTable()) << c.name << " " << what;
            EXPECT_EQ(std::memcmp(got->Bits(), want->Bits(), want->ImageSize()), 0) << c.name << " " << what;
        }
    }
}

TEST(IcoReader, HostileFilesFailCleanly)
{
    TempFolder dir;
    IconSpec s;
    s.width = 3; s.height = 2; s.depth = 32; s.colorCount = 0;
    s.xorBits.assign(24, 0x80);
    // A 4-bit entry and a 32-bit entry, so both decoding paths see the damaged bytes.
    const Bytes bytes = BuildIco({Icon4(2, 2, 16, kRed), s});
    FakeChooser chooser;
    chooser.answer = 1;
    TruncateAndFlip(dir.File("t.ico"), bytes, [&] {
        // Each damaged file is read with automatic choice and with the chooser answering 1. A
        // failure must leave both bitmaps empty and set a message, and DescribeIcoFile must return
        // on the same bytes.
        for (int automatic : {1, 0}) {
            IcoRead r = ReadIco(dir.WidePath("t.ico"), &chooser, automatic);
            if (!r.result) {
                ASSERT_TRUE(r.image.IsEmpty() && r.mask.IsEmpty() && !r.error.empty());
            }
        }
        DescribeIcoFile(dir.WidePath("t.ico").c_str());
    });
}

TEST(IcoWriter, SixteenBySixteenFourBitIsByteExact)
{
    TempFolder dir;
    std::vector<RgbQuad> table;
    for (int i = 0; i < 16; ++i) table.push_back(MakeRgbQuad(i * 16, 255 - i * 16, i));
    ImageBitmap image = ImageBitmap::Create(16, 16, 4, false, table);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) image.Row(y)[x] = uint8_t((x + y) % 16 << 4 | (x + 2 * y) % 16);
    ErrorText error;
    ASSERT_EQ(WriteIcoImage(dir.WidePath("t.ico").c_str(), image, MaskBitmap(), error), 1);
    // The header has reserved 0, type 1 and one entry. The entry is 16 x 16 with colour count 0,
    // reserved 0, one plane and 4 bits.
    Bytes expected = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 4, 0};
    // The data size is 296 = 40 header + 64 table + 128 pixel bytes + 64 AND bytes, and the data
    // sits at offset 22, after the 6-byte header and one 16-byte entry.
    PutLe32(expected, 296);
    PutLe32(expected, 22);
    PutLe32(expected, 40);
    PutLe32(expected, 16);
    // The bitmap header doubles the height to 32 because it covers the pixel rows and the AND
    // rows. After one plane and 4 bits, the 24 zero bytes are the remaining header fields.
    PutLe32(expected, 32);
    Append(expected, {1, 0, 4, 0});
    expected.resize(expected.size() + 24, 0);
    for (RgbQuad q : table) PutLe32(expected, q);
    // Rows go out from the bottom up, 8 bytes each, followed by 16 AND rows of 4 zero bytes; 22 +
    // 296 = 318 in all.
    for (int y = 15; y >= 0; --y) expected.insert(expected.end(), image.Row(y), image.Row(y) + 8);
    expected.resize(expected.size() + 64, 0);
    const Bytes written = ReadBytes(dir.File("t.ico"));
    EXPECT_EQ(written.size(), 318u);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(DescribeIcoFile(dir.WidePath("t.ico").c_str()), L"image 1: 16 x 16, 4 bpp\r\n");
}

TEST(IcoWriter, DepthFollowsColoursAndMask)
{
    TempFolder dir;
    const std::wstring path = dir.WidePath("t.ico");
    // n colours on an image of ceil(n / 2) x 2 pixels.
    auto colours = [](int n) {
        std::vector<uint32_t> p;
        // The colours (i % n) << 8 | 0x10 give exactly n distinct values, repeated to fill both
        // rows.
        for (int i = 0; i < (n + 1) / 2 * 2; ++i) p.push_back(uint32_t(i % n) << 8 | 0x10);
        return p;
    };
    // Two colours fit 1 bpp with 2 table entries, 3 need 4 bpp with 16 entries, 17 need 8 bpp with
    // 256, and 257 go to 32 bpp with no table.
    struct Case {
        int colours, depth;
        size_t tableEntries;
    } cases[] = {{2, 1, 2}, {3, 4, 16}, {17, 8, 256}, {257, 32, 0}};
    for (const Case& c : cases) {
        ErrorText error;
        const int w = (c.colours + 1) / 2;
        ASSERT_EQ(WriteIcoImage(path.c_str(), MakeRgb(w, 2, colours(c.colours)), MaskBitmap(), error), 1) << c.colours;
        const Bytes b = ReadBytes(dir.File("t.ico"));
        EXPECT_EQ(b[12], c.depth) << c.colours;
        // The directory's colour count byte stays 0 at every depth.
        EXPECT_EQ(b[8], 0) << "colour count byte";
        const size_t xorSize = 2 * RowSize(w, c.depth), andSize = 2 * RowSize(w, 1);
        EXPECT_EQ(b.size(), 22 + 40 + 4 * c.tableEntries + xorSize + andSize) << c.colours;
        EXPECT_EQ(Bytes(b.end() - long(andSize), b.end()), Bytes(andSize, 0)) << c.colours;
        if (c.depth == 32) {
            // Byte 62 is the first pixel, after the 22-byte directory and the 40-byte header. Its
            // fourth byte is the alpha, 255 when there is no mask.
            EXPECT_EQ(b[62 + 3], 255) << "alpha";
        }
        IcoRead r = ReadIco(path);
        ASSERT_EQ(r.result, 1) << c.colours;
        EXPECT_EQ(Pixels(r.image), colours(c.colours)) << c.colours;
    }
}

TEST(IcoWriter, MasksBecomeAndBitsOrAlpha)
{
    TempFolder dir;
    const std::wstring path = dir.WidePath("t.ico");
    const ImageBitmap image = MakeRgb(3, 1, {kRed, kBlue, kWhite});
    // A 1-bit mask in either table order: masked pixels black in the colours and 1 in the AND bits.
    for (bool blackFirst : {false, true}) {
        MaskBitmap mask = ImageBitmap::Create(3, 1, 1, true, blackFirst ? std::vector<RgbQuad>{kBlack, kWhite} : std::vector<RgbQuad>{kWhite, kBlack});
        // With white first, 0x40 gives the middle pixel index 1, which is black. With black first,
        // 0xB0 gives the outer pixels index 1, white, and the middle one index 0, black.
        mask.Row(0)[0] = blackFirst ? 0xB0 : 0x40;  // middle pixel transparent
        ErrorText error;
        ASSERT_EQ(WriteIcoImage(path.c_str(), image, mask, error), 1);
        EXPECT_EQ(mask.Row(0)[0], blackFirst ? 0xB0 : 0x40) << "caller's mask untouched";
        const Bytes b = ReadBytes(dir.File("t.ico"));
        EXPECT_EQ(b[12], 4) << "red, blue and the black of the masked pixel";
        // The single AND row is the last 4 bytes of the file. Of its first byte only the three
        // pixel bits in 0xE0 count, and only the middle one must be set.
        EXPECT_EQ(b[b.size() - 4] & 0xE0, 0x40) << blackFirst;
        IcoRead r = ReadIco(path);
        EXPECT_EQ(Pixels(r.image), (std::vector<uint32_t>{kRed, kBlack, kWhite}));
        EXPECT_EQ(Pixels(r.mask), (std::vector<uint32_t>{kWhite, kBlack, kWhite}));
    }
    // More than 256 colours with an on-off mask: 32 bpp, the mask in the alpha bytes only and an
    // AND bitmap of zeros.
    {
        std::vector<uint32_t> many(24 * 16), onOff(many.size(), kWhite);
        // 384 distinct colours, with every fifth pixel masked.
        for (size_t i = 0; i < many.size(); ++i) many[i] = uint32_t(i) << 8 | 0x10;
        for (size_t i = 0; i < many.size(); i += 5) onOff[i] = kBlack;
        ErrorText error;
        ASSERT_EQ(WriteIcoImage(path.c_str(), MakeRgb(24, 16, many), MakeRgb(24, 16, onOff), error), 1);
        const Bytes b = ReadBytes(dir.File("t.ico"));
        ASSERT_EQ(b[12], 32) << "307 colours and the black of the masked pixels";
        const size_t andSize = 16 * RowSize(24, 1);
        ASSERT_EQ(b.size(), 22 + 40 + 24 * 16 * 4 + andSize);
        EXPECT_EQ(Bytes(b.end() - long(andSize), b.end()), Bytes(andSize, 0)) << "AND bits 0";
        EXPECT_EQ(b[62 + 3], 0) << "alpha of the transparent bottom-left pixel";
        EXPECT_EQ(b[62 + 4 + 3], 255) << "alpha of an opaque pixel";
        IcoRead r = ReadIco(path);
        ASSERT_EQ(r.result, 1);
        EXPECT_EQ(Pixels(r.mask), onOff);
        const std::vector<uint32_t> colours = Pixels(r.image);
        // Masked pixels read back black, and the others keep their colour.
        for (size_t i = 0; i < many.size(); ++i) EXPECT_EQ(colours[i], onOff[i] ? many[i] : kBlack) << i;
    }
    // Grey masks, two-grey 1-bit masks and all-black masks are stored as alpha at 32 bpp.
    struct Case {
        const char* name;
        MaskBitmap mask;
        std::vector<uint32_t> expectedMask;
    } cases[] = {
        {"grey 128", MakeRgb(3, 1, {kWhite, 0x808080, kBlack}), {kWhite, 0x808080, kBlack}},
        {"two greys", MakeRgb(3, 1, {0x404040, 0x808080, 0x808080}), {0x404040, 0x808080, 0x808080}},
        {"all black", MakeRgb(3, 1, {kBlack, kBlack, kBlack}), {kBlack, kBlack, kBlack}},
    };
    for (Case& c : cases) {
        ErrorText error;
        ASSERT_EQ(WriteIcoImage(path.c_str(), image, c.mask, error), 1) << c.name;
        const Bytes b = ReadBytes(dir.File("t.ico"));
        EXPECT_EQ(b[12], 32) << c.name;
        // The single AND row of this 3-pixel image is the last 4 bytes.
        EXPECT_EQ(Bytes(b.end() - 4, b.end()), Bytes(4, 0)) << c.name << ": AND bits 0";
        IcoRead r = ReadIco(path);
        EXPECT_EQ(Pixels(r.mask), c.expectedMask) << c.name;
    }
}

TEST(IcoWriter, RefusalsAndFailures)
{
    TempFolder dir;
    const std::wstring path = dir.WidePath("t.ico");
    ErrorText error;
    EXPECT_EQ(WriteIcoImage(path.c_str(), ImageBitmap::Create(256, 1, 24, false), MaskBitmap(), error), 0);
    EXPECT_EQ(error, L"image 1 size is 256x1. Icon Export only supports up to 255 x 255");
    EXPECT_EQ(WriteIcoImage(path.c_str(), MakeRgb(2, 1, {kRed, kRed}), MakeRgb(1, 1, {kWhite}), error), 0);
    EXPECT_EQ(error, L"the mask does not have the size of the image. Cannot save " + path);
    // Neither refusal creates the file.
    EXPECT_FALSE(std::filesystem::exists(dir.Path("t.ico")));
    EXPECT_EQ(WriteIcoImages(path.c_str(), 0, nullptr, nullptr, error), 0);
    EXPECT_EQ(error, L"Count must be positive");
    EXPECT_EQ(WriteIcoImage(dir.WidePath("no/dir.ico").c_str(), MakeRgb(1, 1, {kRed}), MaskBitmap(), error), 0);
    EXPECT_EQ(error, L"failed to open " + dir.WidePath("no/dir.ico") + L" for writing\n\nNo such file or directory");
    {
        // With the limit of 100 in force, writing a 40 x 40 icon fails, and the system's message
        // follows the path.
        FileSizeLimit full(100);
        EXPECT_EQ(WriteIcoImage(path.c_str(), MakeRgb(40, 40, std::vector<uint32_t>(1600, kRed)), MaskBitmap(), error), 0);
    }
    EXPECT_EQ(error, L"failed to write to " + path + L"\n\nFile too large");

    // Several images: the reduced bitmaps replace the caller's.
    ImageBitmap images[2] = {MakeRgb(2, 1, {kRed, kBlue}), MakeRgb(1, 1, {kRed})};
    MaskBitmap masks[2];
    ASSERT_EQ(WriteIcoImages(path.c_str(), 2, images, masks, error), 1);
    // Two colours reduce the first image to 1 bpp in the caller's own array.
    EXPECT_EQ(images[0].BitCount(), 1);
    EXPECT_EQ(DescribeIcoFile(path.c_str()), L"image 1: 2 x 1, 1 bpp\r\nimage 2: 1 x 1, 1 bpp\r\n");
}

TEST(IcoReport, Lines)
{
    TempFolder dir;
    const std::wstring path = dir.WidePath("t.ico");
    // A bad reserved word is reported and the entries are still listed, while a type other than
    // icon ends the report. A 0 x 0 entry shows as 0 x 0 with the bit count from its data. Ten
    // bytes hold the header and only 4 bytes of an entry, and end-of-file lines here carry no
    // path.
    struct Case {
        const char* name;
        Bytes bytes;
        std::wstring text;
    } cases[] = {
        {"reserved 1, two entries", BuildIco({Icon4(16, 16, 16, kRed), Icon4(0, 0, 0, kRed)}, 1),
         L"invalid reserved word at start of file\r\nimage 1: 16 x 16, 4 bpp\r\nimage 2: 0 x 0, 4 bpp\r\n"},
        {"cursor", BuildIco({Icon4(16, 16, 16, kRed)}, 0, 2), L"this is not an icon file\r\n"},
        {"cursor, reserved", BuildIco({Icon4(16, 16, 16, kRed)}, 3, 2),
         L"invalid reserved word at start of file\r\nthis is not an icon file\r\n"},
        {"10 bytes, count 1", Bytes{0, 0, 1, 0, 1, 0, 16, 16, 0, 0}, L"unexpected end of file\r\n"},
        {"count 0", BuildIco({}), path + L" does not contain any images\r\n"},
        {"cut in the header", Bytes{0, 0, 1}, L"unexpected end of file\r\n"},
    };
    for (Case& c : cases) {
        WriteBytes(dir.File("t.ico"), c.bytes);
        EXPECT_EQ(DescribeIcoFile(path.c_str()), c.text) << c.name;
    }
    EXPECT_EQ(DescribeIcoFile(dir.WidePath("none.ico").c_str()), L"failed to open " + dir.WidePath("none.ico") + L" for reading\r\n");
}

TEST(IcoDispatch, LoadSaveAndDescribeThroughTheDispatchers)
{
    TempFolder dir;
    const std::wstring path = dir.WidePath("t.ico");
    ImageBitmap image = MakeRgb(3, 1, {kRed, kBlue, kWhite});
    MaskBitmap mask = MakeRgb(3, 1, {kWhite, kBlack, kWhite});
    ErrorText error;
    ASSERT_EQ(SaveImageFileWithMask(path.c_str(), image, mask, error), 13) << std::string(error.begin(), error.end());
    ImageBitmap loaded;
    MaskBitmap loadedMask;
    FakeChooser chooser;
    // With a single entry, automatic 0 never calls the chooser. The masked blue pixel reads back
    // black.
    ASSERT_EQ(LoadImageFile(path.c_str(), loaded, loadedMask, error, &chooser, 0), 1);
    EXPECT_EQ(chooser.calls, 0);
    EXPECT_EQ(Pixels(loaded), (std::vector<uint32_t>{kRed, kBlack, kWhite}));
    EXPECT_EQ(Pixels(loadedMask), (std::vector<uint32_t>{kWhite, kBlack, kWhite}));
    // The description must name the 4 bpp the writer chose for red, blue, white and the black of
    // the masked pixel.
    EXPECT_NE(DescribeImageFile(path.c_str()).find(L"image 1: 3 x 1, 4 bpp\r\n"), std::wstring::npos);
}
