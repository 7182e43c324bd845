/*
 * Gives each running test a scratch folder under the system temp directory, named from the gtest
 * suite and test names plus the process id, and removes the folder when the object is destroyed.
 * Write stores bytes in binary mode and returns the wide path; Read returns the whole file as it
 * is.
 */
#pragma once
// Temporary files for the XBM/XPM tests: each test gets a folder of its own under /tmp.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

class TempFolder {
public:
    TempFolder()
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                ("koptra_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
                 std::to_string(::getpid()));
        // Clears anything an earlier run with the same name left behind.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }

    // Wide path of `name` inside the folder.
    std::wstring Path(const std::string& name) const { return (path_ / name).wstring(); }
    std::string NarrowPath(const std::string& name) const { return (path_ / name).string(); }

    std::wstring Write(const std::string& name, const std::string& bytes) const
    {
        // The temporary stream is flushed and closed at the end of this statement, before the path
        // is returned.
        std::ofstream(path_ / name, std::ios::binary) << bytes;
        return Path(name);
    }

    std::string Read(const std::string& name) const
    {
        std::ifstream in(path_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    bool Exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

private:
    std::filesystem::path path_;
};
