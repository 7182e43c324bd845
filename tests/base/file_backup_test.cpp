// The copy a save keeps of a file's old content while it writes the file in place: its name,
// when every name is taken, and the time it tells; a killed save's copy is found again.

#include "base/files/file_backup.h"
#include "base/files/save_file.h"
#include "base/files/save_leftovers.h"
#include "base/files/sibling_name.h"
#include "tests/support/file_access_as_nobody.h"
#include "tests/support/killed_save.h"
#include "tests/support/private_temp_dir.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

FileDescriptor OpenFolder(const fs::path& folder)
{
    return FileDescriptor(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// With every "<name>.bk<n>" planted (files and links), no copy can be made: the save says so,
// names none of the planted files as its copy and touches none of them.
TEST(FileBackup, WhenEveryNameIsTakenItSaysSo)
{
    TempFolder folder;
    folder.Write("plot.png", std::string("old"));
    folder.Write("elsewhere", std::string("another file"));
    for (int n = 1; n <= kMostBackups; ++n) {
        const std::string name = "plot.png.bk" + std::to_string(n);
        if (n % 2) folder.Write(name, std::string("planted"));
        else fs::create_symlink(folder.Path("elsewhere"), folder.Path(name));
    }
    const size_t entries = FolderEntries(folder.Root()).size();
    const std::string taken = "every name for a copy of its old content is taken, from \"" + folder.File("plot.png.bk1") +
                              "\" to \"" + folder.File("plot.png.bk999") + "\"";

    const FileDescriptor original(open(folder.File("plot.png").c_str(), O_RDWR | O_CLOEXEC));
    const FileDescriptor root = OpenFolder(folder.Root());
    FileBackup backup;
    EXPECT_FALSE(backup.Make(root.Get(), folder.Root().string() + "/", "plot.png", original.Get(), 0644));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(backup.Reason(), taken);
    EXPECT_EQ(backup.Path(), "");

    // The save that writes in place words its failure with it.
    SaveFile save(SaveWay::InPlaceBehindCopy);
    ASSERT_TRUE(save.Open(folder.File("plot.png"))) << save.Reason();
    EXPECT_FALSE(save.Begin());
    EXPECT_EQ(save.Reason(), taken);

    EXPECT_EQ(ReadText(folder.Path("plot.png")), "old");
    EXPECT_EQ(ReadText(folder.Path("plot.png.bk1")), "planted");
    EXPECT_EQ(ReadText(folder.Path("elsewhere")), "another file");
    EXPECT_EQ(FolderEntries(folder.Root()).size(), entries);
}

// The copy keeps the time its content was saved, so the copies can be told apart by age.
TEST(FileBackup, TheCopyKeepsTheOriginalsModificationTime)
{
    TempFolder folder;
    folder.Write("doc.kpd", std::string("the content of long ago"));
    const struct timespec saved[2] = {{1600000000, 0}, {1600000000, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, folder.File("doc.kpd").c_str(), saved, 0), 0);
    const FileDescriptor original(open(folder.File("doc.kpd").c_str(), O_RDWR | O_CLOEXEC));
    const FileDescriptor root = OpenFolder(folder.Root());
    FileBackup backup;
    ASSERT_TRUE(backup.Make(root.Get(), "", "doc.kpd", original.Get(), 0644)) << backup.Reason();
    EXPECT_EQ(backup.Path(), "doc.kpd.bk1");
    struct stat copy {};
    ASSERT_EQ(stat(folder.File("doc.kpd.bk1").c_str(), &copy), 0);
    EXPECT_EQ(copy.st_mtim.tv_sec, 1600000000);
    EXPECT_EQ(copy.st_mtim.tv_nsec, 123456789);
    EXPECT_EQ(ReadText(folder.Path("doc.kpd.bk1")), "the content of long ago");
}

// Where the file's folder takes no new file, the copy goes to the user's temporary folder under a
// name with a random part: made twice, it is named twice differently, so nobody can plant its
// name beforehand; a killed save's copy there is found again, whole.
TEST(FileBackup, ACopyInTheTemporaryFolderHasANameNobodyCouldGuess)
{
    if (geteuid() != 0) GTEST_SKIP() << "root makes a folder that takes no new file from its saver";
    TempFolder folder;
    chmod(folder.Root().c_str(), 0711);
    const fs::path shared = folder.Path("shared"), target = shared / "doc.kpd";
    fs::create_directory(shared);
    const std::string old(4096, 'o');
    WriteBytes(target, std::vector<uint8_t>(old.begin(), old.end()));
    const PrivateTempDir temp;
    for (const fs::path& path : {shared, target, temp.Path()})
        ASSERT_EQ(chown(path.c_str(), FileAccessAsNobody::kNobody, FileAccessAsNobody::kNobody), 0);
    chmod(target.c_str(), 0640);
    chmod(shared.c_str(), 0555);
    for (int save = 0; save < 2; ++save) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FileAccessAsNobody nobody;
            SaveTextKilledHalfway(target.string());
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
        WriteBytes(target, std::vector<uint8_t>(old.begin(), old.end()));  // the damage undone for the next round
    }
    chmod(shared.c_str(), 0755);
    std::vector<std::string> copies;
    for (const std::string& name : FolderEntries(temp.Path()))
        if (!name.starts_with(".")) copies.push_back(name);
    ASSERT_EQ(copies.size(), 2u);
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    for (const std::string& copy : copies) {
        EXPECT_TRUE(copy.starts_with(TemporaryCopyPrefix(info.st_dev, info.st_ino))) << copy;
        EXPECT_TRUE(copy.ends_with("-doc.kpd.bk1")) << copy;
        EXPECT_EQ(ReadText(temp.Path() / copy), old);
    }
    EXPECT_NE(copies[0], copies[1]);
    EXPECT_EQ(BackupsOf(target.string()).size(), 2u);
}

}  // namespace
