#pragma once
// FIFOs to try the file roads on. Opening a FIFO blocks until its other end opens, so a
// road that opens one hangs; the watchdog turns that hang into a failed test run.

#include "temp_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

// A FIFO named `name` in `folder`; empty when none could be made.
inline std::wstring MakeFifo(const TempFolder& folder, const std::string& name)
{
    return mkfifo(folder.Path(name).c_str(), 0644) == 0 ? folder.WidePath(name) : std::wstring();
}

// Ends the process with SIGALRM when the scope has not been left within `seconds`.
class HangWatchdog {
public:
    explicit HangWatchdog(unsigned seconds = 30) { alarm(seconds); }
    ~HangWatchdog() { alarm(0); }
    HangWatchdog(const HangWatchdog&) = delete;
    HangWatchdog& operator=(const HangWatchdog&) = delete;
};
