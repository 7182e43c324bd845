/*
 * Ignores SIGXFSZ, so a write past the file-size limit fails instead of ending the program.
 */
#include "base/file_size_signal.h"

#include <csignal>

void IgnoreFileSizeSignal()
{
    // The disposition is process-wide, so every thread's oversized write returns EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
}
