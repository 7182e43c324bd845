#include "base/files/save_leftovers.h"

#include "base/files/file_access.h"
#include "base/files/follow_links.h"
#include "base/files/path_walk.h"
#include "base/files/sibling_name.h"
#include "base/files/temporary_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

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

// Whether `file` may be what a killed save left: a regular file of this user's with one name. A
// file with other names is someone's file under a name that merely looks like a save's.
// Removes the file `name` in `folder` when it is a regular file of this user's with one name that
// nobody holds locked. Looked at before it is opened, so no FIFO or device is ever opened.
void RemoveIfLeft(int folder, const char* name)
{
    struct stat looked {};
    if (fstatat(folder, name, &looked, AT_SYMLINK_NOFOLLOW) != 0 || !IsOwnFileWithOneName(looked)) return;
    const FileDescriptor fd(openat(folder, name, O_RDONLY | O_NOFOLLOW | kOpenFlags));
    struct stat opened {};
    if (!fd || fstat(fd.Get(), &opened) != 0 || !SameFile(looked, opened) || !IsOwnFileWithOneName(opened)) return;
    if (!LockForSave(fd.Get())) return;  // a running save holds it
    struct stat named {};
    if (fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, opened)) unlinkat(folder, name, 0);
}

// Removes the folder `name` in `folder` when it is what a save killed while it probed a new
// file's mode left: a private folder of this user's that nobody holds locked, holding nothing or
// only an empty probe file of this user's with one name. Looked at before it is opened.
void RemoveIfLeftProbeFolder(int folder, const char* name)
{
    struct stat looked {}, opened {};
    if (fstatat(folder, name, &looked, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(looked.st_mode)) return;
    const FileDescriptor inside(openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!inside || fstat(inside.Get(), &opened) != 0 || !IsOwnPrivateFolder(opened)) return;
    if (!LockForSave(inside.Get())) return;  // a running save probes there
    const std::vector<std::string> names = NamesIn(inside.Get());
    if (names.size() > 1 || (names.size() == 1 && names.front() != kProbeName)) return;
    if (!names.empty()) {
        struct stat probe {};
        if (fstatat(inside.Get(), kProbeName, &probe, AT_SYMLINK_NOFOLLOW) != 0 || !IsOwnFileWithOneName(probe) || probe.st_size != 0)
            return;
        unlinkat(inside.Get(), kProbeName, 0);
    }
    RemoveFolderIfStillNamed(folder, name, inside.Get());
}

// `path` in the folder's own path (no links, no "..") when it can be learned, else as it is.
std::string RealFolderOf(const std::string& path)
{
    std::unique_ptr<char, decltype(&std::free)> folder(realpath(FolderOf(path).c_str(), nullptr), &std::free);
    if (!folder) return path;
    const std::string real = folder.get();
    return (real == "/" ? real : real + "/") + NameOf(path);
}

// The paths of the names in the user's temporary folder that a save gives the copies of the
// file named `name` with the identity of `file`, sorted (n first, then the name). The random
// part is unknown, so the folder is listed; a copy named before the names had one is found too.
std::vector<std::string> TemporaryCopiesOf(const std::string& name, const struct stat& file)
{
    const std::string folder = UsersTemporaryFolder();
    const std::string prefix = TemporaryCopyPrefix(file.st_dev, file.st_ino);
    std::vector<std::pair<int, std::string>> copies;
    const FileDescriptor listed(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const auto ofTheFile = [&prefix](std::string_view entry) { return entry.starts_with(prefix); };
    for (const std::string& entryName : NamesIn(listed.Get(), INT_MAX, ofTheFile)) {
        const int n = BackupNumber(entryName);
        if (n == 0) continue;
        const std::string random(entryName.substr(prefix.size(), kTemporaryCopyRandom));
        if (entryName == BackupName(TemporaryCopyStem(name, file.st_dev, file.st_ino, random), n) ||
            entryName == BackupName(FittedName(name, prefix, ""), n))
            copies.emplace_back(n, folder + "/" + entryName);
    }
    std::sort(copies.begin(), copies.end());
    std::vector<std::string> paths;
    for (auto& copy : copies) paths.push_back(std::move(copy.second));
    return paths;
}

}  // namespace

std::vector<LeftCopy> BackupsOf(const std::string& path)
{
    // The save wrote the file the links lead to, and kept its copy beside that file.
    std::string file = path, reason;
    struct stat original {};
    if (!FollowLinks(file, reason) || lstat(file.c_str(), &original) != 0) return {};
    // A link's target reads "links/../real/doc.kpd"; the box names the copies by the folder's own path.
    if (file != path) file = RealFolderOf(file);
    std::vector<LeftCopy> found;
    auto take = [&](const std::string& copy) {
        struct stat info {};
        // A copy with another name is someone's file at a copy's name (a hard link of one of the
        // user's files a group member made), never a copy a save made: the save makes it new.
        if (lstat(copy.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) return;
        // Anyone may plant a name in a shared folder: only this user's copies and the owner's are the file's.
        if (info.st_uid == FileSystemUser() || info.st_uid == original.st_uid) found.push_back({copy, info.st_mtim});
    };
    for (int n = 1; n <= kMostBackups; ++n) take(BackupName(file, n));
    for (const std::string& copy : TemporaryCopiesOf(NameOf(file), original)) take(copy);
    // Newest content first; the order above breaks ties.
    std::stable_sort(found.begin(), found.end(), [](const LeftCopy& a, const LeftCopy& b) {
        return a.modified.tv_sec != b.modified.tv_sec ? a.modified.tv_sec > b.modified.tv_sec
                                                      : a.modified.tv_nsec > b.modified.tv_nsec;
    });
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
    // Where others may rename entries, one of this user's folders could stand at any name.
    struct stat info {};
    const bool foldersToo = fstat(folder, &info) == 0 && !OthersMayRenameIn(info);
    // A folder of 200,000 entries takes a good part of a second to read: a save reads only the
    // start of a huge one, and keeps only the names of the pattern.
    const auto ofThePattern = [stem](std::string_view name) { return MatchesPattern(name, stem); };
    for (const std::string& name : NamesIn(folder, kMostEntriesSwept, ofThePattern)) {
        RemoveIfLeft(folder, name.c_str());
        if (foldersToo) RemoveIfLeftProbeFolder(folder, name.c_str());
    }
}

bool OthersMayRenameIn(const struct stat& folder)
{
    if (folder.st_uid != FileSystemUser() && folder.st_uid != 0) return true;
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (folder.st_mode & S_ISVTX) == 0;
}
