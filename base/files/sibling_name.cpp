#include "base/files/sibling_name.h"

#include "base/files/file_access.h"

#include <sys/random.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {

// The longest ending FittedName keeps whole: extensions are short, and a name whose only dot
// stands early has none to keep.
constexpr size_t kLongestEnding = 16;

// The n of the ".bk<n>" that ends `path` (n = 1 .. kMostBackups, no leading zero), and where
// that ending starts; 0 when there is none.
template <typename Char>
int BackupEnding(std::basic_string_view<Char> path, size_t& at)
{
    constexpr Char kEnding[] = {'.', 'b', 'k', 0};
    const size_t dot = path.rfind(kEnding);
    if (dot == path.npos) return 0;
    const std::basic_string_view<Char> digits = path.substr(dot + 3);
    if (digits.empty() || digits.size() > 9 || digits.front() == '0') return 0;
    int n = 0;
    for (const Char c : digits) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    if (n > kMostBackups) return 0;
    at = dot;
    return n;
}

}  // namespace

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
    std::string_view ending;
    if (prefix.size() + name.size() + suffix.size() > limit) {
        const size_t dot = name.rfind('.');
        if (dot != std::string_view::npos && dot > 0 && name.size() - dot <= kLongestEnding) {
            ending = name.substr(dot);
            name = name.substr(0, dot);
        }
    }
    const size_t decoration = prefix.size() + ending.size() + suffix.size();
    if (decoration + name.size() > limit) {
        size_t keep = limit > decoration ? limit - decoration : 0;
        // Back over continuation bytes (10xxxxxx), so no character is cut in two.
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xc0) == 0x80) --keep;
        name = name.substr(0, keep);
    }
    std::string fitted;
    fitted.reserve(decoration + name.size());
    fitted.append(prefix).append(name).append(ending).append(suffix);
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
    size_t at = 0;
    return BackupEnding(path, at) ? path.substr(0, at) : path;
}

int BackupNumber(std::string_view name)
{
    size_t at = 0;
    return BackupEnding(name, at);
}

std::string TemporaryCopyPrefix(unsigned long long device, unsigned long long inode)
{
    char identity[48];
    std::snprintf(identity, sizeof identity, "%llx-%llx-", device, inode);
    return identity;
}

std::string TemporaryCopyStem(const std::string& name, unsigned long long device, unsigned long long inode,
                              std::string_view random)
{
    // The identity and the random part come first, so a cut for length takes only the name's.
    return FittedName(name, TemporaryCopyPrefix(device, inode) + std::string(random) + "-", "");
}

std::string TemporaryCopyStem(const std::string& name, unsigned long long device, unsigned long long inode)
{
    return TemporaryCopyStem(name, device, inode, RandomLettersAndDigits(kTemporaryCopyRandom));
}

std::string RandomLettersAndDigits(size_t count)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string random(count, '0');
    std::string bytes(count, '\0');
    if (getrandom(bytes.data(), count, 0) != static_cast<ssize_t>(count)) {
        // No random source yet (early at boot): the clock and the process make a name that is
        // still unique, only easier to guess; the file is made exclusively either way.
        unsigned long long mix = static_cast<unsigned long long>(
            std::chrono::steady_clock::now().time_since_epoch().count()) ^ (static_cast<unsigned long long>(getpid()) << 40);
        for (char& b : bytes) {
            mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
            b = static_cast<char>(mix >> 56);
        }
    }
    for (size_t i = 0; i < count; ++i) random[i] = kLetters[static_cast<unsigned char>(bytes[i]) % (sizeof kLetters - 1)];
    return random;
}
