#include "imagelayer/file_replace.h"

#include "imagelayer/file_access.h"
#include "imagelayer/system_reason.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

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

// A new file with a hidden name in the folder of `file`, so a rename never crosses file
// systems; -1 with errno set when it cannot be made.
int MakeFileBeside(const std::string& file, std::string& path)
{
    path = FolderOf(file) + "/." + NameOf(file) + ".XXXXXX";
    const int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) path.clear();
    return fd;
}

bool WriteAllAt(int fd, const char* data, size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = pwrite(fd, data, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

// Makes `to` hold exactly what `from` holds and syncs it to the disk. False with errno set.
bool CopyContent(int from, int to)
{
    std::vector<char> buffer(1 << 16);
    off_t at = 0;
    for (;;) {
        const ssize_t n = pread(from, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        if (!WriteAllAt(to, buffer.data(), static_cast<size_t>(n), at)) return false;
        at += n;
    }
    return ftruncate(to, at) == 0 && fsync(to) == 0;
}

// The old file's owner and group; false where the process may not give them to a new file
// (root may; an owner may keep a group it belongs to).
bool KeepOwner(int fd, const struct stat& old)
{
    return fchown(fd, old.st_uid, old.st_gid) == 0;
}

// The ACLs and extended attributes of `from` (an SELinux label among them) onto `to`. One the
// file system or the process's rights refuse is left out: the content is what the user saves.
void KeepAttributes(const std::string& from, int to)
{
    std::string names(static_cast<size_t>(std::max<ssize_t>(llistxattr(from.c_str(), nullptr, 0), 0)), '\0');
    const ssize_t listed = names.empty() ? 0 : llistxattr(from.c_str(), names.data(), names.size());
    names.resize(static_cast<size_t>(std::max<ssize_t>(listed, 0)));
    std::string value;
    for (size_t at = 0; at < names.size();) {
        const std::string name = names.c_str() + at;  // the list is of zero-terminated names
        at += name.size() + 1;
        const ssize_t size = lgetxattr(from.c_str(), name.c_str(), nullptr, 0);
        if (size < 0) continue;
        value.resize(static_cast<size_t>(size));
        const ssize_t got = lgetxattr(from.c_str(), name.c_str(), value.data(), value.size());
        if (got >= 0) fsetxattr(to, name.c_str(), value.data(), static_cast<size_t>(got), 0);
    }
}

// A rename is on the disk only once its folder is. A file system that cannot sync a folder
// (EINVAL) has nothing more to write.
bool SyncFolder(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0 || errno == EINVAL;
    const int error = errno;
    close(fd);
    errno = error;
    return synced;
}

}  // namespace

AtomicFile::~AtomicFile()
{
    Discard();
}

bool AtomicFile::Fail(int error)
{
    reason_ = SystemReason(error);
    return false;
}

bool AtomicFile::Create(const std::string& target)
{
    Discard();
    reason_.clear();
    std::string file = target;
    if (file.empty()) return Fail(ENOENT);
    if (!FollowLinks(file)) return Fail(errno);
    if (file.back() == '/') return Fail(EISDIR);
    // Looked at, never opened: the rename does not open the target either.
    const FileKind kind = KindOfFile(file);
    if (kind == FileKind::Folder || kind == FileKind::Special) {
        reason_ = kNotRegularReason;
        return false;
    }
    fd_ = MakeFileBeside(file, temp_);
    if (fd_ < 0) return Fail(errno);
    target_ = std::move(file);
    return true;
}

bool AtomicFile::Write(const void* data, size_t size)
{
    if (fd_ < 0) return Fail(EBADF);
    return WriteAll(fd_, data, size) || Fail(errno);
}

bool AtomicFile::Commit()
{
    if (fd_ < 0) return Fail(EBADF);
    struct stat old {};
    const bool replaces = lstat(target_.c_str(), &old) == 0;
    bool ok = false;
    if (replaces && !S_ISREG(old.st_mode))
        reason_ = kNotRegularReason;
    // A rename splits hard links and gives the file the saver's owner where it may not keep the
    // old one; writing into the old file keeps both.
    else if (replaces && (old.st_nlink > 1 || !KeepOwner(fd_, old)))
        ok = WriteInPlace();
    else
        ok = Rename(replaces, old);
    Discard();
    return ok;
}

bool AtomicFile::Rename(bool replaces, const struct stat& old)
{
    // After the owner: a change of owner clears the set-ID bits.
    if (fchmod(fd_, replaces ? old.st_mode & 07777 : NewFileMode()) != 0) return Fail(errno);
    if (replaces) KeepAttributes(target_, fd_);
    if (fsync(fd_) != 0) return Fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) return Fail(errno);
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) return Fail(errno);
    temp_.clear();
    return SyncFolder(FolderOf(target_)) || Fail(errno);
}

bool AtomicFile::WriteInPlace()
{
    const int target = open(target_.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (target < 0) return Fail(errno);
    std::string copyPath;
    int copy = -1;
    bool ok = false;
    int error = 0;
    bool restored = true;
    if (KindOfDescriptor(target) != FileKind::Regular)
        reason_ = kNotRegularReason;
    else if ((copy = MakeFileBeside(target_, copyPath)) < 0 || !CopyContent(target, copy))
        error = errno;
    else if (!(ok = CopyContent(fd_, target))) {
        error = errno;
        restored = CopyContent(copy, target);
    }
    if (copy >= 0) close(copy);
    close(target);
    // Should the old content not go back, its copy is all that is left of it.
    if (!copyPath.empty() && restored) unlink(copyPath.c_str());
    if (error) Fail(error);
    if (!restored) reason_ += "; the old content is kept in " + copyPath;
    return ok;
}

void AtomicFile::Discard()
{
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temp_.empty()) unlink(temp_.c_str());
    temp_.clear();
}
