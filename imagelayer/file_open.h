#pragma once
// Opens a file named by a wide path, as the codecs need it for the C libraries.

#include <cstdio>
#include <memory>

// fopen on the UTF-8 form of `path`. A folder is refused (NULL), as a locked file would be.
FILE* OpenFileW(const wchar_t* path, const char* mode);

// Closes on scope exit; for code that reads with stdio.
struct FileCloser {
    void operator()(FILE* f) const { if (f) std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;
