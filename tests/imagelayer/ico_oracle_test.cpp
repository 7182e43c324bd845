// Icon files cross-checked with icoutils and netpbm, in both directions.

#include "imagelayer/formats/ico.h"

#include "tests/support/codec_test_support.h"
#include "imagelayer/formats/png_codec.h"

#include <gtest/gtest.h>


namespace {

// A seeded icon picture with a transparent corner; colours stay exact at every depth.
struct IconPicture {
    int width, height, colours;
    std::vector<uint32_t> pixels;
    std::vector<uint32_t> mask;  // 0xFFFFFF opaque, 0 transparent
};

IconPicture Picture(uint32_t seed, int colours, int width, int height)
{
    IconPicture p{width, height, colours, SeededPicture(seed, colours, width, height), {}};
    // The top-left third of each side is transparent; for 32 x 24 that is the 10 x 8 block.
    p.mask.assign(p.pixels.size(), 0xFFFFFF);
    for (int y = 0; y < height / 3; ++y)
        for (int x = 0; x < width / 3; ++x) p.mask[size_t(y * width + x)] = 0;
    return p;
}

void WritePng(const TempFolder& dir, const std::string& name, const IconPicture& p, bool withMask)
{
    ErrorText error;
    ASSERT_EQ(WritePngImage(dir.WidePath(name).c_str(), MakeRgb(p.width, p.height, p.pixels),
                            withMask ? MakeRgb(p.width, p.height, p.mask) : MaskBitmap(), error), 1);
}

}  // namespace

TEST(IcoOracles, FilesOfOtherWritersRead)
{
    for (const char* tool : {"icotool", "pamtowinicon"}) RequireTool(tool);
    TempFolder dir;
    const std::wstring ico = dir.WidePath("t.ico");
    struct Case {
        int depth, colours;
    } cases[] = {{1, 2}, {4, 9}, {8, 200}, {32, 300}};
    for (const Case& c : cases) {
        // icotool drops the colours of transparent pixels at low depths; an opaque picture keeps them.
        const IconPicture p = Picture(uint32_t(c.depth), c.colours, 32, 24);
        WritePng(dir, "in.png", p, c.depth == 32);
        ASSERT_EQ(RunTool("icotool -c -b " + std::to_string(c.depth) + " -o " + dir.File("t.ico") + " " + dir.File("in.png")).status, 0);
        ImageBitmap image;
        MaskBitmap mask;
        ErrorText error;
        ASSERT_EQ(ReadIcoImage(nullptr, ico.c_str(), image, mask, error, 1), 1) << c.depth;
        std::vector<uint32_t> got = Pixels(image);
        const std::vector<uint32_t> gotMask = Pixels(mask);
        for (size_t i = 0; i < got.size(); ++i) {
            // Below 32 bits every pixel counts as opaque, so every colour must match and the mask
            // must be all white. At 32 bits only pixels the source mask keeps are compared for
            // colour.
            const bool opaque = c.depth != 32 || p.mask[i];
            if (opaque) {
                ASSERT_EQ(got[i], p.pixels[i]) << c.depth << " at " << i;
            }
            EXPECT_EQ(gotMask[i], opaque ? 0xFFFFFFu : 0u) << c.depth << " at " << i;
        }
    }
    // A PNG entry is refused.
    const IconPicture p = Picture(9, 5, 16, 16);
    WritePng(dir, "in.png", p, false);
    // -r stores the PNG itself as the entry, and the reader refuses it with the generic data
    // error.
    ASSERT_EQ(RunTool("icotool -c -r " + dir.File("in.png") + " -o " + dir.File("t.ico")).status, 0);
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
    EXPECT_EQ(ReadIcoImage(nullptr, ico.c_str(), image, mask, error, 1), 0);
    EXPECT_EQ(error, L"data error while reading " + ico);

    // pamtowinicon: opaque pixels exact; its 32-bit icons mark partly transparent pixels in the
    // AND mask, so only fully opaque and fully transparent pixels are compared.
    const IconPicture q = Picture(11, 40, 20, 18);
    // A PPM has no alpha, so the icon must read back fully opaque with every colour exact.
    WritePpm(dir.File("in.ppm"), q.width, q.height, q.pixels);
    ASSERT_EQ(RunTool("pamtowinicon " + dir.File("in.ppm") + " > " + dir.File("t.ico")).status, 0);
    ASSERT_EQ(ReadIcoImage(nullptr, ico.c_str(), image, mask, error, 1), 1);
    EXPECT_EQ(Pixels(image), q.pixels);
    EXPECT_EQ(Pixels(mask), std::vector<uint32_t>(q.pixels.size(), 0xFFFFFF));
}

TEST(IcoOracles, OurFilesReadByOthers)
{
    for (const char* tool : {"icotool", "winicontopam"}) RequireTool(tool);
    TempFolder dir;
    const std::string ico = dir.File("t.ico");
    struct Case {
        int colours, depth;
        bool mask;
    } cases[] = {{2, 4, true}, {2, 1, false}, {12, 4, true}, {150, 8, true}, {400, 32, true}, {400, 32, false}};
    for (const Case& c : cases) {
        const IconPicture p = Picture(uint32_t(c.colours), c.colours, 40, 30);
        ErrorText error;
        ASSERT_EQ(WriteIcoImage(dir.WidePath("t.ico").c_str(), MakeRgb(p.width, p.height, p.pixels),
                                c.mask ? MakeRgb(p.width, p.height, p.mask) : MaskBitmap(), error), 1);
        const ToolResult list = RunTool("icotool -l " + ico);
        ASSERT_EQ(list.status, 0);
        // icotool's listing must show the size and the depth that the writer chose.
        EXPECT_NE(list.output.find("--width=40 --height=30 --bit-depth=" + std::to_string(c.depth)), std::string::npos)
            << c.colours << ": " << list.output;

        ASSERT_EQ(RunTool("icotool -x -o " + dir.File("x.png") + " " + ico).status, 0);
        ImageBitmap image;
        MaskBitmap alpha;
        ASSERT_GE(ReadPngImage(dir.WidePath("x.png").c_str(), image, alpha, error), 1) << c.colours;
        const std::vector<uint32_t> got = Pixels(image);
        // An extracted PNG without alpha counts as fully opaque.
        const std::vector<uint32_t> gotAlpha = alpha.IsEmpty() ? std::vector<uint32_t>(got.size(), 0xFFFFFF) : Pixels(alpha);
        for (size_t i = 0; i < got.size(); ++i) {
            const bool opaque = !c.mask || p.mask[i];
            EXPECT_EQ(gotAlpha[i], opaque ? 0xFFFFFFu : 0u) << c.colours << " at " << i;
            if (opaque) {
                ASSERT_EQ(got[i], p.pixels[i]) << c.colours << " at " << i;
            }
        }

        // Here too, only pixels that the source mask keeps are compared for colour.
        const ToolResult pam = RunTool("winicontopam -allimages -andmasks " + ico + " > " + dir.File("t.pam"));
        ASSERT_EQ(pam.status, 0) << c.colours;
        const Pnm out = ReadPnm(dir.File("t.pam"));
        ASSERT_EQ(out.width, 40);
        ASSERT_EQ(out.height, 30);
        const std::vector<uint32_t> rgb = RgbOf(out.samples, out.depth);
        for (size_t i = 0; i < rgb.size(); ++i) {
            if (!c.mask || p.mask[i]) {
                ASSERT_EQ(rgb[i], p.pixels[i]) << c.colours << " at " << i;
            }
        }
    }
}
