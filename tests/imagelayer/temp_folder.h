#pragma once
// A fresh folder per test, removed with everything in it afterwards, byte files and a full
// device.

#include "imagelayer/utf8.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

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
    // folder, so a fault that deletes what it failed to write cannot take the system's
    // /dev/full; the system's one where no node may be made (nor /dev/full deleted).
    std::wstring FullDevice() const
    {
        const std::filesystem::path node = Path("full");
        if (std::filesystem::exists(node) || mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0)
            return Utf8ToWide(node.string());
        return L"/dev/full";
    }

    std::wstring Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    std::wstring Write(const std::string& name, const std::string& text) const
    {
        return Write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }

private:
    std::filesystem::path path_;
};

using Bytes = std::vector<uint8_t>;

inline Bytes ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}
inline Bytes ReadBytes(const std::wstring& path) { return ReadBytes(std::filesystem::path(WideToUtf8(path))); }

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
