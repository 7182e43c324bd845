#include "appcore/image/snap_to_line.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

int ColorDistance(uint32_t pixel, int r, int g, int b)
{
    return std::abs(static_cast<int>((pixel >> 16) & 0xFF) - r) + std::abs(static_cast<int>((pixel >> 8) & 0xFF) - g) +
           std::abs(static_cast<int>(pixel & 0xFF) - b);
}

// The window's pixels and its level grid, indexed (x, y) relative to the window.
struct Window {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    std::vector<int16_t> cells;

    size_t At(int x, int y) const { return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x); }
    int16_t Cell(int x, int y) const { return cells[At(x, y)]; }
};

// Every line cell (0) next to a cell of the current level takes the next level, until nothing
// changes: a line cell ends as 1 + its city-block distance to the nearest off-line cell.
void GrowLevels(Window& win)
{
    // Updating in place is the same as pass by pass: a cell raised in this pass holds
    // level + 1, which never matches the level its neighbours are compared with.
    for (int level = 1; level < INT16_MAX - 1; ++level) {
        bool changed = false;
        for (int y = 0; y < win.height; ++y) {
            for (int x = 0; x < win.width; ++x) {
                if (win.Cell(x, y) != 0) continue;
                const bool touches = (x > 0 && win.Cell(x - 1, y) == level) || (x + 1 < win.width && win.Cell(x + 1, y) == level) ||
                                     (y > 0 && win.Cell(x, y - 1) == level) || (y + 1 < win.height && win.Cell(x, y + 1) == level);
                if (touches) {
                    win.cells[win.At(x, y)] = static_cast<int16_t>(level + 1);
                    changed = true;
                }
            }
        }
        if (!changed) return;
    }
}

bool IsLocalMaximum(const Window& win, int x, int y, int value)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if ((dx || dy) && win.Cell(x + dx, y + dy) > value) return false;
    return true;
}

// Walks the Bresenham line from `from` to `to`: it fails when a step goes down, or when two
// steps in a row keep the same level.
bool ClimbsWithoutDescent(const Window& win, PixelPoint from, PixelPoint to)
{
    const int dx = std::abs(to.x - from.x), sx = from.x < to.x ? 1 : -1;
    const int dy = -std::abs(to.y - from.y), sy = from.y < to.y ? 1 : -1;
    int err = dx + dy;
    int x = from.x, y = from.y;
    int previous = win.Cell(x, y);
    bool flatBefore = false;
    while (x != to.x || y != to.y) {
        const int e2 = 2 * err;
        if (e2 >= dy) { err += dy; x += sx; }
        if (e2 <= dx) { err += dx; y += sy; }
        const int value = win.Cell(x, y);
        if (value < previous) return false;
        if (value == previous) {
            if (flatBefore) return false;
            flatBefore = true;
        } else {
            flatBefore = false;
        }
        previous = value;
    }
    return true;
}

}  // namespace

bool SnapToLine(const ImageBitmap& image, Colorref background, int tolerance, PixelPoint& pixel, int w)
{
    const int width = image.Width();
    const int height = image.Height();
    if (image.IsEmpty() || pixel.x < 0 || pixel.y < 0 || pixel.x >= width || pixel.y >= height) return false;
    w = std::max(w, 0);

    const int x0 = std::max(pixel.x - w, 0), x1 = static_cast<int>(std::min<long long>(static_cast<long long>(pixel.x) + w + 1, width));
    const int y0 = std::max(pixel.y - w, 0), y1 = static_cast<int>(std::min<long long>(static_cast<long long>(pixel.y) + w + 1, height));
    Window win;
    win.width = x1 - x0;
    win.height = y1 - y0;
    win.pixels.resize(static_cast<size_t>(win.width) * static_cast<size_t>(win.height));
    win.cells.assign(win.pixels.size(), 0);
    // Only the window is read, so a click costs the same on any image size.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) win.pixels[win.At(x - x0, y - y0)] = GetPixelColor(image, x, y);

    const int bgR = ColorrefRed(background), bgG = ColorrefGreen(background), bgB = ColorrefBlue(background);
    PixelPoint p{pixel.x - x0, pixel.y - y0};

    // Start pixel: the click itself when it is on a stroke, else the nearest stroke pixel.
    if (ColorDistance(win.pixels[win.At(p.x, p.y)], bgR, bgG, bgB) < tolerance) {
        long long bestD2 = -1;
        PixelPoint best{};
        for (int y = 0; y < win.height; ++y)
            for (int x = 0; x < win.width; ++x) {
                if (ColorDistance(win.pixels[win.At(x, y)], bgR, bgG, bgB) <= tolerance) continue;
                const long long d2 = static_cast<long long>(x - p.x) * (x - p.x) + static_cast<long long>(y - p.y) * (y - p.y);
                if (bestD2 < 0 || d2 < bestD2) {
                    bestD2 = d2;
                    best = {x, y};
                }
            }
        if (bestD2 < 0) return false;
        p = best;
    }

    // Line mask: 1 off the line (farther than the tolerance from the start pixel's colour).
    const uint32_t line = win.pixels[win.At(p.x, p.y)];
    const int lr = static_cast<int>((line >> 16) & 0xFF), lg = static_cast<int>((line >> 8) & 0xFF), lb = static_cast<int>(line & 0xFF);
    for (size_t i = 0; i < win.pixels.size(); ++i) win.cells[i] = ColorDistance(win.pixels[i], lr, lg, lb) > tolerance ? 1 : 0;
    GrowLevels(win);

    PixelPoint best = p;
    int bestValue = win.Cell(p.x, p.y);
    long long bestD2 = 0;
    for (int y = 1; y <= win.height - 2; ++y) {
        for (int x = 1; x <= win.width - 2; ++x) {
            const int c = win.Cell(x, y);
            const long long d2 = static_cast<long long>(x - p.x) * (x - p.x) + static_cast<long long>(y - p.y) * (y - p.y);
            if (c < bestValue || (c == bestValue && d2 >= bestD2)) continue;
            if (!IsLocalMaximum(win, x, y, c)) continue;
            if (!ClimbsWithoutDescent(win, p, {x, y})) continue;
            best = {x, y};
            bestValue = c;
            bestD2 = d2;
        }
    }
    pixel = {best.x + x0, best.y + y0};
    return true;
}
