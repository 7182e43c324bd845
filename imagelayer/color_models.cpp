/*
 * Converts single colours between 8-bit RGB and HSL, HSI, CMY/CMYK, YUV, YIQ, CIE XYZ,
 * chromaticity, UCS and Lab; each function stands alone and none keeps state. Float results reach
 * bytes through FractionToByte or TruncClamped, so values out of range or not a number clamp
 * instead of reaching an int conversion. The fixed-point paths go through FixedPointRow and then
 * ClampToByte. The Lab display chain runs LabToXyz, then XyzToRgb, then ApplySrgbGamma on the same
 * three bytes.
 */
#include "imagelayer/color_models.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Constants are the single-precision values nearest to the exact fractions.
constexpr float kInv255 = static_cast<float>(1.0 / 255.0);
constexpr float kOneThird = static_cast<float>(1.0 / 3.0);
constexpr float kTwoThirds = static_cast<float>(2.0 / 3.0);
constexpr float kTwoPi = static_cast<float>(2.0 * std::numbers::pi);
constexpr float kInvTwoPi = static_cast<float>(1.0 / (2.0 * std::numbers::pi));
constexpr float kPiThirds = static_cast<float>(std::numbers::pi / 3.0);
constexpr float kTwoPiThirds = static_cast<float>(2.0 * std::numbers::pi / 3.0);
constexpr float kFourPiThirds = static_cast<float>(4.0 * std::numbers::pi / 3.0);
constexpr float kLabEpsilon = 0.008856f;
constexpr float kLabKappa = 903.3f;
constexpr float kLabSlope = 7.787f;
constexpr float kLabOffset = static_cast<float>(16.0 / 116.0);

// Truncates toward zero and clamps to 0..max; NaN gives 0, so no float reaches an int
// conversion outside the int's range.
int TruncClamped(float x, int max)
{
    // The test is a negated comparison so that NaN, for which every comparison is false, lands
    // here with the negatives and gives 0.
    if (!(x > 0.0f)) return 0;
    if (x >= static_cast<float>(max)) return max;
    return static_cast<int>(x);
}

uint8_t TruncToByte(float x)
{
    return static_cast<uint8_t>(TruncClamped(x, 255));
}

uint8_t FractionToByte(float f)
{
    // Rounds to nearest: 0.5 gives trunc(128.0) = 128, 1.0 gives 255, and anything below 0 or
    // above 1 clamps.
    return TruncToByte(f * 255.0f + 0.5f);
}

uint8_t ClampToByte(int v)
{
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

float ByteToFraction(int v)
{
    return static_cast<float>(v) * kInv255;
}

float Cube(float v)
{
    return v * v * v;
}

// One component of HSL to RGB; t is the hue shifted for that component.
int HslComponent(float p, float q, float t)
{
    // Callers pass h plus or minus one third with h in 0..1, so t lies in -1/3..4/3 and one wrap
    // brings it back into 0..1.
    if (t < 0.0f)
        t += 1.0f;
    else if (t > 1.0f)
        t -= 1.0f;
    float v;
    // A trapezoid over the turn: a ramp from p up to q over the first sixth, q until one half, a
    // ramp back down to p until two thirds, then p.
    if (6.0f * t < 1.0f)
        v = p + (q - p) * t * 6.0f;
    else if (2.0f * t < 1.0f)
        v = q;
    else if (3.0f * t < 2.0f)
        v = p + (q - p) * (kTwoThirds - t) * 6.0f;
    else
        v = p;
    return TruncClamped(v * 255.0f + 0.5f, 255);
}

// The component raised above the intensity in HSI, for a hue within its 120-degree sector.
float HsiRaised(float i, float s, float hue)
{
    return i * (1.0f + s * std::cos(hue) / std::cos(kPiThirds - hue));
}

// CIE lightness function of a fraction: cube root above the threshold, linear below.
float LabF(float t)
{
    return t >= kLabEpsilon ? std::cbrt(t) : kLabSlope * t + kLabOffset;
}

// The inverse of LabF for X and Z.
float LabFInverse(float f)
{
    const float cube = Cube(f);
    // Below the threshold this undoes LabF's linear branch: f = 7.787 t + 16/116 gives t = (f -
    // 16/116) / 7.787.
    return cube > kLabEpsilon ? cube : (f - kLabOffset) * static_cast<float>(1.0 / 7.787);
}

// 1024-scaled matrix row applied to three bytes; the shift keeps the sign.
int FixedPointRow(int c0, int c1, int c2, int a, int b, int c)
{
    // A negative sum stays negative, and ClampToByte then turns it into 0: XyzToRgb's red row on
    // (0, 255, 0) gives -401370 >> 10 = -392, which becomes 0.
    return (c0 * a + c1 * b + c2 * c) >> 10;
}

// Chromaticity on the byte scale, 0 for black.
void Chromaticity(int X, int Y, int Z, int* x, int* y)
{
    // With byte inputs the sum is zero only for black, which would otherwise divide by zero, so
    // black gives 0, 0.
    const int sum = X + Y + Z;
    *x = sum == 0 ? 0 : std::min(255 * X / sum, 255);
    *y = sum == 0 ? 0 : std::min(255 * Y / sum, 255);
}

// CIE UCS u, v on the byte scale; vFactor picks the 1960 or 1976 v.
void Ucs(int X, int Y, int Z, int vFactor, uint8_t* u, uint8_t* v)
{
    int x, y;
    Chromaticity(X, Y, Z, &x, &y);
    // These are the CIE forms u = 4x / (-2x + 12y + 3) and v = 6y or 9y over the same denominator,
    // with x and y taken as bytes, so the 3 becomes 765 and the numerators 4, 6 and 9 times 255
    // become 1020, 1530 and 2295. For x = y = 85, d = 1615, u = 53 and the 1960 v = 80; for x =
    // 255, y = 0, d = 255 and u = 1020 clamps to 255.
    const int d = 12 * y - 2 * x + 765; // at least 255 for x, y in 0..255
    *u = ClampToByte(1020 * x / d);
    *v = ClampToByte(vFactor * y / d);
}

} // namespace

void HslToRgb(float h, float s, float l, int* r, int* g, int* b)
{
    // Zero saturation is a grey: all three components take the lightness, so 0.5 gives 128.
    if (s == 0.0f) {
        *r = *g = *b = TruncClamped(0.5f + 255.0f * l, 255);
        return;
    }
    // q is the upper and p the lower component level. For h = 0, s = 1, l = 0.5 this gives q = 1
    // and p = 0, so red is 255 and green and blue are 0.
    const float q = l < 0.5f ? l * (1.0f + s) : l + s - l * s;
    const float p = 2.0f * l - q;
    *r = HslComponent(p, q, h + kOneThird);
    *g = HslComponent(p, q, h);
    *b = HslComponent(p, q, h - kOneThird);
}

void HslToRgbScaled(int h, int s, int l, int* r, int* g, int* b)
{
    // Hue is divided by 959 and the others by 960, matching RgbToHslScaled, which rounds back onto
    // 0..959 and 0..960.
    HslToRgb(static_cast<float>(h) * static_cast<float>(1.0 / 959.0),
             static_cast<float>(s) * static_cast<float>(1.0 / 960.0),
             static_cast<float>(l) * static_cast<float>(1.0 / 960.0), r, g, b);
}

void RgbToHsl(int r, int g, int b, float* h, float* s, float* l)
{
    const float R = ByteToFraction(r), G = ByteToFraction(g), B = ByteToFraction(b);
    const float mn = std::min({R, G, B});
    const float mx = std::max({R, G, B});
    *l = (mx + mn) * 0.5f;
    // A grey has equal maximum and minimum and gets hue and saturation 0, so a grey's hue carries
    // nothing back.
    if (mx == mn) {
        *h = 0.0f;
        *s = 0.0f;
        return;
    }
    const float d = mx - mn;
    *s = *l < 0.5f ? d / (mx + mn) : d / (2.0f - mx - mn);
    float hue;
    // Hue is measured in sixths of a turn from the largest component; on ties the first test wins.
    // Pure green gives (0 - 0) / 1 + 2 = 2, which is one third of a turn.
    if (R == mx)
        hue = (G - B) / d;
    else if (G == mx)
        hue = (B - R) / d + 2.0f;
    else
        hue = (R - G) / d + 4.0f;
    hue /= 6.0f;
    // Only the red sextant can go negative (G < B), and adding one turn brings it into 0..1.
    if (hue < 0.0f) hue += 1.0f;
    *h = hue;
}

void RgbToHslScaled(int r, int g, int b, int* h, int* s, int* l)
{
    float hf, sf, lf;
    // Pure red comes out as h = 0, s = 960 and l = trunc(480.5) = 480.
    RgbToHsl(r, g, b, &hf, &sf, &lf);
    *h = TruncClamped(hf * 959.0f + 0.5f, 959);
    *s = TruncClamped(sf * 960.0f + 0.5f, 960);
    *l = TruncClamped(lf * 960.0f + 0.5f, 960);
}

void CmykToRgb(int c, int m, int y, int k, uint8_t* r, uint8_t* g, uint8_t* b)
{
    // 64-bit so that no int argument can overflow the product.
    const auto channel = [k](int ink) {
        // v is the ink after black: k plus the ink's share of what black leaves. For c = 128 and k
        // = 64, 128 * 191 / 255 = 95, plus 64 gives 159, so red is 96; k = 255 gives v = 255 and
        // red 0.
        const int64_t v = std::min<int64_t>(int64_t{ink} * (255 - int64_t{k}) / 255 + k, 255);
        return static_cast<uint8_t>(255 - v);
    };
    *r = channel(c);
    *g = channel(m);
    *b = channel(y);
}

void LabToXyz(uint8_t L, uint8_t a, uint8_t b, uint8_t* X, uint8_t* Y, uint8_t* Z)
{
    const float lightness = static_cast<float>(L) * static_cast<float>(100.0 / 255.0);
    float fy = (lightness + 16.0f) * static_cast<float>(1.0 / 116.0);
    float yr = Cube(fy);
    // Dark lightness falls on the linear segment. For L = 0, fy cubed is (16/116)^3, below the
    // threshold, so yr becomes 0 and fy stays 16/116; with a and b at 128, X, Y and Z all come out
    // 0.
    if (!(yr > kLabEpsilon)) {
        yr = lightness * static_cast<float>(1.0 / 903.3);
        fy = yr < kLabEpsilon ? kLabSlope * yr + kLabOffset : std::cbrt(yr);
    }
    // a and b are stored with 128 as zero.
    const float fx = static_cast<float>(a - 128) * static_cast<float>(1.0 / 500.0) + fy;
    const float fz = fy - static_cast<float>(b - 128) * static_cast<float>(1.0 / 200.0);
    // Scaled by the chromaticity of the D65 white point.
    *X = FractionToByte(LabFInverse(fx) * 0.3127f);
    *Y = FractionToByte(yr * 0.329f);
    *Z = FractionToByte(LabFInverse(fz) * 0.3583f);
}

void XyzToRgb(uint8_t X, uint8_t Y, uint8_t Z, uint8_t* r, uint8_t* g, uint8_t* b)
{
    // The inputs are copies, so the outputs may alias the caller's inputs.
    *r = ClampToByte(FixedPointRow(3318, -1574, -510, X, Y, Z));
    *g = ClampToByte(FixedPointRow(-993, 1921, 43, X, Y, Z));
    *b = ClampToByte(FixedPointRow(57, -209, 1083, X, Y, Z));
}

void ApplySrgbGamma(uint8_t* r, uint8_t* g, uint8_t* b)
{
    // Since 1/255 is above 0.0031308, only a 0 byte takes the linear branch. A byte of 128 becomes
    // 0.502, encodes to about 0.737 and ends as 188.
    for (uint8_t* component : {r, g, b}) {
        const float v = ByteToFraction(*component);
        const float encoded = v < 0.0031308f
            ? 12.92f * v
            : 1.055f * std::pow(v, static_cast<float>(1.0 / 2.4)) - 0.055f;
        *component = FractionToByte(encoded);
    }
}

void RgbToCmy(uint8_t r, uint8_t g, uint8_t b, uint8_t* c, uint8_t* m, uint8_t* y)
{
    *c = static_cast<uint8_t>(255 - r);
    *m = static_cast<uint8_t>(255 - g);
    *y = static_cast<uint8_t>(255 - b);
}

void CmyToRgb(uint8_t c, uint8_t m, uint8_t y, uint8_t* r, uint8_t* g, uint8_t* b)
{
    // Inverting each byte is its own inverse, so the same function serves both directions.
    RgbToCmy(c, m, y, r, g, b);
}

void RgbToCmyk(uint8_t r, uint8_t g, uint8_t b, uint8_t* c, uint8_t* m, uint8_t* y, uint8_t* k)
{
    RgbToCmy(r, g, b, c, m, y);
    *k = std::min({*c, *m, *y});
    // For pure black all three inks stay 255, and returning here keeps a zero 255 - k out of the
    // divisor below.
    if (*k == 255) return;
    // Rescales the ink left over onto the range above black. For rgb (64, 128, 192), CMY is 191,
    // 127, 63 and k = 63, so the inks become 170, 85 and 0.
    const auto underColour = [kk = int{*k}](uint8_t ink) {
        return static_cast<uint8_t>((ink - kk) * 255 / (255 - kk));
    };
    *c = underColour(*c);
    *m = underColour(*m);
    *y = underColour(*y);
}

void RgbToCmykSimple(uint8_t r, uint8_t g, uint8_t b, uint8_t* c, uint8_t* m, uint8_t* y, uint8_t* k)
{
    // The same split without rescaling: rgb (64, 128, 192) gives 128, 64, 0 with k = 63. Because k
    // is the minimum, no subtraction wraps.
    RgbToCmy(r, g, b, c, m, y);
    *k = std::min({*c, *m, *y});
    *c = static_cast<uint8_t>(*c - *k);
    *m = static_cast<uint8_t>(*m - *k);
    *y = static_cast<uint8_t>(*y - *k);
}

void CmykToRgbSimple(int c, int m, int y, int k, uint8_t* r, uint8_t* g, uint8_t* b)
{
    // 64-bit so that no int argument can overflow the sum.
    const auto channel = [k](int ink) {
        // Ink and black add, and any sum of 255 or more gives 0.
        return static_cast<uint8_t>(std::clamp<int64_t>(255 - (int64_t{ink} + k), 0, 255));
    };
    *r = channel(c);
    *g = channel(m);
    *b = channel(y);
}

void RgbToHsi(uint8_t r, uint8_t g, uint8_t b, uint8_t* h, uint8_t* s, uint8_t* i)
{
    const float R = ByteToFraction(r), G = ByteToFraction(g), B = ByteToFraction(b);
    const float intensity = (R + G + B) / 3.0f;
    float hue = 0.0f, saturation = 0.0f;
    // Black has zero intensity, which would divide by zero, so it keeps hue and saturation 0.
    if (intensity != 0.0f) {
        saturation = 1.0f - std::min({R, G, B}) / intensity;
        const float denominator = std::sqrt((R - G) * (R - G) + (R - B) * (G - B));
        // Only greys have a zero denominator; rounding can leave them a tiny saturation.
        if (saturation == 0.0f || denominator == 0.0f) {
            saturation = 0.0f;
        } else {
            const float theta = std::acos(((R - G) + (R - B)) / 2.0f / denominator);
            // Theta covers half a turn; when blue exceeds green the hue is 2π - theta instead. For
            // pure green the acos argument is -0.5, so theta = 2π/3 and the hue is a third of a
            // turn, byte 85; for pure red theta is 0.
            hue = (B <= G ? theta : kTwoPi - theta) * kInvTwoPi;
        }
    }
    *h = FractionToByte(hue);
    *s = FractionToByte(saturation);
    *i = FractionToByte(intensity);
}

void HsiToRgb(uint8_t h, uint8_t s, uint8_t i, uint8_t* r, uint8_t* g, uint8_t* b)
{
    const float hue = static_cast<float>(h) * static_cast<float>(2.0 * std::numbers::pi / 255.0);
    const float S = static_cast<float>(s) / 255.0f;
    const float I = static_cast<float>(i) / 255.0f;
    const float low = I * (1.0f - S);
    float R, G, B;
    // In each 120-degree sector one component is I(1 - S), one is raised by HsiRaised, and the
    // third makes the sum 3I. h = 0, s = 255, i = 85 gives I = 1/3 and S = 1, so red is 1, green 0
    // and blue 0.
    if (hue < kTwoPiThirds) {
        B = low;
        R = HsiRaised(I, S, hue);
        G = 3.0f * I - (R + B);
    } else if (hue < kFourPiThirds) {
        R = low;
        G = HsiRaised(I, S, hue - kTwoPiThirds);
        B = 3.0f * I - (R + G);
    } else {
        G = low;
        B = HsiRaised(I, S, hue - kFourPiThirds);
        R = 3.0f * I - (G + B);
    }
    *r = FractionToByte(R);
    *g = FractionToByte(G);
    *b = FractionToByte(B);
}

void RgbToYuv(uint8_t r, uint8_t g, uint8_t b, uint8_t* y, uint8_t* u, uint8_t* v)
{
    // No offset is added, so a negative result, such as U for pure red, comes out 0 and a result
    // above 1 comes out 255.
    const float R = ByteToFraction(r), G = ByteToFraction(g), B = ByteToFraction(b);
    *y = FractionToByte(0.299f * R + 0.587f * G + 0.114f * B);
    *u = FractionToByte(-0.147f * R - 0.289f * G + 0.437f * B);
    *v = FractionToByte(0.615f * R - 0.515f * G - 0.1f * B);
}

void YuvToRgb(uint8_t y, uint8_t u, uint8_t v, uint8_t* r, uint8_t* g, uint8_t* b)
{
    const float Y = ByteToFraction(y), U = ByteToFraction(u), V = ByteToFraction(v);
    *r = FractionToByte(Y + 1.14f * V);
    *g = FractionToByte(Y - 0.394f * U - 0.581f * V);
    *b = FractionToByte(Y + 2.028f * U);
}

void RgbToYiq(uint8_t r, uint8_t g, uint8_t b, uint8_t* y, uint8_t* i, uint8_t* q)
{
    const float R = ByteToFraction(r), G = ByteToFraction(g), B = ByteToFraction(b);
    *y = FractionToByte(0.299f * R + 0.587f * G + 0.114f * B);
    *i = FractionToByte(0.596f * R - 0.274f * G - 0.322f * B);
    *q = FractionToByte(0.212f * R - 0.523f * G + 0.311f * B);
}

void YiqToRgb(uint8_t y, uint8_t i, uint8_t q, uint8_t* r, uint8_t* g, uint8_t* b)
{
    const float Y = ByteToFraction(y), I = ByteToFraction(i), Q = ByteToFraction(q);
    *r = FractionToByte(Y + 0.956f * I + 0.621f * Q);
    *g = FractionToByte(Y - 0.272f * I - 0.647f * Q);
    *b = FractionToByte(Y - 1.105f * I + 1.702f * Q);
}

// The Y row sums to 1024, so white gives exactly 255. The Z row sums to 1115, so white gives 255 *
// 1115 >> 10 = 277 before ClampToByte.
void RgbToXyz(uint8_t r, uint8_t g, uint8_t b, uint8_t* X, uint8_t* Y, uint8_t* Z)
{
    *X = static_cast<uint8_t>(FixedPointRow(422, 366, 185, r, g, b)); // at most 242
    *Y = ClampToByte(FixedPointRow(218, 732, 74, r, g, b));
    *Z = ClampToByte(FixedPointRow(20, 122, 973, r, g, b));
}

void XyzToChromaticity(uint8_t X, uint8_t Y, uint8_t Z, uint8_t* x, uint8_t* y)
{
    int cx, cy;
    Chromaticity(X, Y, Z, &cx, &cy);
    *x = static_cast<uint8_t>(cx);
    *y = static_cast<uint8_t>(cy);
}

void XyzToUv1960(uint8_t X, uint8_t Y, uint8_t Z, uint8_t* u, uint8_t* v)
{
    Ucs(X, Y, Z, 1530, u, v);
}

void XyzToUv1976(uint8_t X, uint8_t Y, uint8_t Z, uint8_t* u, uint8_t* v)
{
    Ucs(X, Y, Z, 2295, u, v);
}

void XyzToLab(uint8_t X, uint8_t Y, uint8_t Z, uint8_t* L, uint8_t* a, uint8_t* b)
{
    const float x = ByteToFraction(X), y = ByteToFraction(Y), z = ByteToFraction(Z);
    // White (255, 255, 255) gives L = 255 and a = b = 128, since x, y and z are then equal.
    const float lightness = y > kLabEpsilon ? 116.0f * std::cbrt(y) - 16.0f : kLabKappa * y;
    const float fy = LabF(y);
    *L = TruncToByte(lightness * 2.55f + 0.5f);
    *a = TruncToByte(500.0f * (LabF(x) - fy) + 128.0f + 0.5f);
    *b = TruncToByte(200.0f * (fy - LabF(z)) + 128.0f + 0.5f);
}
