/*
 * Tests the PPM reader, writer and header report, both directly and through the codec table.
 * Writer output is compared byte for byte and read back, and a table of header and sample cases
 * fixes which inputs load and which give the one format error. Size limits, missing files, write
 * failures and mutated seed files check the error text and that a failed read leaves an empty
 * bitmap. Netpbm tools and PIL are then run against files written here, and their output is read
 * back.
 */
#include "imagelayer/codec_table.h"
#include "imagelayer/formats/ppm.h"

#include "tests/support/codec_test_support.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace {

// The reader's format error is "an error occurred while reading from ", then the path, then this
// suffix; failure checks rebuild the whole message from it.
const std::string kInvalid = ". File is not a valid PPM file";

// Copies every byte, including embedded zero bytes when the string was built with the s literal.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(PpmWriter, WritesTheHeaderAndRgbBytesExactly)
{
    TempFolder folder;
    const ImageBitmap image = MakeImage(2, 1, [](int x, int) { return x ? 0x0000FFu : 0xFF0000u; });
    ErrorText error;
    ASSERT_EQ(WritePpmImage(folder.WidePath("a.ppm").c_str(), image, error), 1) << error;
    const std::string header = "P6\r\n2 1\r\n255\n";
    std::vector<uint8_t> expected = Bytes(header);
    // The header is 4 + 5 + 4 = 13 bytes, and two pixels add 6, giving 19. The 0xFF0000 pixel is
    // written as FF 00 00, so its high byte comes first in the file.
    for (int b : {0xFF, 0, 0, 0, 0, 0xFF}) expected.push_back(static_cast<uint8_t>(b));
    EXPECT_EQ(ReadBytes(folder.Path("a.ppm")), expected);
    EXPECT_EQ(expected.size(), 19u);

    // The comment goes on its own line after the magic, as '#' followed by UTF-8, so é becomes C3
    // A9. This also happens to make the first 19 bytes exactly the header.
    ASSERT_EQ(WritePpmImage(folder.WidePath("c.ppm").c_str(), image, error, L"h\u00e9"), 1);
    const auto withComment = ReadBytes(folder.Path("c.ppm"));
    EXPECT_EQ(std::string(withComment.begin(), withComment.begin() + 19), "P6\r\n#h\xC3\xA9\r\n2 1\r\n255\n");

    // With or without the comment line, the file reads back as a 32-bit top-down bitmap with the
    // written pixels.
    for (const char* name : {"a.ppm", "c.ppm"}) {
        ImageBitmap back;
        ASSERT_EQ(ReadPpmImage(folder.WidePath(name).c_str(), back, error), 1) << error;
        EXPECT_EQ(back.BitCount(), 32);
        EXPECT_TRUE(back.IsTopDown());
        EXPECT_TRUE(SamePixels(back, image));
    }
}

TEST(PpmReader, BinaryBytesReadBackUnchangedAfterEitherLineEnd)
{
    TempFolder folder;
    // The CRLF header expects the reader to skip both \r and \n after 255 but nothing more,
    // because the next byte, 10, is a sample.
    for (const std::string header : {"P6\n256 1\n255\n", "P6\r\n256 1\r\n255\r\n"}) {
        std::vector<uint8_t> file = Bytes(header);
        // The first sample is a line feed: it must not be taken for part of the separator.
        for (int i = 0; i < 256; ++i) {
            // v runs 10..255 and then wraps to 0..9, so across the 256 pixels every byte value
            // appears once in red and blue, and green gets its complement.
            const uint8_t v = static_cast<uint8_t>((i + 10) & 0xFF);
            file.insert(file.end(), {v, static_cast<uint8_t>(255 - v), v});
        }
        ImageBitmap image;
        ErrorText error;
        ASSERT_EQ(ReadPpmImage(folder.Write("b.ppm", file).c_str(), image, error), 1) << error;
        for (int i = 0; i < 256; ++i) {
            const int v = (i + 10) & 0xFF;
            ASSERT_EQ(GetPixelColor(image, i, 0), MakeRgbQuad(v, 255 - v, v)) << i;
        }
    }
}

// One table row: the file contents, the expected colour of pixel (0, 0), and whether the read
// should succeed.
struct ReaderCase {
    const char* name;
    std::string file;
    RgbQuad pixel;  // of (0, 0); unused when the read fails
    bool ok;
};

TEST(PpmReader, HeaderAndSampleCases)
{
    // A maximum of 65535 means two-byte samples read high byte first. FFFF gives 255, 8000 gives
    // 32768*255/65535, rounded down to 127, and 0001 gives 0. Taking the low byte first would give
    // (255, 0, 0) instead.
    const std::string maxWord = std::string("P6 1 1 65535\n") + "\xFF\xFF\x80\x00\x00\x01"s;
    // Samples are scaled to 0..255, so with a maximum of 15, 0x08 becomes 8*255/15 = 136, and
    // binary 200 above the maximum is clamped to 255. Text numbers accept 0x, leading-zero octal
    // and a '+' sign, so 0x10 010 +7 gives (16, 8, 7). A 65-byte token fails even though its value
    // is 1. A '#' counts as a comment only after whitespace.
    const ReaderCase cases[] = {
        {"binary max 15 scales", std::string("P6 1 1 15\n") + "\x0F\x08\x00"s, MakeRgbQuad(255, 136, 0), true},
        {"binary above max is clamped", std::string("P6 1 1 15\n") + "\xC8\x10\x00"s, MakeRgbQuad(255, 255, 0), true},
        {"two-byte samples", maxWord, MakeRgbQuad(255, 127, 0), true},
        {"max above 65535", std::string("P6 1 1 65536\n") + "\xFF\xFF\x80\x00\x00\x01"s, 0, false},
        {"text red", "P3\n1 1\n255\n255 0 0\n", MakeRgbQuad(255, 0, 0), true},
        {"text max 1 magenta", "P3 1 1 1 1 0 1\n", MakeRgbQuad(255, 0, 255), true},
        {"text sample above max", "P3 1 1 1 2 0 1\n", 0, false},
        {"text negative sample", "P3 1 1 255 -1 0 1\n", 0, false},
        {"token ends at end of file", "P3 1 1 255 1 2 3", MakeRgbQuad(1, 2, 3), true},
        {"comment line", "P3 1 1\n# made by hand\n255 9 9 9\n", MakeRgbQuad(9, 9, 9), true},
        {"comment behind a blank", "P3 1 1 # size\n255 9 9 9\n", MakeRgbQuad(9, 9, 9), true},
        {"comment glued to a number", "P3 1 1#made by hand\n255 9 9 9\n", 0, false},
        {"hex, octal and signed numbers", "P3 0x1 01 +255 0x10 010 +7\n", MakeRgbQuad(16, 8, 7), true},
        {"token of 65 bytes", "P3 " + std::string(64, '0') + "1 1 255 1 2 3\n", 0, false},
        {"maximum 0", "P3 1 1 0 0 0 0\n", 0, false},
        {"width 0", "P3 0 1 255\n", 0, false},
        {"negative height", "P3 1 -1 255 1 1 1\n", 0, false},
        {"grey file", "P5 1 1 255\n\x01", 0, false},
        {"bitmap file", "P4 1 1\n\x01", 0, false},
        {"no magic", "", 0, false},
        {"cut samples", std::string("P6 2 1 255\n") + "\x01\x02\x03\x04", 0, false},
        {"cut text samples", "P3 2 1 255 1 2 3 4 5\n", 0, false},
    };
    TempFolder folder;
    for (const ReaderCase& c : cases) {
        const std::wstring path = folder.Write("case.ppm", c.file);
        // The image starts as a 1x1 bitmap and the error as "stale", so a failed read must empty
        // the image and a successful one must clear the error.
        ImageBitmap image = ImageBitmap::Create(1, 1, 8, false);
        ErrorText error = L"stale";
        const int result = ReadPpmImage(path.c_str(), image, error);
        EXPECT_EQ(result, c.ok ? 1 : 0) << c.name;
        if (c.ok) {
            EXPECT_TRUE(error.empty()) << c.name;
            EXPECT_EQ(GetPixelColor(image, 0, 0), c.pixel) << c.name;
        } else {
            EXPECT_TRUE(image.IsEmpty()) << c.name;
            EXPECT_EQ(error, L"an error occurred while reading from " + path + Utf8ToWide(kInvalid)) << c.name;
        }
    }
}

TEST(PpmReader, SizesBeyondTheCapOrTheFileFailBeforeAllocating)
{
    TempFolder folder;
    ImageBitmap image;
    ErrorText error;
    // 100000 x 100000 gives the bitmap-creation error, not the format error.
    EXPECT_EQ(ReadPpmImage(folder.Write("huge.ppm", "P6 100000 100000 255\n").c_str(), image, error), 0);
    EXPECT_EQ(error, L"failed to create bitmap in memory");
    // 20000 x 20000 pixels need 1.2e9 sample bytes but only three follow, and this gives the
    // format error rather than the bitmap one.
    const std::wstring path = folder.Write("short.ppm", "P6 20000 20000 255\nabc");
    EXPECT_EQ(ReadPpmImage(path.c_str(), image, error), 0);
    EXPECT_EQ(error, L"an error occurred while reading from " + path + Utf8ToWide(kInvalid));
    EXPECT_EQ(ReadPpmImage(folder.WidePath("none.ppm").c_str(), image, error), 0);
    EXPECT_EQ(error, L"file " + folder.WidePath("none.ppm") + L" could not be opened for reading");
}

TEST(PpmReader, HostileFilesFailCleanly)
{
    TempFolder folder;
    ErrorText error;
    ASSERT_EQ(WritePpmImage(folder.WidePath("seed.ppm").c_str(), MakeNoisyImage(5, 3), error, L"x"), 1);
    // For each file HostileSweep makes from the seed, the report is built and the read result must
    // agree with the image: nonempty on success, empty on failure.
    HostileSweep(folder, ReadBytes(folder.Path("seed.ppm")), [](const std::wstring& path, ErrorText& e) {
        ImageBitmap image;
        DescribePpmFile(path.c_str());
        const bool ok = ReadPpmImage(path.c_str(), image, e) != 0;
        EXPECT_EQ(ok, !image.IsEmpty());
        return ok;
    });
    // The second seed is text mode with a comment line between the two pixels.
    HostileSweep(folder, Bytes("P3 2 1 255\n1 2 3\n# c\n4 5 6\n"), [](const std::wstring& path, ErrorText& e) {
        ImageBitmap image;
        return ReadPpmImage(path.c_str(), image, e) != 0;
    });
}

TEST(PpmWriter, FailuresSayWhy)
{
    TempFolder folder;
    ErrorText error;
    const std::wstring path = folder.WidePath("a.ppm");
    EXPECT_EQ(WritePpmImage(path.c_str(), ImageBitmap(), error), 0);
    EXPECT_EQ(error, L"unable to save PPM file " + path + L": invalid bitmap..");
    const std::wstring nowhere = folder.WidePath("missing/a.ppm");
    EXPECT_EQ(WritePpmImage(nowhere.c_str(), MakeNoisyImage(2, 2), error), 0);
    // After the fixed text, the writer appends the system's error message.
    EXPECT_EQ(error, L"error opening " + nowhere + L" for writing. Unable to save .ppm file\n\nNo such file or directory");

    const ImageBitmap big = MakeNoisyImage(300, 300);
    // A 300x300 image needs 270000 sample bytes, so the 1000-byte limit stops the write partway
    // through.
    const int result = WithFileSizeLimit(1000, [&] { return WritePpmImage(path.c_str(), big, error); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(error, L"an error occurred when writing to " + path + L". Unable to save PPM file\n\nFile too large");
    EXPECT_TRUE(std::filesystem::exists(folder.Path("a.ppm"))) << "the part written stays";
}

TEST(PpmReport, DescribesTheHeader)
{
    TempFolder folder;
    const struct {
        std::string file, report;
    } cases[] = {
        {"P3\n3 2\n255\n", "mode: text\r\nwidth x height; 3 x 2\r\nmaximum color value: 255\r\n"},
        {"P3\n# c\n3 # d\n2\n#e\n255\n", "mode: text\r\nwidth x height; 3 x 2\r\nmaximum color value: 255\r\n"},
        {"P6 0 -4 -1\n", "mode: binary\r\nwidth x height; 0 x -4\r\nmaximum color value: -1\r\n"},
        {"P6\n640 480\n", "mode: binary\r\nan error occurred reading the file\r\n"},
        {"P5 1 1 255\n", "an error occurred reading the file\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DescribePpmFile(folder.Write("r.ppm", c.file).c_str()), Utf8ToWide(c.report)) << c.file;
    EXPECT_EQ(DescribePpmFile(folder.WidePath("none").c_str()), L"failed to open file\r\n");
}

TEST(PpmCodec, ReachedThroughTheCodecTable)
{
    const ImageBitmap image = MakeNoisyImage(4, 3);
    CodecRoundTrip back;
    // The round trip goes through the codec table; PPM carries no mask, so an empty one comes
    // back.
    ASSERT_NO_FATAL_FAILURE(RoundTripThroughCodecTable(ImageType::Ppm, "t.ppm", image, MaskBitmap(), back));
    EXPECT_TRUE(SamePixels(back.image, image));
    EXPECT_TRUE(back.mask.IsEmpty());
    EXPECT_EQ(back.report, L"mode: binary\r\nwidth x height; 4 x 3\r\nmaximum color value: 255\r\n");
}

TEST(PpmOracle, NetpbmAndPilAgreeBothWays)
{
    RequireTool("ppmmake");
    RequireTool("pnmtoplainpnm");
    RequireTool("pamfile");
    TempFolder folder;
    ErrorText error;
    // They write, we read.
    ASSERT_EQ(RunTool("ppmmake rgb:12/34/56 3 2 > " + Quoted(folder.Path("m.ppm"))).status, 0);
    ImageBitmap made;
    ASSERT_EQ(ReadPpmImage(folder.WidePath("m.ppm").c_str(), made, error), 1) << error;
    EXPECT_TRUE(SamePixels(made, MakeImage(3, 2, [](int, int) { return MakeRgbQuad(0x12, 0x34, 0x56); })));

    // We write, they read; the plain form they make reads back to our pixels.
    const ImageBitmap image = MakeNoisyImage(7, 5);
    ASSERT_EQ(WritePpmImage(folder.WidePath("o.ppm").c_str(), image, error, L"note"), 1);
    // pamfile describes the file, and grep succeeds only if the description holds "7 by 5".
    EXPECT_EQ(RunTool("pamfile " + Quoted(folder.Path("o.ppm")) + " | grep -q '7 by 5'").status, 0);
    // pnmtoplainpnm rewrites the binary file in the plain text form, which is then read back.
    ASSERT_EQ(RunTool("pnmtoplainpnm " + Quoted(folder.Path("o.ppm")) + " > " + Quoted(folder.Path("p3.ppm"))).status, 0);
    ImageBitmap plain;
    ASSERT_EQ(ReadPpmImage(folder.WidePath("p3.ppm").c_str(), plain, error), 1) << error;
    EXPECT_TRUE(SamePixels(plain, image));

    // PIL opens the file written here and saves its own PPM from it, so a third writer's output is
    // read back too.
    ASSERT_EQ(RunTool(std::string(kPython) + " -c \"from PIL import Image; im = Image.open('" +
                      folder.Path("o.ppm").string() + "'); im.save('" + folder.Path("pil.ppm").string() + "')\"").status,
              0);
    ImageBitmap viaPil;
    ASSERT_EQ(ReadPpmImage(folder.WidePath("pil.ppm").c_str(), viaPil, error), 1) << error;
    EXPECT_TRUE(SamePixels(viaPil, image));
}

}  // namespace
