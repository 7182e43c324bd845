/*
 * Makes, puts back and removes the copy of an open file that an in-place save keeps beside it.
 * Make creates the copy, records its identity, fills it through the caller's BlockReader and syncs
 * it with its folder. Restore pours the copy back into the original. Remove closes the copy and
 * unlinks it only while its name still holds that file. CopyBlocks carries the bytes both ways,
 * and ReadFileBlock is a BlockReader for plain descriptors.
 */
#include "imagelayer/file_backup.h"

#include "imagelayer/sibling_name.h"
#include "imagelayer/system_reason.h"
#include "imagelayer/utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Appends what `readBlock` gives from `from` to `to` up to the end of `from`. False with errno
// set when a read or a write failed.
bool CopyBlocks(int from, int to, BlockReader readBlock)
{
    char block[1024];
    for (;;) {
        // Cleared so any errno seen after a failed read comes from that read.
        errno = 0;
        const long got = readBlock(from, block, sizeof block);
        if (got < 0) {
            errno = FailureErrno();
            return false;
        }
        if (got == 0) return true;
        if (!WriteAll(to, block, static_cast<size_t>(got))) return false;
    }
}

}  // namespace

std::wstring FileInUseMessage(const std::wstring& path)
{
    return path + L"exists and cannot be opened. File may be in use";
}

long ReadFileBlock(int fd, void* buffer, size_t size)
{
    for (;;) {
        const ssize_t got = read(fd, buffer, size);
        // Retries only on EINTR, so 0 still means end of file and -1 still carries its errno.
        if (got >= 0 || errno != EINTR) return static_cast<long>(got);
    }
}

bool FileBackup::Make(const std::wstring& path, int original, BlockReader readBlock, ErrorText& error)
{
    struct stat info {};
    // Type and set-ID bits are masked off: an original at 0100640 gives a copy at 0640, and 0600
    // when fstat fails.
    const mode_t permissions = fstat(original, &info) == 0 ? info.st_mode & 0777 : 0600;
    const std::string name = WideToUtf8(path);
    copy_.Reset(CreateBackupFile(name, permissions, path_));
    if (copy_) {
        // Taken right after creation, so Remove later deletes this file and not one put at the
        // name since.
        identity_ = IdentityOf(copy_.Get());
        if (CopyBlocks(original, copy_.Get(), readBlock) && fsync(copy_.Get()) == 0 &&
            SyncFolderOf(path_))
            return true;
    }
    // Captured before Remove, whose unlink may change errno.
    const std::wstring reason = Utf8ToWide(SystemReason(FailureErrno()));
    // An empty path_ means creation failed, so the message names the first candidate, n = 1.
    const std::wstring backup = Utf8ToWide(path_.empty() ? BackupName(name, 1) : path_);
    Remove();  // no incomplete backup stays
    error = WithSystemReason(L"failed to open " + backup + L" to back up existing " + path, path, reason);
    return false;
}

void FileBackup::Restore(int original, BlockReader readBlock)
{
    // Rewinds the copy, which Make left at its end, and truncates the original first so a shorter
    // backup leaves no old tail; any failed step keeps the copy.
    if (!copy_) return;
    // Written in place, so the file keeps its links, owner and mode.
    if (lseek(copy_.Get(), 0, SEEK_SET) == 0 && ftruncate(original, 0) == 0 && lseek(original, 0, SEEK_SET) == 0 &&
        CopyBlocks(copy_.Get(), original, readBlock) && fsync(original) == 0)
        Remove();
}

void FileBackup::Remove()
{
    // The descriptor closes before the name goes.
    copy_.Reset();
    RemoveCreatedFile(path_, identity_);
}
