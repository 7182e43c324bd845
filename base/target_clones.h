#pragma once

// Builds a function once per named processor feature plus a default; the best copy is chosen
// when the program loads. That choice runs before ThreadSanitizer's runtime is up and crashes
// there, so a ThreadSanitizer build keeps the default code only; its test run is where that
// code is tested on a machine that picks another copy.
#if defined(__SANITIZE_THREAD__)
#define TARGET_CLONES(...)
#else
#define TARGET_CLONES(...) __attribute__((target_clones(__VA_ARGS__)))
#endif
