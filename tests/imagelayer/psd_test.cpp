/*
 * Exercises the PSD writer and reader. It checks byte-exact output, and it checks that failed
 * writes remove the file. It covers each colour mode of the merged image, the exact error messages
 * and layer selection through an ImageChooser. It also covers how layers are placed and clipped on
 * a canvas with a mask from channel -1, variant layer sections, corrupt and truncated files, large
 * channels and the text report. Most cases build a file with BuildPsd from a PsdSpec, and ReadPsd
 * writes it over t.psd and reads it back. FakeChooser stands in for the user and records what the
 * reader showed it.
 */
#include "imagelayer/formats/psd.h"

#include "imagelayer/color_models.h"
#include "imagelayer/image_file.h"
#include "imagelayer/image_info.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/psd_builder.h"

#include <gtest/gtest.h>

#include <cstring>


// Fixtures are designated initializers that leave the other fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kWhite = 0xFFFFFF, kBlack = 0;

// Records each layer prompt and answers with the preset value. An empty optional plays the part of
// a cancelled prompt. ChooseIcon always answers empty because PSD reading never needs it.
class FakeChooser : public ImageChooser {
public:
    std::optional<int> answer;
    int calls = 0;
    std::wstring fileName;
    std::vector<std::string> names;
    std::optional<int> ChooseIcon(const std::wstring&, const std::vector<IconDirectoryEntry>&) override { return {}; }
    // Keeps the file name and the layer names from the latest call, so tests can check what the
    // reader offered.
    std::optional<int> ChoosePsdLayer(const std::wstring& name, const std::vector<std::string>& layerNames) override
    {
        ++calls;
        fileName = name;
        names = layerNames;
        return answer;
    }
};

struct PsdRead {
    int result = 0;
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
};

// Each call overwrites t.psd in the same folder. The default automatic = 1 reads without
// consulting the chooser.
PsdRead ReadPsd(const TempFolder& dir, const Bytes& bytes, ImageChooser* chooser = nullptr, int automatic = 1)
{
    WriteBytes(dir.File("t.psd"), bytes);
    PsdRead r;
    r.result = ReadPsdImage(chooser, dir.WidePath("t.psd").c_str(), r.image, r.mask, r.error, automatic);
    return r;
}

// Each wide character is cut to a single byte, which is enough for the plain messages shown in
// test failures.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// A 4 x 3 RGB document whose merged image is grey 0x10 and that holds layers.
PsdSpec Document(std::vector<PsdLayerSpec> layers)
{
    PsdSpec s;
    s.width = 4;
    s.height = 3;
    s.layers = std::move(layers);
    // The merged data starts with compression 0 (raw) and then holds 36 bytes: 3 channels of 4 x 3
    // pixels, all 0x10. It therefore reads as grey 0x101010.
    s.merged = {0, 0};
    s.merged.resize(2 + 36, 0x10);
    return s;
}

}  // namespace

TEST(PsdWriter, TwoPixelsAreByteExactAndReadBack)
{
    TempFolder dir;
    const std::wstring path = dir.WidePath("w.psd");
    ErrorText error;
    ASSERT_EQ(WritePsdImage(path.c_str(), MakeRgb(2, 1, {kRed, kBlue}), error), 1);
    // Header: signature, version 1, six reserved bytes, 3 channels, height 1, width 2, depth 8 and
    // mode 3 (RGB), 26 bytes in all.
    Bytes expected = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 8, 0, 3};
    // Three empty 4-byte section lengths (colour data, resources, layers) plus a 2-byte raw
    // compression field give the 14 zeros. The pixel data therefore starts at byte 40.
    expected.resize(expected.size() + 14, 0);
    // Planar data holds the red plane {FF, 00}, then green {00, 00}, then blue {00, FF}, which
    // gives red then blue.
    Append(expected, {0xFF, 0, 0, 0, 0, 0xFF});
    EXPECT_EQ(ReadBytes(dir.File("w.psd")), expected);

    Random random(4);
    std::vector<uint32_t> pixels(37 * 23);
    for (auto& p : pixels) p = random.Next() & 0xFFFFFF;
    ASSERT_EQ(WritePsdImage(path.c_str(), MakeRgb(37, 23, pixels), error), 1);
    PsdRead r;
    ASSERT_EQ(ReadPsdImage(nullptr, path.c_str(), r.image, r.mask, r.error, 1), 1);
    EXPECT_EQ(r.image.BitCount(), 24);
    EXPECT_TRUE(r.mask.IsEmpty());
    EXPECT_EQ(Pixels(r.image), pixels);

    // A palettised image goes out as RGB through its colours.
    ImageBitmap indexed = ImageBitmap::Create(2, 1, 1, true, {kBlue, kWhite});
    // In this 1-bit row, bit 7 (pixel 0) stays 0 and selects blue, while bit 6 (pixel 1) is set by
    // 0x40 and selects white. The planes after byte 40 are therefore R {0, FF}, G {0, FF} and B
    // {FF, FF}.
    indexed.Row(0)[0] = 0x40;
    ASSERT_EQ(WritePsdImage(path.c_str(), indexed, error), 1);
    const Bytes b = ReadBytes(dir.File("w.psd"));
    EXPECT_EQ(Bytes(b.begin() + 40, b.end()), (Bytes{0, 0xFF, 0, 0xFF, 0xFF, 0xFF}));
}

TEST(PsdWriter, FailuresLeaveNoFile)
{
    TempFolder dir;
    const std::wstring path = dir.WidePath("w.psd");
    ErrorText error;
    // An empty image fails with the generic write message and must not leave a file behind.
    EXPECT_EQ(WritePsdImage(path.c_str(), ImageBitmap(), error), 0);
    EXPECT_EQ(error, L"an error occurred while writing to " + path + L". The image is not saved");
    EXPECT_FALSE(std::filesystem::exists(dir.Path("w.psd")));
    EXPECT_EQ(WritePsdImage(dir.WidePath("no/w.psd").c_str(), MakeRgb(1, 1, {kRed}), error), 0);
    EXPECT_EQ(error, L"failed to open " + dir.WidePath("no/w.psd") + L" for writing. Image is not saved\n\nNo such file or directory");
    // A 100 x 100 RGB file needs 40 + 30000 bytes. The limits stop it before the header (0),
    // inside the header (30) and inside the pixel data (5000), and each time the partial file must
    // be removed.
    for (rlim_t limit : {0, 30, 5000}) {
        {
            // The inner block ends the size limit before the checks run, so the existence check
            // itself is not limited.
            FileSizeLimit full(limit);
            EXPECT_EQ(WritePsdImage(path.c_str(), MakeRgb(100, 100, std::vector<uint32_t>(10000, kRed)), error), 0);
        }
        EXPECT_EQ(error, L"an error occurred while writing to " + path + L". The image is not saved\n\nFile too large");
        EXPECT_FALSE(std::filesystem::exists(dir.Path("w.psd"))) << limit;
    }
}

TEST(PsdReader, ColourModesOfTheMergedImage)
{
    TempFolder dir;
    // The colour table is three 256-byte planes, R then G then B. Index 7 is set in the red plane
    // and index 9 in the blue plane.
    Bytes indexedTable(768, 0);
    indexedTable[7] = 0xFF;          // entry 7 red
    indexedTable[512 + 9] = 0xFF;    // entry 9 blue
    uint8_t labR, labG, labB, x, y, z;
    // The Lab expectation is whatever Lab to XYZ, XYZ to RGB and then sRGB gamma give for the
    // stored 200, 100, 160.
    LabToXyz(200, 100, 160, &x, &y, &z);
    XyzToRgb(x, y, z, &labR, &labG, &labB);
    ApplySrgbGamma(&labR, &labG, &labB);
    struct Case {
        const char* name;
        PsdSpec spec;
        int bitCount;
        std::vector<uint32_t> pixels;
    } cases[] = {
        {"RGB raw", {.width = 2, .merged = Raw({255, 0, 0, 0, 0, 255})}, 24, {kRed, kBlue}},
        {"RGB with alpha channel", {.channels = 4, .width = 2, .merged = Raw({255, 0, 0, 0, 0, 255, 9, 9})}, 24, {kRed, kBlue}},
        {"RGB PackBits", {.width = 3, .merged = {0, 1, 0, 2, 0, 5, 0, 2, 0xFE, 7, 0x80, 2, 1, 2, 3, 0xFE, 0}}, 24, {0x070100, 0x070200, 0x070300}},
        {"grey", {.channels = 1, .width = 2, .mode = 1, .merged = Raw({0, 200})}, 8, {kBlack, 0xC8C8C8}},
        {"duotone skips its colour data", {.channels = 1, .width = 2, .mode = 8, .colourData = Bytes(11, 1), .merged = Raw({0, 200})}, 8, {kBlack, 0xC8C8C8}},
        {"indexed", {.channels = 1, .width = 2, .mode = 2, .colourData = indexedTable, .merged = Raw({7, 9})}, 8, {kRed, kBlue}},
        {"CMYK white and black", {.channels = 4, .width = 2, .mode = 4, .merged = Raw({255, 0, 255, 0, 255, 0, 255, 0})}, 24, {kWhite, kBlack}},
        {"Lab", {.mode = 9, .merged = Raw({200, 100, 160})}, 24, {uint32_t(labR) << 16 | uint32_t(labG) << 8 | labB}},
        {"bitmap PackBits, 1 is black", {.channels = 1, .width = 10, .height = 2, .depth = 1, .mode = 0,
                                         .merged = {0, 1, 0, 3, 0, 3, 0x01, 0x40, 0x80, 0x01, 0xFF, 0x3F}}, 1,
         {kWhite, kBlack, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kBlack, kWhite,
          kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kWhite, kWhite}},
    };
    // Trace of the PackBits case. Its row counts are 2, 5 and 2. Red is 0xFE,7, which repeats 7
    // three times. Green is a 0x80 no-op and then a literal 1,2,3. Blue repeats 0 three times. The
    // result is 0x070100, 0x070200 and 0x070300. CMYK stores inverted ink, so all-255 reads white.
    // In the bitmap case, row 0's literal 0x40, 0x80 blackens pixels 1 and 8, and row 1's 0xFF,
    // 0x3F blackens pixels 0 to 7.
    for (Case& c : cases) {
        PsdRead r = ReadPsd(dir, BuildPsd(c.spec));
        ASSERT_EQ(r.result, 1) << c.name << ": " << Narrow(r.error);
        EXPECT_EQ(r.image.BitCount(), c.bitCount) << c.name;
        EXPECT_EQ(Pixels(r.image), c.pixels) << c.name;
        EXPECT_TRUE(r.mask.IsEmpty()) << c.name;
    }
}

TEST(PsdReader, Messages)
{
    TempFolder dir;
    const std::wstring path = dir.WidePath("t.psd");
    const std::wstring generic = L"an error occurred while reading " + path;
    // A choice of 0 selects the first layer, so the layer faults below are actually decoded, while
    // -1 reads only the merged image. emptyLayer has zero height, badList lists channel 1 before
    // channel 0, and the bad compression channel starts with mode 2.
    PsdSpec big36 = Document({{.bottom = 1, .right = 1, .channels = {{0, Raw({1})}, {1, Raw({2})}, {2, Raw({3})}}}});
    PsdSpec emptyLayer = Document({{.bottom = 0, .right = 1, .channels = {{0, Raw({})}, {1, Raw({})}, {2, Raw({})}}}});
    PsdSpec badList = Document({{.bottom = 1, .right = 1, .channels = {{1, Raw({1})}, {0, Raw({2})}, {2, Raw({3})}}}});
    PsdSpec badLayerCompression = Document({{.bottom = 1, .right = 1, .channels = {{0, {0, 2, 1}}, {1, Raw({2})}, {2, Raw({3})}}}});
    struct Case {
        const char* name;
        PsdSpec spec;
        std::wstring message;
        int choice = -1;
    } cases[] = {
        {"version 2", {.version = 2, .merged = Raw({1, 2, 3})}, generic},
        {"mode 10", {.mode = 10, .merged = Raw({1, 2, 3})}, generic},
        {"indexed data not 768", {.channels = 1, .mode = 2, .colourData = Bytes(767, 0), .merged = Raw({1})}, generic},
        {"16 bits", {.depth = 16, .merged = Raw({1, 2, 3, 4, 5, 6})}, generic},
        {"CMYK with 3 channels", {.channels = 3, .mode = 4, .merged = Raw({1, 2, 3, 4})}, generic},
        {"mode 5", {.mode = 5, .merged = Raw({1, 2, 3})}, L"unknown colour model in " + path},
        {"mode 6", {.mode = 6, .merged = Raw({1, 2, 3})}, L"unknown colour model in " + path},
        {"mode 7", {.mode = 7, .merged = Raw({1, 2, 3})}, L"multichannel PSD files are not supported in " + path + L". Please save the file with another colour model and try again"},
        {"compression 2", {.merged = {0, 2, 1, 2, 3}}, L"unknown compression mode in " + path},
        {"raw data cut", {.width = 2, .merged = Raw({1, 2, 3})}, generic},
        {"PackBits row too long", {.channels = 1, .width = 2, .mode = 1, .merged = {0, 1, 0, 2, 0xFD, 7}}, generic},
        {"PackBits data end early", {.channels = 1, .width = 3, .mode = 1, .merged = {0, 1, 0, 2, 0x02, 7}}, generic},
        {"empty layer", emptyLayer, generic, 0},
        {"channel list out of order", badList, generic, 0},
        {"layer compression 2", badLayerCompression, generic, 0},
    };
    FakeChooser chooser;
    for (Case& c : cases) {
        chooser.answer = c.choice;
        // Automatic choice is off, so every case goes through the chooser and its preset answer.
        PsdRead r = ReadPsd(dir, BuildPsd(c.spec), &chooser, 0);
        EXPECT_EQ(r.result, 0) << c.name;
        EXPECT_EQ(r.error, c.message) << c.name;
        EXPECT_TRUE(r.image.IsEmpty() && r.mask.IsEmpty()) << c.name;
    }
    PsdRead r;
    // A missing file gets its own message rather than the generic read error.
    r.result = ReadPsdImage(nullptr, dir.WidePath("none.psd").c_str(), r.image, r.mask, r.error, 1);
    EXPECT_EQ(r.error, L"unable to open " + dir.WidePath("none.psd") + L" for reading");
}

TEST(PsdReader, LayerChoiceAndPlacement)
{
    TempFolder dir;
    // Layer 0: 2 x 1 at (1, 1) with transparency; layer 1: 3 x 2 at (-1, 2), clipped on the left
    // and at the bottom; layer 2 fills the document.
    const PsdSpec spec = Document({
        {.top = 1, .left = 1, .bottom = 2, .right = 3,
         .channels = {{-1, Raw({255, 128})}, {0, Raw({255, 0})}, {1, Raw({0, 0})}, {2, Raw({0, 255})}}, .name = "Front"},
        {.top = 2, .left = -1, .bottom = 4, .right = 2,
         .channels = {{0, Raw({1, 2, 3, 4, 5, 6})}, {1, Raw({0, 0, 0, 0, 0, 0})}, {2, Raw({0, 0, 0, 0, 0, 0})}}},
        {.top = 0, .left = 0, .bottom = 3, .right = 4,
         .channels = {{-1, Raw(std::initializer_list<int>{})}, {0, Raw({})}, {1, Raw({})}, {2, Raw({})}}},
    });
    Bytes bytes = BuildPsd(spec);
    FakeChooser chooser;

    chooser.answer = -1;
    // Answer -1 selects the merged image. The chooser receives only the file name and every
    // layer's name, with an empty string for an unnamed layer.
    PsdRead merged = ReadPsd(dir, bytes, &chooser, 0);
    ASSERT_EQ(merged.result, 1) << Narrow(merged.error);
    EXPECT_EQ(chooser.fileName, L"t.psd");
    EXPECT_EQ(chooser.names, (std::vector<std::string>{"Front", "", ""}));
    EXPECT_EQ(Pixels(merged.image), std::vector<uint32_t>(12, 0x101010));
    EXPECT_TRUE(merged.mask.IsEmpty());
    chooser.calls = 0;
    // With automatic choice on, the chooser is never called and the merged image is returned.
    PsdRead automatic = ReadPsd(dir, bytes, &chooser, 1);
    EXPECT_EQ(chooser.calls, 0);
    EXPECT_EQ(Pixels(automatic.image), Pixels(merged.image));

    chooser.answer = 0;
    PsdRead r = ReadPsd(dir, bytes, &chooser, 0);
    ASSERT_EQ(r.result, 1) << Narrow(r.error);
    const uint32_t W = kWhite;
    // Layer 0 covers row 1, columns 1 to 2, which are indices 5 and 6: red then blue. All other
    // pixels are white. Its -1 channel values 255 and 128 become mask values 0xFFFFFF and
    // 0x808080, and 0 elsewhere.
    EXPECT_EQ(Pixels(r.image), (std::vector<uint32_t>{W, W, W, W, W, kRed, kBlue, W, W, W, W, W}));
    ASSERT_EQ(r.mask.BitCount(), 8);
    EXPECT_EQ(Pixels(r.mask), (std::vector<uint32_t>{0, 0, 0, 0, 0, kWhite, 0x808080, 0, 0, 0, 0, 0}));

    chooser.answer = 1;
    r = ReadPsd(dir, bytes, &chooser, 0);
    ASSERT_EQ(r.result, 1) << Narrow(r.error);
    // Layer 1 spans columns -1 to 1 and rows 2 to 3. Column -1 and row 3 fall outside the
    // document, so only red values 2 and 3 land at indices 8 and 9. With no -1 channel there is no
    // mask.
    EXPECT_EQ(Pixels(r.image), (std::vector<uint32_t>{W, W, W, W, W, W, W, W, 0x020000, 0x030000, W, W}));
    EXPECT_TRUE(r.mask.IsEmpty());

    // An empty answer, an index past the three layers and -2 all end as a cancel with an empty
    // image.
    for (std::optional<int> answer : {std::optional<int>(), std::optional<int>(3), std::optional<int>(-2)}) {
        chooser.answer = answer;
        r = ReadPsd(dir, bytes, &chooser, 0);
        EXPECT_EQ(r.error, L"user cancel");
        EXPECT_TRUE(r.image.IsEmpty());
    }
    // With no chooser and automatic choice off, the read is a cancel.
    EXPECT_EQ(ReadPsd(dir, bytes, nullptr, 0).error, L"user cancel");
}

TEST(PsdReader, LayerCanvasesOfEachDepth)
{
    TempFolder dir;
    Bytes table(768, 0);
    // Entry 5 is 250 in all three planes, the lightest colour in a table that has no pure white.
    for (int i = 0; i < 3; ++i) table[size_t(i * 256 + 5)] = 250;  // entry 5 nearly white
    table[7] = 255;                                                  // entry 7 red
    struct Case {
        const char* name;
        PsdSpec spec;
        std::vector<uint32_t> pixels;
        bool mask;
    } cases[] = {
        {"bitmap, packed", {.channels = 1, .width = 3, .depth = 1, .mode = 0, .layers = {{.left = 1, .right = 2, .channels = {{0, {0, 1, 0, 2, 0, 0x80}}}}}, .merged = Raw({0})},
         {kWhite, kBlack, kWhite}, false},
        {"grey", {.channels = 1, .width = 3, .mode = 1, .layers = {{.left = 2, .right = 3, .channels = {{0, Raw({9})}}}}, .merged = Raw({0, 0, 0})},
         {kWhite, kWhite, 0x090909}, false},
        {"indexed with mask", {.channels = 1, .width = 3, .mode = 2, .colourData = table, .layers = {{.right = 1, .channels = {{-1, Raw({200})}, {0, Raw({7})}}}}, .merged = Raw({0, 0, 0})},
         {kRed, 0xFAFAFA, 0xFAFAFA}, true},
    };
    FakeChooser chooser;
    chooser.answer = 0;
    for (Case& c : cases) {
        PsdRead r = ReadPsd(dir, BuildPsd(c.spec), &chooser, 0);
        ASSERT_EQ(r.result, 1) << c.name << ": " << Narrow(r.error);
        EXPECT_EQ(Pixels(r.image), c.pixels) << c.name;
        EXPECT_EQ(!r.mask.IsEmpty(), c.mask) << c.name;
        if (c.mask) {
            EXPECT_EQ(r.mask.BitCount(), 8);
            EXPECT_EQ(Pixels(r.mask), (std::vector<uint32_t>{0xC8C8C8, 0, 0}));
        }
    }
}

TEST(PsdReader, SectionVariantsAndMends)
{
    TempFolder dir;
    const std::vector<uint32_t> grey(12, 0x101010);
    FakeChooser chooser;
    chooser.answer = 0;
    // No layer section at all, or an empty layer info followed by global mask data: the merged
    // image, and no chooser even without automatic choice.
    PsdSpec none = Document({});
    PsdSpec tail = Document({});
    // 14 bytes of global mask data follow an empty layer info, and they must be skipped.
    tail.sectionTail = Bytes(14, 0x77);
    for (PsdSpec* s : {&none, &tail}) {
        PsdRead r = ReadPsd(dir, BuildPsd(*s), &chooser, 0);
        ASSERT_EQ(r.result, 1) << Narrow(r.error);
        EXPECT_EQ(Pixels(r.image), grey);
    }
    // Neither file has a layer to offer, so the chooser was never asked even though automatic
    // choice was off.
    EXPECT_EQ(chooser.calls, 0);

    // A negative layer count: the merged colours read, the extra channel ignored, no mask; a layer
    // without a -1 channel has no mask either.
    PsdSpec negative = Document({{.bottom = 3, .right = 4, .channels = {{0, Raw({})}, {1, Raw({})}, {2, Raw({})}}}});
    negative.negativeCount = true;
    // The header claims four channels, so the merged data below holds four planes of 12 bytes
    // each, and the fourth plane must be ignored.
    negative.channels = 4;
    // Each layer channel is the 2-byte raw compression field plus 12 pixels of 0x20. The layer
    // therefore reads as 0x202020 when chosen.
    negative.layers[0].channels[0].second.resize(14, 0x20);
    negative.layers[0].channels[1].second.resize(14, 0x20);
    negative.layers[0].channels[2].second.resize(14, 0x20);
    negative.merged.resize(2 + 48, 0x10);
    PsdRead r = ReadPsd(dir, BuildPsd(negative));
    ASSERT_EQ(r.result, 1) << Narrow(r.error);
    EXPECT_EQ(Pixels(r.image), grey);
    EXPECT_TRUE(r.mask.IsEmpty());
    r = ReadPsd(dir, BuildPsd(negative), &chooser, 0);
    ASSERT_EQ(r.result, 1) << Narrow(r.error);
    EXPECT_EQ(Pixels(r.image), std::vector<uint32_t>(12, 0x202020));
    EXPECT_TRUE(r.mask.IsEmpty());

    // Layer-mask data of 36 bytes (or any length inside the extra data) is passed over.
    PsdSpec masked = Document({{.bottom = 1, .right = 1, .channels = {{0, Raw({1})}, {1, Raw({2})}, {2, Raw({3})}}, .maskData = Bytes(36, 5)}});
    r = ReadPsd(dir, BuildPsd(masked), &chooser, 0);
    ASSERT_EQ(r.result, 1) << Narrow(r.error);
    EXPECT_EQ(GetPixelColor(r.image, 0, 0) & 0xFFFFFF, 0x010203u);
}

TEST(PsdReader, NegativeLengthsInLayerRecordsFail)
{
    TempFolder dir;
    const Bytes good = BuildPsd(Document({{.bottom = 1, .right = 1, .channels = {{0, Raw({1})}, {1, Raw({2})}, {2, Raw({3})}}}}));
    // In this file the first layer record's channel count sits at bytes 64 to 65, and its blend
    // signature at 84 to 87.
    ASSERT_EQ(good[64], 0);
    ASSERT_EQ(good[65], 3) << "channel count";
    ASSERT_EQ(Bytes(good.begin() + 84, good.begin() + 88), (Bytes{'8', 'B', 'I', 'M'}));
    Bytes negativeChannels = good;
    // Setting both bytes to 0xFF makes the 16-bit channel count -1.
    negativeChannels[64] = negativeChannels[65] = 0xFF;
    Bytes shortExtra = good;
    // After the signature come the 4-byte blend key and four 1-byte fields. That puts the
    // extra-data length at bytes 96 to 99, and byte 99 is its low byte.
    shortExtra[99] = 4;  // the extra data cannot hold the mask and range length fields and the name
    for (const Bytes& bytes : {negativeChannels, shortExtra}) {
        PsdRead r = ReadPsd(dir, bytes);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.error, L"an error occurred while reading " + dir.WidePath("t.psd"));
    }
}

TEST(PsdReader, HostileFilesFailCleanly)
{
    TempFolder dir;
    const std::wstring generic = L"an error occurred while reading " + dir.WidePath("t.psd");
    // Sizes far beyond the data or the cap fail before anything large is made.
    for (auto [w, h] : {std::pair<uint32_t, uint32_t>{0xFFFFFFFF, 0xFFFFFFFF}, {60000, 60000}, {0x7FFFFFFF, 1}, {0, 5}}) {
        PsdRead r = ReadPsd(dir, BuildPsd({.width = w, .height = h, .merged = Raw({1, 2, 3})}));
        EXPECT_EQ(r.result, 0) << w << "x" << h;
        EXPECT_TRUE(r.error == generic || r.error == L"out of memory") << Narrow(r.error);
    }
    // A 60000 x 60000 PackBits grey image with no row table or rows must give the generic message.
    PsdRead r = ReadPsd(dir, BuildPsd({.channels = 1, .width = 60000, .height = 60000, .mode = 1, .merged = {0, 1}}));
    EXPECT_EQ(r.error, generic);

    FakeChooser chooser;
    chooser.answer = 1;
    const Bytes bytes = BuildPsd(Document({
        {.top = -1, .left = 2, .bottom = 1, .right = 3, .channels = {{-1, {0, 1, 0, 2, 0, 2, 0xFF, 9, 0, 1}}, {0, Raw({1, 2})}, {1, Raw({3, 4})}, {2, Raw({5, 6})}}, .name = "a"},
        {.bottom = 1, .right = 2, .channels = {{0, Raw({1, 2})}, {1, Raw({3, 4})}, {2, Raw({5, 6})}}, .maskData = Bytes(20, 1)},
    }));
    // TruncateAndFlip runs the callback with damaged forms of bytes in t.psd. Any read that fails
    // must leave image and mask empty and set a message, in both modes. DescribePsdFile must also
    // run to the end.
    TruncateAndFlip(dir.File("t.psd"), bytes, [&] {
        for (int automatic : {1, 0}) {
            PsdRead result;
            result.result = ReadPsdImage(&chooser, dir.WidePath("t.psd").c_str(), result.image, result.mask, result.error, automatic);
            if (!result.result) {
                ASSERT_TRUE(result.image.IsEmpty() && result.mask.IsEmpty() && !result.error.empty());
            }
        }
        DescribePsdFile(dir.WidePath("t.psd").c_str());
    });
}

namespace {

// One row in PackBits with repeats and literals of every length up to 128, led by a -128 no-op.
Bytes PackRow(const uint8_t* row, size_t n)
{
    // 0x80 (-128) is a PackBits no-op, so each row tests that the reader skips it.
    Bytes out = {0x80};
    for (size_t i = 0; i < n;) {
        size_t run = 1;
        while (i + run < n && run < 128 && row[i + run] == row[i]) ++run;
        if (run >= 2) {
            out.push_back(uint8_t(1 - int(run)));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        size_t literal = 1;
        // A literal stops before the next pair of equal bytes so the pair can become a repeat. For
        // example, {5,5,5,1,2} packs as 80, FE 5, 01 1 2.
        while (i + literal < n && literal < 128 && !(i + literal + 1 < n && row[i + literal] == row[i + literal + 1]))
            ++literal;
        out.push_back(uint8_t(literal - 1));
        out.insert(out.end(), row + i, row + i + literal);
        i += literal;
    }
    return out;
}

// Merged channel data of `planes` (channel after channel, width x height each), raw or packed.
Bytes MergedData(const std::vector<Bytes>& planes, uint32_t width, uint32_t height, bool packed)
{
    Bytes b = {0, uint8_t(packed ? 1 : 0)};
    if (!packed) {
        for (const Bytes& plane : planes) b.insert(b.end(), plane.begin(), plane.end());
        return b;
    }
    // The row byte counts are left zero. Rows are found by decoding one after another, so the
    // reader must work without correct counts.
    b.resize(b.size() + 2 * planes.size() * height, 0);  // the row table, which the reader passes over
    for (const Bytes& plane : planes)
        for (uint32_t y = 0; y < height; ++y) {
            const Bytes row = PackRow(plane.data() + size_t(y) * width, width);
            b.insert(b.end(), row.begin(), row.end());
        }
    return b;
}

}  // namespace

// Planes larger than the reader's read-ahead, so rows and runs cross its block edges; the
// channels of a row come from far apart in the file.
TEST(PsdReader, LargeChannelsDecodeSideBySide)
{
    TempFolder dir;
    // At 701 x 400, each plane is 280400 bytes. The CMYK expectation inverts every plane before
    // conversion because PSD stores CMYK as inverted ink.
    const uint32_t width = 701, height = 400;
    std::vector<Bytes> planes(4, Bytes(size_t(width) * height));
    for (size_t c = 0; c < 4; ++c)
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                planes[c][size_t(y) * width + x] =
                    uint8_t((x / 9) * 31 + y * 3 + c * 50 + ((x * y + c) % 7 == 0 ? x : 0));
    std::vector<uint32_t> rgb(size_t(width) * height), cmyk(rgb.size());
    for (size_t i = 0; i < rgb.size(); ++i) {
        rgb[i] = uint32_t(planes[0][i]) << 16 | uint32_t(planes[1][i]) << 8 | planes[2][i];
        uint8_t r, g, b;
        CmykToRgb(255 - planes[0][i], 255 - planes[1][i], 255 - planes[2][i], 255 - planes[3][i], &r, &g, &b);
        cmyk[i] = uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    }
    const std::vector<Bytes> three(planes.begin(), planes.begin() + 3);
    for (bool packed : {false, true}) {
        PsdRead r = ReadPsd(dir, BuildPsd({.width = width, .height = height, .merged = MergedData(three, width, height, packed)}));
        ASSERT_EQ(r.result, 1) << packed;
        EXPECT_EQ(Pixels(r.image), rgb) << packed;
        r = ReadPsd(dir, BuildPsd({.channels = 4, .width = width, .height = height, .mode = 4,
                                   .merged = MergedData(planes, width, height, packed)}));
        ASSERT_EQ(r.result, 1) << packed;
        EXPECT_EQ(Pixels(r.image), cmyk) << packed;
        r = ReadPsd(dir, BuildPsd({.channels = 1, .width = width, .height = height, .mode = 1,
                                   .merged = MergedData({planes[3]}, width, height, packed)}));
        ASSERT_EQ(r.result, 1) << packed;
        ASSERT_EQ(r.image.BitCount(), 8);
        // Grey output is 8 bits per pixel, so each row can be compared byte for byte with the
        // source plane.
        for (uint32_t y = 0; y < height; ++y)
            ASSERT_EQ(std::memcmp(r.image.Row(int(y)), planes[3].data() + size_t(y) * width, width), 0) << y;

        // The last channel cut short: nothing is returned.
        Bytes cut = BuildPsd({.width = width, .height = height, .merged = MergedData(three, width, height, packed)});
        // Dropping the last 5 bytes cuts into the blue plane, the last channel, and the whole read
        // must then fail with no partial image.
        cut.resize(cut.size() - 5);
        r = ReadPsd(dir, cut);
        EXPECT_EQ(r.result, 0) << packed;
        EXPECT_EQ(r.error, L"an error occurred while reading " + dir.WidePath("t.psd"));
        EXPECT_TRUE(r.image.IsEmpty() && r.mask.IsEmpty());
    }
}

TEST(PsdReport, Lines)
{
    TempFolder dir;
    const std::wstring path = dir.WidePath("t.psd");
    ErrorText error;
    ASSERT_EQ(WritePsdImage(path.c_str(), ImageBitmap::Create(640, 480, 24, false), error), 1);
    // The report gives one CRLF-ended line for each header field.
    const std::wstring head = L"number of channels: 3\r\nwidth x height: 640 x 480\r\nbits per pixel per channel: 8\r\ncolor mode: RGB\r\n";
    EXPECT_EQ(DescribePsdFile(path.c_str()), head);

    Bytes cut = ReadBytes(dir.File("t.psd"));
    // Only the 26-byte header is left, so the report prints the header lines and then the read
    // error.
    cut.resize(26);
    WriteBytes(dir.File("t.psd"), cut);
    EXPECT_EQ(DescribePsdFile(path.c_str()), head + L"an error occurred while reading the file\r\n");
    // A different signature gives only the error line, with no header lines.
    WriteBytes(dir.File("t.psd"), Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(DescribePsdFile(path.c_str()), L"an error occurred while reading the file\r\n");

    // Two layers with a negative count are reported as -2, and mode 6 is reported as unknown
    // instead of being rejected.
    PsdSpec layered = Document({{.bottom = 1, .right = 1, .channels = {{0, Raw({1})}, {1, Raw({2})}, {2, Raw({3})}}}, {}});
    layered.negativeCount = true;
    layered.mode = 6;
    WriteBytes(dir.File("t.psd"), BuildPsd(layered));
    EXPECT_EQ(DescribePsdFile(path.c_str()),
              L"number of channels: 3\r\nwidth x height: 4 x 3\r\nbits per pixel per channel: 8\r\ncolor mode: unknown\r\nlayer count: -2\r\n");
    EXPECT_EQ(DescribePsdFile(dir.WidePath("none.psd").c_str()), L"failed to open file\r\n");
}

TEST(PsdDispatch, LoadSaveAndDescribeThroughTheDispatchers)
{
    TempFolder dir;
    const std::wstring path = dir.WidePath("t.psd");
    ImageBitmap image = MakeRgb(2, 1, {kRed, kBlue});
    ErrorText error;
    // SaveImageFile is expected to return 7 for this .psd path. The loader and the describer must
    // also reach the PSD code through the dispatchers.
    ASSERT_EQ(SaveImageFile(path.c_str(), image, error), 7) << Narrow(error);
    ImageBitmap loaded;
    MaskBitmap mask;
    ASSERT_EQ(LoadImageFile(path.c_str(), loaded, mask, error), 1);
    EXPECT_EQ(Pixels(loaded), (std::vector<uint32_t>{kRed, kBlue}));
    EXPECT_NE(DescribeImageFile(path.c_str()).find(L"color mode: RGB\r\n"), std::wstring::npos);
}
