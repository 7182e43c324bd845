#pragma once
// The grey grid pass: turns an image into 256-level grey, makes every pixel at or below a
// threshold black and darkens a halo around the black (and along the border) that grows
// darker towards it; optionally the black regions are first roughened by short random walks.

#include "imagelayer/bitmap.h"

#include <atomic>
#include <cstdint>
#include <optional>

// Replaces `bitmap` by an 8-bit grey bottom-up bitmap. `haloWidth` outside 1..2048 leaves it
// unchanged. `threshold` is a grey level 0..255. When `cancel` becomes true the halo is left
// out. `seed` fixes the random walks; without it they are seeded from the clock.
void GreyGridPass(ImageBitmap& bitmap, int haloWidth, bool randomise, int threshold,
                  const std::atomic<bool>* cancel, std::optional<uint32_t> seed = std::nullopt);

// Relaxes `grid` (width x height values, 0 black, 2048 far) into the chamfer distance, with
// orthogonal step 2048 / n and diagonal step 2895872 / (n * 1000), to the nearest 0 or to the
// outside of the grid, capped at 2048. Stops early when `cancel` becomes true.
void RelaxChamferDistance(uint16_t* grid, int width, int height, int n, const std::atomic<bool>* cancel);

inline constexpr uint16_t kGreyGridFar = 2048;
