#pragma once
// The symbol scan's pipeline, step by step: the window around the click, the foreground and the symbol colour, the distance map, the template, its weights and
// threshold, the parallel match over the image and the merge of close matches. Toolkit-free;
// the same matches in the same order on any number of threads.

#include "appcore/values/colorref.h"
#include "appcore/scanning/symbol_match.h"
#include "imagelayer/bitmap.h"
#include "imagelayer/pixel_memory.h"

#include <array>
#include <cstdint>
#include <vector>

// One pixel of the image as 0x00RRGGBB (0 outside).
uint32_t ScanPixel(const ImageBitmap& image, int x, int y);

// The matching sums its terms in 16-bit lanes, which hold weight * |map - template| only while
// map and template values lie in 0 ... kMaxSymbolDistance and weights in 1 ... kMaxSymbolWeight.
constexpr int kMaxSymbolDistance = 765;  // the largest sum of three channel differences
constexpr int kMaxSymbolWeight = 10;     // twice the largest inside weight factor

// The distance of every pixel from the symbol colour, one signed 16-bit value per pixel.
class DistanceMap {
public:
    // Reads the image row by row at 32 bits. False when the image is empty, memory runs out or
    // the contrast lies outside 0 ... kMaxSymbolDistance (the map is then empty).
    bool Build(const ImageBitmap& image, uint32_t symbol, int contrast);
    void Release();
    bool Empty() const { return !memory_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    const int16_t* Data() const { return reinterpret_cast<const int16_t*>(memory_.get()); }
    const int16_t* Row(int y) const { return Data() + static_cast<size_t>(y) * static_cast<size_t>(width_); }

private:
    PixelMemory memory_;
    int width_ = 0;
    int height_ = 0;
};

// The (2w+1)-pixel square around (x, y) lies wholly inside a width x height image.
bool WindowInsideImage(int width, int height, int x, int y, int w);

struct ForegroundCount {
    int count = 0;
    std::array<int, 256> blue{}, green{}, red{};
};

// Counts the pixels of the n x n square at (left, top), which lies inside the image, whose summed channel distance to the
// background exceeds `tolerance`, with their channel histograms.
ForegroundCount CountForeground(const ImageBitmap& image, int left, int top, int n, Colorref background,
                                int tolerance);

// The few-foreground rule: at most (n * n) >> 10 foreground pixels asks the user first.
bool FewForeground(int count, int n);

// For each channel the most frequent value, the lowest among equal counts; 0x00RRGGBB.
uint32_t MostFrequentColor(const ForegroundCount& counts);

// The sum over red, green and blue of |background - symbol|.
int SymbolContrast(Colorref background, uint32_t symbol);

// The n x n values of the map under the square at (left, top), row by row.
std::vector<int16_t> CutTemplate(const DistanceMap& map, int left, int top, int n);

struct SymbolWeights {
    std::vector<int16_t> weights;  // n x n
    int inside = 0;
    int outside = 0;
    int q = 0;  // the inside weight factor, 1..5
};

// The weights of a template. False when no pixel lies inside (no value below contrast / 5).
bool ComputeWeights(const std::vector<int16_t>& templ, int n, int contrast, SymbolWeights& out);

struct SymbolThreshold {
    long long s1 = 0;  // the score of a window of pure background
    long long s2 = 0;  // the score of a window filled with the symbol colour
    int threshold = 0;
};
SymbolThreshold ComputeThreshold(const std::vector<int16_t>& templ, const std::vector<int16_t>& weights,
                                 int contrast);

// One window top row: every left column 0 .. width - n whose final sum stays below the
// threshold is appended to `out` as (x + w, y + w, sum), left to right. Nothing when a template
// value or weight lies outside its range (the map's values lie inside it as Build makes them).
void MatchSymbolRow(const DistanceMap& map, const int16_t* templ, const int16_t* weights, int n, int threshold,
                    int y, std::vector<SymbolMatch>& out);

// Every window position, rows in parallel; the rows' matches are joined in row order. Nothing
// when the template or weights are not n x n, or a value or weight lies outside its range.
std::vector<SymbolMatch> MatchSymbols(const DistanceMap& map, const std::vector<int16_t>& templ,
                                      const std::vector<int16_t>& weights, int n, int threshold);

// Matches at most n >> 2 apart on both axes become one, at the lower score; equal scores keep
// the earlier match. Each match in list order absorbs the close ones after it, the first placed
// first, and starts over once it has moved; the last match of the list takes a removed one's
// place. Returns how many pairs were compared: about a few per match, not their square.
size_t MergeMatches(std::vector<SymbolMatch>& matches, int n);
