#include "imagelayer/file_backup.h"

#include "imagelayer/file_open.h"
#include "imagelayer/image_file.h"
#include "imagelayer/utf8.h"

#include <unistd.h>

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

// Copies `source` to `target` (created or truncated); the target's close is part of the copy,
// because a full disk may only show when its buffer is flushed.
enum class CopyResult { SourceNotOpened, TargetNotOpened, Incomplete, Complete };

CopyResult CopyFile(const std::wstring& source, const std::wstring& target, BlockReader readBlock)
{
    FilePtr from(OpenFileW(source.c_str(), "rb"));
    if (!from) return CopyResult::SourceNotOpened;
    FILE* to = OpenFileW(target.c_str(), "wb");
    if (!to) return CopyResult::TargetNotOpened;
    const bool copied = CopyContents(from.get(), to, readBlock);
    const bool closed = std::fclose(to) == 0;
    return copied && closed ? CopyResult::Complete : CopyResult::Incomplete;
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

bool MakeBackup(const std::wstring& path, BlockReader readBlock, std::wstring& backup, ErrorText& error)
{
    for (int n = 1;; ++n) {
        backup = path + L".bk" + std::to_wstring(n);
        if (!FileExists(backup.c_str())) break;
    }
    switch (CopyFile(path, backup, readBlock)) {
    case CopyResult::Complete:
        return true;
    case CopyResult::SourceNotOpened:
        error = FileInUseMessage(path);
        return false;
    case CopyResult::Incomplete:
        RemoveFile(backup);
        [[fallthrough]];
    case CopyResult::TargetNotOpened:
        error = L"failed to open " + backup + L" to back up existing " + path;
        return false;
    }
    return false;
}

void RestoreBackup(const std::wstring& backup, const std::wstring& path, BlockReader readBlock)
{
    if (CopyFile(backup, path, readBlock) == CopyResult::Complete) RemoveFile(backup);
}
