/*
 * Tests for the TGA reader, writer, file report and codec-table entry. Reader tests build each
 * file byte by byte with TgaFile from a TgaSpec and write it into a TempFolder. They then read it
 * with ReadTgaImage and compare the 32-bit pixels (listed from the top row), the mask bytes and
 * the exact error text. Writer tests check the 18-byte header, the choice between raw and packed
 * index blocks, the PackTgaIndices packet layout, round trips through the reader, and that refused
 * or failed writes leave no file. Report tests add a footer and an extension area behind an image
 * and check the lines that DescribeTgaFile produces.
 */
#include "imagelayer/bitdepth.h"
#include "imagelayer/codec_table.h"
#include "imagelayer/formats/tga.h"

#include "tests/support/codec_test_support.h"

#include <gtest/gtest.h>

// GCC 12 warns about members left to their defaults in designated initializers.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// The defaults describe an uncompressed 1x1 true-colour file at 24 bits, with bottom-up rows and
// no map. Tests change single fields by designated initializers. mapEntry is the number of bits
// per map entry.
struct TgaSpec {
    uint8_t type = 2, depth = 24, descriptor = 0;
    uint16_t width = 1, height = 1;
    uint8_t mapType = 0, mapEntry = 0;
    uint16_t mapFirst = 0;
    Bytes map;  // the colour map's bytes
    std::string id;
};

// Drops the last n bytes, so a built file ends in the middle of a field.
Bytes Cut(Bytes b, size_t n)
{
    b.erase(b.end() - static_cast<long>(n), b.end());
    return b;
}

// A TGA file: header, identification field, colour map, then `pixels` as given.
Bytes TgaFile(const TgaSpec& s, const Bytes& pixels)
{
    // The first three header bytes are the identification length, the map type and the image type.
    Bytes b{static_cast<uint8_t>(s.id.size()), s.mapType, s.type};
    // Entry bits are rounded up to whole bytes: 15 or 16 give 2, 24 gives 3, 32 gives 4.
    const unsigned entryBytes = (s.mapEntry + 7u) / 8u;
    PutLe16(b, s.mapFirst);
    // The map length is a count of entries, derived from the map's bytes. map24's 9 bytes at 3
    // bytes each give 3. With 0 entry bits the count is 0, and no division happens.
    PutLe16(b, entryBytes ? static_cast<unsigned>(s.map.size() / entryBytes) : 0);
    b.push_back(s.mapEntry);
    // Two 16-bit origin words, both 0. The header totals 3 + 2 + 2 + 1 + 4 + 4 + 2 = 18 bytes.
    PutLe16(b, 0);
    PutLe16(b, 0);
    PutLe16(b, s.width);
    PutLe16(b, s.height);
    b.push_back(s.depth);
    b.push_back(s.descriptor);
    b.insert(b.end(), s.id.begin(), s.id.end());
    b.insert(b.end(), s.map.begin(), s.map.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

struct ReadResult {
    int result;
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
};

ReadResult ReadTga(const TempFolder& folder, const Bytes& file)
{
    ReadResult r;
    // Every call overwrites in.tga in the same folder.
    const std::wstring path = folder.Write("in.tga", file);
    r.result = ReadTgaImage(path.c_str(), r.image, r.mask, r.error);
    return r;
}

std::vector<int> MaskBytes(const MaskBitmap& mask)
{
    std::vector<int> out;
    for (int y = 0; y < mask.Height(); ++y)
        for (int x = 0; x < mask.Width(); ++x) out.push_back(mask.Row(y)[x]);
    return out;
}

constexpr RgbQuad R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, W = 0xFFFFFF, K = 0;

TEST(TgaReader, DecodesEveryTypeAndValueForm)
{
    TempFolder folder;
    // Entries are stored blue, green, red, so {0, 0, 255} is red. With mapFirst 5, index 5 selects
    // entry 0. Indices 8 and 4 fall outside the map and come out black.
    const Bytes map24 = {0, 0, 255, 0, 255, 0, 255, 0, 0};  // red, green, blue (BGR entries)
    // Packet headers follow one rule in the cases below: the high bit marks a run and the low 7
    // bits plus 1 give the count. In the 2x2 grey case, 0x82 repeats 5 three times, over the
    // bottom row and the first top pixel, and 0x00 adds a single 6. Rows listed from the top are
    // therefore 5 6 5 5. In 16-bit words, 0x0001 puts 1 in the blue field, which scales to 8.
    const struct {
        const char* name;
        TgaSpec spec;
        Bytes pixels;
        std::vector<RgbQuad> expected;  // rows from the top
    } cases[] = {
        {"grey 8", {.type = 3, .depth = 8, .width = 2}, {0, 200}, {K, 0xC8C8C8}},
        {"true colour 24", {.width = 2}, {1, 2, 3, 4, 5, 6}, {0x030201, 0x060504}},
        {"16-bit words, bit 15 ignored", {.depth = 16, .width = 3}, {0xFF, 0x7F, 0xFF, 0xFF, 0x01, 0x00}, {W, W, 0x000008}},
        {"15-bit words", {.depth = 15}, {0x00, 0x7C}, {R}},
        {"mapped 8 with first index", {.type = 1, .depth = 8, .width = 4, .mapType = 1, .mapEntry = 24, .mapFirst = 5, .map = map24},
         {5, 6, 7, 8}, {R, G, B, K}},
        {"index below the map", {.type = 1, .depth = 8, .mapType = 1, .mapEntry = 24, .mapFirst = 5, .map = map24}, {4}, {K}},
        {"mapped 16", {.type = 1, .depth = 16, .width = 2, .mapType = 1, .mapEntry = 24, .map = map24}, {2, 0, 0, 1}, {B, K}},
        {"16-bit map entries", {.type = 1, .depth = 8, .mapType = 1, .mapEntry = 16, .map = {0xE0, 0x03}}, {0}, {G}},
        {"rows from the bottom", {.type = 3, .depth = 8, .height = 2}, {1, 2}, {0x020202, 0x010101}},
        {"descriptor 0x20: top row first", {.type = 3, .depth = 8, .descriptor = 0x20, .height = 2}, {1, 2}, {0x010101, 0x020202}},
        {"descriptor 0x10: mirrored", {.type = 3, .depth = 8, .descriptor = 0x10, .width = 2}, {1, 2}, {0x020202, 0x010101}},
        {"descriptor 0x30: turned", {.type = 3, .depth = 8, .descriptor = 0x30, .width = 2, .height = 2}, {1, 2, 3, 4},
         {0x020202, 0x010101, 0x040404, 0x030303}},
        {"identification field skipped", {.type = 3, .depth = 8, .id = "hello"}, {9}, {0x090909}},
        {"raw packet 0x00 and run 0x80", {.type = 11, .depth = 8, .width = 2}, {0x00, 7, 0x80, 9}, {0x070707, 0x090909}},
        {"packets cross rows in grey", {.type = 11, .depth = 8, .width = 2, .height = 2}, {0x82, 5, 0x00, 6}, {0x050505, 0x060606, 0x050505, 0x050505}},
        {"packets cross rows in 24-bit", {.type = 10, .width = 2, .height = 2}, {0x83, 1, 2, 3}, {0x030201, 0x030201, 0x030201, 0x030201}},
        {"packets cross rows when mapped", {.type = 9, .depth = 8, .width = 3, .mapType = 1, .mapEntry = 24, .map = map24},
         {0x81, 0, 0x00, 2}, {R, R, B}},
        {"bytes behind the last pixel ignored", {.type = 11, .depth = 8}, {0x80, 3, 0xFF, 0xFF}, {0x030303}},
    };
    for (const auto& c : cases) {
        ReadResult r = ReadTga(folder, TgaFile(c.spec, c.pixels));
        ASSERT_EQ(r.result, 1) << c.name;
        // Every file, whatever its depth, comes out as a 32-bit image. With no alpha in these
        // files, no mask is made.
        EXPECT_EQ(r.image.BitCount(), 32) << c.name;
        EXPECT_EQ(Pixels(r.image), c.expected) << c.name;
        EXPECT_TRUE(r.mask.IsEmpty()) << c.name;
    }
}

TEST(TgaReader, PacketCountsFromTheirHeaderByte)
{
    TempFolder folder;
    Bytes raw{0x7F};
    // 0x7F starts a raw packet of 128 values, 0 to 127. Then 0xFF repeats 200 128 times, filling a
    // width of 256.
    for (int i = 0; i < 128; ++i) raw.push_back(static_cast<uint8_t>(i));
    raw.insert(raw.end(), {0xFF, 200});
    ReadResult r = ReadTga(folder, TgaFile({.type = 11, .depth = 8, .width = 256}, raw));
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(GetPixelColor(r.image, 127, 0), 0x7F7F7Fu);
    EXPECT_EQ(GetPixelColor(r.image, 128, 0), 0xC8C8C8u);
    EXPECT_EQ(GetPixelColor(r.image, 255, 0), 0xC8C8C8u);
}

TEST(TgaReader, AlphaBecomesAMaskThatTurnsWithTheImage)
{
    TempFolder folder;
    // 2x2, 32-bit, top row first and mirrored; descriptor says 0 alpha bits.
    const Bytes pixels = {1, 0, 0, 10, 2, 0, 0, 20, 3, 0, 0, 30, 4, 0, 0, 40};
    // Type 2 stores the pixels plainly. Type 10 stores each row as one raw packet, 0x01 for two
    // pixels. Descriptor 0x30 makes the first stored row the top one and mirrors each row, so
    // stored 1 2 / 3 4 comes out as 2 1 / 4 3. The alphas follow the pixels: 20 10 / 40 30.
    for (uint8_t type : {2, 10}) {
        const Bytes data = type == 2 ? pixels : Bytes{0x01, 1, 0, 0, 10, 2, 0, 0, 20, 0x01, 3, 0, 0, 30, 4, 0, 0, 40};
        ReadResult r = ReadTga(folder, TgaFile({.type = type, .depth = 32, .descriptor = 0x30, .width = 2, .height = 2}, data));
        ASSERT_EQ(r.result, 1) << int(type);
        EXPECT_EQ(Pixels(r.image), (std::vector<RgbQuad>{2, 1, 4, 3})) << int(type);
        ASSERT_FALSE(r.mask.IsEmpty());
        EXPECT_EQ(r.mask.BitCount(), 8);
        // The mask's colour table is a grey ramp: entry 77 holds 77 in each channel.
        EXPECT_EQ(r.mask.ColorTable().at(77), MakeRgbQuad(77, 77, 77));
        EXPECT_EQ(MaskBytes(r.mask), (std::vector<int>{20, 10, 40, 30})) << int(type);
        EXPECT_EQ(r.image.Bits()[3], 0) << "the fourth byte leaves the image";
    }
    // 32-bit map entries: the alpha of the selected entry; an index outside the map is transparent black.
    ReadResult r = ReadTga(folder, TgaFile({.type = 1, .depth = 8, .width = 2, .mapType = 1, .mapEntry = 32,
                                            .map = {9, 8, 7, 99}}, {0, 1}));
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(Pixels(r.image), (std::vector<RgbQuad>{0x070809, K}));
    EXPECT_EQ(MaskBytes(r.mask), (std::vector<int>{99, 0}));
}

TEST(TgaReader, FailuresAndTheirMessages)
{
    TempFolder folder;
    const std::wstring path = folder.WidePath("in.tga");
    const std::wstring generic = L"an error occurred while reading " + path;
    const std::wstring depth = L"unexpected pixel depth for specified color format in " + path;
    // Two cases mark the size limits. 65535 x 65535 fails when the bitmap is made. 20000 x 20000
    // passes that step and fails only because the file holds too few bytes. A run that crosses a
    // row end is read at 8 bits, but fails at 32 bits.
    const struct {
        const char* name;
        Bytes file;
        std::wstring error;
    } cases[] = {
        {"run past the last pixel", TgaFile({.type = 11, .depth = 8, .width = 2}, {0x82, 1}), generic},
        {"32-bit run across a row end", TgaFile({.type = 10, .depth = 32, .width = 2, .height = 2}, {0x82, 1, 2, 3, 4, 0x80, 1, 2, 3, 4}), generic},
        {"cut pixels", TgaFile({.width = 2}, {1, 2, 3, 4}), generic},
        {"cut colour map", Cut(TgaFile({.type = 1, .depth = 8, .mapType = 1, .mapEntry = 24, .map = {1, 2, 3, 4, 5, 6}}, {}), 2), generic},
        {"cut header", Bytes{0, 0, 2, 0, 0}, generic},
        {"no image data", TgaFile({.type = 0}, {1, 2, 3}), L"file " + path + L" contains no image data"},
        {"unknown type", TgaFile({.type = 5}, {1, 2, 3}), L"unexpected image color format in " + path},
        {"mapped without a map", TgaFile({.type = 9, .depth = 8}, {0x80, 0}), L"color map not found in " + path},
        {"grey at 16 bits", TgaFile({.type = 3, .depth = 16}, {1, 2}), depth},
        {"true colour at 8 bits", TgaFile({.depth = 8}, {1}), depth},
        {"mapped RLE at 16 bits", TgaFile({.type = 9, .depth = 16, .mapType = 1, .mapEntry = 24, .map = {1, 2, 3}}, {0x80, 0, 0}), depth},
        {"map entry of 8 bits", TgaFile({.type = 1, .depth = 8, .mapType = 1, .mapEntry = 8, .map = {1}}, {0}), L"unknown color format in " + path},
        {"width 0", TgaFile({.width = 0}, {}), L"failed to create bitmap"},
        {"beyond the size cap", TgaFile({.type = 10, .width = 65535, .height = 65535}, {0x80, 1, 2, 3}), L"failed to create bitmap"},
        {"more pixels than the file holds", TgaFile({.width = 20000, .height = 20000}, {1, 2, 3}), generic},
        {"more packets than the file holds", TgaFile({.type = 11, .depth = 8, .width = 20000, .height = 20000}, {0xFF, 1}), generic},
    };
    for (const auto& c : cases) {
        ReadResult r = ReadTga(folder, c.file);
        EXPECT_EQ(r.result, 0) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
        // On any failure, both outputs are left empty.
        EXPECT_TRUE(r.image.IsEmpty() && r.mask.IsEmpty()) << c.name;
    }
    ImageBitmap image;
    MaskBitmap mask;
    // The message is appended, so earlier text in error stays in front of it.
    ErrorText error = L"before: ";
    EXPECT_EQ(ReadTgaImage(folder.WidePath("none.tga").c_str(), image, mask, error), 0);
    EXPECT_EQ(error, L"before: failed to open file " + folder.WidePath("none.tga") + L". Unable to read image");
}

TEST(TgaReader, HostileFilesFailCleanly)
{
    TempFolder folder;
    // DescribeTgaFile runs on each file first, so the report code sees every variant too. A read
    // must succeed exactly when it returns an image, and a failed read must leave no mask.
    auto read = [](const std::wstring& path, ErrorText& e) {
        ImageBitmap image;
        MaskBitmap mask;
        DescribeTgaFile(path.c_str());
        e.clear();
        const bool ok = ReadTgaImage(path.c_str(), image, mask, e) != 0;
        EXPECT_EQ(ok, !image.IsEmpty());
        if (!ok) {
            EXPECT_TRUE(mask.IsEmpty());
        }
        return ok;
    };
    const ImageBitmap noisy = MakeNoisyImage(9, 4);
    const MaskBitmap alpha = MakeNoisyImage(9, 4, 3);
    ImageBitmap eight = MakeImage(40, 8, [](int x, int y) { return (x / 5 + y) % 3 ? R : B; });
    // Form 0 writes noisy with a mask, form 1 writes it without one, and form 2 writes the reduced
    // two-colour image. Each file seeds its own sweep.
    for (int form = 0; form < 3; ++form) {
        ErrorText error;
        const std::wstring path = folder.WidePath("seed.tga");
        ImageBitmap reduced = eight.Clone();
        MinimizeBitDepth(reduced);
        const ImageBitmap& image = form == 2 ? reduced : noisy;
        const MaskBitmap none;
        ASSERT_EQ(WriteTgaImage(path.c_str(), image, form == 0 ? alpha : none, error), 1) << form;
        HostileSweep(folder, ReadBytes(folder.Path("seed.tga")), read);
    }
    // A 32-bit packed seed: a run of three pixels, then a raw packet of three, filling 3 x 2.
    HostileSweep(folder, TgaFile({.type = 10, .depth = 32, .width = 3, .height = 2}, {0x82, 1, 2, 3, 4, 0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), read);
}

}  // namespace

namespace {

Bytes WriteTga(const TempFolder& folder, const ImageBitmap& image, const MaskBitmap& mask = MaskBitmap())
{
    ErrorText error;
    // EXPECT rather than ASSERT, so the bytes are still returned and the caller's checks run.
    EXPECT_EQ(WriteTgaImage(folder.WidePath("out.tga").c_str(), image, mask, error), 1) << error.size();
    return ReadBytes(folder.Path("out.tga"));
}

TEST(TgaWriter, HeadersOfTheThreeForms)
{
    TempFolder folder;
    const ImageBitmap image = MakeNoisyImage(300, 2);
    const MaskBitmap mask = MakeImage(300, 2, [](int x, int) { return x ? 0x808080u : 0u; });
    const Bytes mapped = WriteTga(folder, Reduced(MakeImage(300, 2, [](int x, int) { return x % 3 ? R : G; })));
    // Map type 1, type 1, first entry 0, 256 entries of 24 bits, width 0x012C = 300, height 2, 8
    // bits per index, descriptor 0.
    EXPECT_EQ(Bytes(mapped.begin(), mapped.begin() + 18),
              (Bytes{0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, 0x2C, 1, 2, 0, 8, 0}));
    const Bytes rgb = WriteTga(folder, image);
    EXPECT_EQ(Bytes(rgb.begin(), rgb.begin() + 18), (Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x2C, 1, 2, 0, 24, 0}));
    EXPECT_EQ(rgb.size(), 18u + 300 * 2 * 3);
    const Bytes rgba = WriteTga(folder, image, mask);
    // Depth 32, and descriptor 8 declares 8 alpha bits.
    EXPECT_EQ(Bytes(rgba.begin(), rgba.begin() + 18), (Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x2C, 1, 2, 0, 32, 8}));
    // Byte 3 is the first pixel's alpha, from black at x = 0. Byte 7 is the second pixel's, from
    // 0x80. Both rows agree because the mask depends only on x.
    EXPECT_EQ(rgba[18 + 3], 0) << "black mask pixel: alpha 0";
    EXPECT_EQ(rgba[18 + 7], 128) << "grey 128: alpha 128";
    // 16-bit images lose nothing at 24 bits.
    const Bytes sixteen = WriteTga(folder, MakeImage(2, 2, [](int, int) { return 0u; }, 32));
    EXPECT_EQ(sixteen[16], 24);
    EXPECT_EQ(sixteen[17], 0);
}

TEST(TgaWriter, ColourMappedImagesPackOnlyWhenClearlySmaller)
{
    TempFolder folder;
    const Bytes flat = WriteTga(folder, Reduced(MakeImage(256, 256, [](int, int) { return G; })));
    // 65536 indices of 0 packed as 512 runs of 128 (0xFF, 0) take 1024 bytes. Adding 18 for the
    // header and 768 for the map gives 1810.
    ASSERT_EQ(flat.size(), 1810u);
    EXPECT_EQ(flat[2], 9);
    for (size_t i = 18 + 768; i < flat.size(); i += 2) {
        ASSERT_EQ(flat[i], 0xFF);
        ASSERT_EQ(flat[i + 1], 0);
    }
    // Rows of 100 of one colour: one run per row, none across a row end.
    const Bytes rows = WriteTga(folder, Reduced(MakeImage(100, 3, [](int, int) { return G; })));
    EXPECT_EQ(rows[2], 9);
    // 0xE3 is a run of 0x63 + 1 = 100.
    EXPECT_EQ(Bytes(rows.begin() + 18 + 768, rows.end()), (Bytes{0xE3, 0, 0xE3, 0, 0xE3, 0}));
    const Bytes small = WriteTga(folder, Reduced(MakeImage(100, 1, [](int, int) { return G; })));
    // 100 indices form a block of 129 bytes or fewer, so they stay raw: 18 + 768 + 100 = 886.
    EXPECT_EQ(small.size(), 886u);
    EXPECT_EQ(small[2], 1);
    // A two-colour image gets all 256 map entries; no repeats of four: raw.
    const Bytes twoColours = WriteTga(folder, Reduced(MakeImage(200, 1, [](int x, int) { return x % 3 ? R : B; })));
    EXPECT_EQ(twoColours[2], 1);
    EXPECT_EQ(twoColours.size(), 18u + 768 + 200);
}

TEST(TgaWriter, PacketsOfTheIndexBlock)
{
    std::vector<uint8_t> out;
    const Bytes run300(300, 7);
    ASSERT_TRUE(PackTgaIndices(run300.data(), run300.size(), 300, out));
    // The third argument is the row length. 300 equal bytes pack as 128 + 128 + 44, and 0xAB is
    // 0x80 | 43.
    EXPECT_EQ(out, (Bytes{0xFF, 7, 0xFF, 7, 0xAB, 7}));
    // Rows of 100: every row end ends a packet.
    ASSERT_TRUE(PackTgaIndices(run300.data(), run300.size(), 100, out));
    EXPECT_EQ(out, (Bytes{0xE3, 7, 0xE3, 7, 0xE3, 7}));

    Bytes mixed(200, 0);
    mixed.insert(mixed.end(), {1, 5, 5, 5, 2, 9, 9, 9, 9, 3, 4, 6, 6, 6, 6});
    ASSERT_TRUE(PackTgaIndices(mixed.data(), mixed.size(), mixed.size(), out));
    // 200 zeros give runs of 128 and 72 (0xC7). 1 5 5 5 2 goes into one raw packet of 5 (0x04),
    // and four 9s make a run (0x83). The last six bytes, 3 4 6 6 6 6, form one raw packet (0x05).
    EXPECT_EQ(out, (Bytes{0xFF, 0, 0xC7, 0, 0x04, 1, 5, 5, 5, 2, 0x83, 9, 0x05, 3, 4, 6, 6, 6, 6}));

    Bytes distinct(300);
    // i * 7 modulo 256 repeats only every 256 steps, so no two neighbours match.
    for (size_t i = 0; i < distinct.size(); ++i) distinct[i] = static_cast<uint8_t>(i * 7);
    EXPECT_FALSE(PackTgaIndices(distinct.data(), distinct.size(), 300, out)) << "packing only grows it";
    EXPECT_FALSE(PackTgaIndices(run300.data(), 129, 129, out)) << "blocks of 129 bytes or fewer stay raw";
}

TEST(TgaWriter, RoundTripsThroughTheReader)
{
    TempFolder folder;
    const std::wstring path = folder.WidePath("out.tga");
    const ImageBitmap noisy = MakeNoisyImage(33, 17);
    const MaskBitmap alpha = Reduced(MakeImage(33, 17, [](int x, int y) { return ((x * 7 + y) % 256) * 0x010101u; }));
    const ImageBitmap few = Reduced(MakeImage(33, 17, [](int x, int y) { return (x / 4 + y / 3) % 2 ? R : W; }));
    const ImageBitmap many = Reduced(MakeImage(160, 90, [](int x, int y) { return static_cast<RgbQuad>((x / 10 * 16 + y / 10) * 0x010203); }));
    const MaskBitmap none;
    const struct {
        const char* name;
        const ImageBitmap& image;
        const MaskBitmap& mask;
    } cases[] = {{"24-bit", noisy, none}, {"32-bit", noisy, alpha}, {"1-bit mapped", few, none}, {"8-bit packed", many, none}};
    for (const auto& c : cases) {
        ErrorText error;
        ASSERT_EQ(WriteTgaImage(path.c_str(), c.image, c.mask, error), 1) << c.name;
        ImageBitmap image;
        MaskBitmap mask;
        ASSERT_EQ(ReadTgaImage(path.c_str(), image, mask, error), 1) << c.name;
        EXPECT_TRUE(SamePixels(image, c.image)) << c.name;
        EXPECT_EQ(mask.IsEmpty(), c.mask.IsEmpty()) << c.name;
        if (!c.mask.IsEmpty()) {
            EXPECT_TRUE(SamePixels(mask, c.mask)) << c.name;
        }
    }
}

TEST(TgaWriter, RefusalsAndFailuresLeaveNoFile)
{
    TempFolder folder;
    const std::wstring path = folder.WidePath("out.tga");
    ErrorText error;
    // A width of 65536 is one more than the header's 16-bit field holds.
    EXPECT_EQ(WriteTgaImage(path.c_str(), ImageBitmap::Create(65536, 1, 8, false), MaskBitmap(), error), 0);
    EXPECT_EQ(error, L"image too large for TGA (max. 65535 x 65535). Cannot save " + path);
    // A 4x3 mask for a 4x4 image. After both refusals no file exists.
    EXPECT_EQ(WriteTgaImage(path.c_str(), MakeNoisyImage(4, 4), MakeNoisyImage(4, 3), error), 0);
    EXPECT_EQ(error, L"the mask does not have the size of the image. Cannot save " + path);
    EXPECT_FALSE(std::filesystem::exists(folder.Path("out.tga")));

    const std::wstring nowhere = folder.WidePath("missing/out.tga");
    EXPECT_EQ(WriteTgaImage(nowhere.c_str(), MakeNoisyImage(4, 4), MaskBitmap(), error), 0);
    // The system's error text follows the message after a blank line.
    EXPECT_EQ(error, L"failed to open file " + nowhere + L". Unable to write image\n\nNo such file or directory");

    const ImageBitmap big = MakeNoisyImage(300, 300);
    // A 300x300 image with a mask is written at 32 bits, 18 + 360000 bytes, so each limit stops
    // the write at a different point. Each time the partly written file is removed.
    for (rlim_t limit : {10, 1000, 200000}) {
        error.clear();
        EXPECT_EQ(WithFileSizeLimit(limit, [&] { return WriteTgaImage(path.c_str(), big, big, error); }), 0) << limit;
        EXPECT_EQ(error, L"an error occurred while saving TGA file " + path + L". File is not saved\n\nFile too large");
        EXPECT_FALSE(std::filesystem::exists(folder.Path("out.tga"))) << limit;
    }
}

// 26 bytes: the extension offset as 4 bytes little-endian, 4 zero bytes, then the 17-character
// signature and a 0.
Bytes Footer(uint32_t extensionOffset)
{
    Bytes f{static_cast<uint8_t>(extensionOffset), static_cast<uint8_t>(extensionOffset >> 8),
            static_cast<uint8_t>(extensionOffset >> 16), static_cast<uint8_t>(extensionOffset >> 24), 0, 0, 0, 0};
    const std::string signature = "TRUEVISION-XFILE.";
    f.insert(f.end(), signature.begin(), signature.end());
    f.push_back(0);
    return f;
}

// An extension area: size word, author, four comments, date, job, job time, software.
Bytes ExtensionArea(const std::string& author, const std::vector<std::string>& comments,
                    const std::vector<uint16_t>& stamp, const std::string& job, const std::string& software)
{
    // 0xEF, 0x01 is 495 in little-endian order, the area's size. The padding at the end brings the
    // bytes up to that size.
    Bytes e{0xEF, 0x01};
    auto field = [&](const std::string& text, size_t size) {
        Bytes f(size, 0);
        std::copy(text.begin(), text.begin() + static_cast<long>(std::min(text.size(), size)), f.begin());
        e.insert(e.end(), f.begin(), f.end());
    };
    field(author, 41);
    for (const std::string& c : comments) field(c, 81);
    for (uint16_t v : stamp) PutLe16(e, v);
    field(job, 41);
    // Six zero bytes for the job time, between job name and software.
    e.insert(e.end(), 6, 0);
    field(software, 41);
    e.insert(e.end(), 495 - e.size(), 0);
    return e;
}

std::wstring Describe(const TempFolder& folder, const Bytes& file)
{
    return DescribeTgaFile(folder.Write("d.tga", file).c_str());
}

TEST(TgaReport, HeaderLines)
{
    TempFolder folder;
    EXPECT_EQ(Describe(folder, TgaFile({.width = 640, .height = 480}, {})),
              L"width x height: 640 x 480\r\nimage type: true color\r\ncompression: none\r\nbits per pixel: 24\r\n"
              L"ordering: left to right,bottom to top\r\nfooter: not found\r\n");
    const struct {
        uint8_t type;
        const wchar_t* name;
        const wchar_t* compression;
    } types[] = {{0, L"no image", L"none"}, {1, L"indexed", L"none"}, {3, L"BW", L"none"}, {4, L"unknown", L"none"},
                 {8, L"unknown", L"none"}, {9, L"indexed", L"RLE"}, {10, L"true color", L"RLE"}, {11, L"BW", L"RLE"},
                 {12, L"unknown", L"RLE"}, {255, L"unknown", L"RLE"}};
    for (const auto& t : types) {
        const std::wstring report = Describe(folder, TgaFile({.type = t.type}, {}));
        EXPECT_NE(report.find(L"image type: " + std::wstring(t.name) + L"\r\ncompression: " + t.compression + L"\r\n"),
                  std::wstring::npos) << int(t.type);
    }
    // Descriptor 0x30 flips both orders in the report line.
    EXPECT_NE(Describe(folder, TgaFile({.descriptor = 0x30}, {})).find(L"ordering: right to left,top to bottom\r\n"),
              std::wstring::npos);
    // Trailing zero bytes in the identification field are dropped from the comment.
    EXPECT_NE(Describe(folder, TgaFile({.id = std::string("abc\0\0", 5)}, {})).find(L"comment: abc\r\nfooter"),
              std::wstring::npos);
    EXPECT_NE(Describe(folder, TgaFile({.id = std::string(3, '\0')}, {})).find(L"comment: \r\nfooter"), std::wstring::npos);
    // A header cut after three bytes yields only the error line.
    EXPECT_EQ(Describe(folder, Bytes{0, 0, 2}), L"an error occurred while reading the image\r\n");
    EXPECT_EQ(DescribeTgaFile(folder.WidePath("none").c_str()), L"failed to open file\r\n");
    // Two bytes short of the identification field: all the header lines appear before the error.
    EXPECT_EQ(Describe(folder, Cut(TgaFile({.id = "abcdef"}, {}), 2)),
              L"width x height: 1 x 1\r\nimage type: true color\r\ncompression: none\r\nbits per pixel: 24\r\n"
              L"ordering: left to right,bottom to top\r\nan error occurred while reading the image\r\n");
}

TEST(TgaReport, FooterAndExtensionArea)
{
    TempFolder folder;
    const Bytes image = TgaFile({}, {1, 2, 3});
    auto tail = [&](const Bytes& extension, uint32_t offset) {
        Bytes file = image;
        file.insert(file.end(), extension.begin(), extension.end());
        const Bytes footer = Footer(offset);
        file.insert(file.end(), footer.begin(), footer.end());
        const std::wstring report = Describe(folder, file);
        const size_t footerLine = report.find(L"footer: TRUEVISION-XFILE\r\n");
        EXPECT_NE(footerLine, std::wstring::npos);
        // 26 is the length of the footer line, so the rest is whatever follows it.
        return report.substr(footerLine + 26);
    };
    // An extension offset of 0 adds no lines after the footer.
    EXPECT_EQ(tail({}, 0), L"");
    const uint32_t at = static_cast<uint32_t>(image.size());
    EXPECT_EQ(tail(ExtensionArea("Ann", {"one", "", "three", ""}, {7, 4, 2010, 9, 5, 3}, "job", "tool"), at),
              L"author: Ann\r\ncomment: one\r\ncomment: three\r\ndate: 7/4/2010 - 9:05:03\r\njob name: job\r\n"
              L"software ID: tool\r\n");
    // Empty text fields and an all-zero date add no lines.
    EXPECT_EQ(tail(ExtensionArea("", {"", "", "", ""}, {0, 0, 0, 0, 0, 0}, "", ""), at), L"");
    const std::string full(41, 'a');
    // 41 bytes fill the author field with no terminating 0. The report names the error and still
    // prints the text.
    EXPECT_EQ(tail(ExtensionArea(full, {"", "", "", ""}, {0, 0, 0, 0, 0, 0}, "", ""), at),
              L"error: author name not terminated\r\nauthor: " + Utf8ToWide(full) + L"\r\n");
    // The extension area runs into the footer inside its second comment line.
    const Bytes shortArea = Cut(ExtensionArea("Bo", {"x", "y", "", ""}, {0, 0, 0, 0, 0, 0}, "", ""), 495 - (43 + 81 + 40));
    EXPECT_EQ(tail(shortArea, at), L"author: Bo\r\ncomment: x\r\nan error occurred while reading the image\r\n");
}

TEST(TgaCodec, ReachedThroughTheCodecTable)
{
    const ImageBitmap image = MakeNoisyImage(4, 3);
    const MaskBitmap alpha = MakeNoisyImage(4, 3, 9);
    CodecRoundTrip back;
    ASSERT_NO_FATAL_FAILURE(RoundTripThroughCodecTable(ImageType::Tga, "t.tga", image, alpha, back));
    EXPECT_TRUE(SamePixels(back.image, image));
    EXPECT_FALSE(back.mask.IsEmpty());
    // The 24 characters reach the first letter of the next line, so the report is checked past its
    // first line break.
    EXPECT_EQ(back.report.substr(0, 24), L"width x height: 4 x 3\r\ni");
}

}  // namespace
