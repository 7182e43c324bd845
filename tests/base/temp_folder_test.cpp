#include "tests/support/temp_folder.h"

#include "tests/support/file_access_as_nobody.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

namespace {

struct FullDeviceAnswer {
    std::wstring path;
    bool skipped = false;
};

// FullDevice with the skip it may record caught here, so that this test goes on.
FullDeviceAnswer AskForFullDevice(const TempFolder& folder)
{
    testing::TestPartResultArray results;
    FullDeviceAnswer answer;
    {
        const testing::ScopedFakeTestPartResultReporter catcher(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        answer.path = folder.FullDevice();
    }
    for (int i = 0; i < results.size(); ++i) {
        EXPECT_TRUE(results.GetTestPartResult(i).skipped()) << results.GetTestPartResult(i).message();
        answer.skipped = answer.skipped || results.GetTestPartResult(i).skipped();
    }
    return answer;
}

}  // namespace

TEST(TempFolderFullDevice, IsANodeOfTheFolderWhoseWritesFailOrTheTestSkips)
{
    TempFolder folder;
    const FullDeviceAnswer answer = AskForFullDevice(folder);
    EXPECT_NE(answer.path.empty(), !answer.skipped);
    if (answer.path.empty()) return;  // mknod refused here
    EXPECT_EQ(answer.path, folder.WidePath("full"));
    struct stat node {};
    ASSERT_EQ(lstat(folder.Path("full").c_str(), &node), 0);
    EXPECT_TRUE(S_ISCHR(node.st_mode));
    const int fd = open(folder.Path("full").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "x", 1), -1);
    EXPECT_EQ(errno, ENOSPC);
    close(fd);
    // Asked again, the same node.
    EXPECT_EQ(AskForFullDevice(folder).path, answer.path);
}

// Where no full device of the folder's own can be used the test skips: never the system's
// /dev/full, and nothing already in the folder is written to.
TEST(TempFolderFullDevice, SkipsWhereNoNodeOfItsOwnIsUsable)
{
    const auto makeNode = [](const TempFolder& folder, dev_t device, mode_t mode) {
        // Only root makes nodes; elsewhere FullDevice cannot either.
        if (mknod(folder.Path("full").c_str(), S_IFCHR | mode, device) != 0) return;
        chmod(folder.Path("full").c_str(), mode);
        chmod(folder.Root().c_str(), 0755);  // nobody may look the node up
    };
    const struct {
        const char* what;
        std::function<void(const TempFolder&)> prepare;
        bool asNobody;
    } cases[] = {
        {"a file of that name", [](const TempFolder& folder) { folder.Write("full", std::string("kept")); }, false},
        {"a node of another device", [&](const TempFolder& folder) { makeNode(folder, makedev(1, 3), 0666); }, false},
        {"mknod refused", [](const TempFolder&) {}, true},
        {"a node that refuses to open", [&](const TempFolder& folder) { makeNode(folder, makedev(1, 7), 0); }, true},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        c.prepare(folder);
        FullDeviceAnswer answer;
        if (c.asNobody) {
            const FileAccessAsNobody nobody;
            answer = AskForFullDevice(folder);
        } else {
            answer = AskForFullDevice(folder);
        }
        EXPECT_EQ(answer.path, L"") << c.what;
        EXPECT_TRUE(answer.skipped) << c.what;
        if (std::filesystem::is_regular_file(folder.Path("full"))) {
            EXPECT_EQ(ReadBytes(folder.Path("full")), Bytes({'k', 'e', 'p', 't'})) << c.what;
        }
    }
}
