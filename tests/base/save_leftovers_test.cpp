// The copies of a file's old content that a killed save left, found beside it and in the user's
// temporary folder; what only looks like one is not named.

#include "base/files/file_access.h"
#include "base/files/save_leftovers.h"
#include "base/files/sibling_name.h"
#include "tests/support/fifo_watchdog.h"
#include "tests/support/private_temp_dir.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Where a save keeps the old content of `path` in the user's temporary folder, with `random` as
// the part of the name others cannot guess.
std::string TemporaryCopy(const PrivateTempDir& temp, const std::string& path, int n,
                          const std::string& random = "r4nd0mPart12")
{
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return BackupName((temp.Path() / TemporaryCopyStem(NameOf(path), info.st_dev, info.st_ino, random)).string(), n);
}

// The copies' paths in the order BackupsOf names them.
std::vector<std::string> Paths(const std::vector<LeftCopy>& copies)
{
    std::vector<std::string> paths;
    for (const LeftCopy& copy : copies) paths.push_back(copy.path);
    return paths;
}

// Gives the files `paths` the modification time `seconds`.
void SetModified(const std::vector<std::string>& paths, time_t seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    for (const std::string& path : paths) EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

TEST(BackupsOf, NamesTheRegularCopiesBesideTheFileAndThoseOfItsIdentityInTheTemporaryFolder)
{
    TempFolder folder;
    const PrivateTempDir temp;
    const std::string path = folder.File("doc.kpd");
    folder.Write("doc.kpd", std::string("damaged"));
    EXPECT_EQ(Paths(BackupsOf(path)), std::vector<std::string> {});

    folder.Write("doc.kpd.bk1", std::string("old"));
    folder.Write("doc.kpd.bk3", std::string("older"));  // bk2 went: the search goes on past a gap
    fs::create_symlink("doc.kpd.bk1", folder.Path("doc.kpd.bk2"));  // a link is no copy
    fs::create_directory(folder.Path("doc.kpd.bk4"));
    ASSERT_FALSE(MakeFifo(folder, "doc.kpd.bk5").empty());
    folder.Write("doc.kpd.bk999", std::string("the last"));
    folder.Write("doc.kpd.bk1000", std::string("beyond what a save makes"));
    folder.Write("other.kpd.bk1", std::string("another file's"));
    WriteBytes(fs::path(TemporaryCopy(temp, path, 2)), Bytes {'o'});  // the folder took no new file
    WriteBytes(temp.Path() / "doc.kpd.bk1", Bytes {'x'});  // the name alone says not whose it is
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    const std::string before = (temp.Path() / BackupName(TemporaryCopyPrefix(info.st_dev, info.st_ino) + "doc.kpd", 1)).string();
    WriteBytes(fs::path(before), Bytes {'o'});  // named before copies had a random part
    const std::string otherName = (temp.Path() / BackupName(TemporaryCopyStem("dac.kpd", info.st_dev, info.st_ino), 1)).string();
    WriteBytes(fs::path(otherName), Bytes {'o'});  // this identity, another name: a file the inode held before
    const std::vector<std::string> expected = {folder.File("doc.kpd.bk1"), folder.File("doc.kpd.bk3"),
                                               folder.File("doc.kpd.bk999"), before, TemporaryCopy(temp, path, 2)};
    SetModified(expected, 1700000000);  // of one age: named in this order
    EXPECT_EQ(Paths(BackupsOf(path)), expected);
}

// The save writes the file the links lead to, from the recent-file list or the command line as
// from anywhere; its copies are beside that file, not beside the link.
TEST(BackupsOf, FollowsTheLinksToTheFileTheSaveWrote)
{
    TempFolder folder;
    const PrivateTempDir temp;
    fs::create_directories(folder.Path("real"));
    fs::create_directories(folder.Path("links"));
    const std::string path = folder.File("real/doc.kpd");
    folder.Write("real/doc.kpd", std::string("damaged"));
    folder.Write("real/doc.kpd.bk1", std::string("old"));
    WriteBytes(fs::path(TemporaryCopy(temp, path, 1)), Bytes {'o'});
    fs::create_symlink("../real/doc.kpd", folder.Path("links/first.kpd"));  // read from its own folder
    fs::create_symlink(folder.Path("links/first.kpd"), folder.Path("links/second.kpd"));
    folder.Write("links/second.kpd.bk1", std::string("beside the link: no copy of the file"));
    SetModified({path + ".bk1", TemporaryCopy(temp, path, 1)}, 1700000000);
    EXPECT_EQ(Paths(BackupsOf(folder.File("links/second.kpd"))),
              (std::vector<std::string> {path + ".bk1", TemporaryCopy(temp, path, 1)}));
}

// Files of one name in two folders share the temporary folder but never their copies there.
TEST(BackupsOf, AFileOfTheSameNameElsewhereHasNoneOfTheCopies)
{
    TempFolder folder;
    const PrivateTempDir temp;
    fs::create_directories(folder.Path("a"));
    fs::create_directories(folder.Path("b"));
    const std::string first = folder.File("a/plot.kpd"), second = folder.File("b/plot.kpd");
    folder.Write("a/plot.kpd", std::string("damaged"));
    folder.Write("b/plot.kpd", std::string("damaged too"));
    WriteBytes(fs::path(TemporaryCopy(temp, first, 1)), Bytes {'o'});
    EXPECT_EQ(Paths(BackupsOf(first)), std::vector<std::string> {TemporaryCopy(temp, first, 1)});
    EXPECT_EQ(Paths(BackupsOf(second)), std::vector<std::string> {});
}

// In a shared folder anyone may plant "<name>.bk<n>"; only a copy the saver (this user) or the
// file's owner made is the file's old content.
TEST(BackupsOf, NamesOnlyTheSaversOrTheOwnersCopies)
{
    if (geteuid() != 0) GTEST_SKIP() << "giving files to other users needs root";
    constexpr uid_t kOwner = 12345, kStranger = 23456;
    struct Row {
        const char* what;
        uid_t fileOwner, copyOwner;
        bool named;
    };
    const Row rows[] = {
        {"another user's copy of this user's file", 0, kStranger, false},
        {"the owner's copy", kOwner, kOwner, true},
        {"this user's copy of the owner's file", kOwner, 0, true},
        {"a third user's copy of the owner's file", kOwner, kStranger, false},
    };
    for (const Row& row : rows) {
        TempFolder folder;
        const PrivateTempDir temp;
        const std::string path = folder.File("doc.kpd");
        folder.Write("doc.kpd", std::string("damaged"));
        const std::vector<std::string> copies = {path + ".bk1", TemporaryCopy(temp, path, 1)};
        for (const std::string& copy : copies) WriteBytes(fs::path(copy), Bytes {'o'});
        for (const std::string& file : {path, copies[0], copies[1]})
            ASSERT_EQ(chown(file.c_str(), file == path ? row.fileOwner : row.copyOwner, 0), 0) << file;
        SetModified(copies, 1700000000);
        EXPECT_EQ(Paths(BackupsOf(path)), row.named ? copies : std::vector<std::string> {}) << row.what;
    }
}

TEST(BackupsOf, FindsTheFittedNamesOfAFullLengthFile)
{
    TempFolder folder;
    const PrivateTempDir temp;
    const std::string path = folder.File(std::string(251, 'a') + ".kpd");
    folder.Write(NameOf(path), std::string("damaged"));
    const std::string copy = BackupName(path, 1), elsewhere = TemporaryCopy(temp, path, 1);
    ASSERT_TRUE(NameOf(copy).ends_with(".kpd.bk1")) << copy;
    ASSERT_TRUE(NameOf(elsewhere).ends_with(".kpd.bk1")) << elsewhere;
    WriteBytes(fs::path(copy), Bytes {'o'});
    WriteBytes(fs::path(elsewhere), Bytes {'o'});
    SetModified({copy, elsewhere}, 1700000000);
    EXPECT_EQ(Paths(BackupsOf(path)), (std::vector<std::string> {copy, elsewhere}));
}

// A copy with another name is not a copy a save made (it makes its copy new): a group member's
// hard link of one of the user's files at a copy's name, touched to look newest, is never named.
TEST(BackupsOf, NeverNamesAFileWithOtherNames)
{
    TempFolder folder;
    const PrivateTempDir temp;
    const std::string path = folder.File("plot.kpd");
    folder.Write("plot.kpd", std::string("damaged"));
    folder.Write("plot.kpd.bk1", std::string("old"));
    folder.Write("notes.txt", std::string("the user's"));
    ASSERT_EQ(link(folder.File("notes.txt").c_str(), (path + ".bk2").c_str()), 0);
    SetModified({path + ".bk1"}, 1700000000);
    SetModified({path + ".bk2"}, 1700009000);
    EXPECT_EQ(Paths(BackupsOf(path)), std::vector<std::string> {path + ".bk1"});
}

// The newest content first, whatever the numbers say: a copy keeps the time its content was
// saved, and the one the user wants is the last save that completed.
TEST(BackupsOf, NamesTheNewestContentFirst)
{
    TempFolder folder;
    const PrivateTempDir temp;
    const std::string path = folder.File("plot.png");
    folder.Write("plot.png", std::string("damaged"));
    const struct {
        std::string copy;
        time_t modified;
    } copies[] = {
        {path + ".bk1", 1700000000}, {path + ".bk2", 1700003000}, {path + ".bk3", 1700002000},
        {path + ".bk4", 1700003000}, {TemporaryCopy(temp, path, 1), 1700002500},
    };
    for (const auto& c : copies) {
        WriteBytes(fs::path(c.copy), Bytes {'o'});
        SetModified({c.copy}, c.modified);
    }
    const std::vector<LeftCopy> found = BackupsOf(path);
    EXPECT_EQ(Paths(found), (std::vector<std::string> {path + ".bk2", path + ".bk4", TemporaryCopy(temp, path, 1),
                                                        path + ".bk3", path + ".bk1"}));
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front().modified.tv_sec, 1700003000);
}

// The sweep of what killed saves left takes only files that are nothing else: a name of the
// pattern that is also another name of a file stays, as does the file.
TEST(RemoveLeftFiles, LeavesAFileWithOtherNames)
{
    TempFolder folder;
    folder.Write(".doc.kpd.saving-left01", std::string("a killed save's"));
    folder.Write("notes.txt", std::string("the user's"));
    ASSERT_EQ(link(folder.File("notes.txt").c_str(), folder.File(".doc.kpd.saving-link01").c_str()), 0);
    const FileDescriptor root(open(folder.Root().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    RemoveLeftFiles(root.Get(), ".doc.kpd.saving-XXXXXX");
    EXPECT_EQ(FolderEntries(folder.Root()), (std::vector<std::string> {".doc.kpd.saving-link01", "notes.txt"}));
    EXPECT_EQ(ReadText(folder.Path("notes.txt")), "the user's");
}

// A save killed while it learned a new file's mode leaves its probe folder, empty or with the
// empty probe file: the next save's sweep takes it. A folder at such a name that holds anything
// else, that others may enter, or that a running save holds stays; and where others may rename
// entries (a shared folder without the sticky bit) no folder goes.
TEST(RemoveLeftFiles, TakesTheProbeFoldersOfKilledSaves)
{
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        mode_t mode;
        bool held, isLeft;
    } rows[] = {
        {"empty", {}, 0700, false, true},
        {"empty, killed before it was opened", {}, 0400, false, true},
        {"with the probe", {{"probe", ""}}, 0700, false, true},
        {"held by a running save", {}, 0700, true, false},
        {"with a probe that holds something", {{"probe", "mine"}}, 0700, false, false},
        {"with the user's file", {{"notes.txt", "mine"}}, 0700, false, false},
        {"open to others", {}, 0755, false, false},
    };
    const struct {
        const char* what;
        mode_t mode;
        bool sweeps;
    } parents[] = {{"private", 0700, true}, {"sticky", 01777, true}, {"shared", 0777, false}, {"the group's", 02770, false}};
    for (const auto& parent : parents) {
        TempFolder folder;
        ASSERT_EQ(chmod(folder.Root().c_str(), parent.mode), 0);
        std::vector<FileDescriptor> holders;
        std::vector<std::string> expected;
        int n = 0;
        for (const auto& row : rows) {
            const std::string name = ".doc.kpd.saving-probe" + std::to_string(n++);
            const fs::path path = folder.Path(name);
            fs::create_directory(path);
            for (const auto& [file, text] : row.files) folder.Write(name + "/" + file, text);
            chmod(path.c_str(), row.mode);
            if (row.held) {
                holders.emplace_back(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                ASSERT_EQ(flock(holders.back().Get(), LOCK_EX), 0);
            }
            if (!(row.isLeft && parent.sweeps)) expected.push_back(name);
        }
        const FileDescriptor root(open(folder.Root().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        RemoveLeftFiles(root.Get(), ".doc.kpd.saving-XXXXXX");
        EXPECT_EQ(FolderEntries(folder.Root()), expected) << parent.what;
        EXPECT_EQ(ReadText(folder.Path(".doc.kpd.saving-probe5/notes.txt")), "mine") << parent.what;
        for (const std::string& name : expected) chmod(folder.File(name).c_str(), 0700);
    }
}

// A save in a huge folder reads only the start of it: of twice as many leftovers as a sweep may
// look at, one sweep takes at most its share, and the next ones go on.
TEST(RemoveLeftFiles, ReadsABoundedPartOfAHugeFolder)
{
    TempFolder folder;
    const int count = 2 * kMostEntriesSwept;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, ".doc.kpd.saving-%06d", i);
        const int fd = open(folder.File(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << name;
        close(fd);
    }
    const FileDescriptor root(open(folder.Root().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    RemoveLeftFiles(root.Get(), ".doc.kpd.saving-XXXXXX");
    const size_t left = FolderEntries(folder.Root()).size();
    EXPECT_GE(left, static_cast<size_t>(count - kMostEntriesSwept));
    EXPECT_LT(left, static_cast<size_t>(count));
    for (int sweep = 0; sweep < 3; ++sweep) RemoveLeftFiles(root.Get(), ".doc.kpd.saving-XXXXXX");
    EXPECT_EQ(FolderEntries(folder.Root()), std::vector<std::string> {});
}

}  // namespace
