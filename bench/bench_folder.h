#pragma once
// A folder of this benchmark process's own under the system's temporary folder, made on first
// use and removed with what it holds when the process exits. `name` tells the benchmarks apart.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

inline const std::string& BenchFolder(const std::string& name)
{
    // The folder goes with the object that names it: a handler run after the name was destroyed
    // would have nothing left to remove.
    struct Folder {
        std::string path;
        explicit Folder(const std::string& name)
            : path((std::filesystem::temp_directory_path() / ("koptra-bench-" + name + "-" + std::to_string(getpid()))).string())
        {
            std::filesystem::create_directories(path);
        }
        ~Folder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder(name);
    return folder.path;
}
