#pragma once
// For the tests that note every fsync of the program (their own fsync in front of the system's):
// whether a save put a file and then its folder on the disk.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <vector>

// Expects `file` among the `synced` files, and its folder `folder` synced after it.
inline void ExpectFileThenFolderSynced(const std::vector<struct stat>& synced, const std::filesystem::path& file,
                                       const std::filesystem::path& folder)
{
    struct stat fileInfo {}, folderInfo {};
    ASSERT_EQ(stat(file.c_str(), &fileInfo), 0) << file;
    ASSERT_EQ(stat(folder.c_str(), &folderInfo), 0) << folder;
    const auto at = [&](const struct stat& wanted) {
        return std::find_if(synced.begin(), synced.end(),
                            [&](const struct stat& s) { return s.st_dev == wanted.st_dev && s.st_ino == wanted.st_ino; }) -
               synced.begin();
    };
    EXPECT_LT(at(fileInfo), at(folderInfo)) << file << " first";
    EXPECT_LT(at(folderInfo), static_cast<long>(synced.size())) << "its folder too";
}
