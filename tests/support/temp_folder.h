#pragma once
// A fresh folder per test, removed with everything in it afterwards, byte files and a full
// device.

#include "base/utf8.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "koptra-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Root() const { return path_; }
    std::filesystem::path Path(const std::string& name) const { return path_ / name; }
    std::string File(const std::string& name) const { return Path(name).string(); }
    std::wstring WidePath(const std::string& name) const { return Utf8ToWide(Path(name).string()); }

    // A full device for a test to write into (writes fail with ENOSPC): a node of its own in the
    // folder, so that a fault that deletes what it failed to write cannot take the system's
    // /dev/full. Where no such node can be made (mknod refused) or used (a folder mounted nodev),
    // the test is marked skipped and the path is empty: the caller leaves out its full-device
    // checks.
    std::wstring FullDevice() const
    {
        const std::filesystem::path node = Path("full");
        struct stat made {};
        const bool ours = (lstat(node.c_str(), &made) == 0 ||
                           (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0 && lstat(node.c_str(), &made) == 0)) &&
                          S_ISCHR(made.st_mode) && made.st_rdev == makedev(1, 7);
        if (ours && WritesFailFull(node)) return Utf8ToWide(node.string());
        SkipWithoutFullDevice();
        return {};
    }

    std::wstring Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    std::wstring Write(const std::string& name, const std::string& text) const
    {
        return Write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }

private:
    // Opens the node for writing and writes one byte: a full device takes the open and refuses
    // the byte with ENOSPC.
    static bool WritesFailFull(const std::filesystem::path& node)
    {
        const int fd = open(node.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const char byte = 0;
        const bool full = write(fd, &byte, 1) < 0 && errno == ENOSPC;
        close(fd);
        return full;
    }
    static void SkipWithoutFullDevice() { GTEST_SKIP() << "no full device of the test's own can be made or used here"; }

    std::filesystem::path path_;
};

using Bytes = std::vector<uint8_t>;

inline Bytes ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}
inline Bytes ReadBytes(const std::wstring& path) { return ReadBytes(std::filesystem::path(WideToUtf8(path))); }
// A file's bytes as a string.
inline std::string ReadText(const std::filesystem::path& path)
{
    const Bytes bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The names in `folder`, sorted.
inline std::vector<std::string> FolderEntries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline void WriteBytes(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
inline void WriteBytes(const std::wstring& path, const Bytes& bytes)
{
    WriteBytes(std::filesystem::path(WideToUtf8(path)), bytes);
}

inline std::wstring TempFolder::Write(const std::string& name, const std::vector<uint8_t>& bytes) const
{
    WriteBytes(Path(name), bytes);
    return WidePath(name);
}
