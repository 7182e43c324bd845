#include "imagelayer/file_backup.h"

#include "imagelayer/file_access.h"
#include "imagelayer/image_file.h"
#include "imagelayer/utf8.h"

#include <unistd.h>

#include <cerrno>

namespace {

// Copies all of `from` into `to` in blocks; false on a read error or a short write.
bool CopyContents(FILE* from, FILE* to, BlockReader readBlock)
{
    char block[1024];
    for (;;) {
        const long got = readBlock(from, block, sizeof block);
        if (got < 0) return false;
        if (got == 0) return true;
        if (std::fwrite(block, 1, static_cast<size_t>(got), to) != static_cast<size_t>(got)) return false;
    }
}

// Copies `from` into `to` and closes `to`; the close is part of the copy, because a full disk
// may only show when its buffer is flushed.
bool CopyAndClose(FILE* from, FILE* to, BlockReader readBlock)
{
    const bool copied = CopyContents(from, to, readBlock);
    const bool closed = std::fclose(to) == 0;
    return copied && closed;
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
    FILE* to = nullptr;
    for (int n = 1; !to; ++n) {
        backup = path + L".bk" + std::to_wstring(n);
        to = OpenToWrite(backup.c_str(), "wbx");
        if (!to && errno != EEXIST) break;
    }
    if (to && CopyAndClose(original, to, readBlock)) return true;
    if (to) RemoveFile(backup);
    error = L"failed to open " + backup + L" to back up existing " + path;
    return false;
}

void RestoreBackup(const std::wstring& backup, const std::wstring& path, BlockReader readBlock)
{
    // Written in place, through a link as through a plain name, so the file keeps its links,
    // owner and mode.
    FilePtr from = OpenToRead(backup.c_str());
    FILE* to = from ? OpenToWrite(path.c_str(), "wb") : nullptr;
    if (to && CopyAndClose(from.get(), to, readBlock)) RemoveFile(backup);
}
