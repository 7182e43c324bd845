#include "imagelayer/file_backup.h"

#include "imagelayer/file_access.h"
#include "imagelayer/formats/file_bytes.h"
#include "imagelayer/image_file.h"
#include "imagelayer/system_reason.h"
#include "imagelayer/utf8.h"

#include <unistd.h>

#include <cerrno>
#include <optional>

namespace {

// Copies all of `from` into `to` in blocks and closes `to`; the close is part of the copy,
// because a full disk may only show when the buffer is flushed. False on a read error, with
// its errno in `readError`, or when a write or the close failed (the writer keeps why).
bool CopyAndClose(FILE* from, CheckedFileWriter& to, BlockReader readBlock, int& readError)
{
    char block[1024];
    for (;;) {
        errno = 0;
        const long got = readBlock(from, block, sizeof block);
        if (got < 0) {
            readError = FailureErrno();
            return false;
        }
        if (got == 0) return to.Close();
        if (!to.Write(block, static_cast<size_t>(got))) return false;
    }
}

}  // namespace

std::wstring FileInUseMessage(const std::wstring& path)
{
    return path + L"exists and cannot be opened. File may be in use";
}

long ReadFileBlock(FILE* file, void* buffer, size_t size)
{
    const size_t got = std::fread(buffer, 1, size, file);
    if (got == 0 && std::ferror(file)) return -1;
    return static_cast<long>(got);
}

void RemoveFile(const std::wstring& path)
{
    unlink(WideToUtf8(path).c_str());
}

bool MakeBackup(const std::wstring& path, FILE* original, BlockReader readBlock, std::wstring& backup,
                ErrorText& error)
{
    // Only a name nothing stands at is taken, not even a link: the backup never writes through one.
    std::optional<CheckedFileWriter> to;
    for (int n = 1;; ++n) {
        backup = path + L".bk" + std::to_wstring(n);
        to.emplace(backup.c_str(), "wbx");
        if (to->IsOpen() || errno != EEXIST) break;
    }
    int readError = 0;
    if (to->IsOpen() && CopyAndClose(original, *to, readBlock, readError)) return true;
    to->Discard();  // no incomplete backup stays
    const std::wstring message = L"failed to open " + backup + L" to back up existing " + path;
    error = readError ? WithSystemReason(message, path, Utf8ToWide(SystemReason(readError))) : to->Failure(message);
    return false;
}

void RestoreBackup(const std::wstring& backup, const std::wstring& path, BlockReader readBlock)
{
    // Written in place, through a link as through a plain name, so the file keeps its links,
    // owner and mode.
    FilePtr from = OpenToRead(backup.c_str());
    if (!from) return;
    CheckedFileWriter to(path.c_str());
    int readError = 0;
    if (to.IsOpen() && CopyAndClose(from.get(), to, readBlock, readError)) RemoveFile(backup);
}
