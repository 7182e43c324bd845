#include "base/files/save_target.h"

#include "base/system_reason.h"

#include <cerrno>

bool SaveReport::Fail(int error)
{
    reason = SystemReason(error);
    errno = error;
    return false;
}

bool SaveReport::FailWith(std::string words)
{
    reason = std::move(words);
    return false;
}

bool SaveReport::Refuse(std::string words)
{
    errno = EACCES;  // a refusal of the save's own rules, never taken for a missing file
    return FailWith(std::move(words));
}

void SaveReport::SyncFolderOrNotice(int folder)
{
    // A new name is on the disk only once its folder is.
    if (SyncFolder(folder)) return;
    notice = "Its folder could not be written to the disk: " + SystemReason(errno) +
             ". Until the system writes it, a crash may bring back the file's old content.";
}

bool SaveTarget::Open(const std::string& target, bool mayOpenWriteOnly, SaveReport& report)
{
    target_ = target;
    file_.Reset();
    if (!WalkPath(target, walked_, report.reason, *owners_)) return false;
    const int folder = Folder();
    const char* name = Name().c_str();
    struct stat looked {};
    if (fstatat(folder, name, &looked, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT || report.Fail(errno);
    // Whatever is no regular file (a link put there after the walk too) is not opened.
    if (!S_ISREG(looked.st_mode)) return report.Refuse(kNotRegularReason);
    FileDescriptor file(openat(folder, name, O_RDWR | O_NOFOLLOW | kOpenFlags));
    // A file the saver may write but not read can still be replaced by a rename.
    if (!file && errno == EACCES && mayOpenWriteOnly) file.Reset(openat(folder, name, O_WRONLY | O_NOFOLLOW | kOpenFlags));
    if (!file) return errno == ELOOP ? report.Refuse(kNotRegularReason) : report.Fail(errno);
    if (fstat(file.Get(), &old_) != 0 || !MakeBlocking(file.Get())) return report.Fail(errno);
    if (!S_ISREG(old_.st_mode)) return report.Refuse(kNotRegularReason);
    if (!CheckFolderRules(report)) return false;
    // Held until the save ends; another save of the file is refused meanwhile.
    const LockResult lock = LockForSave(file.Get());
    if (lock.outcome == LockResult::HeldByAnother) return report.Refuse(kLockedReason);
    if (!lock.MayGoOn()) return report.Fail(errno);
    file_ = std::move(file);
    return true;
}

bool SaveTarget::CheckFolderRules(SaveReport& report) const
{
    struct stat folder {};
    if (fstat(Folder(), &folder) != 0) return report.Fail(errno);
    const std::string named = "\"" + Path() + "\"";
    if (!FileTrustedIn(folder, old_, *owners_))
        return report.Refuse(named + " is another user's file in a shared folder; it is not written");
    // Written in place, a second name another user made would carry the content, or the
    // emptied file, to wherever that user chose.
    if (old_.st_nlink > 1 && OthersMayWrite(folder, *owners_))
        return report.Refuse(named + " has other names (hard links) in a shared folder; it is not written");
    return true;
}

bool SaveTarget::CheckNameHolds(int fd, SaveReport& report) const
{
    return NameHolds(Folder(), Name(), fd) || report.FailWith(kReplacedReason);
}
