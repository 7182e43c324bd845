#pragma once
// The values the curve tracer shares with the view and the trace pane.

// The way the traced line must run; the index of the trace pane's direction list.
// Pixel rows grow downwards, so IncreasingY runs down the image.
enum class TraceDirection : int { None = 0, IncreasingX = 1, DecreasingX = 2, IncreasingY = 3, DecreasingY = 4 };

// What a trace ends with.
enum class TraceCode : int {
    Stopped = 0,       // stopped (or out of memory) before the cost limit was known
    ThinLine = 1,      // traced, but the line is thin compared to the window
    NoConnection = 2,  // some segment could not be joined, or stopped during the search
    Traced = 3,
};
