#include "base/files/save_leftovers.h"

#include "base/files/file_access.h"
#include "base/files/follow_links.h"
#include "base/files/path_walk.h"
#include "base/files/sibling_name.h"
#include "base/files/temporary_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

bool IsLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Whether `name` is `stem` and six letters or digits, as CreateUniqueFile fills them in.
bool MatchesPattern(std::string_view name, std::string_view stem)
{
    if (name.size() != stem.size() + 6 || !name.starts_with(stem)) return false;
    for (const char c : name.substr(stem.size()))
        if (!IsLetterOrDigit(c)) return false;
    return true;
}

// Removes the file `name` in `folder` when it is a regular file of this user's that nobody holds
// locked. Looked at before it is opened, so no FIFO or device is ever opened.
void RemoveIfLeft(int folder, const char* name)
{
    struct stat looked {};
    if (fstatat(folder, name, &looked, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(looked.st_mode) ||
        looked.st_uid != FileSystemUser())
        return;
    const FileDescriptor fd(openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (!fd || fstat(fd.Get(), &opened) != 0 || !SameFile(looked, opened)) return;
    if (!LockForSave(fd.Get())) return;  // a running save holds it
    struct stat named {};
    if (fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, opened)) unlinkat(folder, name, 0);
}

// `path` in the folder's own path (no links, no "..") when it can be learned, else as it is.
std::string RealFolderOf(const std::string& path)
{
    std::unique_ptr<char, decltype(&std::free)> folder(realpath(FolderOf(path).c_str(), nullptr), &std::free);
    if (!folder) return path;
    const std::string real = folder.get();
    return (real == "/" ? real : real + "/") + NameOf(path);
}

}  // namespace

std::vector<std::string> BackupsOf(const std::string& path)
{
    // The save wrote the file the links lead to, and kept its copy beside that file.
    std::string file = path, reason;
    struct stat original {};
    if (!FollowLinks(file, reason) || lstat(file.c_str(), &original) != 0) return {};
    // A link's target reads "links/../real/doc.kpd"; the box names the copies by the folder's own path.
    if (file != path) file = RealFolderOf(file);
    std::vector<std::string> found;
    auto take = [&](const std::string& copy) {
        struct stat info {};
        if (lstat(copy.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
        // Anyone may plant a name in a shared folder: only this user's copies and the owner's are the file's.
        if (info.st_uid == FileSystemUser() || info.st_uid == original.st_uid) found.push_back(copy);
    };
    const std::string elsewhere =
        UsersTemporaryFolder() + "/" + TemporaryCopyStem(NameOf(file), original.st_dev, original.st_ino);
    for (int n = 1; n <= kMostBackups; ++n) take(BackupName(file, n));
    for (int n = 1; n <= kMostBackups; ++n) take(BackupName(elsewhere, n));
    return found;
}

int CreateHeldFile(int folder, std::string& pattern, mode_t mode)
{
    const std::string wanted = pattern;
    for (int attempt = 0; attempt < 100; ++attempt) {
        pattern = wanted;
        FileDescriptor fd(CreateUniqueFile(pattern, mode, folder));
        if (!fd) return -1;
        // Never waits. A file system without flock keeps the file unheld, and its sweeps lock
        // nothing, so they remove nothing either. A file held exclusively (a sweep found it) is
        // removed and the next name tried: it is this save's, never left behind.
        const LockResult lock = LockMadeFile(fd.Get());
        if (lock.MayGoOn() && StillThere(fd.Get())) return fd.Release();
        const int error = errno;
        if (NameHolds(folder, pattern, fd.Get())) unlinkat(folder, pattern.c_str(), 0);
        if (lock.outcome == LockResult::Failed) {
            pattern.clear();
            errno = error;
            return -1;
        }
    }
    pattern.clear();
    errno = EWOULDBLOCK;
    return -1;
}

void RemoveLeftFiles(int folder, const std::string& pattern)
{
    if (pattern.size() < 6) return;
    const std::string_view stem = std::string_view(pattern).substr(0, pattern.size() - 6);
    const int listed = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listed < 0 ? nullptr : fdopendir(listed);
    if (!dir) {
        if (listed >= 0) close(listed);
        return;
    }
    while (const dirent* entry = readdir(dir))
        if (MatchesPattern(entry->d_name, stem)) RemoveIfLeft(folder, entry->d_name);
    closedir(dir);
}
