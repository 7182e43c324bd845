#include "base/files/save_file.h"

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
constexpr int kOpenFlags = O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

thread_local std::function<void()> afterWalkForTest;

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

// The mode a new file made in `folder` with 0666 gets from the kernel (the umask, or the folder's
// default ACL). Learned from an unnamed file nobody else can open; where the file system makes
// none, from the process's umask as the system reports it; 0600 when neither tells.
mode_t NewFileMode(int folder)
{
    const FileDescriptor probe(openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    struct stat info {};
    if (probe && fstat(probe.Get(), &info) == 0) return info.st_mode & 0777;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("Umask:")) return 0666 & ~static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    return 0600;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The user's temporary folder (O_PATH), reached by the walk the file's own path takes, so a link
// there is judged by the same rule: another user's link in a shared folder never leads the
// content or the copy of the old one into a folder of that user's choosing. False with `reason`.
bool OpenTemporaryFolder(const std::string& path, FileDescriptor& folder, std::string& reason)
{
    // The walk ends at a name, so the folder's own name goes last: no trailing "/" or "/.".
    std::string walkable = path;
    while (walkable.size() > 1 && (walkable.back() == '/' || walkable.ends_with("/.")))
        walkable.pop_back();
    WalkedPath walked;
    if (walkable == "/" || walkable == ".") {
        folder.Reset(open(walkable.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    } else if (WalkPath(walkable, walked, reason)) {
        folder.Reset(openat(walked.folder.Get(), walked.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    } else {
        return false;
    }
    if (!folder) reason = SystemReason(errno);
    return bool(folder);
}

// Clears O_NONBLOCK, which only kept the open from waiting for a FIFO's other end.
bool MakeBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace

void SaveFile::SetAfterWalkForTest(std::function<void()> step)
{
    afterWalkForTest = std::move(step);
}

SaveFile::~SaveFile()
{
    if (!committed_ && way_ == SaveWay::InPlaceBehindBackup) Abandon();
    Discard();
}

bool SaveFile::Fail(int error)
{
    FailWith(SystemReason(error));
    errno = error;
    return false;
}

bool SaveFile::FailWith(std::string reason)
{
    reason_ = std::move(reason);
    return false;
}

bool SaveFile::Refuse(std::string reason)
{
    errno = EACCES;  // a refusal of the save's own rules, never taken for a missing file
    return FailWith(std::move(reason));
}

bool SaveFile::FailInTemporaryFolder(int error)
{
    return FailWith(TemporaryWriteReason(SystemReason(error)));
}

std::string SaveFile::TemporaryWriteReason(const std::string& reason) const
{
    return besideFile_ ? reason : InTemporaryFolder(UsersTemporaryFolder(), reason);
}

bool SaveFile::Open(const std::string& target)
{
    target_ = target;
    reason_.clear();
    notice_.clear();
    if (!WalkPath(target, walked_, reason_)) return false;
    if (afterWalkForTest) afterWalkForTest();
    const int folder = walked_.folder.Get();
    const char* name = walked_.name.c_str();
    struct stat looked {};
    if (fstatat(folder, name, &looked, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT || Fail(errno);
    // Whatever is no regular file (a link put there after the walk too) is not opened.
    if (!S_ISREG(looked.st_mode)) return Refuse(kNotRegularReason);
    file_.Reset(openat(folder, name, O_RDWR | O_NOFOLLOW | kOpenFlags));
    // A file the saver may write but not read can still be replaced by a rename.
    if (!file_ && errno == EACCES && way_ == SaveWay::Replace) file_.Reset(openat(folder, name, O_WRONLY | O_NOFOLLOW | kOpenFlags));
    if (!file_) return errno == ELOOP ? Refuse(kNotRegularReason) : Fail(errno);
    if (fstat(file_.Get(), &old_) != 0 || !MakeBlocking(file_.Get())) return Fail(errno);
    if (!S_ISREG(old_.st_mode)) {
        file_.Reset();
        return Refuse(kNotRegularReason);
    }
    if (!CheckSharedFolderRule(old_)) {
        file_.Reset();
        return false;
    }
    // Held until the save ends; another save of the file is refused meanwhile.
    if (!LockForSave(file_.Get())) {
        const int error = errno;
        file_.Reset();
        return error == EWOULDBLOCK ? Refuse(kLockedReason) : Fail(error);
    }
    return true;
}

bool SaveFile::CheckSharedFolderRule(const struct stat& file)
{
    struct stat folder {};
    if (fstat(walked_.folder.Get(), &folder) != 0) return Fail(errno);
    if (!IsSharedStickyFolder(folder)) return true;
    const std::string named = "\"" + walked_.path + "\"";
    if (!TrustedInFolder(folder, file.st_uid))
        return Refuse(named + " is another user's file in a shared folder; it is not written");
    if (file.st_nlink > 1) return Refuse(named + " has other names (hard links) in a shared folder; it is not written");
    return true;
}

bool SaveFile::Begin()
{
    if (way_ == SaveWay::Replace) return MakeTemporaryFile();
    if (!file_) return MakeNewFile();
    if (!BackUp(true)) return false;
    if (ftruncate(file_.Get(), 0) != 0 || lseek(file_.Get(), 0, SEEK_SET) != 0) {
        Fail(errno);
        Abandon();
        return false;
    }
    return true;
}

int SaveFile::Descriptor() const
{
    return way_ == SaveWay::Replace ? temp_.Get() : file_.Get();
}

std::string SaveFile::BackupPath() const
{
    if (!backup_.Path().empty()) return backup_.Path();
    return walked_.path.substr(0, walked_.path.size() - walked_.name.size()) + BackupName(walked_.name, 1);
}

bool SaveFile::MakeTemporaryFile()
{
    // The new content stays the saver's alone until Commit gives it its mode.
    const auto make = [this](int folder, const std::string& shown) {
        tempFolder_.Reset(fcntl(folder, F_DUPFD_CLOEXEC, 0));
        tempName_ = FittedName(walked_.name, ".", kTemporarySuffix);
        RemoveLeftFiles(folder, tempName_);
        temp_.Reset(CreateHeldFile(folder, tempName_, 0600));
        tempPath_ = temp_ ? shown + tempName_ : "";
        return bool(temp_);
    };
    besideFile_ = make(walked_.folder.Get(), walked_.path.substr(0, walked_.path.size() - walked_.name.size()));
    if (besideFile_) return true;
    if (!file_ || (errno != EACCES && errno != EPERM && errno != EROFS)) return Fail(errno);
    // A folder that takes no new file: the content waits in the user's temporary folder and is
    // written in place.
    const std::string elsewhere = UsersTemporaryFolder();
    FileDescriptor folder;
    std::string reason;
    if (!OpenTemporaryFolder(elsewhere, folder, reason)) return FailWith(InTemporaryFolder(elsewhere, reason));
    return make(folder.Get(), elsewhere + "/") || FailInTemporaryFolder(errno);
}

bool SaveFile::MakeNewFile()
{
    file_.Reset(openat(walked_.folder.Get(), walked_.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | kOpenFlags, 0600));
    if (!file_)
        return errno == EEXIST ? FailWith("a file appeared at " + target_ + " while saving") : Fail(errno);
    made_ = true;
    if (!MakeBlocking(file_.Get()) || fstat(file_.Get(), &old_) != 0) return Fail(errno);
    if (!LockForSave(file_.Get()) && errno == EWOULDBLOCK) {
        // Another save found the new file first and holds it: it is that save's, not this one's
        // to remove.
        file_.Reset();
        made_ = false;
        return FailWith(kLockedReason);
    }
    return true;
}

bool SaveFile::BackUp(bool besideFile)
{
    // The copy is readable by those who may read the file; in the shared temporary folder, by the
    // saver alone, under a name of the file's identity.
    bool made;
    if (besideFile) {
        made = backup_.Make(walked_.folder.Get(), walked_.path.substr(0, walked_.path.size() - walked_.name.size()),
                            walked_.name, file_.Get(), old_.st_mode & 0777, read_);
    } else {
        const std::string elsewhere = UsersTemporaryFolder();
        FileDescriptor folder;
        std::string reason;
        if (!OpenTemporaryFolder(elsewhere, folder, reason)) return FailWith(InTemporaryFolder(elsewhere, reason));
        made = backup_.Make(folder.Get(), elsewhere + "/", TemporaryCopyStem(walked_.name, old_.st_dev, old_.st_ino),
                            file_.Get(), 0600, read_);
    }
    return made || FailWith(besideFile ? backup_.Reason() : InTemporaryFolder(UsersTemporaryFolder(), backup_.Reason()));
}

bool SaveFile::Write(const void* data, size_t size)
{
    if (Descriptor() < 0) return Fail(EBADF);
    return WriteAll(Descriptor(), data, size) || FailInTemporaryFolder(errno);
}

bool SaveFile::Commit()
{
    if (Descriptor() < 0) return Fail(EBADF);
    bool ok;
    if (way_ == SaveWay::InPlaceBehindBackup) {
        // The new content is on the disk before its copy goes, and a new name before it is said
        // saved: a sync that fails fails the save.
        ok = (!made_ || fchmod(file_.Get(), NewFileMode(walked_.folder.Get())) == 0) && fsync(file_.Get()) == 0 &&
             (!made_ || SyncFolder(walked_.folder.Get()));
        if (!ok) return Fail(errno);
        backup_.Remove();
        if (!made_ && !KeepSetIdBits(file_.Get(), old_.st_mode))
            notice_ = "The file lost its set-user-ID or set-group-ID bit, which only its owner may set again.";
        committed_ = true;
        return true;
    }
    if (!file_) {
        ok = besideFile_ ? PlaceNewFile() : Fail(ENOENT);
    } else if (besideFile_ && old_.st_nlink == 1 && fchown(temp_.Get(), old_.st_uid, old_.st_gid) == 0 &&
               KeepAttributes(file_.Get(), temp_.Get())) {
        // A rename splits hard links and gives the file the saver's owner, group and only the
        // attributes the saver may set; writing into the old file keeps them all. The owner and
        // the attributes go to the temporary file only where it may be renamed.
        ok = Rename();
    } else {
        ok = WriteInPlace();
    }
    committed_ = ok;
    Discard();
    return ok;
}

bool SaveFile::Rename()
{
    // After the owner: a change of owner clears the set-ID bits.
    if (fchmod(temp_.Get(), old_.st_mode & 07777) != 0 || fsync(temp_.Get()) != 0) return Fail(errno);
    if (renameat(tempFolder_.Get(), tempName_.c_str(), walked_.folder.Get(), walked_.name.c_str()) != 0) {
        // A file that is a mount point (a bind-mounted file) cannot be renamed over.
        return errno == EBUSY ? WriteInPlace() : Fail(errno);
    }
    tempPath_.clear();
    SyncFolderOrNotice(walked_.folder.Get());
    return true;
}

bool SaveFile::PlaceNewFile()
{
    if (fchmod(temp_.Get(), NewFileMode(walked_.folder.Get())) != 0 || fsync(temp_.Get()) != 0) return Fail(errno);
    const int folder = walked_.folder.Get();
    const char* name = walked_.name.c_str();
    // Only a name nothing took meanwhile: what appeared there is not the saver's to replace.
    int placed = renameat2(folder, tempName_.c_str(), folder, name, RENAME_NOREPLACE);
    if (placed != 0 && (errno == EINVAL || errno == ENOSYS)) {
        placed = linkat(folder, tempName_.c_str(), folder, name, 0);
        if (placed == 0) unlinkat(folder, tempName_.c_str(), 0);
    }
    if (placed != 0) return errno == EEXIST ? FailWith("a file appeared at " + target_ + " while saving") : Fail(errno);
    tempPath_.clear();
    SyncFolderOrNotice(folder);
    return true;
}

bool SaveFile::SyncFolderOrNotice(int folder)
{
    // A new name is on the disk only once its folder is. The file holds the new content either
    // way, so an unsynced folder is a notice, not a failure.
    if (SyncFolder(folder)) return true;
    notice_ = "Its folder could not be written to the disk: " + SystemReason(errno) +
              ". Until the system writes it, a crash may bring back the file's old content.";
    return false;
}

bool SaveFile::WriteInPlace()
{
    if (!BackUp(besideFile_)) return false;
    if (!CopyContent(temp_.Get(), file_.Get())) {
        Fail(errno);
        // Should the old content not go back, its copy is all that is left of it.
        if (const std::string where = backup_.RestoreOrSayWhere(file_.Get(), read_); !where.empty()) reason_ += "; " + where;
        return false;
    }
    backup_.Remove();
    if (!KeepSetIdBits(file_.Get(), old_.st_mode))
        notice_ = "The file lost its set-user-ID or set-group-ID bit, which only its owner may set again.";
    return true;
}

std::string SaveFile::Abandon()
{
    if (committed_ || way_ != SaveWay::InPlaceBehindBackup || !file_) return {};
    committed_ = true;  // nothing more to undo
    if (made_) {
        struct stat named {};
        if (fstatat(walked_.folder.Get(), walked_.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, old_))
            unlinkat(walked_.folder.Get(), walked_.name.c_str(), 0);
        return {};
    }
    if (!backup_.Held()) return {};
    std::string where = backup_.RestoreOrSayWhere(file_.Get(), read_);
    KeepSetIdBits(file_.Get(), old_.st_mode);
    return where;
}

void SaveFile::Discard()
{
    if (!tempPath_.empty()) {
        struct stat named {}, made {};
        if (fstat(temp_.Get(), &made) == 0 &&
            fstatat(tempFolder_.Get(), tempName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, made))
            unlinkat(tempFolder_.Get(), tempName_.c_str(), 0);
    }
    temp_.Reset();
    tempPath_.clear();
}
