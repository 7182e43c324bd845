// Cross-checks with netpbm, PIL and ImageMagick: they write and we read, we write and they read.
// A tool's output comes back to us as PPM, which our own reader takes.

#include "imagelayer/bitdepth.h"
#include "imagelayer/formats/pcx.h"
#include "imagelayer/formats/ppm.h"
#include "imagelayer/formats/sgi.h"
#include "imagelayer/formats/tga.h"

#include "tests/support/codec_test_support.h"

#include <gtest/gtest.h>

namespace {

// The ImageMagick converter is called by this name in every ImageMagick step, and SetUp checks for
// it together with the netpbm tools.
const char* kMagick = "convert-im6.q16";

// Each test gets a fresh TempFolder, so names such as t.tga or n.ppm are reused from case to case
// within one test. Each use overwrites the last, and no file is shared between tests. Shell
// commands take paths from File, while our own readers and writers take the wide path from Wide.
class Oracle : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every external program the four tests run is checked here before any test body starts.
        for (const char* tool : {"pamtotga", "tgatoppm", "pnmtosgi", "sgitopnm", "ppmtopcx", "pcxtoppm", "ppmtoppm",
                                 "ppmtopgm", kMagick, kPython})
            RequireTool(tool);
        // Having the interpreter does not mean PIL is installed, so the import itself is run and
        // must exit with status 0.
        ASSERT_EQ(RunTool(std::string(kPython) + " -c 'import PIL'").status, 0) << "python3-pil is missing: run scripts/setup";
    }

    // The path is quoted for the shell because it is spliced into command lines.
    std::string File(const std::string& name) const { return Quoted(folder_.Path(name)); }
    std::wstring Wide(const std::string& name) const { return folder_.WidePath(name); }

    // The source image as a PPM file the tools start from.
    void WriteSource(const ImageBitmap& image, const std::string& name)
    {
        ErrorText error;
        // An ASSERT inside a void helper only leaves the helper, so a failed write still lets the
        // calling test go on to its next step.
        ASSERT_EQ(WritePpmImage(Wide(name).c_str(), image, error), 1);
    }

    // A PPM (or PGM, promoted first) that a tool made, compared with what we expect.
    ::testing::AssertionResult ToolMade(const std::string& name, const ImageBitmap& expected)
    {
        // ppmtoppm turns whatever netpbm file a tool wrote into PPM, so one reader handles all of
        // them. That covers a PPM, a PGM from ppmtopgm, tgatoppm -alphaout or sgitopnm -channel.
        // If the conversion fails, the file is reported as not netpbm.
        if (RunTool("ppmtoppm < " + File(name) + " > " + File(name + ".ppm")).status != 0)
            return ::testing::AssertionFailure() << name << " is no netpbm file";
        ImageBitmap image;
        ErrorText error;
        if (!ReadPpmImage(Wide(name + ".ppm").c_str(), image, error))
            return ::testing::AssertionFailure() << name << " does not read back";
        // The AssertionResult from SamePixels is returned as it is, so its own message reaches the
        // caller's EXPECT_TRUE.
        return SamePixels(image, expected);
    }

    // The code goes inside double quotes on the shell line, so it must not contain double quotes
    // itself. That is why PathText wraps paths in single quotes.
    int Python(const std::string& code) { return RunTool(std::string(kPython) + " -c \"" + code + "\"").status; }
    std::string PathText(const std::string& name) const { return "'" + folder_.Path(name).string() + "'"; }

    TempFolder folder_;
};

// (x / 3 + y / 2) % 9 gives at most nine colours, in blocks 3 wide and 2 high, so the image fits a
// colour map. For example, x = 7 and y = 5 give 2 + 2 = 4, the fourth multiple.
ImageBitmap FewColours(int width, int height)
{
    return MakeImage(width, height, [](int x, int y) { return static_cast<RgbQuad>((x / 3 + y / 2) % 9 * 0x1C2A11); });
}

// Multiplying by 0x010101 repeats one byte in all three channels, so ppmtopgm loses nothing. For
// example, x = 2 and y = 1 give grey 13.
ImageBitmap Greys(int width, int height)
{
    return MakeImage(width, height, [](int x, int y) { return static_cast<RgbQuad>((x * 5 + y * 3) % 256 * 0x010101); });
}

TEST_F(Oracle, TgaTheyWriteWeRead)
{
    const ImageBitmap noisy = MakeNoisyImage(37, 11), few = FewColours(37, 11), grey = Greys(37, 11);
    WriteSource(noisy, "noisy.ppm");
    WriteSource(few, "few.ppm");
    WriteSource(grey, "grey.ppm");
    // pamtotga -mono takes grey input, so the grey image is first made into a PGM.
    ASSERT_EQ(RunTool("ppmtopgm " + File("grey.ppm") + " > " + File("grey.pgm")).status, 0);
    // The cases hold references to the three images, which live until the test ends.
    const struct {
        std::string command;
        const ImageBitmap& expected;
    } cases[] = {
        {"pamtotga -rgb " + File("noisy.ppm"), noisy},
        {"pamtotga -rgb -norle " + File("noisy.ppm"), noisy},
        {"pamtotga -cmap " + File("few.ppm"), few},
        {"pamtotga -cmap -norle " + File("few.ppm"), few},
        {"pamtotga -mono " + File("grey.pgm"), grey},
        {"pamtotga -mono -norle " + File("grey.pgm"), grey},
    };
    // Each command overwrites t.tga. Every form is tried once with its default packing and once
    // with -norle.
    for (const auto& c : cases) {
        ASSERT_EQ(RunTool(c.command + " > " + File("t.tga")).status, 0) << c.command;
        ImageBitmap image;
        MaskBitmap mask;
        ErrorText error;
        ASSERT_EQ(ReadTgaImage(Wide("t.tga").c_str(), image, mask, error), 1) << c.command;
        EXPECT_TRUE(SamePixels(image, c.expected)) << c.command;
    }
    // ImageMagick 6 stores its rows top first under a bottom-first descriptor; netpbm and we
    // read its file alike.
    ASSERT_EQ(RunTool(std::string(kMagick) + " " + File("noisy.ppm") + " tga:" + File("m.tga")).status, 0);
    // This file is checked against netpbm's reading of it rather than against noisy, so what is
    // tested is that our reader and tgatoppm agree.
    ASSERT_EQ(RunTool("tgatoppm " + File("m.tga") + " > " + File("m.ppm")).status, 0);
    {
        ImageBitmap image, netpbm;
        MaskBitmap mask;
        ErrorText error;
        ASSERT_EQ(ReadTgaImage(Wide("m.tga").c_str(), image, mask, error), 1);
        ASSERT_EQ(ReadPpmImage(Wide("m.ppm").c_str(), netpbm, error), 1);
        EXPECT_TRUE(SamePixels(image, netpbm));
    }
    // The text is spliced unquoted into the save call, so None is Python's None and 'tga_rle' is a
    // string.
    for (const char* compression : {"None", "'tga_rle'"}) {
        ASSERT_EQ(Python("from PIL import Image; Image.open(" + PathText("noisy.ppm") + ").save(" + PathText("p.tga") +
                         ", compression=" + compression + ")"), 0);
        ImageBitmap image;
        MaskBitmap mask;
        ErrorText error;
        ASSERT_EQ(ReadTgaImage(Wide("p.tga").c_str(), image, mask, error), 1) << compression;
        EXPECT_TRUE(SamePixels(image, noisy)) << compression;
    }
}

TEST_F(Oracle, TgaWeWriteTheyRead)
{
    const ImageBitmap noisy = MakeNoisyImage(37, 11);
    // The alpha comes from the grey ramp, reduced so that it can serve as an 8-bit mask.
    const MaskBitmap alpha = Reduced(Greys(37, 11));
    // Stripes 7 pixels wide and 5 high in two colours give long runs. The writer packs this image,
    // which is why byte 2 is checked below.
    const ImageBitmap packed = Reduced(MakeImage(300, 20, [](int x, int y) { return (x / 7 + y / 5) % 2 ? 0xFF0000u : 0x00FF00u; }));
    const ImageBitmap raw = Reduced(FewColours(37, 11));
    ErrorText error;
    ASSERT_EQ(WriteTgaImage(Wide("rgb.tga").c_str(), noisy, MaskBitmap(), error), 1);
    ASSERT_EQ(WriteTgaImage(Wide("rgba.tga").c_str(), noisy, alpha, error), 1);
    ASSERT_EQ(WriteTgaImage(Wide("rle.tga").c_str(), packed, MaskBitmap(), error), 1);
    ASSERT_EQ(WriteTgaImage(Wide("map.tga").c_str(), raw, MaskBitmap(), error), 1);
    // Byte 2 of the header is the image type. 9 is colour-mapped and packed, as in the reader
    // tests.
    ASSERT_EQ(ReadBytes(folder_.Path("rle.tga"))[2], 9);

    const struct {
        const char* file;
        const ImageBitmap& expected;
    } files[] = {{"rgb.tga", noisy}, {"rgba.tga", noisy}, {"rle.tga", packed}, {"map.tga", raw}};
    // Every file is read by netpbm and ImageMagick and compared with the image it was written
    // from. Files other than rle.tga are also read by PIL.
    for (const auto& f : files) {
        // Our packets run across row ends, which netpbm reads and PIL does not.
        ASSERT_EQ(RunTool(std::string("tgatoppm ") + File(f.file) + " > " + File("n.ppm")).status, 0) << f.file;
        EXPECT_TRUE(ToolMade("n.ppm", f.expected)) << "netpbm " << f.file;
        ASSERT_EQ(RunTool(std::string(kMagick) + " " + File(f.file) + " -auto-orient " + File("m.ppm")).status, 0) << f.file;
        EXPECT_TRUE(ToolMade("m.ppm", f.expected)) << "ImageMagick " << f.file;
        if (std::string(f.file) == "rle.tga") continue;
        ASSERT_EQ(Python("from PIL import Image; Image.open(" + PathText(f.file) + ").convert('RGB').save(" +
                         PathText("p.ppm") + ")"), 0) << f.file;
        EXPECT_TRUE(ToolMade("p.ppm", f.expected)) << "PIL " << f.file;
    }
    // -alphaout writes only the alpha plane as a PGM, and the colour output is thrown away.
    // ToolMade then promotes the PGM and compares it with the mask.
    ASSERT_EQ(RunTool("tgatoppm -alphaout=" + File("a.pgm") + " " + File("rgba.tga") + " > /dev/null").status, 0);
    EXPECT_TRUE(ToolMade("a.pgm", alpha));
    // A second reader of the same alpha channel: PIL takes channel A and saves it as a PGM.
    ASSERT_EQ(Python("from PIL import Image; Image.open(" + PathText("rgba.tga") + ").getchannel('A').save(" +
                     PathText("pa.pgm") + ")"), 0);
    EXPECT_TRUE(ToolMade("pa.pgm", alpha));
}

TEST_F(Oracle, SgiBothWays)
{
    const ImageBitmap noisy = MakeNoisyImage(41, 13);
    WriteSource(noisy, "noisy.ppm");
    for (const char* storage : {"-verbatim", "-rle"}) {
        // -imagename puts the text into the file's name field, which DescribeSgiFile reports as a
        // comment line.
        ASSERT_EQ(RunTool(std::string("pnmtosgi ") + storage + " -imagename 'my plot' " + File("noisy.ppm") + " > " + File("t.sgi")).status, 0);
        ImageBitmap image;
        MaskBitmap mask;
        ErrorText error;
        ASSERT_EQ(ReadSgiImage(Wide("t.sgi").c_str(), image, mask, error), 1) << storage;
        EXPECT_TRUE(SamePixels(image, noisy)) << storage;
        EXPECT_NE(DescribeSgiFile(Wide("t.sgi").c_str()).find(L"comment: my plot\r\n"), std::wstring::npos);
    }
    // The same source is written by PIL and by ImageMagick. Our reader must return exactly the
    // noisy pixels from both files.
    ASSERT_EQ(Python("from PIL import Image; Image.open(" + PathText("noisy.ppm") + ").save(" + PathText("p.sgi") + ")"), 0);
    ASSERT_EQ(RunTool(std::string(kMagick) + " " + File("noisy.ppm") + " " + File("m.sgi")).status, 0);
    for (const char* made : {"p.sgi", "m.sgi"}) {
        ImageBitmap image;
        MaskBitmap mask;
        ErrorText error;
        ASSERT_EQ(ReadSgiImage(Wide(made).c_str(), image, mask, error), 1) << made;
        EXPECT_TRUE(SamePixels(image, noisy)) << made;
    }

    // From here on the files are ours. v.sgi carries the mask, and r.sgi comes from an image
    // reduced to a few colours.
    const MaskBitmap alpha = Reduced(Greys(41, 13));
    const ImageBitmap few = Reduced(FewColours(41, 13));
    ErrorText error;
    ASSERT_EQ(WriteSgiImage(Wide("v.sgi").c_str(), noisy, alpha, error), 1);
    ASSERT_EQ(WriteSgiImage(Wide("r.sgi").c_str(), few, MaskBitmap(), error), 1);
    // Channel 3 is the fourth channel, after the three colour channels. Compared with alpha, it
    // shows that the mask was written as that channel.
    ASSERT_EQ(RunTool("sgitopnm -channel=3 " + File("v.sgi") + " > " + File("a.pgm")).status, 0);
    EXPECT_TRUE(ToolMade("a.pgm", alpha));
    const struct {
        const char* file;
        const ImageBitmap& expected;
    } files[] = {{"v.sgi", noisy}, {"r.sgi", few}};
    for (const auto& f : files) {
        ASSERT_EQ(RunTool(std::string("sgitopnm ") + File(f.file) + " > " + File("n.ppm")).status, 0) << f.file;
        EXPECT_TRUE(ToolMade("n.ppm", f.expected)) << "netpbm " << f.file;
        ASSERT_EQ(Python("from PIL import Image; Image.open(" + PathText(f.file) + ").convert('RGB').save(" +
                         PathText("p.ppm") + ")"), 0) << f.file;
        EXPECT_TRUE(ToolMade("p.ppm", f.expected)) << "PIL " << f.file;
        // -alpha off keeps v.sgi's fourth channel out of ImageMagick's PPM, so only the colour is
        // compared.
        ASSERT_EQ(RunTool(std::string(kMagick) + " " + File(f.file) + " -alpha off " + File("m.ppm")).status, 0) << f.file;
        EXPECT_TRUE(ToolMade("m.ppm", f.expected)) << "ImageMagick " << f.file;
    }
}

TEST_F(Oracle, PcxBothWays)
{
    const ImageBitmap noisy = MakeNoisyImage(41, 13), few = FewColours(41, 13);
    WriteSource(noisy, "noisy.ppm");
    WriteSource(few, "few.ppm");
    const struct {
        std::string command;
        const ImageBitmap& expected;
    } made[] = {
        {"ppmtopcx " + File("noisy.ppm"), noisy},
        {"ppmtopcx -24bit " + File("few.ppm"), few},
        {"ppmtopcx -8bit " + File("few.ppm"), few},
        {"ppmtopcx -packed " + File("few.ppm"), few},
        {std::string(kMagick) + " " + File("noisy.ppm") + " pcx:-", noisy},
    };
    for (const auto& c : made) {
        ASSERT_EQ(RunTool(c.command + " > " + File("t.pcx")).status, 0) << c.command;
        ImageBitmap image;
        ErrorText error;
        ASSERT_EQ(ReadPcxImage(Wide("t.pcx").c_str(), image, error), 1) << c.command;
        EXPECT_TRUE(SamePixels(image, c.expected)) << c.command;
    }
    // PIL first quantizes to 16 colours and saves q.ppm, then writes that PPM as PCX. So the PCX
    // is compared with the quantized image, not with few.
    ASSERT_EQ(Python("from PIL import Image; Image.open(" + PathText("few.ppm") + ").quantize(16).convert('RGB').save(" +
                     PathText("q.ppm") + "); Image.open(" + PathText("q.ppm") + ").save(" + PathText("p.pcx") + ")"), 0);
    {
        ImageBitmap image, quantized;
        ErrorText error;
        ASSERT_EQ(ReadPcxImage(Wide("p.pcx").c_str(), image, error), 1);
        ASSERT_EQ(ReadPpmImage(Wide("q.ppm").c_str(), quantized, error), 1);
        EXPECT_TRUE(SamePixels(image, quantized));
    }

    // (x * y) % 3 picks black or white, giving two colours that Reduced brings to 1 bit, as
    // asserted below.
    const ImageBitmap oneBit = Reduced(MakeImage(41, 13, [](int x, int y) { return (x * y) % 3 ? 0xFFFFFFu : 0u; }));
    // (x + y) % 12 gives twelve greys, which Reduced brings to 4 bits.
    const ImageBitmap sixteen = Reduced(MakeImage(41, 13, [](int x, int y) { return (x + y) % 12 * 0x151515u; }));
    // (x + y) % 40 gives forty colours, too many for 4 bits, so the image stays at 8 bits.
    const ImageBitmap mapped = Reduced(MakeImage(41, 13, [](int x, int y) { return static_cast<RgbQuad>((x + y) % 40 * 0x060402); }));
    // White held twice in a 1-bit table, both indices used: written at 4 bits with a palette.
    ImageBitmap whiteTwice = ImageBitmap::Create(41, 13, 1, false, {0xFFFFFF, 0xFFFFFF});
    // Six bytes hold 48 bits, enough for 41 pixels. 0x5A and 0xC3 both mix 0 and 1 bits, so both
    // table entries are used on every row.
    for (int y = 0; y < 13; ++y) std::fill_n(whiteTwice.Row(y), 6, uint8_t(y & 1 ? 0x5A : 0xC3));
    ASSERT_EQ(oneBit.BitCount(), 1);
    ASSERT_EQ(sixteen.BitCount(), 4);
    ASSERT_EQ(mapped.BitCount(), 8);
    // Readers per file: PIL has no mode for 4-bit single-plane files; ImageMagick inverts 1-bit
    // PCX with a zero colour map and shows 4-bit ones as a grey ramp.
    const struct {
        const char* file;
        const ImageBitmap& image;
        bool pil, magick;
    } ours[] = {{"24.pcx", noisy, true, true}, {"8.pcx", mapped, true, true}, {"4.pcx", sixteen, false, false},
                {"1.pcx", oneBit, true, false}, {"twice.pcx", whiteTwice, false, false}};
    // netpbm reads every file. PIL and ImageMagick are tried only where the flags allow.
    for (const auto& f : ours) {
        ErrorText error;
        ASSERT_EQ(WritePcxImage(Wide(f.file).c_str(), f.image, error), 1) << f.file;
        ASSERT_EQ(RunTool(std::string("pcxtoppm ") + File(f.file) + " > " + File("n.ppm")).status, 0) << f.file;
        EXPECT_TRUE(ToolMade("n.ppm", f.image)) << "netpbm " << f.file;
        if (f.pil) {
            ASSERT_EQ(Python("from PIL import Image; Image.open(" + PathText(f.file) + ").convert('RGB').save(" +
                             PathText("p.ppm") + ")"), 0) << f.file;
            EXPECT_TRUE(ToolMade("p.ppm", f.image)) << "PIL " << f.file;
        }
        if (!f.magick) continue;
        ASSERT_EQ(RunTool(std::string(kMagick) + " " + File(f.file) + " " + File("m.ppm")).status, 0) << f.file;
        EXPECT_TRUE(ToolMade("m.ppm", f.image)) << "ImageMagick " << f.file;
    }
}

}  // namespace
