/*
 * Writes the existing file in place behind a copy of its old content. Begin checks MayKeepCopy and
 * makes the copy. Then either Empty truncates the file for direct writes, or Put copies a
 * temporary file's content into it. Commit syncs the file, checks its name and drops the copy.
 * Undo, which Empty's and Put's failures call, restores the copy through read_ and sets the set-ID
 * bits again.
 */
#include "base/files/save_in_place.h"

#include "base/files/sibling_name.h"
#include "base/files/temporary_folder.h"
#include "base/system_reason.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

bool InPlaceWay::MayKeepCopy(const SaveTarget& target, SaveReport& report)
{
    // Only a write-only descriptor is refused, since the copy must read the old content through
    // it.
    if ((fcntl(target.File(), F_GETFL) & O_ACCMODE) != O_WRONLY) return true;
    return report.Refuse("\"" + target.Path() + "\" may be written but not read, and it must be written in place "
                         "(it has other names, or its folder takes no new file): no copy of its old content can be kept");
}

bool InPlaceWay::Begin(const SaveTarget& target, bool beside, SaveReport& report)
{
    if (!MayKeepCopy(target, report)) return false;
    // The copy is readable by those who may read the file; in the shared temporary folder, by the
    // saver alone, under a name of the file's identity.
    if (beside) {
        // The 0777 mask keeps set-ID and sticky bits off the copy.
        return backup_.Make(target.Folder(), target.FolderPart(), target.Name(), target.File(), target.Old().st_mode & 0777,
                            read_) ||
               report.FailWith(backup_.Reason());
    }
    FileDescriptor folder;
    if (!OpenTemporaryFolderForCopy(folder, report.reason)) return false;
    const std::string elsewhere = UsersTemporaryFolder();
    const struct stat& old = target.Old();
    // The name carries the file's device and inode, which BackupsOf uses to find this copy again.
    return backup_.Make(folder.Get(), elsewhere + "/", TemporaryCopyStem(target.Name(), old.st_dev, old.st_ino),
                        target.File(), 0600, read_) ||
           report.FailWith(InTemporaryFolder(elsewhere, backup_.Reason()));
}

bool InPlaceWay::Empty(const SaveTarget& target, SaveReport& report)
{
    // Offset 0 is required as well: Descriptor() promises an empty file at offset 0.
    if (ftruncate(target.File(), 0) == 0 && lseek(target.File(), 0, SEEK_SET) == 0) return true;
    // errno is recorded before Undo, whose system calls may change it.
    report.Fail(errno);
    Undo(target);
    return false;
}

bool InPlaceWay::Put(int from, const SaveTarget& target, SaveReport& report)
{
    if (CopyContent(from, target.File())) return true;
    report.Fail(errno);
    // Should the old content not go back, its copy is all that is left of it.
    if (const std::string where = Undo(target); !where.empty()) report.reason += "; " + where;
    return false;
}

bool InPlaceWay::Commit(const SaveTarget& target, SaveReport& report)
{
    // The new content is on the disk before its copy goes.
    if (fsync(target.File()) != 0) return report.Fail(errno);
    // A name that no longer holds the file fails here with the copy still kept, so the caller's
    // Abandon can put it back.
    if (!target.CheckNameHolds(target.File(), report)) return false;
    backup_.Remove();
    // A set-ID bit that cannot be set again is only a notice; the commit still succeeds.
    KeepSetIdBitsOrNotice(target, report);
    return true;
}

std::string InPlaceWay::Undo(const SaveTarget& target)
{
    // With no held copy there is nothing to put back, and the result is empty.
    if (!backup_.Held()) return {};
    std::string where = backup_.RestoreOrSayWhere(target.File(), read_);
    KeepSetIdBits(target.File(), target.Old().st_mode);
    return where;
}

std::string InPlaceWay::BackupPath(const SaveTarget& target) const
{
    if (!backup_.Path().empty()) return backup_.Path();
    // Before any copy exists this is copy number 1 beside the file, even when the copy would go to
    // the temporary folder.
    return target.FolderPart() + BackupName(target.Name(), 1);
}

void InPlaceWay::KeepSetIdBitsOrNotice(const SaveTarget& target, SaveReport& report)
{
    if (!KeepSetIdBits(target.File(), target.Old().st_mode))
        report.notice = "The file lost its set-user-ID or set-group-ID bit, which only its owner may set again.";
}
