#pragma once
// Opens a file named by a wide path, as the codecs need it for the C libraries.

#include <cstdio>
#include <memory>

// fopen on the UTF-8 form of `path`. A folder is refused (NULL), as a locked file would be.
FILE* OpenFileW(const wchar_t* path, const char* mode);

// What stands at `path`, found without opening it: opening a FIFO blocks until its other end
// opens. Special is whatever is neither a regular file nor a folder (a FIFO, a device, a
// socket); links are followed.
enum class FileKind { Missing, Regular, Folder, Special };
FileKind KindOfFile(const wchar_t* path);

// Closes on scope exit; for code that reads with stdio.
struct FileCloser {
    void operator()(FILE* f) const { if (f) std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;
