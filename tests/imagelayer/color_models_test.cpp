/*
 * Pins each colour-model conversion to worked values, round trips and clamping. Primaries, greys
 * and extremes are checked case by case. The coarse grid of 16 values per channel then drives
 * round trips and a final sweep of every function for undefined behaviour. Several tests chain
 * conversions, so Lab values flow through XYZ and linear RGB to gamma-encoded sRGB.
 */
#include "imagelayer/color_models.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <limits>

namespace {

using Rgb = std::array<int, 3>;

// Widens any channel type to int so results compare with the int triples in the tables, and print
// as numbers.
template <typename T>
Rgb AsRgb(T a, T b, T c)
{
    return {int(a), int(b), int(c)};
}

// The 16 values 0, 17, ..., 255 in each channel: corners, greys and mixed colours.
template <typename F>
void ForCoarseGrid(F f)
{
    // Steps of 17 hit 0 and 255 exactly: 16 values per channel, 4096 colours.
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 17) f(uint8_t(r), uint8_t(g), uint8_t(b));
}

} // namespace

TEST(ColorModels, HslToRgbPrimariesAndGreys)
{
    struct Case { float h, s, l; Rgb rgb; };
    // With saturation 0 the hue is ignored, and lightness 1 gives white at any saturation.
    // Lightness 0.5 gives 127.5, which comes out as 128.
    const Case cases[] = {
        {0.0f, 1.0f, 0.5f, {255, 0, 0}},
        {1.0f / 3.0f, 1.0f, 0.5f, {0, 255, 0}},
        {2.0f / 3.0f, 1.0f, 0.5f, {0, 0, 255}},
        {0.0f, 0.0f, 1.0f, {255, 255, 255}},
        {0.4f, 0.0f, 1.0f, {255, 255, 255}},
        {0.9f, 0.0f, 1.0f, {255, 255, 255}},
        {0.7f, 0.0f, 0.0f, {0, 0, 0}},
        {0.0f, 0.0f, 0.5f, {128, 128, 128}},
        {0.0f, 1.0f, 1.0f, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        int r, g, b;
        HslToRgb(c.h, c.s, c.l, &r, &g, &b);
        EXPECT_EQ(Rgb({r, g, b}), c.rgb) << c.h << " " << c.s << " " << c.l;
    }
}

TEST(ColorModels, ChooserScales)
{
    struct Case { Rgb rgb, hsl; };
    // Hue runs 0 to 959, saturation and lightness 0 to 960. Grey 128 gives lightness 128 / 255 *
    // 960 = 481.9, so 482.
    const Case cases[] = {
        {{255, 0, 0}, {0, 960, 480}},
        {{0, 0, 255}, {639, 960, 480}},
        {{128, 128, 128}, {0, 0, 482}},
        {{0, 0, 0}, {0, 0, 0}},
        {{255, 255, 255}, {0, 0, 960}},
    };
    for (const Case& c : cases) {
        int h, s, l;
        RgbToHslScaled(c.rgb[0], c.rgb[1], c.rgb[2], &h, &s, &l);
        EXPECT_EQ(Rgb({h, s, l}), c.hsl) << c.rgb[0] << "," << c.rgb[1] << "," << c.rgb[2];
    }
    int r, g, b;
    // The scaled inverse must rebuild pure red from its own scaled values.
    HslToRgbScaled(0, 960, 480, &r, &g, &b);
    EXPECT_EQ(Rgb({r, g, b}), Rgb({255, 0, 0}));
}

TEST(ColorModels, HslRoundTripsOverAGridOfColours)
{
    ForCoarseGrid([](uint8_t r, uint8_t g, uint8_t b) {
        float h, s, l;
        RgbToHsl(r, g, b, &h, &s, &l);
        // Hue must stay below 1 so that red does not come back as both 0 and 1.
        ASSERT_TRUE(h >= 0.0f && h < 1.0f && s >= 0.0f && s <= 1.0f && l >= 0.0f && l <= 1.0f);
        int r2, g2, b2;
        HslToRgb(h, s, l, &r2, &g2, &b2);
        // At float precision the round trip must be exact for every grid colour.
        EXPECT_EQ(Rgb({r2, g2, b2}), AsRgb(r, g, b));

        // The integer scales are coarser than 8 bits of hue, so allow one step back.
        int hs, ss, ls;
        RgbToHslScaled(r, g, b, &hs, &ss, &ls);
        HslToRgbScaled(hs, ss, ls, &r2, &g2, &b2);
        EXPECT_NEAR(r2, r, 1);
        EXPECT_NEAR(g2, g, 1);
        EXPECT_NEAR(b2, b, 1);
    });
}

TEST(ColorModels, HslToRgbNeverConvertsAnUnrepresentableFloat)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {nan, inf, -inf, -1.0f, 2.0f, 1e30f, 0.5f};
    // Every mix of NaN, infinities and out-of-range values, 343 calls in all, must still give
    // channels in 0 to 255.
    for (float h : values)
        for (float s : values)
            for (float l : values) {
                int r, g, b;
                HslToRgb(h, s, l, &r, &g, &b);
                for (int v : {r, g, b}) ASSERT_TRUE(v >= 0 && v <= 255) << h << " " << s << " " << l;
            }
    int h, s, l;
    // Out-of-range integer channels must also land inside the scaled ranges.
    RgbToHslScaled(INT_MAX, 0, -1000, &h, &s, &l);
    EXPECT_TRUE(h >= 0 && h <= 959 && s >= 0 && s <= 960 && l >= 0 && l <= 960);
}

TEST(ColorModels, CmykToRgb)
{
    struct Case { int c, m, y, k; Rgb rgb; };
    // The cases follow 255 minus (ink * (255 - k) / 255 + k) per channel. Full black ink forces
    // black whatever else is given, and 128 cyan alone leaves red at 127.
    const Case cases[] = {
        {0, 0, 0, 0, {255, 255, 255}},
        {255, 0, 0, 0, {0, 255, 255}},
        {0, 0, 0, 255, {0, 0, 0}},
        {0, 255, 77, 255, {0, 0, 0}},
        {128, 0, 0, 0, {127, 255, 255}},
        {100, 0, 255, 100, {95, 155, 0}}, // 100 * 155 / 255 = 60, plus 100
    };
    for (const Case& c : cases) {
        uint8_t r, g, b;
        CmykToRgb(c.c, c.m, c.y, c.k, &r, &g, &b);
        EXPECT_EQ(AsRgb(r, g, b), c.rgb) << c.c << " " << c.m << " " << c.y << " " << c.k;
    }
}

TEST(ColorModels, LabToSrgbChain)
{
    struct Case { Rgb lab, xyz, linear, srgb; };
    // Each stage of the chain is pinned separately, so a drift shows which conversion moved.
    const Case cases[] = {
        // Relative to the D65 chromaticity, Lab white ends as a light grey, not white.
        {{255, 128, 128}, {80, 84, 91}, {84, 83, 83}, {155, 155, 155}},
        {{0, 128, 128}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        uint8_t x, y, z;
        LabToXyz(uint8_t(c.lab[0]), uint8_t(c.lab[1]), uint8_t(c.lab[2]), &x, &y, &z);
        EXPECT_EQ(AsRgb(x, y, z), c.xyz);
        uint8_t r, g, b;
        XyzToRgb(x, y, z, &r, &g, &b);
        EXPECT_EQ(AsRgb(r, g, b), c.linear);
        ApplySrgbGamma(&r, &g, &b);
        EXPECT_EQ(AsRgb(r, g, b), c.srgb);
    }
}

TEST(ColorModels, XyzToRgbClampsBothWays)
{
    struct Case { Rgb xyz, rgb; };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{0, 255, 0}, {0, 255, 0}},   // negative red and blue sums
        {{255, 0, 0}, {255, 0, 14}},  // 57 * 255 >> 10
        {{0, 0, 255}, {0, 10, 255}},  // 43 * 255 >> 10
    };
    for (const Case& c : cases) {
        uint8_t r, g, b;
        XyzToRgb(uint8_t(c.xyz[0]), uint8_t(c.xyz[1]), uint8_t(c.xyz[2]), &r, &g, &b);
        EXPECT_EQ(AsRgb(r, g, b), c.rgb);
    }
    // Outputs alias the inputs here. The result must match the first chain's linear values, so
    // every input has to be read before any output is written.
    uint8_t x = 80, y = 84, z = 91;
    XyzToRgb(x, y, z, &x, &y, &z);
    EXPECT_EQ(AsRgb(x, y, z), Rgb({84, 83, 83})) << "in place";
}

TEST(ColorModels, SrgbGammaEndsAndToe)
{
    // 1/255 lies above the linear toe's limit, so a linear 1 takes the power branch; both
    // branches give 13 there.
    struct Case { int linear, encoded; };
    // Both ends are fixed points. 128 encodes to 188, and 2 to 22 on the power branch.
    const Case cases[] = {{0, 0}, {255, 255}, {1, 13}, {2, 22}, {128, 188}};
    for (const Case& c : cases) {
        uint8_t r = uint8_t(c.linear), g = r, b = r;
        ApplySrgbGamma(&r, &g, &b);
        EXPECT_EQ(AsRgb(r, g, b), Rgb({c.encoded, c.encoded, c.encoded})) << c.linear;
    }
}

TEST(ColorModels, CmyAndCmyk)
{
    // CMY is 255 minus each channel, so applying RgbToCmy twice and its inverse both return the
    // grid colour.
    ForCoarseGrid([](uint8_t r, uint8_t g, uint8_t b) {
        uint8_t c, m, y, r2, g2, b2;
        RgbToCmy(r, g, b, &c, &m, &y);
        EXPECT_EQ(AsRgb(c, m, y), AsRgb(255 - r, 255 - g, 255 - b));
        RgbToCmy(c, m, y, &r2, &g2, &b2);
        EXPECT_EQ(AsRgb(r2, g2, b2), AsRgb(r, g, b));
        CmyToRgb(c, m, y, &r2, &g2, &b2);
        EXPECT_EQ(AsRgb(r2, g2, b2), AsRgb(r, g, b));
    });

    struct Case { Rgb rgb; std::array<int, 4> cmyk, simple; };
    // Full CMYK rescales the inks by 255 - k; the simple form only subtracts k. For (128, 64, 0),
    // k = 127, simple gives 0, 64, 128. The full form gives magenta 64 * 255 / 128 = 127 and
    // yellow 128 * 255 / 128 = 255.
    const Case cases[] = {
        {{255, 255, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {{0, 0, 0}, {255, 255, 255, 255}, {0, 0, 0, 255}},
        {{255, 0, 0}, {0, 255, 255, 0}, {0, 255, 255, 0}},
        {{128, 64, 0}, {0, 127, 255, 127}, {0, 64, 128, 127}},
    };
    for (const Case& t : cases) {
        uint8_t c, m, y, k;
        RgbToCmyk(uint8_t(t.rgb[0]), uint8_t(t.rgb[1]), uint8_t(t.rgb[2]), &c, &m, &y, &k);
        EXPECT_EQ((std::array<int, 4>{c, m, y, k}), t.cmyk);
        RgbToCmykSimple(uint8_t(t.rgb[0]), uint8_t(t.rgb[1]), uint8_t(t.rgb[2]), &c, &m, &y, &k);
        EXPECT_EQ((std::array<int, 4>{c, m, y, k}), t.simple);
    }

    struct SimpleCase { int c, m, y, k; Rgb rgb; };
    // The simple inverse is 255 - ink - k, clamped: (200, 0, 0, 100) gives -45, clamped to 0, for
    // red and 155 for green and blue. The extreme int cases must stay defined.
    const SimpleCase simpleCases[] = {
        {0, 64, 128, 127, {128, 64, 0}},
        {200, 0, 0, 100, {0, 155, 155}},
        {-10, 255, 0, 0, {255, 0, 255}},
        {INT_MAX, INT_MIN, 0, INT_MAX, {0, 255, 0}},
    };
    for (const SimpleCase& t : simpleCases) {
        uint8_t r, g, b;
        CmykToRgbSimple(t.c, t.m, t.y, t.k, &r, &g, &b);
        EXPECT_EQ(AsRgb(r, g, b), t.rgb);
    }
}

TEST(ColorModels, HsiPrimariesAndGreys)
{
    struct Case { Rgb rgb, hsi; };
    // Hue falls in thirds of 255 (0, 85, 170), and intensity is the channel mean, 255 / 3 = 85.
    const Case cases[] = {
        {{255, 0, 0}, {0, 255, 85}},
        {{0, 255, 0}, {85, 255, 85}},
        {{0, 0, 255}, {170, 255, 85}},
    };
    for (const Case& c : cases) {
        uint8_t h, s, i, r, g, b;
        RgbToHsi(uint8_t(c.rgb[0]), uint8_t(c.rgb[1]), uint8_t(c.rgb[2]), &h, &s, &i);
        EXPECT_EQ(AsRgb(h, s, i), c.hsi);
        HsiToRgb(h, s, i, &r, &g, &b);
        EXPECT_EQ(AsRgb(r, g, b), c.rgb);
    }
    // Some greys, (3, 3, 3) among them, keep a rounding residue of saturation and would reach
    // arccos(0 / 0); every grey must come out without hue or saturation.
    for (int v = 0; v < 256; ++v) {
        uint8_t h, s, i;
        RgbToHsi(uint8_t(v), uint8_t(v), uint8_t(v), &h, &s, &i);
        EXPECT_EQ(AsRgb(h, s, i), AsRgb(0, 0, v));
    }
}

TEST(ColorModels, YuvAndYiq)
{
    struct Case { Rgb rgb, yuv, yiq; };
    // White has chroma 0 and red's luma is 0.299 * 255, so 76. Chroma that would be negative
    // clamps to 0 rather than wrapping.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {{255, 255, 255}, {255, 0, 0}, {255, 0, 0}},
        {{255, 0, 0}, {76, 0, 157}, {76, 152, 54}}, // negative U clamps to 0
        {{0, 0, 255}, {29, 111, 0}, {29, 0, 79}},
    };
    for (const Case& c : cases) {
        uint8_t a, b, d;
        RgbToYuv(uint8_t(c.rgb[0]), uint8_t(c.rgb[1]), uint8_t(c.rgb[2]), &a, &b, &d);
        EXPECT_EQ(AsRgb(a, b, d), c.yuv);
        RgbToYiq(uint8_t(c.rgb[0]), uint8_t(c.rgb[1]), uint8_t(c.rgb[2]), &a, &b, &d);
        EXPECT_EQ(AsRgb(a, b, d), c.yiq);
    }
    uint8_t r, g, b;
    // Luma alone rebuilds white; a full V with no luma gives pure red.
    YuvToRgb(255, 0, 0, &r, &g, &b);
    EXPECT_EQ(AsRgb(r, g, b), Rgb({255, 255, 255}));
    YuvToRgb(0, 0, 255, &r, &g, &b);
    EXPECT_EQ(AsRgb(r, g, b), Rgb({255, 0, 0}));
    YiqToRgb(255, 0, 0, &r, &g, &b);
    EXPECT_EQ(AsRgb(r, g, b), Rgb({255, 255, 255}));
    YiqToRgb(128, 255, 0, &r, &g, &b);
    EXPECT_EQ(AsRgb(r, g, b), Rgb({255, 59, 0}));
}

TEST(ColorModels, XyzFamily)
{
    uint8_t X, Y, Z;
    RgbToXyz(255, 255, 255, &X, &Y, &Z);
    EXPECT_EQ(AsRgb(X, Y, Z), Rgb({242, 255, 255})) << "Z's sum 277 clamps";
    RgbToXyz(0, 0, 0, &X, &Y, &Z);
    EXPECT_EQ(AsRgb(X, Y, Z), Rgb({0, 0, 0}));

    struct Case { Rgb xyz; std::array<int, 2> xy, uv1960, uv1976; };
    // For (100, 100, 100) each chromaticity is a third: 255 / 3 = 85.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0}, {0, 0}, {0, 0}}, // black: no chromaticity, 0 by choice
        {{100, 100, 100}, {85, 85}, {53, 80}, {53, 120}}, // d = 12 * 85 - 2 * 85 + 765
        {{255, 0, 0}, {255, 0}, {255, 0}, {255, 0}}, // u = 1020 clamps
        {{0, 255, 0}, {0, 255}, {0, 102}, {0, 153}},
    };
    for (const Case& c : cases) {
        uint8_t a, b;
        const uint8_t x = uint8_t(c.xyz[0]), y = uint8_t(c.xyz[1]), z = uint8_t(c.xyz[2]);
        XyzToChromaticity(x, y, z, &a, &b);
        EXPECT_EQ((std::array<int, 2>{a, b}), c.xy);
        XyzToUv1960(x, y, z, &a, &b);
        EXPECT_EQ((std::array<int, 2>{a, b}), c.uv1960);
        XyzToUv1976(x, y, z, &a, &b);
        EXPECT_EQ((std::array<int, 2>{a, b}), c.uv1976);
    }

    struct LabCase { Rgb xyz, lab; };
    const LabCase labCases[] = {
        {{0, 0, 0}, {0, 128, 128}},
        {{255, 255, 255}, {255, 128, 128}},
        {{1, 1, 1}, {9, 128, 128}},           // linear part: 903.3 / 255 * 2.55
        {{255, 0, 0}, {0, 255, 128}},         // a clamps at 255
        {{0, 0, 255}, {0, 128, 0}},           // b clamps at 0
    };
    for (const LabCase& c : labCases) {
        uint8_t L, a, b;
        XyzToLab(uint8_t(c.xyz[0]), uint8_t(c.xyz[1]), uint8_t(c.xyz[2]), &L, &a, &b);
        EXPECT_EQ(AsRgb(L, a, b), c.lab);
    }
}

// Runs every conversion over the coarse grid; under UBSan this proves that no float outside
// an int's range and no NaN is ever converted, and that no sum overflows.
TEST(ColorModels, EveryConversionIsDefinedOverACoarseSweep)
{
    // The three grid values are reused as input to every model. Only the range checks matter here;
    // the other outputs are thrown away.
    ForCoarseGrid([](uint8_t p, uint8_t q, uint8_t t) {
        int i0, i1, i2;
        float f0, f1, f2;
        uint8_t b0, b1, b2, b3;
        HslToRgb(p / 255.0f, q / 255.0f, t / 255.0f, &i0, &i1, &i2);
        for (int v : {i0, i1, i2}) ASSERT_TRUE(v >= 0 && v <= 255);
        // Scales each value onto the chooser ranges: 0 to 959 for hue, 0 to 960 for the others.
        HslToRgbScaled(p * 959 / 255, q * 960 / 255, t * 960 / 255, &i0, &i1, &i2);
        for (int v : {i0, i1, i2}) ASSERT_TRUE(v >= 0 && v <= 255);
        RgbToHsl(p, q, t, &f0, &f1, &f2);
        RgbToHslScaled(p, q, t, &i0, &i1, &i2);
        ASSERT_TRUE(i0 >= 0 && i0 <= 959 && i1 >= 0 && i1 <= 960 && i2 >= 0 && i2 <= 960);
        // Black ink steps through the same 16 values, so both CMYK inverses see 65536
        // combinations.
        for (int k = 0; k < 256; k += 17) {
            CmykToRgb(p, q, t, k, &b0, &b1, &b2);
            CmykToRgbSimple(p, q, t, k, &b0, &b1, &b2);
        }
        LabToXyz(p, q, t, &b0, &b1, &b2);
        XyzToRgb(p, q, t, &b0, &b1, &b2);
        b0 = p, b1 = q, b2 = t;
        ApplySrgbGamma(&b0, &b1, &b2);
        RgbToCmy(p, q, t, &b0, &b1, &b2);
        CmyToRgb(p, q, t, &b0, &b1, &b2);
        RgbToCmyk(p, q, t, &b0, &b1, &b2, &b3);
        RgbToCmykSimple(p, q, t, &b0, &b1, &b2, &b3);
        RgbToHsi(p, q, t, &b0, &b1, &b2);
        HsiToRgb(p, q, t, &b0, &b1, &b2);
        RgbToYuv(p, q, t, &b0, &b1, &b2);
        YuvToRgb(p, q, t, &b0, &b1, &b2);
        RgbToYiq(p, q, t, &b0, &b1, &b2);
        YiqToRgb(p, q, t, &b0, &b1, &b2);
        RgbToXyz(p, q, t, &b0, &b1, &b2);
        XyzToChromaticity(p, q, t, &b0, &b1);
        XyzToUv1960(p, q, t, &b0, &b1);
        XyzToUv1976(p, q, t, &b0, &b1);
        XyzToLab(p, q, t, &b0, &b1, &b2);
    });
}
