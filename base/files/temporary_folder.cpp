/*
 * Finds and opens the user's temporary folder. UsersTemporaryFolder picks the path,
 * OpenTemporaryFolderAt trims it and walks it with WalkPath as a save walks its own path, and
 * OpenUsersTemporaryFolder adds the folder's name to any failure through InTemporaryFolder.
 * OpenTemporaryFolderForCopy opens the folder the same way, then refuses one whose file system is
 * held in memory.
 */
#include "base/files/temporary_folder.h"

#include "base/files/path_walk.h"
#include "base/system_reason.h"

#include <linux/magic.h>
#include <sys/vfs.h>

#include <cerrno>
#include <cstdlib>

std::string UsersTemporaryFolder()
{
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

std::string InTemporaryFolder(const std::string& folder, const std::string& reason)
{
    return "in the temporary folder \"" + folder + "\": " + reason;
}

bool OpenTemporaryFolderAt(const std::string& path, FileDescriptor& folder, std::string& reason)
{
    // The walk ends at a name, so the folder's own name goes last: no trailing "/" or "/.".
    std::string walkable = path;
    // Trailing "/" and "/." are dropped one byte at a time, so "/tmp/." becomes "/tmp/" and then
    // "/tmp". The size test keeps a lone "/".
    while (walkable.size() > 1 && (walkable.back() == '/' || walkable.ends_with("/.")))
        walkable.pop_back();
    WalkedPath walked;
    // Neither "/" nor "." has a last name for the walk to end at, so both are opened directly.
    if (walkable == "/" || walkable == ".") {
        folder.Reset(open(walkable.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    } else if (WalkPath(walkable, walked, reason)) {
        folder.Reset(openat(walked.folder.Get(), walked.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    } else {
        return false;
    }
    if (!folder) reason = SystemReason(errno);
    return bool(folder);
}

bool OpenUsersTemporaryFolder(FileDescriptor& folder, std::string& reason)
{
    const std::string path = UsersTemporaryFolder();
    if (OpenTemporaryFolderAt(path, folder, reason)) return true;
    reason = InTemporaryFolder(path, reason);
    return false;
}

bool KeepsNothingOnSync(int folder)
{
    struct statfs system {};
    return fstatfs(folder, &system) == 0 &&
           (system.f_type == static_cast<decltype(system.f_type)>(TMPFS_MAGIC) ||
            system.f_type == static_cast<decltype(system.f_type)>(RAMFS_MAGIC));
}

bool OpenTemporaryFolderForCopy(FileDescriptor& folder, std::string& reason)
{
    if (!OpenUsersTemporaryFolder(folder, reason)) return false;
    // When fstatfs fails, the folder is kept, so only a folder proven to be in memory is refused.
    if (!KeepsNothingOnSync(folder.Get())) return true;
    folder.Reset();
    reason = InTemporaryFolder(UsersTemporaryFolder(), "it is held in memory, where the copy of the old content "
                                                       "that a write in place keeps would not outlive a crash");
    errno = EACCES;
    return false;
}
