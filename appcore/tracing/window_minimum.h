#pragma once
// The minimum of every square window of a cost map, in time that does not grow with the window:
// a sliding minimum along the rows, then one along the columns.

#include "appcore/tracing/cost_map.h"

#include <atomic>
#include <cstddef>

// out(x, y) = the smallest value of `map` in x - r ... x + r, y - r ... y + r, clipped to the
// width x height map. `out` may not be `map`. Returns false when the stop flag ended it; throws
// std::bad_alloc, before any loop starts, when its scratch cannot be had.
bool SquareWindowMinimum(const CostValue* map, int width, int height, int radius, const std::atomic<bool>& stop,
                         CostValue* out);

// The scratch SquareWindowMinimum takes: two buffers per loop thread, each as long as a padded
// row or a padded strip of 64 columns.
size_t WindowMinimumScratchBytes(int width, int height, int radius);
