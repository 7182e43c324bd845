#pragma once
// Bit-depth reduction and the two small helpers of the palette-building writers.

#include "imagelayer/bitmap.h"

#include <cstdint>

// Replaces `bitmap` by the smallest depth that holds all its colours (1 bit up to 2 colours,
// 4 up to 16, 8 up to 256, each with a table in first-appearance order; 24 beyond) when that is
// below its current depth. Returns the number of colours when there are at most 256, else 2^24.
int MinimizeBitDepth(ImageBitmap& bitmap);

// A colour code with three 5-bit fields and how often it occurs; the GIF and XPM writers sort
// arrays of these by CompareColorCounts.
struct ColorCount {
    int16_t color;
    uint32_t count;
};
static_assert(sizeof(ColorCount) == 8, "the writers' records are 8 bytes");

// Squared distance of two 5-5-5 colour codes.
int Rgb555Distance(int16_t a, int16_t b);

// qsort comparator over ColorCount records: larger count first.
int CompareColorCounts(const void* a, const void* b);
