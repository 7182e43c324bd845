// Replacing a file: only once the new content is whole, never over something that is no
// regular file, and keeping what the old file was (links, owner, group, mode, attributes).

#include "imagelayer/file_replace.h"
#include "tests/imagelayer/fifo_watchdog.h"
#include "tests/imagelayer/file_access_as_nobody.h"
#include "tests/imagelayer/file_size_limit.h"
#include "tests/imagelayer/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Compares file content as text; every byte of the file goes into the string unchanged.
std::string Text(const fs::path& path)
{
    const Bytes bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Sorted so comparisons do not depend on the order in which the directory lists its entries. A
// leftover temporary file shows up here as an extra name.
std::vector<std::string> Entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// stat follows symbolic links. A failure is recorded as a non-fatal failure naming the path, and
// the zero-filled struct is still returned, so later field checks fail instead of reading garbage.
struct stat StatOf(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info;
}

// Writes `text` through a replacement of `path`; the reason when it fails.
std::string Replace(const fs::path& path, const std::string& text)
{
    // The calls short-circuit: Write runs only after Create succeeds, and Commit only after Write.
    // The reason returned therefore belongs to the first step that failed, and the empty string
    // means all three succeeded.
    AtomicFile file;
    if (!file.Create(path.string()) || !file.Write(text.data(), text.size()) || !file.Commit()) return file.Reason();
    return "";
}

TEST(AtomicFile, ReplacesOnlyOnCommitAndLeavesNoTemporaryFile)
{
    TempFolder folder;
    const fs::path target = folder.Path("doc.kpd");
    folder.Write("doc.kpd", std::string("old"));
    // Mode 0640 differs from what a newly made file usually gets, so the final check can tell that
    // the old permissions were carried over.
    chmod(target.c_str(), 0640);
    {
        // This object is destroyed at the end of the scope without Commit.
        AtomicFile file;
        ASSERT_TRUE(file.Create(target.string()));
        ASSERT_TRUE(file.Write("abandoned", 9));
        // The two entries are the target and the temporary file Create made beside it.
        EXPECT_EQ(Entries(folder.Root()).size(), 2u);
    }
    // Once the uncommitted object is gone, only the target remains and its content is untouched.
    EXPECT_EQ(Entries(folder.Root()), std::vector<std::string> {"doc.kpd"});
    EXPECT_EQ(Text(target), "old");

    EXPECT_EQ(Replace(target, "new"), "");
    EXPECT_EQ(Text(target), "new");
    EXPECT_EQ(Entries(folder.Root()), std::vector<std::string> {"doc.kpd"});
    EXPECT_EQ(StatOf(target).st_mode & 07777, 0640u);  // the old file's permissions carry over
}

TEST(AtomicFile, RefusesWhatIsNoRegularFileBeforeWriting)
{
    TempFolder folder;
    fs::create_directory(folder.Path("sub"));
    ASSERT_FALSE(MakeFifo(folder, "pipe").empty());
    // The link target "pipe" is relative, so it resolves inside the folder. "loop" names itself,
    // so resolving it fails with too many levels of symbolic links.
    fs::create_symlink("pipe", folder.Path("to-pipe"));
    fs::create_symlink("/dev/null", folder.Path("to-device"));
    fs::create_symlink("loop", folder.Path("loop"));
    // Taken before any Create, so the end of the test can show that no refused Create left a
    // temporary file behind.
    const auto before = Entries(folder.Root());
    // Links to a FIFO or a device are followed and refused as not regular. A directory with a
    // trailing slash, a missing parent folder and the self-loop come back with the system's own
    // error text.
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {folder.File("sub"), "not a regular file"},
        {folder.File("pipe"), "not a regular file"},
        {folder.File("to-pipe"), "not a regular file"},
        {folder.File("to-device"), "not a regular file"},
        {"/dev/null", "not a regular file"},
        {folder.File("sub/"), "Is a directory"},
        {folder.File("missing/doc"), "No such file or directory"},
        {folder.File("loop"), "Too many levels of symbolic links"},
    };
    HangWatchdog watchdog;  // opening the FIFO would block
    for (const auto& c : cases) {
        AtomicFile file;
        EXPECT_FALSE(file.Create(c.path)) << c.path;
        EXPECT_EQ(file.Reason(), c.reason) << c.path;
        // A descriptor of -1 shows that a refused Create holds nothing open.
        EXPECT_EQ(file.Descriptor(), -1) << c.path;
    }
    EXPECT_EQ(Entries(folder.Root()), before);
    // The refusal neither replaced nor removed the FIFO.
    EXPECT_TRUE(fs::is_fifo(folder.Path("pipe")));
}

TEST(AtomicFile, CommitGivesTheSystemsReason)
{
    TempFolder folder;
    const fs::path target = folder.Path("doc.kpd");
    folder.Write("doc.kpd", std::string("old"));
    AtomicFile file;
    ASSERT_TRUE(file.Create(target.string()));
    ASSERT_TRUE(file.Write("new", 3));
    unlink(file.TemporaryPath().c_str());  // the rename then finds nothing to move
    // The system's reason for the failed rename becomes Reason(), and the target keeps "old".
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(file.Reason(), "No such file or directory");
    EXPECT_EQ(Text(target), "old");
}

TEST(AtomicFile, HardLinkedFilesAreWrittenInPlaceSoEveryNameSeesTheNewContent)
{
    TempFolder folder;
    const fs::path target = folder.Path("doc.txt"), other = folder.Path("other name.txt");
    folder.Write("doc.txt", std::string("the old content"));
    fs::create_hard_link(target, other);
    // Replacing by rename would give the target a new inode and cut it off from "other name.txt".
    // An unchanged inode shows the new content was written in place.
    const ino_t inode = StatOf(target).st_ino;
    EXPECT_EQ(Replace(target, "new"), "");
    EXPECT_EQ(Text(target), "new");
    EXPECT_EQ(Text(other), "new");
    EXPECT_EQ(StatOf(target).st_ino, inode);
    // A count of 2 means both names still refer to the one file.
    EXPECT_EQ(StatOf(target).st_nlink, 2u);
    EXPECT_EQ(Entries(folder.Root()), (std::vector<std::string> {"doc.txt", "other name.txt"}));
}

TEST(AtomicFile, AFailedWriteInPlaceLeavesTheOldContentWhole)
{
    TempFolder folder;
    const fs::path target = folder.Path("doc.txt"), other = folder.Path("link.txt");
    const struct {
        size_t oldSize, newSize;  // the limit lies between them
        const char* what;
    } cases[] = {
        {10, 200, "the new content does not fit: the copy goes back"},
        {200, 10, "the copy of the old content does not fit"},
    };
    // Each case rewrites doc.txt with `old` and makes link.txt a fresh hard link to it, so Commit
    // takes the in-place path.
    for (const auto& c : cases) {
        const std::string old(c.oldSize, 'o');
        folder.Write("doc.txt", old);
        // The first time through, link.txt does not exist yet, and remove then returns false
        // without throwing.
        fs::remove(other);
        fs::create_hard_link(target, other);
        AtomicFile file;
        ASSERT_TRUE(file.Create(target.string()));
        ASSERT_TRUE(file.Write(std::string(c.newSize, 'n').data(), c.newSize));
        {
            // Only Commit runs under the 100-byte limit. In the first case, 200 new bytes cannot
            // fit, so the saved copy of the 10 old ones has to go back. In the second, the
            // 200-byte copy of the old content fails before the target is touched.
            FileSizeLimit full(100);
            EXPECT_FALSE(file.Commit()) << c.what;
        }
        EXPECT_EQ(file.Reason(), "File too large") << c.what;
        // Both names read the full old content, so neither failure left a truncated file.
        EXPECT_EQ(Text(target), old) << c.what;
        EXPECT_EQ(Text(other), old) << c.what;
        // Nor is any temporary file or copy of the old content left in the folder.
        EXPECT_EQ(Entries(folder.Root()), (std::vector<std::string> {"doc.txt", "link.txt"})) << c.what;
    }
}

// Root may give a file away, and so keeps the old owner on the renamed file, set-ID bits too
// (the owner goes first: a change of owner clears them). Another user may not: the file is then
// written in place. Without root neither can be tried.
TEST(AtomicFile, OwnerGroupAndModeStay)
{
    // Giving a file to user 12345 and group 23456 needs root.
    if (geteuid() != 0) GTEST_SKIP() << "only root can make another user's file";
    TempFolder folder;
    const fs::path target = folder.Path("doc.kpd");
    // Mode 0777 lets any user create entries in the folder.
    chmod(folder.Root().c_str(), 0777);  // a shared folder where nobody may make files
    const struct {
        bool asNobody;
        mode_t mode;
    } rows[] = {
        {false, 0640},
        {false, 02750},
        {true, 0646},  // nobody may write the file but not give it away
    };
    for (const auto& row : rows) {
        folder.Write("doc.kpd", std::string("old"));
        // chown runs before chmod because a change of owner clears the set-ID bits. The IDs are
        // plain numbers and need not belong to any existing account.
        ASSERT_EQ(chown(target.c_str(), 12345, 23456), 0);
        ASSERT_EQ(chmod(target.c_str(), row.mode), 0);
        std::string reason;
        {
            // The optional is filled only for the nobody row and is destroyed at the end of this
            // scope, before the file is read and checked.
            std::optional<FileAccessAsNobody> nobody;
            if (row.asNobody) nobody.emplace();
            reason = Replace(target, "new");
        }
        EXPECT_EQ(reason, "") << row.mode;
        EXPECT_EQ(Text(target), "new") << row.mode;
        const struct stat info = StatOf(target);
        // Owner, group and mode, set-ID bits included, must match the starting values in every
        // row, whichever way the content was replaced.
        EXPECT_EQ(info.st_uid, 12345u) << row.mode;
        EXPECT_EQ(info.st_gid, 23456u) << row.mode;
        EXPECT_EQ(info.st_mode & 07777, row.mode) << row.mode;
        EXPECT_EQ(Entries(folder.Root()), std::vector<std::string> {"doc.kpd"}) << row.mode;
    }
}

// An access ACL in the kernel's form: the owner and user 12345 may read and write, the group
// read, others nothing.
std::string AclGrantingAColleague()
{
    std::string acl;
    // Appends `bytes` bytes of `value`, least significant first. put(2, 4) adds 02 00 00 00, and
    // put(12345, 4) adds 39 30 00 00.
    auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) acl += static_cast<char>(value >> (8 * i) & 0xff);
    };
    put(2, 4);  // version
    const uint32_t anyone = 0xffffffff;
    // Each entry is written as 2 + 2 + 4 bytes, so the five entries add 40 bytes to the 4-byte
    // header, 44 in all.
    const struct { uint16_t tag, perm; uint32_t id; } entries[] = {
        {0x01, 6, anyone}, {0x02, 6, 12345}, {0x04, 4, anyone}, {0x10, 6, anyone}, {0x20, 0, anyone}};
    for (const auto& e : entries) {
        put(e.tag, 2);
        put(e.perm, 2);
        put(e.id, 4);
    }
    return acl;
}

std::string Attribute(const fs::path& path, const char* name)
{
    std::string value(256, '\0');
    const ssize_t size = getxattr(path.c_str(), name, value.data(), value.size());
    return size < 0 ? "<none>" : value.substr(0, static_cast<size_t>(size));
}

TEST(AtomicFile, AclsAndExtendedAttributesCarryOver)
{
    TempFolder folder;
    const fs::path target = folder.Path("doc.kpd");
    folder.Write("doc.kpd", std::string("old"));
    const std::string acl = AclGrantingAColleague(), note = "for the team";
    if (setxattr(target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
        setxattr(target.c_str(), "user.note", note.data(), note.size(), 0) != 0)
        GTEST_SKIP() << "the temporary folder's file system keeps no ACLs or user attributes";
    // The ACL as read back from the file, not the bytes that were set, is what the replacement
    // must reproduce.
    const std::string aclBefore = Attribute(target, "system.posix_acl_access");
    // The whole st_mode is kept, file type bits included, and is compared whole after the
    // replacement.
    const mode_t mode = StatOf(target).st_mode;
    EXPECT_EQ(Replace(target, "new"), "");
    EXPECT_EQ(Text(target), "new");
    EXPECT_EQ(Attribute(target, "system.posix_acl_access"), aclBefore);
    EXPECT_EQ(Attribute(target, "user.note"), note);
    EXPECT_EQ(StatOf(target).st_mode, mode);
}

}  // namespace
