#pragma once
// The minimum of every square window of a cost map, in time that does not grow with the window:
// a sliding minimum along the rows, then one along the columns.

#include "app/tracing/cost_map.h"

#include <atomic>

// out(x, y) = the smallest value of `map` in x - r ... x + r, y - r ... y + r, clipped to the
// width x height map. `out` may not be `map`. Returns false when the stop flag ended it.
bool SquareWindowMinimum(const CostValue* map, int width, int height, int radius, const std::atomic<bool>& stop,
                         CostValue* out);
