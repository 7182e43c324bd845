#include "base/files/file_replace.h"

#include "base/files/file_access.h"
#include "base/files/file_backup.h"
#include "base/files/follow_links.h"
#include "base/files/save_leftovers.h"
#include "base/files/sibling_name.h"
#include "base/system_reason.h"
#include "base/files/temporary_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// The temporary file's name after the file's own: a hidden name that says what it is, so the
// sweep of what killed saves left takes no file of the user's.
constexpr const char* kTemporarySuffix = ".saving-XXXXXX";

// The ACLs and extended attributes of `from` (an SELinux label among them) onto `to`. False
// when one could not be given (the file system or the saver's rights refuse it): a new file
// would then lose it.
bool KeepAttributes(const std::string& from, int to)
{
    std::string names(static_cast<size_t>(std::max<ssize_t>(llistxattr(from.c_str(), nullptr, 0), 0)), '\0');
    const ssize_t listed = names.empty() ? 0 : llistxattr(from.c_str(), names.data(), names.size());
    names.resize(static_cast<size_t>(std::max<ssize_t>(listed, 0)));
    bool all = true;
    std::string value;
    for (size_t at = 0; at < names.size();) {
        const std::string name = names.c_str() + at;  // the list is of zero-terminated names
        at += name.size() + 1;
        const ssize_t size = lgetxattr(from.c_str(), name.c_str(), nullptr, 0);
        if (size < 0) continue;
        value.resize(static_cast<size_t>(size));
        const ssize_t got = lgetxattr(from.c_str(), name.c_str(), value.data(), value.size());
        if (got >= 0 && fsetxattr(to, name.c_str(), value.data(), static_cast<size_t>(got), 0) != 0) all = false;
    }
    return all;
}

}  // namespace

FileReplacement::~FileReplacement()
{
    Discard();
}

bool FileReplacement::Fail(int error)
{
    reason_ = SystemReason(error);
    return false;
}

bool FileReplacement::NotRegular()
{
    reason_ = kNotRegularReason;
    return false;
}

bool FileReplacement::Create(const std::string& target)
{
    Discard();
    reason_.clear();
    notice_.clear();
    std::string file = target;
    if (file.empty()) return Fail(ENOENT);
    if (!FollowLinks(file, reason_)) return false;
    if (file.back() == '/') return Fail(EISDIR);
    // Opened only to learn whether the saver may write it, and only when it is a regular file
    // (the links are followed already, so none is followed now).
    FileKind found = FileKind::Missing;
    const FileDescriptor writable(OpenRegularFile(file, O_WRONLY | O_NOFOLLOW, &found));
    if (!writable && found != FileKind::Missing) return NotRegular();
    if (!writable && errno != ENOENT) return Fail(errno);
    if (!MakeTemporaryFile(file, bool(writable))) return false;
    target_ = std::move(file);
    return true;
}

bool FileReplacement::MakeTemporaryFile(const std::string& file, bool exists)
{
    // The new content of an existing file stays private until Commit gives it the old file's
    // mode; a new file gets the mode the kernel gives it.
    temp_ = SiblingName(file, ".", kTemporarySuffix);
    RemoveLeftFiles(temp_);
    fd_ = CreateHeldFile(temp_, exists ? 0600 : 0666);
    besideTarget_ = fd_ >= 0;
    if (besideTarget_) return true;
    if (!exists || (errno != EACCES && errno != EPERM && errno != EROFS)) return Fail(errno);
    // A folder that takes no new file: the content waits in the user's temporary folder and is
    // written in place.
    temp_ = UsersTemporaryFolder() + "/" + FittedName(NameOf(file), ".", kTemporarySuffix);
    RemoveLeftFiles(temp_);
    fd_ = CreateHeldFile(temp_, 0600);
    return fd_ >= 0 || FailInTemporaryFolder(errno);
}

bool FileReplacement::FailInTemporaryFolder(int error)
{
    reason_ = TemporaryWriteReason(SystemReason(error));
    return false;
}

std::string FileReplacement::TemporaryWriteReason(const std::string& reason) const
{
    return besideTarget_ ? reason : InTemporaryFolder(UsersTemporaryFolder(), reason);
}

bool FileReplacement::Write(const void* data, size_t size)
{
    if (fd_ < 0) return Fail(EBADF);
    return WriteAll(fd_, data, size) || FailInTemporaryFolder(errno);
}

bool FileReplacement::Commit()
{
    if (fd_ < 0) return Fail(EBADF);
    struct stat old {};
    const bool replaces = lstat(target_.c_str(), &old) == 0;
    bool ok = false;
    if (replaces && !S_ISREG(old.st_mode)) {
        NotRegular();
    } else if (!replaces) {
        ok = besideTarget_ ? Rename(nullptr) : Fail(ENOENT);
    } else {
        // A rename splits hard links and gives the file the saver's owner, group and only the
        // attributes the saver may set; writing into the old file keeps them all. The owner and
        // the attributes go to the temporary file only where it may be renamed.
        if (besideTarget_ && old.st_nlink == 1 && fchown(fd_, old.st_uid, old.st_gid) == 0 &&
            KeepAttributes(target_, fd_))
            ok = Rename(&old);
        else
            ok = WriteInPlace(old);
    }
    Discard();
    return ok;
}

bool FileReplacement::Rename(const struct stat* old)
{
    // After the owner: a change of owner clears the set-ID bits.
    if (old && fchmod(fd_, old->st_mode & 07777) != 0) return Fail(errno);
    if (fsync(fd_) != 0) return Fail(errno);
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        // A file that is a mount point (a bind-mounted file) cannot be renamed over.
        if (errno == EBUSY && old) return WriteInPlace(*old);
        return Fail(errno);
    }
    temp_.clear();
    // A rename is on the disk only once its folder is. The file holds the new content either
    // way, so an unsynced folder is a notice, not a failure.
    if (!SyncFolderOf(target_))
        notice_ = "Its folder could not be written to the disk: " + SystemReason(errno) +
                  ". Until the system writes it, a crash may bring back the file's old content.";
    return true;
}

bool FileReplacement::WriteInPlace(const struct stat& old)
{
    FileKind found = FileKind::Missing;
    const FileDescriptor target(OpenRegularFile(target_, O_RDWR | O_NOFOLLOW, &found));
    if (!target) return found == FileKind::Missing ? Fail(errno) : NotRegular();
    // Held until the descriptor closes; another save of the file is refused meanwhile.
    if (!LockForSave(target.Get())) {
        if (errno != EWOULDBLOCK) return Fail(errno);
        reason_ = kLockedReason;
        return false;
    }
    // The copy is readable by those who may read the file; in the shared temporary folder, by
    // the saver alone.
    const std::string copyFolder = besideTarget_ ? FolderOf(target_) : UsersTemporaryFolder();
    FileBackup copy;
    if (!copy.Make(copyFolder + "/" + NameOf(target_), target.Get(), besideTarget_ ? old.st_mode & 0666 : 0600))
        return FailInTemporaryFolder(errno);
    if (!CopyContent(fd_, target.Get())) {
        Fail(errno);
        // Should the old content not go back, its copy is all that is left of it.
        if (const std::string where = copy.RestoreOrSayWhere(target.Get()); !where.empty()) reason_ += "; " + where;
        return false;
    }
    copy.Remove();
    if (!KeepSetIdBits(target.Get(), old.st_mode))
        notice_ = "The file lost its set-user-ID or set-group-ID bit, which only its owner may set again.";
    return true;
}

void FileReplacement::Discard()
{
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temp_.empty()) unlink(temp_.c_str());
    temp_.clear();
}
