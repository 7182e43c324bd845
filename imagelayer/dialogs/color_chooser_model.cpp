/*
 * Keeps the colour chooser's state, which is the current red, green and blue, the drag state and
 * the field and strip rectangles, and paints the hue-saturation field and the lightness strip from
 * the current colour. The slider setters round-trip through the integer HSL scales. A drag begins
 * with StartDrag, which caches the float HSL of the colour; each TrackPointer then maps the
 * clamped pointer into HSL and rewrites the RGB.
 */
#include "imagelayer/dialogs/color_chooser_model.h"

#include "imagelayer/color_models.h"

#include <algorithm>
#include <climits>

// Accepts leading spaces or tabs, an optional '-', then only digits to the end: "  -12" gives -12,
// while "", "-", "+5" and "12 " give nothing.
std::optional<int> ParseDialogInt(std::wstring_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
    bool negative = false;
    if (i < text.size() && text[i] == L'-') {
        negative = true;
        ++i;
    }
    if (i == text.size()) return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9') return std::nullopt;
        value = value * 10 + (text[i] - L'0');
        // Stopping above INT_MAX + 1 keeps the long long from overflowing and still lets
        // -2147483648 through; a positive 2147483648 is refused after the sign is applied.
        if (value > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > INT_MAX || value < INT_MIN) return std::nullopt;
    return static_cast<int>(value);
}

namespace {

// Packs the components as 0x00RRGGBB.
uint32_t Pixel(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

// A fraction of a span; a span of one pixel is 0 rather than a division by zero.
float Fraction(int offset, int span) { return span > 0 ? float(offset) / float(span) : 0.0f; }

}  // namespace

void ColorChooserModel::Scales(int* h, int* s, int* l) const { RgbToHslScaled(red, green, blue, h, s, l); }

// The other two scales come from the current colour. A grey reports hue 0, so raising a grey's
// saturation starts at red.
void ColorChooserModel::SetHuePosition(int position)
{
    int h, s, l;
    Scales(&h, &s, &l);
    HslToRgbScaled(position, s, l, &red, &green, &blue);
}

void ColorChooserModel::SetSaturationPosition(int position)
{
    int h, s, l;
    Scales(&h, &s, &l);
    HslToRgbScaled(h, position, l, &red, &green, &blue);
}

void ColorChooserModel::SetLightnessPosition(int position)
{
    int h, s, l;
    Scales(&h, &s, &l);
    HslToRgbScaled(h, s, position, &red, &green, &blue);
}

bool ColorChooserModel::StartDrag(int x, int y)
{
    if (state != Idle || !hasPicture) return false;
    if (field.Contains(x, y)) state = DragField;
    else if (strip.Contains(x, y)) state = DragStrip;
    else return false;
    // One to the left of the pointer, so that the TrackPointer call below sees a move and sets the
    // colour at the press point.
    lastX = x - 1;
    lastY = y;
    // Cached so that hue and saturation survive a drag on the strip, and lightness survives a drag
    // on the field, even where the RGB loses them.
    RgbToHsl(red, green, blue, &hue, &saturation, &lightness);
    TrackPointer(x, y);
    return true;
}

bool ColorChooserModel::TrackPointer(int x, int y)
{
    if (state == DragField) {
        // The max keeps std::clamp's upper bound no lower than its lower bound for an inverted
        // rectangle. On the field, rows give hue and columns give saturation.
        x = std::clamp(x, field.left, std::max(field.left, field.right));
        y = std::clamp(y, field.top, std::max(field.top, field.bottom));
        if (x == lastX && y == lastY) return false;
        lastX = x;
        lastY = y;
        HslToRgb(Fraction(y - field.top, field.bottom - field.top), Fraction(x - field.left, field.right - field.left),
                 lightness, &red, &green, &blue);
        return true;
    }
    if (state == DragStrip) {
        x = std::clamp(x, strip.left, std::max(strip.left, strip.right));
        y = std::clamp(y, strip.top, std::max(strip.top, strip.bottom));
        // Only horizontal movement changes lightness.
        if (x == lastX) return false;
        lastX = x;
        lastY = y;
        HslToRgb(hue, saturation, Fraction(x - strip.left, strip.right - strip.left), &red, &green, &blue);
        return true;
    }
    return false;
}

void ColorChooserModel::RenderField(uint32_t* pixels, int n) const
{
    if (n <= 0) return;
    float h, s, l;
    RgbToHsl(red, green, blue, &h, &s, &l);
    // Row i takes hue i/n and column j saturation j/n, both starting at 0, at the colour's current
    // lightness.
    const float step = 1.0f / float(n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            int r, g, b;
            HslToRgb(float(i) * step, float(j) * step, l, &r, &g, &b);
            pixels[size_t(i) * size_t(n) + size_t(j)] = Pixel(r, g, b);
        }
}

void ColorChooserModel::RenderStrip(uint32_t* pixels, int n, int stripRows) const
{
    if (n <= 0) return;
    float h, s, l;
    RgbToHsl(red, green, blue, &h, &s, &l);
    const float step = 1.0f / float(n);
    for (int j = 0; j < n; ++j) {
        int r, g, b;
        // Lightness is (j + 1)/n, so the strip runs from 1/n up to full white.
        HslToRgb(h, s, float(j + 1) * step, &r, &g, &b);
        pixels[j] = Pixel(r, g, b);
    }
    // Row 0 is computed and then copied into the rows below it, so the buffer must hold
    // min(stripRows, n) rows of n pixels.
    for (int row = 1; row < std::min(stripRows, n); ++row)
        std::copy(pixels, pixels + n, pixels + size_t(row) * size_t(n));
}
