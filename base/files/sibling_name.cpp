#include "base/files/sibling_name.h"

#include "base/files/file_access.h"

#include <cstdio>

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FittedName(std::string_view name, std::string_view prefix, std::string_view suffix, size_t limit)
{
    const size_t decoration = prefix.size() + suffix.size();
    if (decoration + name.size() > limit) {
        size_t keep = limit > decoration ? limit - decoration : 0;
        // Back over continuation bytes (10xxxxxx), so no character is cut in two.
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xc0) == 0x80) --keep;
        name = name.substr(0, keep);
    }
    std::string fitted;
    fitted.reserve(decoration + name.size());
    fitted.append(prefix).append(name).append(suffix);
    return fitted;
}

std::string SiblingName(const std::string& path, std::string_view prefix, std::string_view suffix)
{
    const std::string name = NameOf(path);
    return path.substr(0, path.size() - name.size()) + FittedName(name, prefix, suffix);
}

std::string BackupName(const std::string& path, int n)
{
    return SiblingName(path, "", ".bk" + std::to_string(n));
}

std::wstring_view WithoutBackupEnding(std::wstring_view path)
{
    const size_t dot = path.rfind(L".bk");
    if (dot == std::wstring_view::npos) return path;
    const std::wstring_view digits = path.substr(dot + 3);
    if (digits.empty() || digits.size() > 9 || digits.front() == L'0') return path;
    int n = 0;
    for (const wchar_t c : digits) {
        if (c < L'0' || c > L'9') return path;
        n = n * 10 + (c - L'0');
    }
    return n <= kMostBackups ? path.substr(0, dot) : path;
}

std::string TemporaryCopyStem(const std::string& name, unsigned long long device, unsigned long long inode)
{
    char identity[48];
    std::snprintf(identity, sizeof identity, "%llx-%llx-", device, inode);
    return FittedName(name, identity, "");
}
