#include "base/files/save_by_temporary_file.h"

#include "base/files/save_leftovers.h"
#include "base/files/sibling_name.h"
#include "base/files/temporary_folder.h"
#include "base/system_reason.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

namespace {

// The temporary file's name after the file's own: a hidden name that says what it is, so the
// sweep of what killed saves left takes no file of the user's.
constexpr const char* kTemporarySuffix = ".saving-XXXXXX";

// The ACLs and extended attributes of the open file `from` (an SELinux label among them) onto
// `to`. False when one could not be given (the file system or the saver's rights refuse it): a
// new file would then lose it.
bool KeepAttributes(int from, int to)
{
    std::string names(static_cast<size_t>(std::max<ssize_t>(flistxattr(from, nullptr, 0), 0)), '\0');
    const ssize_t listed = names.empty() ? 0 : flistxattr(from, names.data(), names.size());
    names.resize(static_cast<size_t>(std::max<ssize_t>(listed, 0)));
    bool all = true;
    std::string value;
    for (size_t at = 0; at < names.size();) {
        const std::string name = names.c_str() + at;  // the list is of zero-terminated names
        at += name.size() + 1;
        const ssize_t size = fgetxattr(from, name.c_str(), nullptr, 0);
        if (size < 0) continue;
        value.resize(static_cast<size_t>(size));
        const ssize_t got = fgetxattr(from, name.c_str(), value.data(), value.size());
        if (got >= 0 && fsetxattr(to, name.c_str(), value.data(), static_cast<size_t>(got), 0) != 0) all = false;
    }
    return all;
}

// A file "probe" made in a new private folder ".<name>.saving-XXXXXX" of `folder`, its look in
// `info`; the file and the folder go again. The folder is the one made (OpenMadeFolder) and held
// locked while it lives, so the sweep of what killed saves left (RemoveLeftFiles, the same
// pattern as the temporary file's) takes it only once no save holds it. The probe is closed
// before its unlink: a FUSE file system keeps a file unlinked while open as a hidden entry, and
// the folder could not go.
bool ProbedMode(int folder, const std::string& name, struct stat& info)
{
    std::string probeFolder = FittedName(name, ".", kTemporarySuffix);
    if (!MakeUniqueFolder(probeFolder, kMadeFolderMode, folder)) return false;
    // A default ACL made for files may give the new folder no search right: its owner's bits
    // are set again (the folder keeps the default ACL its files inherit).
    const FileDescriptor inside = OpenMadeFolder(folder, probeFolder, 0700);
    if (!inside) return false;
    bool learned = false;
    if (LockForSave(inside.Get()).MayGoOn()) {
        FileDescriptor probe(openat(inside.Get(), kProbeName, O_CREAT | O_EXCL | O_RDWR | kOpenFlags, 0666));
        learned = probe && fstat(probe.Get(), &info) == 0;
        const bool made = bool(probe);
        probe.Reset();
        if (made) unlinkat(inside.Get(), kProbeName, 0);
    }
    RemoveFolderIfStillNamed(folder, probeFolder, inside.Get());
    return learned;
}

// The mode a new file made in `folder` with 0666 gets from the kernel (the umask, or the folder's
// default ACL). Learned from an unnamed file nobody else can open; where the file system makes
// none (NFS, CIFS, FUSE), from a file made in a private folder made in `folder` (ProbedMode),
// which inherits its default ACL and keeps others from opening the probe meanwhile; from the
// process's umask, as the system reports it, only when neither can be made.
mode_t NewFileMode(int folder, const std::string& name)
{
    const FileDescriptor unnamed(openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    struct stat info {};
    if (unnamed && fstat(unnamed.Get(), &info) == 0) return info.st_mode & 0777;
    if (ProbedMode(folder, name, info)) return info.st_mode & 0777;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("Umask:")) return 0666 & ~static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    return 0600;
}

}  // namespace

bool TemporaryFileWay::Begin(const SaveTarget& target, SaveReport& report)
{
    beside_ = Make(target.Folder(), target.FolderPart(), target);
    if (beside_) return true;
    if (errno == EWOULDBLOCK) return report.FailWith(kLockedReason);  // every file made was held
    if (!target.Exists() || (errno != EACCES && errno != EPERM && errno != EROFS)) return report.Fail(errno);
    // A folder that takes no new file: the content waits in the user's temporary folder and is
    // written in place behind a copy kept there, which must outlive a crash.
    const std::string elsewhere = UsersTemporaryFolder();
    FileDescriptor folder;
    if (!OpenTemporaryFolderForCopy(folder, report.reason)) return false;
    return Make(folder.Get(), elsewhere + "/", target) || report.FailWith(InTemporaryFolder(elsewhere, SystemReason(errno)));
}

bool TemporaryFileWay::Make(int folder, const std::string& shown, const SaveTarget& target)
{
    folder_.Reset(fcntl(folder, F_DUPFD_CLOEXEC, 0));
    name_ = FittedName(target.Name(), ".", kTemporarySuffix);
    RemoveLeftFiles(folder, name_);
    // The new content stays the saver's alone until the commit gives it its mode.
    file_.Reset(CreateHeldFile(folder, name_, 0600));
    path_ = file_ ? shown + name_ : "";
    return bool(file_);
}

bool TemporaryFileWay::TakeOldFilesIdentity(const SaveTarget& target)
{
    const struct stat& old = target.Old();
    return beside_ && old.st_nlink == 1 && fchown(file_.Get(), old.st_uid, old.st_gid) == 0 &&
           KeepAttributes(target.File(), file_.Get());
}

bool TemporaryFileWay::CheckStillNamed(SaveReport& report)
{
    // The steps by name act on the temporary name: in a folder others may rename entries in,
    // it may hold another's file by now. (What is put there after this check the check after
    // the step finds.)
    return NameHolds(folder_.Get(), name_, file_.Get()) || report.FailWith(kReplacedReason);
}

bool TemporaryFileWay::Rename(const SaveTarget& target, SaveReport& report, bool& busy)
{
    busy = false;
    // After the owner: a change of owner clears the set-ID bits.
    if (fchmod(file_.Get(), target.Old().st_mode & 07777) != 0 || fsync(file_.Get()) != 0) return report.Fail(errno);
    if (!CheckStillNamed(report)) return false;
    if (renameat(folder_.Get(), name_.c_str(), target.Folder(), target.Name().c_str()) != 0) {
        // A file that is a mount point (a bind-mounted file) cannot be renamed over.
        busy = errno == EBUSY;
        return report.Fail(errno);
    }
    path_.clear();
    if (!target.CheckNameHolds(file_.Get(), report)) return false;
    report.SyncFolderOrNotice(target.Folder());
    return true;
}

bool TemporaryFileWay::PlaceNew(const SaveTarget& target, SaveReport& report)
{
    if (fchmod(file_.Get(), NewFileMode(target.Folder(), target.Name())) != 0 || fsync(file_.Get()) != 0)
        return report.Fail(errno);
    if (!CheckStillNamed(report)) return false;
    if (!TakeNewName(target))
        return errno == EEXIST ? report.FailWith("a file appeared at " + target.Target() + " while saving")
                               : report.Fail(errno);
    if (!target.CheckNameHolds(file_.Get(), report)) return false;
    report.SyncFolderOrNotice(target.Folder());
    return true;
}

bool TemporaryFileWay::TakeNewName(const SaveTarget& target)
{
    const int folder = target.Folder();
    const char* name = target.Name().c_str();
    // Only a name nothing took meanwhile: what appeared there is not the saver's to replace.
    if (renameat2(folder_.Get(), name_.c_str(), folder, name, RENAME_NOREPLACE) == 0) {
        path_.clear();
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
    // No RENAME_NOREPLACE here: a second name, then the temporary one goes.
    if (linkat(folder_.Get(), name_.c_str(), folder, name, 0) == 0) {
        if (NameHolds(folder_.Get(), name_, file_.Get())) unlinkat(folder_.Get(), name_.c_str(), 0);
        path_.clear();
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) return false;
    // No hard links either (VirtualBox shared folders, many FUSE file systems): the name is taken
    // by a placeholder made exclusively, then the temporary file renamed over it while it is
    // still the placeholder.
    const FileDescriptor placeholder(openat(folder, name, O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | kOpenFlags, 0600));
    if (!placeholder) return false;
    if (!NameHolds(folder, name, placeholder.Get())) {
        errno = EEXIST;  // something else stands at the name by now
        return false;
    }
    if (renameat(folder_.Get(), name_.c_str(), folder, name) == 0) {
        path_.clear();
        return true;
    }
    const int error = errno;
    if (NameHolds(folder, name, placeholder.Get())) unlinkat(folder, name, 0);
    errno = error;
    return false;
}

void TemporaryFileWay::Discard()
{
    if (!path_.empty() && NameHolds(folder_.Get(), name_, file_.Get())) unlinkat(folder_.Get(), name_.c_str(), 0);
    file_.Reset();
    path_.clear();
}
