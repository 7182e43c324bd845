// The copies of a file's old content that a killed save left, found beside it and in the user's
// temporary folder; what only looks like one is not named.

#include "base/files/save_leftovers.h"
#include "base/files/sibling_name.h"
#include "tests/support/fifo_watchdog.h"
#include "tests/support/private_temp_dir.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Where the save keeps the old content of `path` in the user's temporary folder.
std::string TemporaryCopy(const PrivateTempDir& temp, const std::string& path, int n)
{
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return BackupName((temp.Path() / TemporaryCopyStem(NameOf(path), info.st_dev, info.st_ino)).string(), n);
}

TEST(BackupsOf, NamesTheRegularCopiesBesideTheFileAndThoseOfItsIdentityInTheTemporaryFolder)
{
    TempFolder folder;
    const PrivateTempDir temp;
    const std::string path = folder.File("doc.kpd");
    folder.Write("doc.kpd", std::string("damaged"));
    EXPECT_EQ(BackupsOf(path), std::vector<std::string> {});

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
    EXPECT_EQ(BackupsOf(path), (std::vector<std::string> {folder.File("doc.kpd.bk1"), folder.File("doc.kpd.bk3"),
                                                            folder.File("doc.kpd.bk999"),
                                                            TemporaryCopy(temp, path, 2)}));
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
    EXPECT_EQ(BackupsOf(folder.File("links/second.kpd")),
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
    EXPECT_EQ(BackupsOf(first), std::vector<std::string> {TemporaryCopy(temp, first, 1)});
    EXPECT_EQ(BackupsOf(second), std::vector<std::string> {});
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
        EXPECT_EQ(BackupsOf(path), row.named ? copies : std::vector<std::string> {}) << row.what;
    }
}

TEST(BackupsOf, FindsTheFittedNameOfAFullLengthFile)
{
    TempFolder folder;
    const PrivateTempDir temp;
    const std::string path = folder.File(std::string(255, 'a'));
    folder.Write(NameOf(path), std::string("damaged"));
    const std::string copy = BackupName(path, 1);
    ASSERT_NE(NameOf(copy), std::string(255, 'a') + ".bk1");
    WriteBytes(fs::path(copy), Bytes {'o'});
    EXPECT_EQ(BackupsOf(path), std::vector<std::string> {copy});
}

}  // namespace
