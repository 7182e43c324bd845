/*
 * Walks a path one name at a time, each opened relative to the folder reached so far with O_PATH
 * and without following links, so every link is seen and judged before its target is read. Names
 * wait in a queue, and a link's target goes in front of the names still left: it is walked from
 * the link's folder, or from the root when it is absolute. The rules on shared sticky folders that
 * decide which links are followed are exported too, for judging files and folders.
 */
#include "base/files/path_walk.h"

#include "base/system_reason.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

namespace {

// The kernel's bound on the links one lookup follows.
constexpr int kMostLinks = 40;

bool Fail(std::string& reason, int error)
{
    reason = SystemReason(error);
    errno = error;
    return false;
}

// The names of `path` in order, empty ones ("//") and "." dropped, in front of `rest`.
void PutInFront(const std::string& path, std::deque<std::string>& rest)
{
    std::deque<std::string> names;
    // Splits at each '/', with `at` one past the last slash: "a//./b" yields "a" and "b", while
    // ".." is kept and later opened as a folder.
    for (size_t at = 0; at <= path.size();) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        if (end > at && path.compare(at, end - at, ".") != 0) names.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    rest.insert(rest.begin(), names.begin(), names.end());
}

std::string Joined(const std::string& folder, const std::string& name)
{
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Whether `path` names a folder by its form alone.
bool NamesAFolder(const std::string& path)
{
    return path.back() == '/' || path == "." || path == ".." || path.ends_with("/.") || path.ends_with("/..");
}

// The target of the link open (O_PATH) at `link`; false with errno.
bool ReadLink(int link, std::string& target)
{
    target.assign(PATH_MAX, '\0');
    const ssize_t length = readlinkat(link, "", target.data(), target.size());
    if (length < 0) return false;
    // A target that fills the whole buffer may have been cut short, so it is refused rather than
    // followed.
    if (static_cast<size_t>(length) == target.size()) {
        errno = ENAMETOOLONG;
        return false;
    }
    target.resize(static_cast<size_t>(length));
    if (target.empty()) errno = ENOENT;
    return !target.empty();
}

// Built by appending: "\"" + path makes GCC 12 at -O3 warn of a false overlap (-Wrestrict).
std::string RefusedLinkReason(const std::string& path)
{
    std::string reason(1, '"');
    reason += path;
    reason += "\" is another user's link in a shared folder; it is not followed";
    return reason;
}

}  // namespace

bool IsSharedStickyFolder(const struct stat& folder)
{
    // A sticky folder that only its owner may write does not count as shared.
    return (folder.st_mode & S_ISVTX) && (folder.st_mode & (S_IWGRP | S_IWOTH));
}

bool LinkTrustedIn(const struct stat& folder, const struct stat& link, const OwnerRules& owners)
{
    const uid_t owner = owners.OwnerOf(link);
    return !IsSharedStickyFolder(folder) || owner == FileSystemUser() || owner == 0;
}

bool FileTrustedIn(const struct stat& folder, const struct stat& file, const OwnerRules& owners)
{
    const uid_t owner = owners.OwnerOf(file);
    return !IsSharedStickyFolder(folder) || owner == FileSystemUser() || owner == owners.OwnerOf(folder);
}

bool OthersMayWrite(const struct stat& folder, const OwnerRules& owners)
{
    const uid_t owner = owners.OwnerOf(folder);
    // The owner's write bit counts only when the owner is neither the saver nor root, and the
    // group's only when the group has another member.
    return (folder.st_mode & S_IWOTH) || ((folder.st_mode & S_IWGRP) && owners.GroupHasOthers(folder.st_gid)) ||
           ((folder.st_mode & S_IWUSR) && owner != FileSystemUser() && owner != 0);
}

bool WalkPath(const std::string& path, WalkedPath& walked, std::string& reason, const OwnerRules& owners)
{
    if (path.empty()) return Fail(reason, ENOENT);
    if (NamesAFolder(path)) return Fail(reason, EISDIR);
    constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    std::deque<std::string> rest;
    PutInFront(path, rest);
    const bool absolute = path.front() == '/';
    // A relative path starts at the current folder, with `shown` empty so that messages keep the
    // path relative.
    FileDescriptor folder(open(absolute ? "/" : ".", kFolderFlags));
    std::string shown = absolute ? "/" : "";
    int links = 0;
    while (!rest.empty()) {
        std::string name = std::move(rest.front());
        rest.pop_front();
        // This is the last name as queued now; a link's target puts more names in front, so the
        // next pass decides again.
        const bool last = rest.empty();
        if (!folder) return Fail(reason, errno);
        // With O_PATH, O_NOFOLLOW opens a link itself, so its owner can be checked before its
        // target is read.
        FileDescriptor next(openat(folder.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (!next) {
            // Only a missing last name is let through, and the regular mode given to it makes it
            // end the walk below.
            if (last && errno == ENOENT) info.st_mode = S_IFREG;  // a new file: the walk ends here
            else return Fail(reason, errno);
        } else if (fstat(next.Get(), &info) != 0) {
            return Fail(reason, errno);
        }
        if (S_ISLNK(info.st_mode)) {
            struct stat here {};
            if (fstat(folder.Get(), &here) != 0) return Fail(reason, errno);
            if (!LinkTrustedIn(here, info, owners)) {
                reason = RefusedLinkReason(Joined(shown, name));
                errno = EACCES;
                return false;
            }
            std::string target;
            // Counts every link followed across the whole walk, so the 41st fails with ELOOP.
            if (++links > kMostLinks) return Fail(reason, ELOOP);
            if (!ReadLink(next.Get(), target)) return Fail(reason, errno);
            // The link's target stands in for its name; a last part it makes a folder's is one.
            if (last && NamesAFolder(target)) return Fail(reason, EISDIR);
            PutInFront(target, rest);
            // A relative target is walked from the folder that holds the link, which stays
            // current: for "a/b" linking to "../c", the queue becomes "..", "c" and the walk ends
            // with the path "a/../c".
            if (target.front() == '/') {
                folder.Reset(open("/", kFolderFlags));
                shown.assign(1, '/');  // not = "/": GCC 12 at -O3 warns of a false overlap (-Wrestrict)
            }
            if (rest.empty()) return Fail(reason, EISDIR);  // a link to "/"
            continue;
        }
        if (last) {
            walked.folder = std::move(folder);
            walked.path = Joined(shown, name);
            walked.name = std::move(name);
            return true;
        }
        if (!S_ISDIR(info.st_mode)) return Fail(reason, ENOTDIR);
        folder = std::move(next);
        shown = Joined(shown, name);
    }
    // The loop ends without returning only when the path held no name to walk.
    return Fail(reason, EISDIR);
}
