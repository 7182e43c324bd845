#include "appcore/files/work_folder.h"

#include "base/system_reason.h"
#include "base/files/temporary_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace {

constexpr std::string_view kPrefix = "koptra-kpd-";

// The folder `path` names, opened to be locked; never through a link.
FileDescriptor OpenFolder(const std::string& path)
{
    return FileDescriptor(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool OwnedByThisUser(int folder)
{
    struct stat info {};
    return fstat(folder, &info) == 0 && info.st_uid == geteuid();
}

// Removes this user's work folders under `parent` that no running instance holds locked.
void RemoveStaleFolders(const std::filesystem::path& parent)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(parent, ec)) {
        if (entry.path().filename().string().rfind(kPrefix, 0) != 0) continue;
        const FileDescriptor folder = OpenFolder(entry.path().string());
        std::error_code ignored;
        if (folder && OwnedByThisUser(folder.Get()) && flock(folder.Get(), LOCK_EX | LOCK_NB) == 0)
            std::filesystem::remove_all(entry.path(), ignored);
    }
}

}  // namespace

WorkFolder::WorkFolder()
{
    parent_ = UsersTemporaryFolder();
    const std::filesystem::path base = parent_;
    RemoveStaleFolders(base);
    for (;;) {
        std::string pattern = (base / (std::string(kPrefix) + "XXXXXX")).string();
        if (!mkdtemp(pattern.data())) break;
        lock_ = OpenFolder(pattern);
        const bool held = lock_ && flock(lock_.Get(), LOCK_EX | LOCK_NB) == 0;
        // Never waits: a folder another process holds (a sweep that found it) is left to it.
        if (!held && lock_ && errno == EWOULDBLOCK) continue;
        if (!held) {
            const int error = errno;
            rmdir(pattern.c_str());
            errno = error;
            break;
        }
        if (StillThere(lock_.Get())) {
            path_ = std::move(pattern);
            return;
        }
    }
    reason_ = SystemReason(errno);
    lock_.Reset();
}

WorkFolder::~WorkFolder()
{
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
