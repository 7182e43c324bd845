// Replacing a file: only once the new content is whole, never over something that is no
// regular file nor over a file the saver may not write, keeping what the old file was (links,
// owner, group, mode, attributes), and, where it is written in place, with its old content in a
// named copy and under a lock.

#include "base/files/save_file.h"
#include "base/files/save_leftovers.h"
#include "base/system_reason.h"
#include "base/files/sibling_name.h"
#include "base/files/temporary_folder.h"
#include "tests/support/fifo_watchdog.h"
#include "tests/support/file_access_as_nobody.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/folder_file_system.h"
#include "tests/support/killed_save.h"
#include "tests/support/planted_links.h"
#include "tests/support/private_temp_dir.h"
#include "tests/support/own_mount_namespace.h"
#include "tests/support/save_steps.h"
#include "tests/support/small_disk.h"
#include "tests/support/synced_files.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The test program's pwrite: the system's, except that the first `zeroWrites` writes into the
// file whose inode is `zeroWriteInode` take no bytes, as a faulty device or file system may.
thread_local ino_t zeroWriteInode = 0;
thread_local int zeroWrites = 1;

extern "C" ssize_t pwrite(int fd, const void* data, size_t size, off_t offset)
{
    using Pwrite = ssize_t (*)(int, const void*, size_t, off_t);
    static const auto system = reinterpret_cast<Pwrite>(dlsym(RTLD_NEXT, "pwrite"));
    struct stat info {};
    if (zeroWriteInode != 0 && fstat(fd, &info) == 0 && info.st_ino == zeroWriteInode) {
        if (--zeroWrites == 0) zeroWriteInode = 0;
        return 0;
    }
    return system(fd, data, size, offset);
}

// And its fsync: while `folderSyncError` is set, a folder's sync fails with it (EIO: a failing
// disk; EINVAL: a file system that cannot sync a folder); every sync is noted in `synced`.
thread_local int folderSyncError = 0;
thread_local std::vector<struct stat> synced;

extern "C" int fsync(int fd)
{
    using Fsync = int (*)(int);
    static const auto system = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    struct stat info {};
    if (fstat(fd, &info) == 0) synced.push_back(info);
    if (folderSyncError && S_ISDIR(info.st_mode)) {
        errno = folderSyncError;
        return -1;
    }
    return system(fd);
}

// And its flock: while `flockError` is set, every flock fails with it, as on a file system
// without locks. While `holdTemporaryFiles` is above zero, that many temporary files of a save
// are first locked through a second open with `holdOperation` (LOCK_SH: a reader such as an
// indexer; LOCK_EX: a sweep, or anyone who may open them); the holders stay open in `holders`,
// so a save that waited for its lock would wait for ever, unless `holdForAMoment` closes each
// at once.
thread_local int flockError = 0;
thread_local int holdTemporaryFiles = 0;
thread_local int holdOperation = LOCK_SH;
thread_local bool holdForAMoment = false;
thread_local std::vector<int> holders;

extern "C" int flock(int fd, int operation)
{
    using Flock = int (*)(int, int);
    static const auto system = reinterpret_cast<Flock>(dlsym(RTLD_NEXT, "flock"));
    if (flockError) {
        errno = flockError;
        return -1;
    }
    int holder = -1;
    if (holdTemporaryFiles > 0 && (operation & LOCK_EX) && PathOf(fd).find(".saving-") != std::string::npos) {
        --holdTemporaryFiles;
        holder = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
        if (holder >= 0 && system(holder, holdOperation) == 0) holders.push_back(holder);
    }
    const int result = system(fd, operation);
    const int error = errno;
    if (holdForAMoment && holder >= 0) {
        close(holder);
        holders.pop_back();
    }
    errno = error;
    return result;
}

// And the steps a new name is taken with: while `noRenameNoReplace`, renameat2 with
// RENAME_NOREPLACE fails with EINVAL; while `noHardLinks`, linkat fails with EPERM; while
// `noTmpFile`, openat with O_TMPFILE fails with EOPNOTSUPP: the answers of file systems without
// them (NFS, CIFS, VirtualBox shared folders, FUSE).
thread_local bool noRenameNoReplace = false, noHardLinks = false, noTmpFile = false;

extern "C" int renameat2(int from, const char* fromName, int to, const char* toName, unsigned int flags)
{
    using Renameat2 = int (*)(int, const char*, int, const char*, unsigned int);
    static const auto system = reinterpret_cast<Renameat2>(dlsym(RTLD_NEXT, "renameat2"));
    if (noRenameNoReplace && (flags & RENAME_NOREPLACE)) {
        errno = EINVAL;
        return -1;
    }
    return system(from, fromName, to, toName, flags);
}

extern "C" int linkat(int from, const char* fromName, int to, const char* toName, int flags)
{
    using Linkat = int (*)(int, const char*, int, const char*, int);
    static const auto system = reinterpret_cast<Linkat>(dlsym(RTLD_NEXT, "linkat"));
    if (noHardLinks) {
        errno = EPERM;
        return -1;
    }
    return system(from, fromName, to, toName, flags);
}

extern "C" int openat(int folder, const char* path, int flags, ...)
{
    using Openat = int (*)(int, const char*, int, ...);
    static const auto system = reinterpret_cast<Openat>(dlsym(RTLD_NEXT, "openat"));
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    if (noTmpFile && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return system(folder, path, flags, mode);
}

// And its unlinkat: while `hideUnlinkedOpenFiles`, a file this process holds open is not removed
// but renamed to a hidden name beside it, as a FUSE file system does (its default without
// hard_remove): a folder that held it cannot go.
thread_local bool hideUnlinkedOpenFiles = false;

namespace {

bool OpenInThisProcess(const struct stat& file)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        struct stat open {};
        if (stat(entry.path().c_str(), &open) == 0 && open.st_dev == file.st_dev && open.st_ino == file.st_ino) return true;
    }
    return false;
}

}  // namespace

extern "C" int unlinkat(int folder, const char* name, int flags)
{
    using Unlinkat = int (*)(int, const char*, int);
    static const auto system = reinterpret_cast<Unlinkat>(dlsym(RTLD_NEXT, "unlinkat"));
    struct stat file {};
    if (hideUnlinkedOpenFiles && !(flags & AT_REMOVEDIR) && fstatat(folder, name, &file, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(file.st_mode) && OpenInThisProcess(file))
        return renameat(folder, name, folder, (".fuse_hidden" + std::to_string(file.st_ino)).c_str());
    return system(folder, name, flags);
}

namespace {

namespace fs = std::filesystem;

struct stat StatOf(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info;
}

// Writes `text` through a replacement of `path`; the reason when it fails.
std::string Replace(const fs::path& path, const std::string& text, const OwnerRules& owners = OwnerRules::System())
{
    SaveFile file(SaveWay::ByTemporaryFile, ReadFileBlock, owners);
    if (!file.Create(path.string()) || !file.Write(text.data(), text.size()) || !file.Commit()) return file.Reason();
    return "";
}

TEST(FileReplacement, ReplacesOnlyOnCommitAndLeavesNoTemporaryFile)
{
    TempFolder folder;
    const fs::path target = folder.Path("doc.kpd");
    folder.Write("doc.kpd", std::string("old"));
    chmod(target.c_str(), 0640);
    {
        SaveFile file;
        ASSERT_TRUE(file.Create(target.string()));
        ASSERT_TRUE(file.Write("abandoned", 9));
        EXPECT_EQ(FolderEntries(folder.Root()).size(), 2u);
        EXPECT_EQ(StatOf(PathOf(file.Descriptor())).st_mode & 07777, 0600u) << "private until the commit";
    }
    EXPECT_EQ(FolderEntries(folder.Root()), std::vector<std::string> {"doc.kpd"});
    EXPECT_EQ(ReadText(target), "old");

    EXPECT_EQ(Replace(target, "new"), "");
    EXPECT_EQ(ReadText(target), "new");
    EXPECT_EQ(FolderEntries(folder.Root()), std::vector<std::string> {"doc.kpd"});
    EXPECT_EQ(StatOf(target).st_mode & 07777, 0640u);  // the old file's permissions carry over
}

TEST(FileReplacement, RefusesWhatIsNoRegularFileBeforeWriting)
{
    TempFolder folder;
    fs::create_directory(folder.Path("sub"));
    ASSERT_FALSE(MakeFifo(folder, "pipe").empty());
    fs::create_symlink("pipe", folder.Path("to-pipe"));
    fs::create_symlink("/dev/null", folder.Path("to-device"));
    fs::create_symlink("loop", folder.Path("loop"));
    const auto before = FolderEntries(folder.Root());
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
        SaveFile file;
        EXPECT_FALSE(file.Create(c.path)) << c.path;
        EXPECT_EQ(file.Reason(), c.reason) << c.path;
        EXPECT_EQ(file.Descriptor(), -1) << c.path;
    }
    EXPECT_EQ(FolderEntries(folder.Root()), before);
    EXPECT_TRUE(fs::is_fifo(folder.Path("pipe")));
}

TEST(FileReplacement, CommitGivesTheSystemsReasonOrANotice)
{
    TempFolder folder;
    const fs::path target = folder.Path("doc.kpd");
    folder.Write("doc.kpd", std::string("old"));
    SaveFile file;
    ASSERT_TRUE(file.Create(target.string()));
    ASSERT_TRUE(file.Write("new", 3));
    unlink(PathOf(file.Descriptor()).c_str());  // the rename then finds nothing of the save's to move
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(file.Reason(), kReplacedReason);
    EXPECT_EQ(ReadText(target), "old");

    // After the rename the file holds the new content, whatever its folder's sync says: the
    // save is done, with a notice.
    ASSERT_TRUE(file.Create(target.string()));
    ASSERT_TRUE(file.Write("new", 3));
    folderSyncError = EIO;
    const bool saved = file.Commit();
    folderSyncError = 0;
    EXPECT_TRUE(saved) << file.Reason();
    EXPECT_EQ(ReadText(target), "new");
    EXPECT_EQ(file.Notice(), "Its folder could not be written to the disk: Input/output error. Until the system "
                             "writes it, a crash may bring back the file's old content.");
    EXPECT_EQ(FolderEntries(folder.Root()), std::vector<std::string> {"doc.kpd"});

    ASSERT_TRUE(file.Create(target.string()));
    ASSERT_TRUE(file.Write("newer", 5));
    ASSERT_TRUE(file.Commit()) << file.Reason();
    EXPECT_EQ(file.Notice(), "") << "a later save starts without the notice";

    // A file system that cannot sync a folder has nothing more to write: no notice, new file or not.
    for (const char* name : {"doc.kpd", "new.kpd"}) {
        ASSERT_TRUE(file.Create(folder.File(name)));
        ASSERT_TRUE(file.Write("newest", 6));
        folderSyncError = EINVAL;
        const bool done = file.Commit();
        folderSyncError = 0;
        EXPECT_TRUE(done) << name << ": " << file.Reason();
        EXPECT_EQ(file.Notice(), "") << name;
        EXPECT_EQ(ReadText(folder.Path(name)), "newest") << name;
    }
}

TEST(FileReplacement, HardLinkedFilesAreWrittenInPlaceSoEveryNameSeesTheNewContent)
{
    TempFolder folder;
    const fs::path target = folder.Path("doc.txt"), other = folder.Path("other name.txt");
    folder.Write("doc.txt", std::string("the old content"));
    fs::create_hard_link(target, other);
    const ino_t inode = StatOf(target).st_ino;
    EXPECT_EQ(Replace(target, "new"), "");
    EXPECT_EQ(ReadText(target), "new");
    EXPECT_EQ(ReadText(other), "new");
    EXPECT_EQ(StatOf(target).st_ino, inode);
    EXPECT_EQ(StatOf(target).st_nlink, 2u);
    EXPECT_EQ(FolderEntries(folder.Root()), (std::vector<std::string> {"doc.txt", "other name.txt"}));
}

TEST(FileReplacement, AFailedWriteInPlaceLeavesTheOldContentWhole)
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
    for (const auto& c : cases) {
        const std::string old(c.oldSize, 'o');
        folder.Write("doc.txt", old);
        fs::remove(other);
        fs::create_hard_link(target, other);
        SaveFile file;
        ASSERT_TRUE(file.Create(target.string()));
        ASSERT_TRUE(file.Write(std::string(c.newSize, 'n').data(), c.newSize));
        {
            FileSizeLimit full(100);
            EXPECT_FALSE(file.Commit()) << c.what;
        }
        EXPECT_EQ(file.Reason(), "File too large") << c.what;
        EXPECT_EQ(ReadText(target), old) << c.what;
        EXPECT_EQ(ReadText(other), old) << c.what;
        EXPECT_EQ(FolderEntries(folder.Root()), (std::vector<std::string> {"doc.txt", "link.txt"})) << c.what;
    }
}

// Root may give a file away, and so keeps the old owner on the renamed file, set-ID bits too
// (the owner goes first: a change of owner clears them). Another user may not: the file is then
// written in place. Without root neither can be tried.
TEST(FileReplacement, OwnerGroupAndModeStay)
{
    if (geteuid() != 0) GTEST_SKIP() << "only root can make another user's file";
    TempFolder folder;
    const fs::path target = folder.Path("doc.kpd");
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
        ASSERT_EQ(chown(target.c_str(), 12345, 23456), 0);
        ASSERT_EQ(chmod(target.c_str(), row.mode), 0);
        std::string reason;
        {
            std::optional<FileAccessAsNobody> nobody;
            if (row.asNobody) nobody.emplace();
            reason = Replace(target, "new");
        }
        EXPECT_EQ(reason, "") << row.mode;
        EXPECT_EQ(ReadText(target), "new") << row.mode;
        const struct stat info = StatOf(target);
        EXPECT_EQ(info.st_uid, 12345u) << row.mode;
        EXPECT_EQ(info.st_gid, 23456u) << row.mode;
        EXPECT_EQ(info.st_mode & 07777, row.mode) << row.mode;
        EXPECT_EQ(FolderEntries(folder.Root()), std::vector<std::string> {"doc.kpd"}) << row.mode;
    }
}

// An ACL in the kernel's form, for a file or as a folder's default: the owner and user 12345
// may read and write, the group read, others nothing.
std::string AclGrantingAColleague()
{
    std::string acl;
    auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) acl += static_cast<char>(value >> (8 * i) & 0xff);
    };
    put(2, 4);  // version
    const uint32_t anyone = 0xffffffff;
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

TEST(FileReplacement, AclsAndExtendedAttributesCarryOver)
{
    TempFolder folder;
    const fs::path target = folder.Path("doc.kpd");
    folder.Write("doc.kpd", std::string("old"));
    const std::string acl = AclGrantingAColleague(), note = "for the team";
    if (setxattr(target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
        setxattr(target.c_str(), "user.note", note.data(), note.size(), 0) != 0)
        GTEST_SKIP() << "the temporary folder's file system keeps no ACLs or user attributes";
    const std::string aclBefore = Attribute(target, "system.posix_acl_access");
    const mode_t mode = StatOf(target).st_mode;
    EXPECT_EQ(Replace(target, "new"), "");
    EXPECT_EQ(ReadText(target), "new");
    EXPECT_EQ(Attribute(target, "system.posix_acl_access"), aclBefore);
    EXPECT_EQ(Attribute(target, "user.note"), note);
    EXPECT_EQ(StatOf(target).st_mode, mode);
}

// A file written in place: a second name makes the rename road split the file.
fs::path HardLinked(const TempFolder& folder, const std::string& name, const std::string& content)
{
    folder.Write(name, content);
    fs::create_hard_link(folder.Path(name), folder.Path(name + ".link"));
    return folder.Path(name);
}

TEST(FileReplacement, AKilledWriteInPlaceLeavesTheOldContentInANamedCopy)
{
    TempFolder folder;
    const std::string old(4096, 'o');
    const fs::path target = HardLinked(folder, "doc.txt", old);
    chmod(target.c_str(), 0640);
    const size_t limit = 64 << 10;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SaveTextKilledHalfway(target.string(), limit);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(ReadText(target), std::string(limit, 'n')) << "killed halfway";
    EXPECT_EQ(ReadText(folder.Path("doc.txt.bk1")), old) << "the copy names what it holds";
    EXPECT_EQ(StatOf(folder.Path("doc.txt.bk1")).st_mode & 07777, 0640u) << "readable as the file is";
    const auto entries = FolderEntries(folder.Root());
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].rfind(".doc.txt.", 0), 0u) << "the temporary file has a name of its own: " << entries[0];
    EXPECT_EQ(std::vector<std::string>(entries.begin() + 1, entries.end()),
              (std::vector<std::string> {"doc.txt", "doc.txt.bk1", "doc.txt.link"}));
}

// Another save holds the lock exclusively; any reader of the file may hold it shared. Either
// way all that is known is that another program holds it.
TEST(FileReplacement, ASaveIntoAFileAnotherProgramHoldsLockedIsRefused)
{
    for (const int lock : {LOCK_EX, LOCK_SH}) {
        TempFolder folder;
        const fs::path target = HardLinked(folder, "doc.txt", "old");
        const int holder = open(target.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(flock(holder, lock), 0);
        EXPECT_EQ(Replace(target, "new"), "the file is locked by another program") << lock;
        EXPECT_EQ(ReadText(target), "old");
        EXPECT_EQ(FolderEntries(folder.Root()), (std::vector<std::string> {"doc.txt", "doc.txt.link"}));
        close(holder);
        EXPECT_EQ(Replace(target, "new"), "");
        EXPECT_EQ(ReadText(target), "new");
    }
}

// A save killed before its commit leaves its temporary file. The next save of the file removes
// it, but never the temporary file of a save still running, nor what only looks like one or is
// another user's.
TEST(FileReplacement, TheNextSaveRemovesTheTemporaryFileAKilledSaveLeft)
{
    TempFolder folder;
    const fs::path target = folder.Path("doc.kpd");
    folder.Write("doc.kpd", std::string("old"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SaveFile file;
        const std::string text(1 << 20, 'n');
        if (file.Create(target.string()) && file.Write(text.data(), text.size())) raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    const auto afterKill = FolderEntries(folder.Root());
    ASSERT_EQ(afterKill.size(), 2u);
    EXPECT_EQ(afterKill[0].rfind(".doc.kpd.saving-", 0), 0u) << afterKill[0];

    // Names a save never makes, a link, a FIFO and, where root can make one, another user's.
    std::vector<std::string> kept = {".doc.kpd.saving-abc", ".doc.kpd.saving-ab-cde", ".doc.kpd.backup",
                                     ".other.kpd.saving-abcdef", ".doc.kpd.saving-linked", ".doc.kpd.saving-fifo00",
                                     "doc.kpd.saving-abcdef", "kept"};
    for (const char* name : {".doc.kpd.saving-abc", ".doc.kpd.saving-ab-cde", ".doc.kpd.backup",
                             ".other.kpd.saving-abcdef", "doc.kpd.saving-abcdef", "kept"})
        folder.Write(name, std::string("the user's"));
    fs::create_symlink("kept", folder.Path(".doc.kpd.saving-linked"));
    ASSERT_FALSE(MakeFifo(folder, ".doc.kpd.saving-fifo00").empty());
    if (geteuid() == 0) {
        folder.Write(".doc.kpd.saving-theirs", std::string("another user's save"));
        ASSERT_EQ(chown(folder.File(".doc.kpd.saving-theirs").c_str(), 12345, 12345), 0);
        kept.push_back(".doc.kpd.saving-theirs");
    }
    HangWatchdog watchdog;  // opening the FIFO would block
    EXPECT_EQ(Replace(target, "new"), "");
    EXPECT_EQ(ReadText(target), "new");
    std::vector<std::string> expected = kept;
    expected.push_back("doc.kpd");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderEntries(folder.Root()), expected) << "only the killed save's file goes";

    // A save that runs meanwhile holds the file, so a second one is refused, and its temporary
    // file, which a sweep leaves.
    SaveFile running;
    ASSERT_TRUE(running.Create(target.string()));
    ASSERT_TRUE(running.Write("running", 7));
    EXPECT_EQ(Replace(target, "second"), "the file is locked by another program");
    const FileDescriptor root(open(folder.Root().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    RemoveLeftFiles(root.Get(), ".doc.kpd.saving-XXXXXX");
    expected.push_back(NameOf(PathOf(running.Descriptor())));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderEntries(folder.Root()), expected);
    ASSERT_TRUE(running.Commit()) << running.Reason();
    EXPECT_EQ(ReadText(target), "running");
    EXPECT_EQ(ReadText(folder.Path("kept")), "the user's");
}

TEST(FileReplacement, TwoProcessesSavingOneFileNeverMixTheirContent)
{
    TempFolder folder;
    const fs::path target = HardLinked(folder, "doc.txt", "old");
    const size_t size = 256 << 10;
    pid_t children[2] = {};
    for (int k = 0; k < 2; ++k) {
        children[k] = fork();
        ASSERT_GE(children[k], 0);
        if (children[k] == 0) {
            const std::string text(size, k == 0 ? 'a' : 'b');
            for (int round = 0; round < 20; ++round) Replace(target, text);  // a refusal is fine
            _exit(0);
        }
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
    }
    const std::string text = ReadText(target);
    ASSERT_EQ(text.size(), size);
    EXPECT_TRUE(text == std::string(size, 'a') || text == std::string(size, 'b')) << "the saves mixed";
    EXPECT_EQ(FolderEntries(folder.Root()), (std::vector<std::string> {"doc.txt", "doc.txt.link"}));
}

// Makes `path` the saver's own: nobody's when the test runs as root, since the saver is then
// nobody (FileAccessAsNobody); an ordinary user's files are already its own.
void GiveToSaver(const fs::path& path)
{
    if (geteuid() != 0) return;
    EXPECT_EQ(lchown(path.c_str(), FileAccessAsNobody::kNobody, FileAccessAsNobody::kNobody), 0) << path;
}

// The sweep of killed saves' temporary files takes the saver's alone: the file-system user's,
// which a process's effective user need not be.
TEST(FileReplacement, TheSweepTakesOnlyTheSaversLeftovers)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to save as another file-system user";
    TempFolder folder;
    chmod(folder.Root().c_str(), 0711);
    const fs::path shared = folder.Path("shared");
    fs::create_directory(shared);
    GiveToSaver(shared);
    WriteBytes(shared / ".doc.kpd.saving-rootsx", Bytes {'r'});
    chmod((shared / ".doc.kpd.saving-rootsx").c_str(), 0644);
    WriteBytes(shared / ".doc.kpd.saving-savers", Bytes {'s'});
    GiveToSaver(shared / ".doc.kpd.saving-savers");
    {
        FileAccessAsNobody nobody;
        EXPECT_EQ(Replace(shared / "doc.kpd", "new"), "");
    }
    EXPECT_EQ(FolderEntries(shared), (std::vector<std::string> {".doc.kpd.saving-rootsx", "doc.kpd"}));
}

// As an ordinary user: what the saver may not write is refused before anything is written, and
// what it may write is saved, whether or not its folder takes new files. A file it may write but
// not read is renamed over; where it must be written in place no copy of it can be kept, and the
// save says so.
constexpr const char* kWriteOnly = " may be written but not read, and it must be written in place (it has other "
                                   "names, or its folder takes no new file): no copy of its old content can be kept";

TEST(FileReplacement, AnOrdinaryUsersRightsDecide)
{
    const struct {
        const char* what;
        mode_t folderMode, fileMode;  // fileMode 0: no file yet
        bool secondName;
        const char* reason;
    } rows[] = {
        {"a read-only file", 0755, 0444, false, "Permission denied"},
        {"a read-only file with a second name", 0755, 0444, true, "Permission denied"},
        {"a read-only file in a read-only folder", 0555, 0444, false, "Permission denied"},
        {"a writable file in a read-only folder", 0555, 0640, false, ""},
        {"a writable file with a second name in a read-only folder", 0555, 0640, true, ""},
        {"a new file in a read-only folder", 0555, 0, false, "Permission denied"},
        {"a folder that cannot be listed", 0300, 0640, false, ""},
        {"a write-only file", 0755, 0200, false, ""},
        {"a write-only file with a second name", 0755, 0200, true, kWriteOnly},
        {"a write-only file in a read-only folder", 0555, 0200, false, kWriteOnly},
    };
    for (const auto& row : rows) {
        TempFolder folder;
        chmod(folder.Root().c_str(), 0711);
        const fs::path shared = folder.Path("shared"), target = shared / "doc.kpd";
        fs::create_directory(shared);
        if (row.fileMode) {
            WriteBytes(target, Bytes {'o', 'l', 'd'});
            if (row.secondName) fs::create_hard_link(target, shared / "other name.kpd");
            GiveToSaver(target);
            chmod(target.c_str(), row.fileMode);
        }
        const auto before = FolderEntries(shared);
        GiveToSaver(shared);
        chmod(shared.c_str(), row.folderMode);
        // The saver's temporary folder, to see that nothing is left there.
        const PrivateTempDir work;
        GiveToSaver(work.Path());
        std::string reason;
        {
            FileAccessAsNobody nobody;
            reason = Replace(target, "new");
        }
        chmod(shared.c_str(), 0755);
        EXPECT_EQ(reason, row.reason == kWriteOnly ? "\"" + target.string() + "\"" + kWriteOnly : row.reason) << row.what;
        const bool saved = std::string(row.reason).empty();
        if (row.fileMode) {
            EXPECT_EQ(StatOf(target).st_mode & 07777, row.fileMode) << row.what;
            chmod(target.c_str(), row.fileMode | 0400);
            EXPECT_EQ(ReadText(target), saved ? "new" : "old") << row.what;
        } else {
            EXPECT_FALSE(fs::exists(target)) << row.what;
        }
        EXPECT_EQ(FolderEntries(shared), before) << row.what;
        EXPECT_TRUE(work.IsEmpty()) << row.what;
    }
}

// What the temporary folder's file system is taken for: a disk, as it is, or held in memory.
enum class Memory { Disk, AsItIs, Held };
constexpr const char* kHeldInMemory =
    "it is held in memory, where the copy of the old content that a write in place keeps would not outlive a crash";

// As an ordinary user, a file of its own in a folder that takes no new file: the temporary file
// and the copy go to the user's temporary folder, and what fails there names that folder.
TEST(FileReplacement, FailuresInTheTemporaryFolderNameIt)
{
    TempFolder folder;
    chmod(folder.Root().c_str(), 0711);
    const fs::path shared = folder.Path("shared"), target = shared / "doc.kpd";
    fs::create_directory(shared);
    GiveToSaver(shared);
    fs::create_directory(folder.Path("locked"));
    chmod(folder.Path("locked").c_str(), 0555);  // root's when root runs the test, else read-only
    // Another user's link in a shared sticky folder, leading to a folder the saver may write.
    const fs::path drop = folder.Path("drop"), planted = drop / "tmp", theirs = folder.Path("theirs");
    fs::create_directory(drop);
    chmod(drop.c_str(), 01777);
    fs::create_directory(theirs);
    GiveToSaver(theirs);
    fs::create_symlink(theirs, planted);
    const bool linkPlanted = geteuid() == 0 && lchown(planted.c_str(), PlantedLinks::kAnotherUser, 0) == 0;
    SmallDisk disk(64 << 10);
    const size_t large = 256 << 10;
    const struct {
        const char* what;
        fs::path temporary;
        size_t oldSize, newSize;
        std::string reason;
        bool ready;
        Memory memory = Memory::Disk;
    } rows[] = {
        {"a missing temporary folder", folder.Path("missing"), 3, 3, "No such file or directory", true},
        {"one the saver may not write", folder.Path("locked"), 3, 3, "Permission denied", true},
        {"the same, named with a trailing \"/.\"", folder.Path("locked") / ".", 3, 3, "Permission denied", true},
        // only root may mount the small disk, a tmpfs: the test says it keeps what is synced
        {"the new content fills it", disk.Path(), 3, large, "No space left on device", disk.Mounted()},
        {"the copy of the old content fills it", disk.Path(), large, 3, "No space left on device", disk.Mounted()},
        {"another user's link leads to it", planted, 3, 3,
         "\"" + planted.string() + "\" is another user's link in a shared folder; it is not followed", linkPlanted},
        // the same tmpfs as it is, and a folder the test says is held in memory
        {"a tmpfs", disk.Path(), 3, 3, kHeldInMemory, disk.Mounted(), Memory::AsItIs},
        {"a folder held in memory", theirs, 3, 3, kHeldInMemory, true, Memory::Held},
    };
    for (const auto& row : rows) {
        if (!row.ready) continue;
        const FoldersOn fileSystem(row.memory == Memory::AsItIs ? FoldersOn::FileSystem::AsItIs
                                   : row.memory == Memory::Held ? FoldersOn::FileSystem::Memory
                                                                : FoldersOn::FileSystem::Disk);
        chmod(shared.c_str(), 0755);
        const std::string old(row.oldSize, 'o');
        WriteBytes(target, Bytes(old.begin(), old.end()));
        GiveToSaver(target);
        chmod(target.c_str(), 0640);
        chmod(shared.c_str(), 0555);
        std::string reason;
        {
            const TempDirAt temporary(row.temporary);
            FileAccessAsNobody nobody;
            reason = Replace(target, std::string(row.newSize, 'n'));
        }
        EXPECT_EQ(reason, "in the temporary folder \"" + row.temporary.string() + "\": " + row.reason) << row.what;
        EXPECT_EQ(ReadText(target), old) << row.what;
        EXPECT_EQ(FolderEntries(shared), std::vector<std::string> {"doc.kpd"}) << row.what;
        EXPECT_TRUE(fs::is_empty(disk.Path())) << row.what;
        EXPECT_TRUE(fs::is_empty(theirs)) << row.what;
    }
    chmod(shared.c_str(), 0755);
}

TEST(FileReplacement, ABindMountedFileIsWrittenInPlace)
{
    if (geteuid() != 0) GTEST_SKIP() << "only root can bind-mount a file";
    if (!MountRefusal().empty()) GTEST_SKIP() << MountRefusal();
    TempFolder folder;
    folder.Write("source.kpd", std::string("old"));
    folder.Write("doc.kpd", std::string("under the mount"));
    const fs::path target = folder.Path("doc.kpd");
    if (mount(folder.File("source.kpd").c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no bind mount here: " << std::strerror(errno);
    const std::string reason = Replace(target, "new");
    const std::string seen = ReadText(target);
    umount2(target.c_str(), MNT_DETACH);
    EXPECT_EQ(reason, "");
    EXPECT_EQ(seen, "new");
    EXPECT_EQ(ReadText(folder.Path("source.kpd")), "new");
    EXPECT_EQ(FolderEntries(folder.Root()), (std::vector<std::string> {"doc.kpd", "source.kpd"}));
}

TEST(FileReplacement, NamesOfTheFullLengthSaveOnBothRoads)
{
    std::string name;
    for (int i = 0; i < 83; ++i) name += "\xe5\x9b\xbe";
    name += ".kpd";  // 253 bytes
    for (const bool secondName : {false, true}) {
        TempFolder folder;
        const fs::path target = folder.Path(name);
        folder.Write(name, std::string("old"));
        if (secondName) fs::create_hard_link(target, folder.Path("short.kpd"));
        const auto before = FolderEntries(folder.Root());
        EXPECT_EQ(Replace(target, "new"), "") << secondName;
        EXPECT_EQ(ReadText(target), "new") << secondName;
        EXPECT_EQ(FolderEntries(folder.Root()), before) << secondName;
    }
}

TEST(FileReplacement, AWriteInPlaceThatTakesNoBytesFailsAndPutsTheOldContentBack)
{
    TempFolder folder;
    const fs::path target = HardLinked(folder, "doc.txt", "the old content");
    zeroWriteInode = StatOf(target).st_ino;
    EXPECT_EQ(Replace(target, "new"), "Input/output error");
    zeroWriteInode = 0;
    EXPECT_EQ(ReadText(target), "the old content");
    EXPECT_EQ(FolderEntries(folder.Root()), (std::vector<std::string> {"doc.txt", "doc.txt.link"}));

    // The copy cannot go back either: the reason says where the old content is.
    zeroWriteInode = StatOf(target).st_ino;
    zeroWrites = 2;
    EXPECT_EQ(Replace(target, "new"), "Input/output error; the old content is kept in " + folder.File("doc.txt.bk1") +
                                          " (it could not be put back: Input/output error)");
    zeroWriteInode = 0;
    zeroWrites = 1;
    EXPECT_EQ(ReadText(folder.Path("doc.txt.bk1")), "the old content");
}

// Saves through the planted `link` as the user nobody: the saver's own links and the folder
// owner's are followed to the file they name, another user's is refused and nothing is written.
static void ExpectLinkJudged(const TempFolder& folder, const PlantedLinks& planted, const PlantedLinks::Link& link)
{
    planted.Reset(Bytes {'o', 'l', 'd'});
    std::string reason;
    {
        FileAccessAsNobody nobody;
        reason = Replace(folder.Path(link.name), "new", planted.Owners());
    }
    if (link.refused.empty()) {
        EXPECT_EQ(reason, "") << link.what;
        EXPECT_EQ(ReadText(link.dangling ? planted.New() : planted.Victim()), "new") << link.what;
    } else {
        EXPECT_EQ(reason, "\"" + folder.File(link.refused) + "\" is another user's link in a shared folder; it is not followed")
            << link.what;
        EXPECT_EQ(ReadText(planted.Victim()), "old") << link.what;
        EXPECT_FALSE(fs::exists(planted.New())) << link.what;
    }
}

// In a sticky folder every user may write, another user's link is not followed, so it cannot
// lead a save into the saver's files; the saver's own links and the folder owner's are.
TEST(FileReplacement, AnotherUsersLinkInAStickySharedFolderIsNotFollowed)
{
    TempFolder folder;
    const PlantedLinks planted(folder, ".kpd");
    for (const PlantedLinks::Link& link : planted.Links()) {
        ExpectLinkJudged(folder, planted, link);
        EXPECT_TRUE(fs::is_symlink(folder.Path(link.name))) << link.what;
    }
}

// A member of the file's group whose own group is another saves in place: the copy of the old
// content admits the file's group, not the saver's; a saver outside that group gets a copy for
// itself alone.
TEST(FileReplacement, TheCopyOfTheOldContentHasTheFilesGroup)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make another user's file and a member of its group";
    for (const SharedGroupCopy& row : SharedGroupCopy::Rows()) {
        TempFolder folder;
        chmod(folder.Root().c_str(), 0777);
        const fs::path target = folder.Path("doc.txt");
        folder.Write("doc.txt", std::string(4096, 'o'));
        ASSERT_TRUE(row.GiveFile(target.c_str()));
        // Killed halfway, so the copy stays to be looked at.
        const int status =
            WaitStatusOfChildAsNobody(row.saversGroups, [&] { SaveTextKilledHalfway(target.string()); });
        ASSERT_TRUE(WIFSIGNALED(status)) << row.what << ": exit " << WEXITSTATUS(status);
        const struct stat copy = StatOf(folder.Path("doc.txt.bk1"));
        EXPECT_EQ(copy.st_gid, row.copyGroup) << row.what;
        EXPECT_EQ(copy.st_mode & 07777, row.copyMode) << row.what;
        EXPECT_EQ(ReadText(folder.Path("doc.txt.bk1")), std::string(4096, 'o')) << row.what;
    }
}

// The kernel clears set-ID bits when a writer without the right to keep them writes; the
// owner sets them again, anyone else says so.
TEST(FileReplacement, SetIdBitsAreKeptOrTheSaveSaysWhyNot)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs another user's file and root to make it";
    const uid_t saver = FileAccessAsNobody::kNobody;
    const struct {
        uid_t owner;
        gid_t group;
        mode_t mode, after;
        bool notice;
    } rows[] = {
        {saver, saver, 04755, 04755, false},
        {12345, 12345, 04777, 0777, true},
        // The kernel drops set-group-ID silently when an owner outside the group sets it.
        {saver, 23456, 02775, 0775, true},
    };
    for (const auto& row : rows) {
        TempFolder folder;
        GiveToSaver(folder.Root());  // a folder of the saver's own: a file with two names is written there
        const fs::path target = HardLinked(folder, "tool", "old");
        ASSERT_EQ(chown(target.c_str(), row.owner, row.group), 0);
        chmod(target.c_str(), row.mode);
        SaveFile file;
        {
            FileAccessAsNobody nobody;
            ASSERT_TRUE(file.Create(target.string())) << file.Reason();
            ASSERT_TRUE(file.Write("new", 3));
            ASSERT_TRUE(file.Commit()) << file.Reason();
        }
        EXPECT_EQ(ReadText(target), "new");
        EXPECT_EQ(StatOf(target).st_mode & 07777, row.after) << std::oct << row.mode;
        EXPECT_EQ(!file.Notice().empty(), row.notice) << file.Notice();
    }
}

// A new file gets its mode from the kernel: the umask, or the folder's default ACL.
TEST(FileReplacement, ANewFileTakesTheUmaskOrTheFoldersDefaultAcl)
{
    TempFolder folder;
    fs::create_directory(folder.Path("plain"));
    fs::create_directory(folder.Path("shared"));
    const std::string acl = AclGrantingAColleague();
    const bool acls = setxattr(folder.Path("shared").c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) == 0;
    const mode_t saved = umask(027);
    EXPECT_EQ(Replace(folder.Path("plain/doc.kpd"), "new"), "");
    EXPECT_EQ(StatOf(folder.Path("plain/doc.kpd")).st_mode & 07777, 0640u);
    if (acls) {
        EXPECT_EQ(Replace(folder.Path("shared/doc.kpd"), "new"), "");
        // The default ACL, not the umask, limits the group class: its mask grants rw.
        EXPECT_EQ(StatOf(folder.Path("shared/doc.kpd")).st_mode & 07777, 0660u);
    }
    EXPECT_EQ(umask(saved), 027u);
}

// The walk's descriptors carry the save: a folder of the path swapped for a link after the walk
// does not move it, and a link put at the file's name is not followed.
TEST(FileReplacement, APathChangedAfterTheWalkCannotRedirectTheSave)
{
    for (const bool lastPart : {false, true}) {
        TempFolder folder;
        fs::create_directories(folder.Path("a/sub"));
        fs::create_directory(folder.Path("elsewhere"));
        folder.Write("a/sub/doc.txt", std::string("old"));
        // A second name: the save writes in place through the descriptor it opened.
        fs::create_hard_link(folder.Path("a/sub/doc.txt"), folder.Path("a/sub/doc.txt.link"));
        folder.Write("elsewhere/doc.txt", std::string("elsewhere"));
        // Between the walk and the open: at the save's first look at the file's name.
        const AtNextLook change(AtNextLook::Name("doc.txt"), AtNextLook::Moment::Before, [&](const std::string&) {
            if (lastPart) {
                fs::remove(folder.Path("a/sub/doc.txt"));
                fs::create_symlink(folder.Path("elsewhere/doc.txt"), folder.Path("a/sub/doc.txt"));
            } else {
                fs::rename(folder.Path("a/sub"), folder.Path("a/walked"));
                fs::create_directory_symlink(folder.Path("elsewhere"), folder.Path("a/sub"));
            }
        });
        const std::string reason = Replace(folder.Path("a/sub/doc.txt"), "new");
        EXPECT_EQ(ReadText(folder.Path("elsewhere/doc.txt")), "elsewhere") << lastPart;
        if (lastPart) {
            EXPECT_EQ(reason, kNotRegularReason);
        } else {
            EXPECT_EQ(reason, "");
            EXPECT_EQ(ReadText(folder.Path("a/walked/doc.txt.link")), "new");
        }
    }
}

// A name that held no file when the save began is never written into: whatever appears there
// meanwhile (another user's file, a second name of one of the saver's files) stays as it is.
TEST(FileReplacement, AFileThatAppearsAtANewNameWhileSavingIsNotWrittenInto)
{
    for (const bool hardLink : {false, true}) {
        TempFolder folder;
        folder.Write("private", std::string("private"));
        const fs::path target = folder.Path("new.kpd");
        SaveFile file;
        ASSERT_TRUE(file.Create(target.string())) << file.Reason();
        ASSERT_TRUE(file.Write("new", 3));
        if (hardLink) {
            fs::create_hard_link(folder.Path("private"), target);
        } else {
            folder.Write("new.kpd", std::string("theirs"));
            chmod(target.c_str(), 0666);
        }
        EXPECT_FALSE(file.Commit());
        EXPECT_EQ(file.Reason(), "a file appeared at " + target.string() + " while saving");
        EXPECT_EQ(ReadText(target), hardLink ? "private" : "theirs");
        EXPECT_EQ(ReadText(folder.Path("private")), "private");
        EXPECT_EQ(FolderEntries(folder.Root()).size(), 2u) << "the temporary file goes";
    }
}

// One file, two saves at once, one by the rename and one in place behind its copy: whichever
// opened the file first holds it to the end, and the other is refused.
TEST(FileReplacement, ARenameAndAWriteInPlaceOfOneFileNeverBothSucceed)
{
    for (const bool renameFirst : {true, false}) {
        TempFolder folder;
        const fs::path target = folder.Path("doc.png");
        folder.Write("doc.png", std::string("old"));
        SaveFile renaming(SaveWay::ByTemporaryFile), inPlace(SaveWay::InPlaceBehindCopy);
        SaveFile& first = renameFirst ? renaming : inPlace;
        SaveFile& second = renameFirst ? inPlace : renaming;
        ASSERT_TRUE(first.Create(target.string())) << first.Reason();
        EXPECT_FALSE(second.Open(target.string()));
        EXPECT_EQ(second.Reason(), kLockedReason);
        ASSERT_TRUE(first.Write("new", 3));
        ASSERT_TRUE(first.Commit()) << first.Reason();
        EXPECT_EQ(ReadText(target), "new");
    }
}

// Anyone who may open a save's temporary file could hold a lock on it: the save never waits for
// it and leaves no file behind. A reader's shared lock (an indexer's, a sync client's), for a
// moment or for good, is shared; a file held exclusively (as a sweep holds it) is removed and
// another name taken.
TEST(FileReplacement, ALockHeldOnTheTemporaryFileNeverHoldsTheSave)
{
    const struct {
        const char* what;
        int operation;
        bool moment;
        size_t held;  // holders still open after the save
    } rows[] = {
        {"a reader for good", LOCK_SH, false, 1},
        {"a reader for a moment", LOCK_SH, true, 0},
        {"an exclusive holder for good", LOCK_EX, false, 2},
    };
    for (const auto& row : rows) {
        for (const bool exists : {false, true}) {
            TempFolder folder;
            const fs::path target = folder.Path("doc.kpd");
            if (exists) folder.Write("doc.kpd", std::string("old"));
            HangWatchdog watchdog;
            holdTemporaryFiles = 2;
            holdOperation = row.operation;
            holdForAMoment = row.moment;
            EXPECT_EQ(Replace(target, "new"), "") << row.what;
            holdTemporaryFiles = 0;
            holdForAMoment = false;
            EXPECT_EQ(holders.size(), row.held) << row.what;
            EXPECT_EQ(ReadText(target), "new") << row.what;
            EXPECT_EQ(FolderEntries(folder.Root()), std::vector<std::string> {"doc.kpd"}) << row.what << ": nothing left";
            for (const int holder : holders) close(holder);
            holders.clear();
        }
    }
}

// Where flock answers that there are no locks (an NFS mount without its lock manager: ENOLCK; a
// cluster file system: ENOSYS), every save goes on unlocked, on both ways, new file or not.
TEST(FileReplacement, AFileSystemWithoutLocksSaves)
{
    for (const int error : {ENOLCK, ENOSYS, EOPNOTSUPP}) {
        for (const SaveWay way : {SaveWay::ByTemporaryFile, SaveWay::InPlaceBehindCopy}) {
            TempFolder folder;
            folder.Write("old.kpd", std::string("old"));
            for (const char* name : {"old.kpd", "new.kpd"}) {
                SaveFile file(way);
                flockError = error;
                const bool saved = file.Create(folder.File(name)) && file.Write("new", 3) && file.Commit();
                flockError = 0;
                EXPECT_TRUE(saved) << name << " " << error << ": " << file.Reason();
            }
            EXPECT_EQ(ReadText(folder.Path("old.kpd")), "new");
            EXPECT_EQ(ReadText(folder.Path("new.kpd")), "new");
            EXPECT_EQ(FolderEntries(folder.Root()), (std::vector<std::string> {"new.kpd", "old.kpd"}));
        }
    }
}

// A new name is taken on every file system: without RENAME_NOREPLACE by a second name, without
// hard links too by a placeholder the temporary file replaces. A file that appears at the name
// meanwhile is refused all the same, and a new file's mode follows the folder's default ACL
// without O_TMPFILE too.
TEST(FileReplacement, NewFilesSaveOnEveryFileSystem)
{
    const struct {
        const char* what;
        bool noReplace, links, tmpFile;
    } rows[] = {
        {"all there", true, true, true},
        {"no RENAME_NOREPLACE", false, true, true},
        {"neither RENAME_NOREPLACE nor hard links", false, false, true},
        {"no O_TMPFILE", true, true, false},
        {"none of them", false, false, false},
    };
    const std::string acl = AclGrantingAColleague();
    for (const auto& row : rows) {
        for (const bool appears : {false, true}) {
            TempFolder folder;
            const bool acls = setxattr(folder.Root().c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) == 0;
            const fs::path target = folder.Path("new.kpd");
            // Just after the check that the temporary name holds the saver's file.
            std::optional<AtNextLook> appearing;
            if (appears)
                appearing.emplace(AtNextLook::TemporaryFile(), AtNextLook::Moment::After,
                                  [&](const std::string&) { folder.Write("new.kpd", std::string("theirs")); });
            const mode_t saved = umask(027);
            noRenameNoReplace = !row.noReplace;
            noHardLinks = !row.links;
            noTmpFile = !row.tmpFile;
            const std::string reason = Replace(target, "new");
            noRenameNoReplace = noHardLinks = noTmpFile = false;
            umask(saved);
            appearing.reset();
            if (appears) {
                EXPECT_EQ(reason, "a file appeared at " + target.string() + " while saving") << row.what;
                EXPECT_EQ(ReadText(target), "theirs") << row.what;
            } else {
                EXPECT_EQ(reason, "") << row.what;
                EXPECT_EQ(ReadText(target), "new") << row.what;
                // The default ACL, not the umask, limits the group class: its mask grants rw.
                EXPECT_EQ(StatOf(target).st_mode & 07777, acls ? 0660u : 0640u) << row.what;
            }
            EXPECT_EQ(FolderEntries(folder.Root()), std::vector<std::string> {"new.kpd"}) << row.what;
        }
    }
}

// On a file system that keeps a file unlinked while open as a hidden entry and makes no unnamed
// file (FUSE), a save of a new name leaves nothing beside the file: the probe of its mode is
// closed before it goes, and its folder goes too.
TEST(FileReplacement, ANewFileLeavesNothingWhereUnlinkedOpenFilesStay)
{
    TempFolder folder;
    noTmpFile = hideUnlinkedOpenFiles = true;
    const std::string reason = Replace(folder.Path("new.kpd"), "new");
    noTmpFile = hideUnlinkedOpenFiles = false;
    EXPECT_EQ(reason, "");
    EXPECT_EQ(ReadText(folder.Path("new.kpd")), "new");
    EXPECT_EQ(FolderEntries(folder.Root()), std::vector<std::string> {"new.kpd"});
}

// A new file is on the disk when the save says it is saved: the file and then its folder.
TEST(FileReplacement, ANewFileAndItsFolderAreSynced)
{
    TempFolder folder;
    const fs::path target = folder.Path("new.kpd");
    synced.clear();
    EXPECT_EQ(Replace(target, "new"), "");
    ExpectFileThenFolderSynced(synced, target, folder.Root());
}

// In a sticky folder others may write, a save writes into a file only when it is the saver's
// own (or the folder owner's) and has no other name, as the kernel's protected_regular and
// protected_hardlinks would; another user's link to a folder on the way is not followed either.
TEST(FileReplacement, ASharedStickyFolderGuardsTheSaversFiles)
{
    TempFolder folder;
    const PlantedLinks planted(folder, ".kpd");
    for (const PlantedLinks::Link& link : planted.FolderLinks()) ExpectLinkJudged(folder, planted, link);
    planted.Reset(Bytes {'o', 'l', 'd'});
    const struct {
        fs::path file;
        const char* refusal;
        const char* content;
    } rows[] = {
        {planted.Theirs(), "is another user's file in a shared folder; it is not written", "theirs"},
        {planted.HardLink(), "has other names (hard links) in a shared folder; it is not written", "old"},
    };
    for (const auto& row : rows) {
        std::string reason;
        {
            FileAccessAsNobody nobody;
            reason = Replace(row.file, "new", planted.Owners());
        }
        EXPECT_EQ(reason, "\"" + row.file.string() + "\" " + row.refusal);
        EXPECT_EQ(ReadText(row.file), row.content);
    }
}

}  // namespace
