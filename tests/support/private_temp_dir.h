#pragma once
// Points the temporary directory (TMPDIR) at a private folder while alive, so the work folders
// of one test alone can be counted; TempDirAt points it at any folder, even a missing one.

#include "tests/support/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

class TempDirAt {
public:
    explicit TempDirAt(const std::filesystem::path& folder)
    {
        if (const char* old = std::getenv("TMPDIR")) saved_ = old;
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TempDirAt()
    {
        if (saved_) setenv("TMPDIR", saved_->c_str(), 1);
        else unsetenv("TMPDIR");
    }
    TempDirAt(const TempDirAt&) = delete;
    TempDirAt& operator=(const TempDirAt&) = delete;

private:
    std::optional<std::string> saved_;
};

class PrivateTempDir {
public:
    PrivateTempDir() : pointer_(folder_.Root()) {}

    bool IsEmpty() const { return std::filesystem::is_empty(folder_.Path("")); }
    const std::filesystem::path& Path() const { return folder_.Root(); }

private:
    TempFolder folder_;
    TempDirAt pointer_;
};
