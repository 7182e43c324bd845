// Cross-checks with other programs' XBM and XPM code: they write and we read, we write and they
// read. The tools come from scripts/setup; a missing tool fails the test.

#include "imagelayer/bitmap_utils.h"
#include "imagelayer/formats/xbm.h"
#include "imagelayer/formats/xpm.h"

#include "tests/support/codec_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>

namespace {

// Random art of '#' (black) and '-' (white).
std::vector<std::string> RandomArt(int width, int height, unsigned seed)
{
    // Seeded generator, so each seed gives the same art on every run; random() % 3 == 0 makes
    // about a third of the pixels '#'.
    std::mt19937 random(seed);
    std::vector<std::string> rows(static_cast<size_t>(height));
    for (auto& row : rows)
        for (int x = 0; x < width; ++x) row += random() % 3 == 0 ? '#' : '-';
    return rows;
}

// Each row gets its own "\n", the last one included. That is the layout atobm reads and bmtoa
// prints, so bmtoa's output can be compared with this text directly.
std::string Joined(const std::vector<std::string>& rows)
{
    std::string text;
    for (const auto& row : rows) text += row + "\n";
    return text;
}

// The palette is white at index 0 and 0 (black) at index 1, so a set bit is a '#' pixel. Bits run
// from the high bit of each byte: x = 9 sets 0x40 in byte 1. The art must be non-empty, and art[0]
// sets the width.
ImageBitmap BitmapOf(const std::vector<std::string>& art)
{
    ImageBitmap b = ImageBitmap::Create(static_cast<int>(art[0].size()), static_cast<int>(art.size()), 1, true,
                                        {MakeRgbQuad(255, 255, 255), 0});
    for (size_t y = 0; y < art.size(); ++y)
        for (size_t x = 0; x < art[y].size(); ++x)
            if (art[y][x] == '#') b.Row(static_cast<int>(y))[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    return b;
}

// Only an exact 0 reads as '#'. Any other colour, including a near-black, becomes '-', so a reader
// that mapped bits to the wrong palette entry fails the comparison.
std::vector<std::string> ArtOf(const ImageBitmap& b)
{
    std::vector<std::string> rows;
    for (int y = 0; y < b.Height(); ++y) {
        std::string row;
        for (int x = 0; x < b.Width(); ++x) row += GetPixelColor(b, x, y) == 0 ? '#' : '-';
        rows.push_back(row);
    }
    return rows;
}

// A failed read is only an EXPECT, so the test goes on. An empty image gives an empty vector,
// which then differs from the art in the caller's check.
std::vector<std::string> ReadXbmArt(const std::wstring& path)
{
    ImageBitmap image;
    ErrorText error;
    EXPECT_EQ(ReadXbmImage(path.c_str(), image, error), 1) << std::string(error.begin(), error.end());
    return image.IsEmpty() ? std::vector<std::string>{} : ArtOf(image);
}

// A PIL script that prints the pixel values of an image file, one row per line.
std::string PilRows(const std::filesystem::path& file)
{
    // The newlines inside the double-quoted argument separate the Python statements. Each row
    // prints getpixel values joined by single spaces.
    return std::string(kPython) + " -c \"from PIL import Image\nim = Image.open('" + file.string() +
           "')\nfor y in range(im.size[1]): print(' '.join(str(im.getpixel((x, y))) for x in range(im.size[0])))\"";
}

// Colours as 0xRRGGBB, rows from the top.
using ColourRows = std::vector<std::vector<uint32_t>>;

// Pixels are drawn at random from a palette of `colors` random 24-bit values. Then the first
// `colors` pixels in reading order are overwritten with the palette in order, so each palette
// entry appears. For example, 150 colours at width 20 fill rows 0 to 6 and the first 10 pixels of
// row 7.
ColourRows RandomColours(int width, int height, int colors, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint32_t> palette;
    for (int i = 0; i < colors; ++i) palette.push_back(random() & 0xFFFFFF);
    ColourRows rows(static_cast<size_t>(height));
    for (auto& row : rows)
        for (int x = 0; x < width; ++x) row.push_back(palette[random() % palette.size()]);
    for (int i = 0; i < colors && i < width * height; ++i)  // every colour at least once
        rows[static_cast<size_t>(i / width)][static_cast<size_t>(i % width)] = palette[static_cast<size_t>(i)];
    return rows;
}

// This writes a plain P3 file with one pixel per line and channels split from 0xRRGGBB; 0x123456
// is written as "18 52 86". rows must be non-empty.
std::string Ppm(const ColourRows& rows)
{
    std::ostringstream ppm;
    ppm << "P3\n" << rows[0].size() << " " << rows.size() << "\n255\n";
    for (const auto& row : rows)
        for (uint32_t c : row) ppm << (c >> 16) << " " << ((c >> 8) & 255) << " " << (c & 255) << "\n";
    return ppm.str();
}

// The high byte is masked off, so only RGB is compared whatever the reader puts above it.
ColourRows ReadXpmColours(const std::wstring& path)
{
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
    EXPECT_EQ(ReadXpmImage(path.c_str(), image, mask, error), 1) << std::string(error.begin(), error.end());
    ColourRows rows(static_cast<size_t>(image.Height()));
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) rows[static_cast<size_t>(y)].push_back(GetPixelColor(image, x, y) & 0xFFFFFF);
    return rows;
}

}  // namespace

// Three outside writers, atobm, pbmtoxbm and PIL, each produce the same 19x3 art, and the reader
// must return it unchanged.
TEST(XbmOracles, TheyWriteWeRead)
{
    TempFolder folder;
    const auto art = RandomArt(19, 3, 1);

    folder.Write("art.txt", Joined(art));
    // atobm reads the '#'/'-' text on stdin. Capture keeps the tool's output, so a failing status
    // shows what the tool said.
    ToolResult r = RunTool("atobm -name t < " + Quoted(folder.Path("art.txt")) + " > " + Quoted(folder.Path("a.xbm")), ToolErrors::Capture);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(ReadXbmArt(folder.WidePath("a.xbm")), art) << "atobm";

    // In plain PBM a 1 is black, one digit per line here, so '#' pixels must come back as black
    // from the XBM.
    std::string pbm = "P1\n19 3\n";
    for (const auto& row : art)
        for (char c : row) pbm += c == '#' ? "1\n" : "0\n";
    folder.Write("t.pbm", pbm);
    // The empty form and " -x10" run pbmtoxbm twice, once for each of its two output forms, and
    // the reader must take both.
    for (const char* form : {"", " -x10"}) {
        r = RunTool(std::string("pbmtoxbm") + form + " " + Quoted(folder.Path("t.pbm")) + " > " + Quoted(folder.Path("n.xbm")), ToolErrors::Capture);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(ReadXbmArt(folder.WidePath("n.xbm")), art) << "pbmtoxbm" << form;
    }

    // PIL writes its pixels of 255 as set bits.
    std::string script = std::string(kPython) + " -c \"from PIL import Image\nim = Image.new('1', (19, 3), 0)\n";
    // '#' pixels are set to 255 on an image created at 0, so the reader must map set bits to
    // black.
    for (size_t y = 0; y < art.size(); ++y)
        for (size_t x = 0; x < art[y].size(); ++x)
            if (art[y][x] == '#') script += "im.putpixel((" + std::to_string(x) + ", " + std::to_string(y) + "), 255)\n";
    script += "im.save('" + folder.Path("p.xbm").string() + "')\"";
    r = RunTool(script, ToolErrors::Capture);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(ReadXbmArt(folder.WidePath("p.xbm")), art) << "PIL";
}

TEST(XbmOracles, WeWriteTheyRead)
{
    TempFolder folder;
    const auto art = RandomArt(21, 4, 2);
    ErrorText error;
    // The writer is given the same 1-bit layout that BitmapOf builds, with index 1 black.
    ASSERT_EQ(WriteXbmImage(folder.WidePath("t.xbm").c_str(), BitmapOf(art), error), 1);
    const std::string file = Quoted(folder.Path("t.xbm"));

    // bmtoa prints '#' for set bits and '-' for clear ones, one line per row, so its output must
    // match Joined(art) exactly.
    ToolResult r = RunTool("bmtoa " + file, ToolErrors::Capture);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, Joined(art)) << "bmtoa";

    // pnmtopnm -plain turns xbmtopbm's output into P1 text, so the pixels can be checked digit by
    // digit.
    r = RunTool("xbmtopbm " + file + " | pnmtopnm -plain", ToolErrors::Capture);
    ASSERT_EQ(r.status, 0) << r.output;
    std::string plain;  // digits only, so the tool's line breaking does not matter
    std::istringstream lines(r.output);
    std::string header, size;
    std::getline(lines, header);
    std::getline(lines, size);
    // This skips the two header lines and their two newlines. For "P1\n21 4\n" that is 2 + 4 + 2 =
    // 8 characters.
    for (char c : r.output.substr(header.size() + size.size() + 2))
        if (c == '0' || c == '1') plain += c;
    std::string wanted;
    for (const auto& row : art)
        for (char c : row) wanted += c == '#' ? '1' : '0';
    EXPECT_EQ(header + " " + size, "P1 21 4") << "xbmtopbm";
    EXPECT_EQ(plain, wanted) << "xbmtopbm";

    // PIL reads set bits as 255.
    r = RunTool(PilRows(folder.Path("t.xbm")), ToolErrors::Capture);
    ASSERT_EQ(r.status, 0) << r.output;
    // The expected PIL output has "255" for '#' and "0" for '-', separated by single spaces, with
    // one line per row.
    std::string pil;
    for (const auto& row : art) {
        std::string line;
        for (char c : row) line += std::string(line.empty() ? "" : " ") + (c == '#' ? "255" : "0");
        pil += line + "\n";
    }
    EXPECT_EQ(r.output, pil) << "PIL";
}

TEST(XpmOracles, TheyWriteWeRead)
{
    TempFolder folder;
    // The colour count doubles as the seed. 150 colours is more than one character per pixel can
    // code.
    for (int colors : {2, 7, 150}) {
        const ColourRows rows = RandomColours(20, 10, colors, static_cast<unsigned>(colors));
        folder.Write("c.ppm", Ppm(rows));
        // -hexonly makes ppmtoxpm write every colour as a hex value, so this pass tests hex
        // parsing only.
        ToolResult r = RunTool("ppmtoxpm -hexonly -name c " + Quoted(folder.Path("c.ppm")) + " > " + Quoted(folder.Path("n.xpm")), ToolErrors::Capture);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(ReadXpmColours(folder.WidePath("n.xpm")), rows) << "ppmtoxpm, colours: " << colors;
        if (colors > 16) continue;  // ImageMagick's XPM coder requantises larger palettes
        // convert-im6.q16 is ImageMagick 6's converter; its XPM output is read back and compared
        // with the source colours.
        r = RunTool("convert-im6.q16 " + Quoted(folder.Path("c.ppm")) + " " + Quoted(folder.Path("m.xpm")), ToolErrors::Capture);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(ReadXpmColours(folder.WidePath("m.xpm")), rows) << "ImageMagick, colours: " << colors;
    }
    // ImageMagick names colours it knows: these names are among ours.
    const ColourRows named = {{0xFF0000, 0x0000FF, 0xFFFFFF}, {0x00FFFF, 0xFF00FF, 0x123456}};
    folder.Write("named.ppm", Ppm(named));
    ToolResult r = RunTool("convert-im6.q16 " + Quoted(folder.Path("named.ppm")) + " " + Quoted(folder.Path("named.xpm")), ToolErrors::Capture);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(ReadXpmColours(folder.WidePath("named.xpm")), named);
}

TEST(XpmOracles, WeWriteTheyRead)
{
    TempFolder folder;
    for (int colors : {5, 120}) {
        const ColourRows rows = RandomColours(23, 6, colors, 40u + static_cast<unsigned>(colors));
        // The image is 24-bit with bytes stored blue, green, red. Every pixel where (x + y) % 5 ==
        // 0 is set in the mask, which makes it transparent.
        ImageBitmap image = ImageBitmap::Create(23, 6, 24, false);
        MaskBitmap mask = CreateMaskBitmap(23, 6, MakeRgbQuad(255, 255, 255));
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 23; ++x) {
                const uint32_t c = rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
                uint8_t* p = image.Row(y) + 3 * x;
                p[0] = static_cast<uint8_t>(c), p[1] = static_cast<uint8_t>(c >> 8), p[2] = static_cast<uint8_t>(c >> 16);
                if ((x + y) % 5 == 0) mask.Row(y)[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        ErrorText error;
        ASSERT_EQ(WriteXpmImage(folder.WidePath("t.xpm").c_str(), image, mask, error), 1);

        // txt:- prints a header line starting with '#' and then one line per pixel, ending in
        // #RRGGBBAA.
        ToolResult r = RunTool("convert-im6.q16 " + Quoted(folder.Path("t.xpm")) + " txt:-", ToolErrors::Capture);
        ASSERT_EQ(r.status, 0) << r.output;
        std::istringstream lines(r.output);
        std::string line;
        int pixels = 0;
        while (std::getline(lines, line)) {
            int x, y;
            char hex[16];
            // The header line and any line that does not yield x, y and the hex value are skipped.
            if (line[0] == '#' || std::sscanf(line.c_str(), "%d,%d: %*[^#]#%15s", &x, &y, hex) != 3) continue;
            const uint32_t c = rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
            // A channel is cut to 5 bits and widened again: 200 gives 25, and 25 * 255 / 31 = 205.
            auto five = [](uint32_t v) { return ((v & 255) >> 3) * 255 / 31; };
            char expected[16];
            // Masked pixels must come back fully transparent, with all eight hex digits zero.
            if ((x + y) % 5 == 0) std::snprintf(expected, sizeof expected, "00000000");
            else std::snprintf(expected, sizeof expected, "%02X%02X%02XFF", five(c >> 16), five(c >> 8), five(c));
            EXPECT_EQ(std::string(hex), expected) << x << "," << y;
            ++pixels;
        }
        // ImageMagick must report each pixel exactly once: 23 * 6 = 138 lines.
        EXPECT_EQ(pixels, 23 * 6) << r.output;

        // sxpm needs an X display, which xvfb-run supplies. -nod keeps it from showing the image,
        // so only a failed parse gives a non-zero status.
        r = RunTool("xvfb-run -a sxpm -nod " + Quoted(folder.Path("t.xpm")) + " -o " + Quoted(folder.Path("out.xpm")), ToolErrors::Capture);
        EXPECT_EQ(r.status, 0) << "the reference XPM library refuses our file: " << r.output;
    }
}
