#pragma once
// FIFOs to try the file roads on. Opening a FIFO blocks until its other end opens, so a
// road that opens one hangs; the watchdog turns that hang into a failed test run, and the open
// watch tells a road that opened a FIFO or a device from one that only looked.

#include "tests/support/temp_folder.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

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

// The names of the files in a folder that were opened while the watch was on (inotify's
// IN_OPEN), so a test can tell that a road only looked at a FIFO or a device.
class OpenWatch {
public:
    explicit OpenWatch(const TempFolder& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd_ >= 0) inotify_add_watch(fd_, folder.Root().c_str(), IN_OPEN);
    }
    ~OpenWatch()
    {
        if (fd_ >= 0) close(fd_);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool Works() const { return fd_ >= 0; }
    // The names opened since the last call; the folder's own opens have none and are left out.
    std::vector<std::string> Opened()
    {
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0) names.emplace_back(event->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

private:
    int fd_;
};
