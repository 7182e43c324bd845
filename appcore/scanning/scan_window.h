#pragma once
// The scan window's half-width in pixels, used by snapping, tracing and the symbol scan. Every
// road that sets or reads it (the mode panel's box, the automatic size from the image
// statistics or the default option, document files, the scan) goes through this one clamp.
// n = 2w + 1 stays at most 101, so every sum of the scan fits an int and the symbol editor's
// zoom stays at 4 or more; a snap click reads at most that window.

#include <algorithm>

constexpr int kMinScanWindow = 1;
constexpr int kMaxScanWindow = 50;

constexpr int ClampScanWindow(int w) { return std::clamp(w, kMinScanWindow, kMaxScanWindow); }
constexpr bool IsScanWindowSize(int w) { return w >= kMinScanWindow && w <= kMaxScanWindow; }
