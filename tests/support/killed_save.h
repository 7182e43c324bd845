#pragma once
// A save ended by the kernel halfway: what it leaves can be looked at. In a child process only.

#include "base/files/save_file.h"

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <string>

// Saves 1 MiB of 'n' over `target` under a file-size limit of `limit` bytes, which the kernel
// enforces with SIGXFSZ in the middle of the new content. Exits 1 when the save could not even
// start, 2 when it was not killed.
[[noreturn]] inline void SaveTextKilledHalfway(const std::string& target, rlim_t limit = 64 << 10)
{
    SaveFile file;
    const std::string text(1 << 20, 'n');
    if (!file.Create(target) || !file.Write(text.data(), text.size())) _exit(1);
    std::signal(SIGXFSZ, SIG_DFL);
    const rlimit small {limit, limit};
    setrlimit(RLIMIT_FSIZE, &small);
    file.Commit();
    _exit(2);
}
