#pragma once
// A folder of this benchmark process's own under the system's temporary folder, made on first
// use and removed with what it holds when the process exits. `name` tells the benchmarks apart.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

inline const std::string& BenchFolder(const std::string& name)
{
    static const std::string folder = [&name] {
        const auto path = std::filesystem::temp_directory_path() / ("koptra-bench-" + name + "-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(BenchFolder({}), ignored);
        });
        return path.string();
    }();
    return folder;
}
