/*
 * Copies an open file's bytes into a backup file made by CreateBackupFile and can later write them
 * back over the original. Both directions go through CopyContent with a caller-chosen BlockReader,
 * such as ReadFileBlock. Make must succeed before Restore, which otherwise fails with EBADF.
 */
#include "base/file_backup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

long ReadFileBlock(int fd, void* buffer, size_t size, off_t offset)
{
    for (;;) {
        const ssize_t got = pread(fd, buffer, size, offset);
        // pread is retried only when a signal interrupts it; a byte count, or -1 for any other
        // error, is returned as it is.
        if (got >= 0 || errno != EINTR) return static_cast<long>(got);
    }
}

bool CopyContent(int from, int to, BlockReader read)
{
    std::vector<char> buffer(1 << 16);
    off_t at = 0;
    for (;;) {
        // errno is cleared first so that a reader failing without setting it still leaves a
        // reason, EIO.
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
    // The destination is cut to the bytes copied, so a longer old destination keeps no tail, and
    // it is synced before success is reported.
    return ftruncate(to, at) == 0 && fsync(to) == 0;
}

bool KeepSetIdBits(int fd, mode_t oldMode)
{
    struct stat now {};
    const mode_t setId = oldMode & (S_ISUID | S_ISGID);
    // Nothing is changed when the old mode had no set-id bits or the file still has all of them.
    if (!setId || fstat(fd, &now) != 0 || (now.st_mode & setId) == setId) return true;
    return fchmod(fd, oldMode & 07777) == 0;
}

bool FileBackup::Make(const std::string& path, int original, mode_t mode, BlockReader read)
{
    copy_.Reset(CreateBackupFile(path, mode, path_));
    if (!copy_) return false;
    identity_ = IdentityOf(copy_.Get());
    if (CopyContent(original, copy_.Get(), read) && SyncFolderOf(path_)) return true;
    // errno is saved because Remove's own calls may change it.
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

void FileBackup::Remove()
{
    copy_.Reset();
    RemoveCreatedFile(path_, identity_);
}
