/*
 * Writes each fuzz input over one scratch file per process, in /dev/shm when that folder exists
 * and /tmp otherwise, and reads such files back byte by byte, empty when they cannot be opened.
 */
#include "fuzz/fuzz_input_file.h"
#include "base/utf8.h"

#include <cstdio>
#include <filesystem>

#include <unistd.h>

std::wstring WriteFuzzInput(const uint8_t* data, size_t size, const char* extension)
{
    // Fixed by the first call, so the extension given on a later call is ignored.
    static const std::string path = [extension] {
        const char* folder = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        return std::string(folder) + "/koptra_fuzz_" + std::to_string(getpid()) + extension;
    }();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return std::wstring(path.begin(), path.end());
}

std::vector<uint8_t> ReadFuzzFile(const std::wstring& path)
{
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(WideToUtf8(path).c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return bytes;
}
