// GIF files cross-checked with netpbm, giflib's tools, PIL and ImageMagick, in both directions.

#include "imagelayer/formats/gif.h"

#include "tests/support/codec_test_support.h"

#include <gtest/gtest.h>


namespace {

// One test picture: its size, the number of colours it was made with, and its pixels as 0xRRGGBB.
struct Picture {
    int width, height, colours;
    std::vector<uint32_t> pixels;
};

// Five pictures, one per colour count. The size comes from a Random seeded before the increment,
// while SeededPicture gets the incremented seed, so the two seeds differ.
std::vector<Picture> Pictures()
{
    std::vector<Picture> out;
    uint32_t seed = 1;
    for (int colours : {2, 5, 16, 100, 256}) {
        Random random(seed++);
        const int w = 20 + random.Below(280), h = 20 + random.Below(280);
        out.push_back({w, h, colours, SeededPicture(seed, colours, w, h)});
    }
    return out;
}

// Formats a 0xRRGGBB colour as an rgb:rr/gg/bb colour spec, the form given to pamtogif's
// -transparent option.
std::string Hex(uint32_t c)
{
    char text[32];
    std::snprintf(text, sizeof text, "rgb:%02x/%02x/%02x", c >> 16, c >> 8 & 255, c & 255);
    return text;
}

}  // namespace

TEST(GifOracles, FilesOfOtherWritersRead)
{
    for (const char* tool : {"pamtogif", "convert-im6.q16", kPython}) RequireTool(tool);
    TempFolder dir;
    const std::string in = dir.File("in.ppm"), out = dir.File("t.gif");
    for (const Picture& p : Pictures()) {
        WritePpm(in, p.width, p.height, p.pixels);
        // The first pixel's colour is made transparent, so every pixel of that colour is masked,
        // and there is at least one.
        const uint32_t transparent = p.pixels[0];
        struct Variant {
            std::string command;
            bool masked;
        } variants[] = {
            {"pamtogif " + in + " > " + out, false},
            {"pamtogif -interlace -comment=hello " + in + " > " + out, false},
            {"pamtogif -transparent=" + Hex(transparent) + " " + in + " > " + out, true},
            {std::string(kPython) + " -c \"from PIL import Image; Image.open('" + in + "').save('" + out + "')\"", false},
            {"convert-im6.q16 " + in + " " + out, false},
        };
        for (const Variant& v : variants) {
            ASSERT_EQ(RunTool(v.command).status, 0) << v.command;
            ImageBitmap image;
            MaskBitmap mask;
            ErrorText error;
            ASSERT_EQ(ReadGifImage(dir.WidePath("t.gif").c_str(), image, mask, error), 1) << v.command;
            const std::vector<uint32_t> got = Pixels(image);
            ASSERT_EQ(got, p.pixels) << v.command << " with " << p.colours << " colours";
            if (v.masked) {
                std::vector<uint32_t> expected;
                // In the mask read back, black marks a transparent pixel and white an opaque one.
                for (uint32_t c : p.pixels) expected.push_back(c == transparent ? 0 : 0xFFFFFF);
                EXPECT_EQ(Pixels(mask), expected) << v.command;
            } else {
                EXPECT_TRUE(mask.IsEmpty()) << v.command;
            }
        }
    }
}

TEST(GifOracles, OurFilesReadByOthers)
{
    for (const char* tool : {"giftext", "gif2rgb", "giftopnm", kPython}) RequireTool(tool);
    TempFolder dir;
    const std::string gif = dir.File("t.gif");
    for (const Picture& p : Pictures()) {
        // A mask over every eleventh pixel when a table entry is left for transparency.
        const bool masked = p.colours < 256;
        std::vector<uint32_t> maskPixels(p.pixels.size(), 0xFFFFFF);
        if (masked)
            for (size_t i = 0; i < maskPixels.size(); i += 11) maskPixels[i] = 0;
        ErrorText error;
        ASSERT_EQ(WriteGifImage(dir.WidePath("t.gif").c_str(), MakeRgb(p.width, p.height, p.pixels),
                                masked ? MakeRgb(p.width, p.height, maskPixels) : MaskBitmap(), error, L"made by koptra"), 1);

        const ToolResult text = RunTool("giftext -c " + gif);
        EXPECT_EQ(text.status, 0);
        // giftext must list a comment extension, which the last argument to WriteGifImage
        // supplies.
        EXPECT_NE(text.output.find("GIF89 comment"), std::string::npos) << text.output.substr(0, 400);

        // Transparent pixels carry the colour of the transparent entry: black.
        std::vector<uint32_t> visible = p.pixels;
        for (size_t i = 0; i < visible.size(); ++i)
            if (maskPixels[i] == 0) visible[i] = 0;
        ASSERT_EQ(RunTool("gif2rgb -1 -o " + dir.File("t.rgb") + " " + gif).status, 0);
        // gif2rgb's raw output is compared as 3 bytes per pixel against the colours with masked
        // pixels set to black.
        EXPECT_EQ(RgbOf(ReadBytes(dir.File("t.rgb")), 3), visible) << p.colours;

        ASSERT_EQ(RunTool("giftopnm -alphaout=" + dir.File("a.pgm") + " " + gif + " > " + dir.File("t.ppm")).status, 0);
        const Pnm ppm = ReadPnm(dir.File("t.ppm"));
        EXPECT_EQ(RgbOf(ppm.samples, 3), visible) << p.colours;
        if (masked) {
            const Pnm alpha = ReadPnm(dir.File("a.pgm"));
            // giftopnm's alpha output, read at one sample per pixel, must match the mask pixel for
            // pixel.
            EXPECT_EQ(RgbOf(alpha.samples, 1), maskPixels) << p.colours;
        }

        const std::string script = "from PIL import Image; im = Image.open('" + gif + "').convert('RGBA'); "
                                   "open('" + dir.File("pil.raw") + "', 'wb').write(im.tobytes())";
        ASSERT_EQ(RunTool(std::string(kPython) + " -c \"" + script + "\"").status, 0);
        const Bytes rgba = ReadBytes(dir.File("pil.raw"));
        std::vector<uint32_t> pilMask;
        // Byte 3 of each RGBA quad is alpha, and any non-zero alpha counts as opaque white.
        for (size_t i = 3; i < rgba.size(); i += 4) pilMask.push_back(rgba[i] ? 0xFFFFFF : 0);
        std::vector<uint32_t> pilColours = RgbOf(rgba, 4);
        // PIL's colour under a zero alpha is forced to black. The comparison with visible, where
        // transparent pixels are black, then checks the colours of opaque pixels only.
        for (size_t i = 0; i < pilColours.size(); ++i)
            if (!pilMask[i]) pilColours[i] = 0;
        EXPECT_EQ(pilColours, visible) << p.colours;
        EXPECT_EQ(pilMask, maskPixels) << p.colours;
    }
}
