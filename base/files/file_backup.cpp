#include "base/files/file_backup.h"

#include "base/files/sibling_name.h"
#include "base/system_reason.h"

#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

long ReadFileBlock(int fd, void* buffer, size_t size, off_t offset)
{
    for (;;) {
        const ssize_t got = pread(fd, buffer, size, offset);
        if (got >= 0 || errno != EINTR) return static_cast<long>(got);
    }
}

namespace {

// Makes `to` hold exactly what `from` holds, unsynced; false with errno set.
bool CopyBytes(int from, int to, BlockReader read)
{
    std::vector<char> buffer(1 << 16);
    off_t at = 0;
    for (;;) {
        errno = 0;
        const long got = read(from, buffer.data(), buffer.size(), at);
        if (got < 0) {
            if (errno == 0) errno = EIO;
            return false;
        }
        if (got == 0) break;
        if (!WriteAllAt(to, buffer.data(), static_cast<size_t>(got), at)) return false;
        at += got;
    }
    return ftruncate(to, at) == 0;
}

// Gives the copy `copy` the access and modification times of `original`, so the copy tells when
// its content was saved. Only a label: a file system that keeps no times fails nothing.
void KeepTimes(int original, int copy)
{
    struct stat file {};
    if (fstat(original, &file) != 0) return;
    const struct timespec times[2] = {file.st_atim, file.st_mtim};
    futimens(copy, times);
}

// Whether the open file has all of the set-ID bits `setId`.
bool HasSetIdBits(int fd, mode_t setId)
{
    struct stat now {};
    return fstat(fd, &now) == 0 && (now.st_mode & setId) == setId;
}

// Gives the new copy `copy` the group of `original` and then the group's and others' bits of
// `mode`; a copy whose group cannot be the original's (the saver is no member) keeps only its
// owner's bits. False with errno when the copy's mode could not be set or learned.
bool GiveOriginalsGroup(int copy, int original, mode_t mode)
{
    if ((mode & 077) == 0) return true;
    struct stat file {}, made {};
    if (fstat(original, &file) != 0 || fstat(copy, &made) != 0) return false;
    if (made.st_gid != file.st_gid && fchown(copy, static_cast<uid_t>(-1), file.st_gid) != 0) return true;
    return fchmod(copy, (made.st_mode & 0700) | (mode & 077)) == 0;
}

}  // namespace

bool CopyContent(int from, int to, BlockReader read)
{
    return CopyBytes(from, to, read) && fsync(to) == 0;
}

bool KeepSetIdBits(int fd, mode_t oldMode)
{
    const mode_t setId = oldMode & (S_ISUID | S_ISGID);
    if (!setId || HasSetIdBits(fd, setId)) return true;
    return fchmod(fd, oldMode & 07777) == 0 && HasSetIdBits(fd, setId);
}

bool FileBackup::Make(int folder, const std::string& shown, const std::string& stem, int original, mode_t mode,
                      BlockReader read)
{
    reason_.clear();
    folder_.Reset(fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!folder_) return Failed(errno);
    copy_.Reset(CreateBackupFile(stem, mode & 0700, name_, folder_.Get()));
    path_ = name_.empty() ? name_ : shown + name_;
    if (!copy_) {
        // Every name taken, by earlier copies or by names someone planted: none of them is this
        // save's copy, so none is named as it.
        if (errno == EEXIST) {
            reason_ = "every name for a copy of its old content is taken, from \"" + BackupName(shown + stem, 1) +
                      "\" to \"" + BackupName(shown + stem, kMostBackups) + "\"";
            return false;
        }
        return Failed(errno);
    }
    identity_ = IdentityOf(copy_.Get());
    if (GiveOriginalsGroup(copy_.Get(), original, mode) && CopyBytes(original, copy_.Get(), read)) {
        KeepTimes(original, copy_.Get());
        if (fsync(copy_.Get()) == 0 && SyncFolder(folder_.Get())) return true;
    }
    const int error = errno;
    Remove();  // no incomplete copy stays
    return Failed(error);
}

bool FileBackup::Failed(int error)
{
    reason_ = SystemReason(error);
    errno = error;
    return false;
}

bool FileBackup::Restore(int original, BlockReader read)
{
    if (!copy_) {
        errno = EBADF;
        return false;
    }
    // Written in place, so the file keeps its links, owner and mode.
    if (!CopyContent(copy_.Get(), original, read)) return false;
    Remove();
    return true;
}

std::string FileBackup::RestoreOrSayWhere(int original, BlockReader read)
{
    if (Restore(original, read)) return {};
    return "the old content is kept in " + path_ + " (it could not be put back: " + SystemReason(FailureErrno()) + ")";
}

void FileBackup::Remove()
{
    copy_.Reset();
    struct stat named {};
    if (folder_ && identity_.known && fstatat(folder_.Get(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == identity_.device && named.st_ino == identity_.inode)
        unlinkat(folder_.Get(), name_.c_str(), 0);
    identity_ = {};
}
