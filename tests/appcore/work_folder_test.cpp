#include "appcore/files/work_folder.h"

#include "appcore/files/document_file_hooks.h"
#include "base/files/save_leftovers.h"

#include "tests/support/private_temp_dir.h"
#include "tests/support/fifo_watchdog.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Another instance of the program: a child process that makes a work folder and holds it until
// it is killed: by the test, with the test's process (a child left behind would keep ctest's
// output open and turn a failed assertion into a timeout), or after a minute.
class AnotherInstance {
public:
    AnotherInstance()
    {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return;
        const pid_t parent = getpid();
        child_ = fork();
        if (child_ == 0) {
            close(pipeEnds[0]);
            // The parent may have ended before the signal was asked for.
            if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(1);
            alarm(60);
            WorkFolder folder;
            const std::string path = folder.Path() + '\n';
            if (write(pipeEnds[1], path.data(), path.size()) < 0) _exit(1);
            for (;;) pause();
        }
        close(pipeEnds[1]);
        char c;
        while (child_ > 0 && read(pipeEnds[0], &c, 1) == 1 && c != '\n') folder_ += c;
        close(pipeEnds[0]);
    }
    ~AnotherInstance() { Kill(); }
    AnotherInstance(const AnotherInstance&) = delete;
    AnotherInstance& operator=(const AnotherInstance&) = delete;

    // Its folder's path, or empty when the child failed.
    const std::string& Folder() const { return folder_; }

    void Kill()
    {
        if (child_ <= 0) return;
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
        child_ = -1;
    }

private:
    pid_t child_ = -1;
    std::string folder_;
};

// A folder left by an instance that was killed, with a work file in it.
fs::path LeftFolder(const PrivateTempDir& temp, const std::string& name)
{
    const fs::path folder = temp.Path() / name;
    fs::create_directory(folder);
    std::ofstream(folder / "data.xml") << "<left/>";
    return folder;
}

}  // namespace

TEST(WorkFolder, RemovesFoldersOfKilledInstancesAndKeepsThoseOfRunningOnes)
{
    PrivateTempDir temp;
    HangWatchdog watchdog;
    AnotherInstance instance;
    const std::string others = instance.Folder();
    ASSERT_FALSE(others.empty());
    const fs::path left = LeftFolder(temp, "koptra-kpd-left01");
    const fs::path notOurs = LeftFolder(temp, "other-program-x");
    fs::create_directory_symlink(notOurs, temp.Path() / "koptra-kpd-link");

    std::string mine;
    {
        const WorkFolder first;
        ASSERT_TRUE(first.IsOpen());
        mine = first.Path();
        EXPECT_FALSE(fs::exists(left)) << "no instance owned it";
        EXPECT_TRUE(fs::exists(others)) << "the other instance runs";
        EXPECT_TRUE(fs::exists(notOurs / "data.xml")) << "a link is never followed";
        EXPECT_TRUE(fs::is_symlink(temp.Path() / "koptra-kpd-link"));

        instance.Kill();
        EXPECT_TRUE(fs::exists(others)) << "a killed instance leaves its folder";
        const WorkFolder second;
        EXPECT_TRUE(second.IsOpen());
        EXPECT_FALSE(fs::exists(others)) << "and the next folder made removes it";
        EXPECT_TRUE(fs::exists(mine)) << "a folder of this instance is held too";
    }
    EXPECT_FALSE(fs::exists(mine));
}

// Root could remove any user's folder; only the saver's own go.
TEST(WorkFolder, LeavesOtherUsersFolders)
{
    if (geteuid() != 0) GTEST_SKIP() << "only root can make another user's folder";
    PrivateTempDir temp;
    const fs::path others = LeftFolder(temp, "koptra-kpd-other1");
    ASSERT_EQ(chown(others.c_str(), 65534, 65534), 0);
    const WorkFolder folder;
    EXPECT_TRUE(folder.IsOpen());
    EXPECT_TRUE(fs::exists(others / "data.xml"));
}

// Work files are made new and opened without following a link, and they go with the folder by
// its descriptor, wherever it was moved meanwhile.
TEST(WorkFolder, FilesAreNewNeverThroughALinkAndGoWithTheFolder)
{
    PrivateTempDir temp;
    const fs::path outside = temp.Path() / "outside.txt", moved = temp.Path() / "moved";
    std::ofstream(outside) << "keep";
    {
        const WorkFolder folder;
        ASSERT_TRUE(folder.IsOpen());
        const fs::path path = folder.Path();
        EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_all);
        ASSERT_TRUE(folder.CreateFile("image.png"));
        EXPECT_FALSE(folder.CreateFile("image.png")) << "only a new file is made";
        fs::create_symlink(outside, path / "data.xml");
        EXPECT_FALSE(folder.CreateFile("data.xml"));
        EXPECT_FALSE(folder.OpenFile("data.xml"));
        EXPECT_TRUE(folder.OpenFile("image.png"));
        fs::rename(path, moved);
    }
    EXPECT_TRUE(fs::is_empty(moved)) << "its files went by descriptor";
    EXPECT_EQ(ReadText(outside), "keep");
}

// Anyone who may rename entries in the temporary folder (one without the sticky bit) can put one
// of the user's own folders at a work folder's name: at a left one's, or at a new one's before it
// is opened. A folder that holds anything is no work folder: it is neither swept nor used, and
// keeps all it holds, even a file named like a work file.
TEST(WorkFolder, KeepsTheUsersOwnFolderPutAtItsNames)
{
    PrivateTempDir temp;
    const fs::path project = temp.Path() / "project", left = temp.Path() / "koptra-kpd-moved1";
    fs::create_directories(project / "figures");
    std::ofstream(project / "notes.txt") << "notes";
    std::ofstream(project / "data.xml") << "<mine/>";
    std::ofstream(project / "figures" / "a.png") << "png";
    fs::permissions(project, fs::perms::owner_all, fs::perm_options::replace);
    const auto expectWhole = [](const fs::path& folder, const char* what) {
        EXPECT_TRUE(fs::exists(folder / "notes.txt")) << what;
        EXPECT_TRUE(fs::exists(folder / "data.xml")) << what;
        EXPECT_TRUE(fs::exists(folder / "figures" / "a.png")) << what;
    };

    fs::rename(project, left);
    {
        const WorkFolder folder;
        EXPECT_TRUE(folder.IsOpen());
    }
    expectWhole(left, "at a left folder's name");

    std::string made;
    DocumentFileHooksForTest().afterWorkFolderMade = [&](const std::string& path) {
        made = path;
        fs::rename(path, path + ".made");
        fs::rename(left, path);
    };
    {
        const WorkFolder folder;
        DocumentFileHooksForTest().afterWorkFolderMade = nullptr;
        EXPECT_FALSE(folder.IsOpen());
        EXPECT_EQ(folder.Reason(), "the new folder \"" + made + "\" was replaced by another program; it is not used");
    }
    ASSERT_FALSE(made.empty());
    expectWhole(made, "at a new folder's name");
}

// A work folder made in a huge temporary folder reads only its start, as a save's sweep does: of
// twice as many left folders as a sweep may look at, one sweep takes at most its share, and the
// next ones go on.
TEST(WorkFolder, ReadsABoundedPartOfAHugeTemporaryFolder)
{
    PrivateTempDir temp;
    const int count = 2 * kMostEntriesSwept;
    for (int i = 0; i < count; ++i) ASSERT_TRUE(fs::create_directory(temp.Path() / ("koptra-kpd-" + std::to_string(i))));
    const auto left = [&] { return std::distance(fs::directory_iterator(temp.Path()), fs::directory_iterator()); };
    { const WorkFolder folder; }
    EXPECT_GE(left(), count - kMostEntriesSwept);
    EXPECT_LT(left(), count);
    for (int sweep = 0; sweep < 3; ++sweep) {
        const WorkFolder folder;
    }
    EXPECT_TRUE(temp.IsEmpty());
}
