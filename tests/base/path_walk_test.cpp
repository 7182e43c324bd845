// Walking a save's path one name at a time: the saver's own links, in any part of the path,
// relative or absolute, to files and folders, lead where the kernel's would; what no walk may
// pass is refused with the system's words.

#include "base/files/follow_links.h"
#include "base/files/path_walk.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;


TEST(WalkPath, FollowsTheSaversLinksInEveryPartOfThePath)
{
    // Every row resolves relative to this folder, so absolute links and expected paths are built
    // from its path.
    TempFolder folder;
    fs::create_directories(folder.Path("a/b"));
    folder.Write("a/b/f", std::string("file"));
    // The links cover each part of a path: a relative first name, a middle folder, an absolute
    // target, a last name, a target with "..", a dangling target and a chain of two links.
    fs::create_directory_symlink("a", folder.Path("first"));
    fs::create_directory_symlink("b", folder.Path("a/middle"));
    fs::create_directory_symlink(folder.Path("a"), folder.Path("absolute"));
    fs::create_symlink("f", folder.Path("a/b/last"));
    fs::create_symlink("../b/./f", folder.Path("a/b/up"));
    fs::create_symlink("new", folder.Path("a/b/dangling"));
    fs::create_symlink("middle/last", folder.Path("a/chain"));
    const struct {
        const char* path;
        // Expected paths show that the walk collapses "//" and "." in the given path but keeps a
        // link target's ".." as written, as in "a/b/../b/f".
        const char* walked;  // relative to the test's folder
        const char* name;
    } rows[] = {
        {"a/b/f", "a/b/f", "f"},
        {"first/b/f", "a/b/f", "f"},
        {"a/middle/f", "a/b/f", "f"},
        {"absolute/b/f", "a/b/f", "f"},
        {"a/b/last", "a/b/f", "f"},
        {"a/b/up", "a/b/../b/f", "f"},
        {"a/chain", "a/b/f", "f"},
        {"a//b/./new", "a/b/new", "new"},
        {"first/middle/dangling", "a/b/new", "new"},
    };
    // Every row ends in folder a/b, so its stat is the reference that SameFile compares each
    // reached folder with.
    struct stat b {};
    ASSERT_EQ(stat(folder.Path("a/b").c_str(), &b), 0);
    for (const auto& row : rows) {
        WalkedPath walked;
        std::string reason;
        ASSERT_TRUE(WalkPath(folder.File(row.path), walked, reason)) << row.path << ": " << reason;
        struct stat reached {};
        // walked.folder is an open descriptor on the last folder, so the check is on the folder
        // actually reached and not on its name.
        ASSERT_EQ(fstat(walked.folder.Get(), &reached), 0);
        EXPECT_TRUE(SameFile(reached, b)) << row.path;
        EXPECT_EQ(walked.name, row.name) << row.path;
        EXPECT_EQ(walked.path, folder.File(row.walked)) << row.path;
        std::string followed = folder.File(row.path);
        // FollowLinks must give the same string as the walk, including for a dangling last name.
        EXPECT_TRUE(FollowLinks(followed, reason)) << row.path;
        EXPECT_EQ(followed, walked.path) << "following links judges as the walk does";
    }
}

TEST(WalkPath, RefusesWhatNoWalkPassesWithTheSystemsWords)
{
    TempFolder folder;
    folder.Write("file", std::string("file"));
    fs::create_symlink("loop", folder.Path("loop"));
    fs::create_symlink("file/", folder.Path("to-folder-form"));
    // The kernel follows at most 40 links in one lookup.
    for (int n = 1; n <= 41; ++n) fs::create_symlink(n == 1 ? "file" : "chain" + std::to_string(n - 1), folder.Path("chain" + std::to_string(n)));
    const struct {
        std::string path;
        const char* reason;
    } rows[] = {
        {"", "No such file or directory"},
        {folder.File("loop"), "Too many levels of symbolic links"},
        {folder.File("chain41"), "Too many levels of symbolic links"},
        {folder.File("missing/new"), "No such file or directory"},
        {folder.File("file/new"), "Not a directory"},
        {folder.File("folder/"), "Is a directory"},
        {folder.File("."), "Is a directory"},
        {folder.File(".."), "Is a directory"},
        {folder.File("to-folder-form"), "Is a directory"},
    };
    for (const auto& row : rows) {
        WalkedPath walked;
        std::string reason;
        // The reason is the system's own error text, compared word for word.
        EXPECT_FALSE(WalkPath(row.path, walked, reason)) << row.path;
        EXPECT_EQ(reason, row.reason) << row.path;
    }
    WalkedPath walked;
    std::string reason;
    // Exactly 40 links stay within the kernel's limit, so the walk passes and ends at "file".
    EXPECT_TRUE(WalkPath(folder.File("chain40"), walked, reason)) << reason;
    EXPECT_EQ(walked.name, "file");
}

}  // namespace
