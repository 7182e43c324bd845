#include "base/files/file_backup.h"

#include "base/system_reason.h"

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

bool CopyContent(int from, int to, BlockReader read)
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
    return ftruncate(to, at) == 0 && fsync(to) == 0;
}

namespace {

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

bool KeepSetIdBits(int fd, mode_t oldMode)
{
    const mode_t setId = oldMode & (S_ISUID | S_ISGID);
    if (!setId || HasSetIdBits(fd, setId)) return true;
    return fchmod(fd, oldMode & 07777) == 0 && HasSetIdBits(fd, setId);
}

bool FileBackup::Make(const std::string& path, int original, mode_t mode, BlockReader read)
{
    copy_.Reset(CreateBackupFile(path, mode & 0700, path_));
    if (!copy_) return false;
    identity_ = IdentityOf(copy_.Get());
    if (GiveOriginalsGroup(copy_.Get(), original, mode) && CopyContent(original, copy_.Get(), read) &&
        SyncFolderOf(path_))
        return true;
    const int error = errno;
    Remove();  // no incomplete copy stays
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
    RemoveCreatedFile(path_, identity_);
}
