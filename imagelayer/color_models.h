#pragma once
// Stateless conversions between 8-bit RGB and other colour models.
//
// Float arithmetic is single precision throughout, so every machine gives the same bytes.
// A fraction becomes a byte as trunc(fraction * 255 + 0.5), clamped to 0..255; a value that is
// not a number becomes 0. Fixed-point matrices hold coefficients times 1024.

#include <cstdint>

// HSL on fractions: hue as a fraction of a turn, saturation and lightness 0..1.
void HslToRgb(float h, float s, float l, int* r, int* g, int* b);
void RgbToHsl(int r, int g, int b, float* h, float* s, float* l);

// HSL on the colour chooser's integer scales: hue 0..959, saturation and lightness 0..960.
void HslToRgbScaled(int h, int s, int l, int* r, int* g, int* b);
void RgbToHslScaled(int r, int g, int b, int* h, int* s, int* l);

// Inks 0..255, 255 meaning full ink; black ink 255 gives black whatever the other inks.
void CmykToRgb(int c, int m, int y, int k, uint8_t* r, uint8_t* g, uint8_t* b);

// The Lab-to-sRGB chain: Lab bytes (L scaled to 0..255, a and b offset by 128) to XYZ bytes
// relative to the D65 white, XYZ to linear RGB, then the sRGB transfer curve in place.
void LabToXyz(uint8_t L, uint8_t a, uint8_t b, uint8_t* X, uint8_t* Y, uint8_t* Z);
void XyzToRgb(uint8_t X, uint8_t Y, uint8_t Z, uint8_t* r, uint8_t* g, uint8_t* b);
void ApplySrgbGamma(uint8_t* r, uint8_t* g, uint8_t* b);

// The rest of the toolbox, all on 8-bit components.
void RgbToCmy(uint8_t r, uint8_t g, uint8_t b, uint8_t* c, uint8_t* m, uint8_t* y);
void CmyToRgb(uint8_t c, uint8_t m, uint8_t y, uint8_t* r, uint8_t* g, uint8_t* b);
void RgbToCmyk(uint8_t r, uint8_t g, uint8_t b, uint8_t* c, uint8_t* m, uint8_t* y, uint8_t* k);
void RgbToCmykSimple(uint8_t r, uint8_t g, uint8_t b, uint8_t* c, uint8_t* m, uint8_t* y, uint8_t* k);
void CmykToRgbSimple(int c, int m, int y, int k, uint8_t* r, uint8_t* g, uint8_t* b);
void RgbToHsi(uint8_t r, uint8_t g, uint8_t b, uint8_t* h, uint8_t* s, uint8_t* i);
void HsiToRgb(uint8_t h, uint8_t s, uint8_t i, uint8_t* r, uint8_t* g, uint8_t* b);
void RgbToYuv(uint8_t r, uint8_t g, uint8_t b, uint8_t* y, uint8_t* u, uint8_t* v);
void YuvToRgb(uint8_t y, uint8_t u, uint8_t v, uint8_t* r, uint8_t* g, uint8_t* b);
void RgbToYiq(uint8_t r, uint8_t g, uint8_t b, uint8_t* y, uint8_t* i, uint8_t* q);
void YiqToRgb(uint8_t y, uint8_t i, uint8_t q, uint8_t* r, uint8_t* g, uint8_t* b);
void RgbToXyz(uint8_t r, uint8_t g, uint8_t b, uint8_t* X, uint8_t* Y, uint8_t* Z);
// Chromaticity and the CIE 1960 / 1976 UCS coordinates on the byte scale; black gives 0, 0.
void XyzToChromaticity(uint8_t X, uint8_t Y, uint8_t Z, uint8_t* x, uint8_t* y);
void XyzToUv1960(uint8_t X, uint8_t Y, uint8_t Z, uint8_t* u, uint8_t* v);
void XyzToUv1976(uint8_t X, uint8_t Y, uint8_t Z, uint8_t* u, uint8_t* v);
// Lab bytes in the encoding LabToXyz reads; no division by a white point.
void XyzToLab(uint8_t X, uint8_t Y, uint8_t Z, uint8_t* L, uint8_t* a, uint8_t* b);
