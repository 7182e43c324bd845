#pragma once
// Points the temporary directory (TMPDIR) at a private folder while alive, so the work folders
// of one test alone can be counted.

#include "tests/support/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <string>

class PrivateTempDir {
public:
    PrivateTempDir()
    {
        if (const char* old = std::getenv("TMPDIR")) saved_ = old;
        setenv("TMPDIR", folder_.Path("").c_str(), 1);
    }
    ~PrivateTempDir()
    {
        if (saved_.empty()) unsetenv("TMPDIR");
        else setenv("TMPDIR", saved_.c_str(), 1);
    }
    PrivateTempDir(const PrivateTempDir&) = delete;
    PrivateTempDir& operator=(const PrivateTempDir&) = delete;

    bool IsEmpty() const { return std::filesystem::is_empty(folder_.Path("")); }
    const std::filesystem::path& Path() const { return folder_.Root(); }

private:
    TempFolder folder_;
    std::string saved_;
};
