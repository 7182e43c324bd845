#include "base/files/follow_links.h"

#include "base/files/sibling_name.h"
#include "base/system_reason.h"

#include <limits.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The user the kernel checks file access as. setfsuid with an id nobody has changes nothing and
// returns the current one.
uid_t FileSystemUser()
{
    return static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1)));
}

// The kernel's rule for a link of `owner` in `folder`: in a sticky folder others may write, only
// the follower's own links and the folder owner's are followed.
bool MayFollow(const struct stat& folder, uid_t owner)
{
    const mode_t shared = S_ISVTX | S_IWOTH;
    return (folder.st_mode & shared) != shared || owner == FileSystemUser() || owner == folder.st_uid;
}

bool Fail(std::string& reason, int error)
{
    reason = SystemReason(error);
    return false;
}

}  // namespace

bool FollowLinks(std::string& path, std::string& reason)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        struct stat folder {};
        if (stat(FolderOf(path).c_str(), &folder) != 0) return Fail(reason, errno);
        if (!MayFollow(folder, info.st_uid)) {
            reason = "\"" + path + "\" is another user's link in a shared folder; it is not followed";
            return false;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t length = readlink(path.c_str(), link.data(), link.size());
        if (length < 0) return Fail(reason, errno);
        if (static_cast<size_t>(length) == link.size()) return Fail(reason, ENAMETOOLONG);
        link.resize(static_cast<size_t>(length));
        // A relative link is read from the folder that holds it.
        path = link.front() == '/' ? link : FolderOf(path) + "/" + link;
    }
    return Fail(reason, ELOOP);
}
