#pragma once
// The process's resident memory from /proc/self/status, and its peak started again, for the
// programs that measure what an operation holds and what it peaks at.

#include <fstream>
#include <string>

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"); 0 when it cannot be read.
inline double StatusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.starts_with(prefix)) return std::stod(line.substr(prefix.size())) * 1024.0;
    return 0;
}

// Lets the peak start again from the current resident size; false where the kernel does not.
inline bool ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
    return StatusBytes("VmHWM") <= StatusBytes("VmRSS") + 16e6;
}
