// PSD files cross-checked with ImageMagick and PIL, in both directions.

#include "imagelayer/formats/psd.h"

#include "tests/support/codec_test_support.h"
#include "imagelayer/formats/png_codec.h"

#include <gtest/gtest.h>

#include <sstream>



// ImageMagick turns a PNG into a PSD for each case, and the reader must return exactly the PNG's
// pixels with an empty mask. With automatic choice on, a file that carries alpha still yields only
// its colours and no mask.
TEST(PsdOracles, FilesOfImageMagickRead)
{
    RequireTool("convert-im6.q16");
    TempFolder dir;
    const std::wstring psd = dir.WidePath("t.psd");
    struct Case {
        const char* name;
        int colours;
        bool alpha;
        const char* compress;
    } cases[] = {
        {"RGB raw", 3000, false, "None"},
        {"RGB RLE", 3000, false, "RLE"},
        {"RGBA: layer count -1", 3000, true, "RLE"},
        {"few colours: indexed", 7, false, "None"},
        {"few colours, RLE", 7, false, "RLE"},
    };
    for (const Case& c : cases) {
        const int w = 61, h = 47;
        // The 61 x 47 picture holds 2867 pixels, so std::min lowers the 3000-colour request to
        // 2867 and leaves the 7-colour request as it is.
        const std::vector<uint32_t> pixels = SeededPicture(uint32_t(c.colours), std::min(c.colours, w * h), w, h);
        std::vector<uint32_t> mask(pixels.size(), 0xFFFFFF);
        // Every fifth pixel gets a half-grey mask value and the rest stay fully white, so the
        // alpha cases have an alpha channel that is not uniform.
        for (size_t i = 0; i < mask.size(); i += 5) mask[i] = 0x808080;
        ErrorText error;
        ASSERT_EQ(WritePngImage(dir.WidePath("in.png").c_str(), MakeRgb(w, h, pixels),
                                c.alpha ? MakeRgb(w, h, mask) : MaskBitmap(), error), 1);
        // Only the cases with fewer than 256 colours ask for a palette, and those are the cases
        // checked below for indexed colour mode.
        const std::string type = c.colours < 256 ? " -type Palette" : "";
        ASSERT_EQ(RunTool("convert-im6.q16 " + dir.File("in.png") + type + " -depth 8 -compress " + c.compress + " " +
                          dir.File("t.psd")).status, 0) << c.name;
        ImageBitmap image;
        MaskBitmap imageMask;
        ASSERT_EQ(ReadPsdImage(nullptr, psd.c_str(), image, imageMask, error, 1), 1)
            << c.name << ": " << std::string(error.begin(), error.end());
        EXPECT_EQ(Pixels(image), pixels) << c.name;
        EXPECT_TRUE(imageMask.IsEmpty()) << c.name;
        if (c.alpha) {
            // The description report shows that ImageMagick wrote a negative layer count, so the
            // reader went through that path of the layer section.
            EXPECT_NE(DescribePsdFile(psd.c_str()).find(L"layer count: -1\r\n"), std::wstring::npos);
        }
        if (c.colours < 256) {
            EXPECT_NE(DescribePsdFile(psd.c_str()).find(L"color mode: indexed\r\n"), std::wstring::npos);
        }
    }
}

TEST(PsdOracles, OurFilesReadByOthers)
{
    for (const char* tool : {"convert-im6.q16", kPython}) RequireTool(tool);
    TempFolder dir;
    const int w = 53, h = 38;
    Random random(12);
    std::vector<uint32_t> pixels(size_t(w * h));
    for (auto& p : pixels) p = random.Next() & 0xFFFFFF;
    ErrorText error;
    ASSERT_EQ(WritePsdImage(dir.WidePath("t.psd").c_str(), MakeRgb(w, h, pixels), error), 1);

    // The [0] suffix picks the first image in the file, and txt:- prints one line per pixel with
    // its coordinates and a hex colour.
    const ToolResult text = RunTool("convert-im6.q16 '" + dir.File("t.psd") + "[0]' txt:-");
    ASSERT_EQ(text.status, 0);
    // 0x1000000 lies outside 24 bits, so any pixel that is missing from the text output makes the
    // comparison fail.
    std::vector<uint32_t> fromText(pixels.size(), 0x1000000);
    std::istringstream lines(text.output);
    std::string line;
    while (std::getline(lines, line)) {
        int x, y;
        const size_t hash = line.find('#');
        // Header lines start with '#'. Lines with no hex colour, or that don't begin with "x,y:",
        // are skipped.
        if (line[0] == '#' || hash == std::string::npos || std::sscanf(line.c_str(), "%d,%d:", &x, &y) != 2) continue;
        ASSERT_TRUE(x >= 0 && x < w && y >= 0 && y < h) << line;
        // The six hex digits after '#' are RRGGBB.
        fromText[size_t(y * w + x)] = uint32_t(std::stoul(line.substr(hash + 1, 6), nullptr, 16));
    }
    EXPECT_EQ(fromText, pixels);

    // PIL decodes the file, converts it to RGB and dumps raw bytes, which RgbOf packs at 3 bytes
    // per pixel for comparison.
    const std::string script = "from PIL import Image; im = Image.open('" + dir.File("t.psd") + "').convert('RGB'); "
                               "open('" + dir.File("pil.raw") + "', 'wb').write(im.tobytes())";
    ASSERT_EQ(RunTool(std::string(kPython) + " -c \"" + script + "\"").status, 0);
    EXPECT_EQ(RgbOf(ReadBytes(dir.File("pil.raw")), 3), pixels);
}
