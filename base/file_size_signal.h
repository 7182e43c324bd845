#pragma once
// A write past the file-size limit (ulimit -f) raises SIGXFSZ, which by default ends the program
// in the middle of a save or a load. Ignored, the write fails with EFBIG ("File too large") and
// the road's own failure handling runs: the old file stays whole and the user is told.

// Called once at start, before anything is written.
void IgnoreFileSizeSignal();
