/*
 * Converts an image to grey by averaging its channels, blackens every pixel at or below a
 * threshold, and darkens the rest by their chamfer distance to the black and to the border. A
 * uint16 grid holds 0 for black pixels and kGreyGridFar for light ones. RoughenBlack can first
 * carve random walks of zeros into the grid, and RelaxChamferDistance then repeats line sweeps and
 * a diagonal pass until no value drops. Finally each grey level is multiplied by distance /
 * kGreyGridFar.
 */
#include "imagelayer/formats/grey_grid.h"

#include <chrono>
#include <random>
#include <utility>
#include <vector>

namespace {

// A null flag means the pass is never cancelled.
bool Cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

// Offers `candidate` to a grid value; true when it took it.
bool Offer(uint16_t& value, int candidate)
{
    // Values only ever fall, which is what lets the relaxation loop end.
    if (candidate >= value) return false;
    value = static_cast<uint16_t>(candidate);
    return true;
}

// One sweep along a line of `count` values `step` apart, from the border inwards.
bool SweepLine(uint16_t* first, int count, std::ptrdiff_t step, int orthogonal)
{
    bool changed = false;
    int running = 0;  // the outside of the grid counts as black
    for (int i = 0; i < count; ++i) {
        uint16_t& value = first[i * step];
        // Each value is offered one orthogonal step beyond the previous value, after that value
        // was updated. With a step of 512, a run of 2048s becomes 512, 1024, 1536, 2048.
        changed |= Offer(value, running + orthogonal);
        running = value;
    }
    return changed;
}


// Eight directions given as x and y offsets; entry i of both arrays forms one step.
constexpr int kStepX[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
constexpr int kStepY[8] = {1, 1, 1, 0, -1, -1, -1, 0};  // +1 is the next grid row

void RoughenBlack(std::vector<uint16_t>& grid, int width, int height, int n, std::mt19937& random)
{
    auto at = [&](int x, int y) -> uint16_t& { return grid[static_cast<size_t>(y) * width + x]; };
    std::vector<std::pair<int, int>> seeds;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Seeds are non-black cells on the grid edge or beside a black 4-neighbour, each kept
            // with chance 1/2. All seeds are chosen before any walk changes the grid.
            if (at(x, y) == 0) continue;
            const bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1 || at(x - 1, y) == 0 ||
                              at(x + 1, y) == 0 || at(x, y - 1) == 0 || at(x, y + 1) == 0;
            if (edge && random() % 2 == 0) seeds.emplace_back(x, y);
        }
    for (auto [x, y] : seeds) {
        // This parses as (random % n) * 2, an even length from 0 to 2n - 2; for n = 5 it is one of
        // 0, 2, 4, 6 or 8.
        const uint32_t length = random() % static_cast<uint32_t>(n) * 2;
        if (length == 0) continue;
        uint32_t direction = random() % 8;
        // The seed itself stays light. The walk blackens each cell it steps onto, ends at the grid
        // edge or after length steps, and picks a fresh random direction with chance 3/4 at each
        // step.
        for (uint32_t steps = 0;;) {
            x += kStepX[direction];
            y += kStepY[direction];
            if (x < 0 || y < 0 || x >= width || y >= height) break;
            at(x, y) = 0;
            if (++steps == length) break;
            if (random() % 4 != 0) direction = random() % 8;
        }
    }
}

}  // namespace

void RelaxChamferDistance(uint16_t* grid, int width, int height, int n, const std::atomic<bool>* cancel)
{
    // Bad arguments leave the grid untouched.
    if (!grid || width <= 0 || height <= 0 || n < 1 || n > kGreyGridFar) return;
    // The steps are integers: n = 3 gives an orthogonal step of 682 and a diagonal step of 2895872
    // / 3000 = 965. n * 1000 stays within int for every n up to 2048.
    const int orthogonal = kGreyGridFar / n;
    const int diagonal = 2895872 / (n * 1000);
    const std::ptrdiff_t w = width;
    for (;;) {
        bool changed = false;
        for (int y = 0; y < height; ++y) {
            // Each row and each column is swept in both directions, and every sweep starts from a
            // black border.
            changed |= SweepLine(grid + y * w, width, 1, orthogonal);
            changed |= SweepLine(grid + y * w + width - 1, width, -1, orthogonal);
        }
        for (int x = 0; x < width; ++x) {
            changed |= SweepLine(grid + x, height, w, orthogonal);
            changed |= SweepLine(grid + (height - 1) * w + x, height, -w, orthogonal);
        }
        // A raster-order pass that offers each cell's value plus the diagonal step to its four
        // diagonal neighbours.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int candidate = grid[y * w + x] + diagonal;
                for (int dy = -1; dy <= 1; dy += 2)
                    for (int dx = -1; dx <= 1; dx += 2) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < width && ny < height)
                            changed |= Offer(grid[ny * w + nx], candidate);
                    }
            }
        // Rounds repeat until one changes nothing, and a cancel request is seen only at the end of
        // a whole round.
        if (!changed || Cancelled(cancel)) return;
    }
}

void GreyGridPass(ImageBitmap& bitmap, int haloWidth, bool randomise, int threshold,
                  const std::atomic<bool>* cancel, std::optional<uint32_t> seed)
{
    if (haloWidth < 1 || haloWidth > kGreyGridFar || bitmap.IsEmpty()) return;
    const int width = bitmap.Width(), height = bitmap.Height();
    std::vector<RgbQuad> greys(256);
    // An identity grey table, in which index i is grey level i.
    for (int i = 0; i < 256; ++i) greys[i] = MakeRgbQuad(i, i, i);
    ImageBitmap grey = ImageBitmap::Create(width, height, 8, false, greys);
    if (grey.IsEmpty()) return;
    const std::vector<uint8_t> rgb = GetDibBits(bitmap, 24, false);
    if (rgb.empty()) return;

    std::vector<uint16_t> grid;
    try {
        // If this allocation fails, the bitmap is left unchanged.
        grid.resize(static_cast<size_t>(width) * height);
    } catch (const std::bad_alloc&) {
        return;
    }
    const size_t rgbStride = rgb.size() / static_cast<size_t>(height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = rgb.data() + y * rgbStride;
        uint8_t* out = grey.Bits() + y * grey.Stride();
        for (int x = 0; x < width; ++x, in += 3) {
            // A plain channel average, so (10, 20, 30) gives 20. Only levels strictly above
            // threshold stay light.
            const int level = (in[0] + in[1] + in[2]) / 3;
            const bool light = level > threshold;
            out[x] = light ? static_cast<uint8_t>(level) : 0;
            grid[static_cast<size_t>(y) * width + x] = light ? kGreyGridFar : 0;
        }
    }
    if (randomise) {
        // Without a seed, the clock count is truncated to 32 bits.
        std::mt19937 random(seed ? *seed
                                 : static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
        RoughenBlack(grid, width, height, haloWidth, random);
    }
    RelaxChamferDistance(grid.data(), width, height, haloWidth, cancel);
    if (!Cancelled(cancel)) {
        for (int y = 0; y < height; ++y) {
            uint8_t* out = grey.Bits() + y * grey.Stride();
            const uint16_t* d = grid.data() + static_cast<size_t>(y) * width;
            // A level of 200 at distance 1024 becomes 200 * 1024 / 2048 = 100. The product is at
            // most 255 * 2048, well within int.
            for (int x = 0; x < width; ++x) out[x] = static_cast<uint8_t>(out[x] * d[x] / kGreyGridFar);
        }
    }
    // The bitmap is replaced even after a cancel; in that case only the distance scaling was
    // skipped.
    bitmap = std::move(grey);
}
