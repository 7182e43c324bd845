#include "tests/support/small_disk.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ReadProc(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether the mount table of process `pid` ("self" or a number) has a mount point at `path`.
bool MountedIn(const std::string& pid, const std::filesystem::path& path)
{
    return ReadProc("/proc/" + pid + "/mountinfo").find(" " + path.string() + " ") != std::string::npos;
}

}  // namespace

// A test killed while its disk is mounted leaves nothing mounted on the machine: the mount lives
// in the test program's own namespace, which the program that started it (ctest, a shell) does
// not see, and which ends with the program.
TEST(SmallDisk, MountsOnlyInTheTestProgramsOwnNamespace)
{
    SmallDisk disk(64 << 10);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Refusal();
    const std::string parent = std::to_string(getppid());
    std::error_code unreadable;
    const auto parentNamespace = std::filesystem::read_symlink("/proc/" + parent + "/ns/mnt", unreadable);
    if (unreadable) GTEST_SKIP() << "the parent's mount namespace is not readable here";
    EXPECT_NE(std::filesystem::read_symlink("/proc/self/ns/mnt"), parentNamespace);
    EXPECT_TRUE(MountedIn("self", disk.Path()));
    EXPECT_FALSE(MountedIn(parent, disk.Path()));
}
