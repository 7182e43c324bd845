#include "app/files/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The permission bits a file created with mode 0666 gets under the process's umask. The umask
// can only be read by setting it; nothing else in the program creates files meanwhile.
mode_t NewFileMode()
{
    const mode_t mask = umask(022);
    umask(mask);
    return 0666 & ~mask;
}

// Follows the symbolic links `path` ends in, however many, to the file the last one names;
// that file need not exist. False with errno set for a loop or a link that cannot be read.
bool FollowLinks(std::string& path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        std::string link(PATH_MAX, '\0');
        const ssize_t length = readlink(path.c_str(), link.data(), link.size());
        if (length < 0) return false;
        if (static_cast<size_t>(length) == link.size()) {
            errno = ENAMETOOLONG;
            return false;
        }
        link.resize(static_cast<size_t>(length));
        // A relative link is read from the folder that holds it.
        path = link.front() == '/' ? link : FolderOf(path) + "/" + link;
    }
    errno = ELOOP;
    return false;
}

// The old file's owner and group, where the process may set them; otherwise the new file stays
// the saver's.
void KeepOwner(int fd, const struct stat& old)
{
    if (fchown(fd, old.st_uid, old.st_gid) == 0) return;
    // Not root: the group alone, which an owner may set to one of its own groups.
    [[maybe_unused]] const int ignored = fchown(fd, static_cast<uid_t>(-1), old.st_gid);
}

void SyncFolder(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);  // best effort: the rename is already visible
    close(fd);
}

}  // namespace

AtomicFile::~AtomicFile()
{
    Discard();
}

bool AtomicFile::Create(const std::string& target)
{
    Discard();
    error_ = 0;
    std::string file = target;
    // The rename replaces the file a link names, so the link stays a link.
    if (!file.empty() && !FollowLinks(file)) {
        error_ = errno;
        return false;
    }
    if (file.empty() || file.back() == '/') return false;
    // Only a regular file is replaced: a folder, a FIFO or a device stays what it is.
    struct stat info {};
    if (stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return false;
    // A hidden name in the same folder, so the rename never crosses file systems.
    std::string pattern = FolderOf(file) + "/." + NameOf(file) + ".XXXXXX";
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        error_ = errno;
        return false;
    }
    fd_ = fd;
    temp_ = std::move(pattern);
    target_ = std::move(file);
    return true;
}

bool AtomicFile::Commit()
{
    if (fd_ < 0) return false;
    struct stat old {};
    const bool replaces = stat(target_.c_str(), &old) == 0;
    // The owner first: a change of owner clears the set-user-ID bits the mode may hold.
    if (replaces) KeepOwner(fd_, old);
    bool ok = fchmod(fd_, replaces ? (old.st_mode & 07777) : NewFileMode()) == 0;
    ok = fsync(fd_) == 0 && ok;
    ok = close(fd_) == 0 && ok;
    fd_ = -1;
    if (ok && std::rename(temp_.c_str(), target_.c_str()) == 0) {
        temp_.clear();
        SyncFolder(FolderOf(target_));
        return true;
    }
    Discard();
    return false;
}

void AtomicFile::Discard()
{
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temp_.empty()) unlink(temp_.c_str());
    temp_.clear();
}
