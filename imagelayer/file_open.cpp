/*
 * Converts wide paths to UTF-8 and consults stat before opening or instead of it.
 */
#include "imagelayer/file_open.h"

#include "imagelayer/utf8.h"

#include <sys/stat.h>

FILE* OpenFileW(const wchar_t* path, const char* mode)
{
    if (!path || !mode) return nullptr;
    const std::string name = WideToUtf8(path);
    struct stat info {};
    // A failed stat does not stop the open; fopen then reports the failure.
    if (stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return nullptr;
    return std::fopen(name.c_str(), mode);
}

FileKind KindOfFile(const wchar_t* path)
{
    struct stat info {};
    // A null path and a failed stat both read as Missing.
    if (!path || stat(WideToUtf8(path).c_str(), &info) != 0) return FileKind::Missing;
    if (S_ISREG(info.st_mode)) return FileKind::Regular;
    return S_ISDIR(info.st_mode) ? FileKind::Folder : FileKind::Special;
}
