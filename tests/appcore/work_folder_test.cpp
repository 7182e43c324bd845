#include "appcore/files/work_folder.h"

#include "tests/support/private_temp_dir.h"
#include "tests/support/fifo_watchdog.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Another instance of the program: a child process that makes a work folder and holds it until
// it is killed. Its folder's path, or empty when the child failed.
std::string FolderOfAnotherInstance(pid_t& child)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        WorkFolder folder;
        const std::string path = folder.Path() + '\n';
        if (write(pipeEnds[1], path.data(), path.size()) < 0) _exit(1);
        for (;;) pause();
    }
    close(pipeEnds[1]);
    std::string path;
    char c;
    while (child > 0 && read(pipeEnds[0], &c, 1) == 1 && c != '\n') path += c;
    close(pipeEnds[0]);
    return path;
}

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
    pid_t child = -1;
    const std::string others = FolderOfAnotherInstance(child);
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

        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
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
