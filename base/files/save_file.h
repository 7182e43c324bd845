#pragma once
// One save of a file, the same sequence for every road (documents, text, pictures), in three
// parts: the file walked and opened (base/files/save_target.h) and the two ways of writing it,
// by a temporary file (save_by_temporary_file.h) and in place behind a copy (save_in_place.h).
// The path is walked once, every link on the way judged; all that follows happens in the folder
// reached, by descriptor, and every step by name is checked against what the save holds.
//
// 1. Open: the file at the name, if any, is looked at (a folder, FIFO or device is refused
//    without being opened), opened without following a link and locked without waiting for the
//    whole save, so a second save of it is refused (kLockedReason) whichever way either commits;
//    a file system without locks saves unlocked. In a folder others share the rules of
//    path_walk.h hold: another user's file in a shared sticky folder is not written, nor a file
//    with other names in any folder others may write.
// 2. Begin: what the content is written to. SaveWay::ByTemporaryFile, and every new file: a
//    temporary file ".<name>.saving-XXXXXX" beside the file (or, for an existing file in a folder
//    that takes no new file, in the user's temporary folder), 0600 and held while it lives.
//    SaveWay::InPlaceBehindCopy, for an existing file: the file itself, emptied behind a synced
//    copy "<name>.bk<n>" beside it (no copy there, no save).
// 3. Commit: the content is synced and put in place. A temporary file is renamed over the file
//    (the old file's owner, group, mode and attributes given to it) or, where a rename would
//    change what the file is or cannot be done, written into it behind the copy "<name>.bk<n>"
//    (beside the file, else in the user's temporary folder, never one held in memory). A name
//    that held no file is only ever taken by a step that replaces nothing: a file that appeared
//    there meanwhile is refused. Before the temporary file is put in place and again after, and
//    after a write in place, the name must hold the very file the save wrote: else the save
//    fails with kReplacedReason and nothing is said saved. The folder is synced after a new
//    name is made (a failed sync is a notice). A failed write in place puts the copy back or
//    says where it is; set-ID bits the write cleared are set again or noticed. A new file gets
//    the mode the kernel gives a file made with 0666 (the umask or the folder's default ACL).
//
// What is not committed is undone when the object goes: the temporary file removed, the copy put
// back.
//
// The limits of the way a new name is taken where the file system has neither RENAME_NOREPLACE
// nor hard links (VirtualBox shared folders, many FUSE file systems): an empty placeholder (0600,
// made with O_EXCL) takes the name, and the temporary file is renamed over it while the name
// still holds it. A save killed between the two leaves that empty placeholder at the new name,
// and no sweep takes it: nothing tells it from an empty file of the user's. In the moment between
// the check and the rename, whoever may rename entries in the folder (one without the sticky bit)
// could put another file at the name, and the rename replaces it; the check after the rename does
// not undo that. Anyone who may do so there may remove that file as well.

#include "base/files/save_by_temporary_file.h"
#include "base/files/save_in_place.h"
#include "base/files/save_target.h"

#include <string>

enum class SaveWay {
    ByTemporaryFile,    // a temporary file, then a rename, or a write in place behind a copy
    InPlaceBehindCopy,  // an existing file itself, written behind a copy beside it
};

class SaveFile {
public:
    // Whose a file counts as, for the rules of folders others share, `owners` says.
    explicit SaveFile(SaveWay way = SaveWay::ByTemporaryFile, BlockReader read = ReadFileBlock,
                      const OwnerRules& owners = OwnerRules::System())
        : way_(way), target_(owners), inPlace_(read) {}
    ~SaveFile();
    SaveFile(const SaveFile&) = delete;
    SaveFile& operator=(const SaveFile&) = delete;

    // Step 1 for `target` (UTF-8, as the user gave it). False with Reason() and errno (ENOENT or
    // ENOTDIR: a folder of the path is missing; EACCES: the save's rules refuse the file).
    bool Open(const std::string& target);
    // Step 2. False with Reason() and errno (for the in-place way, the copy could not be made:
    // BackupPath() names it).
    bool Begin();
    // Open and Begin.
    bool Create(const std::string& target) { return Open(target) && Begin(); }

    // What the content is written to, open to read and write, empty, at offset 0; -1 before
    // Begin.
    int Descriptor() const;
    // Appends to Descriptor(); false, with Reason(), when the system refuses.
    bool Write(const void* data, size_t size);
    // The system's `reason` for a failed write through Descriptor(), naming the user's temporary
    // folder when the content waits there, so a full folder there is not blamed on the file.
    std::string TemporaryWriteReason(const std::string& reason) const;

    // Step 3. True: the file holds the new content; Notice() says what could not be kept. False,
    // with Reason(): the file keeps its old content, or the reason names the copy that holds it;
    // for the in-place way the caller's Abandon puts the old content back.
    bool Commit();
    // Undoes an uncommitted save: the copy goes back (empty result) or the result says where the
    // old content is; the temporary file goes.
    std::string Abandon();

    const std::string& Reason() const { return report_.reason; }
    const std::string& Notice() const { return report_.notice; }
    // The path as walked, every link followed (after Open).
    const std::string& Path() const { return target_.Path(); }
    // Whether a file stood at the name before the save (after Open).
    bool Existed() const { return target_.Exists(); }
    // The copy of the old content, or the name the first copy would have had.
    std::string BackupPath() const { return inPlace_.BackupPath(target_); }

private:
    bool WritesInPlace() const { return way_ == SaveWay::InPlaceBehindCopy && target_.Exists(); }
    bool CommitTemporaryFile();
    bool WriteTemporaryFileInPlace();

    SaveWay way_;
    SaveReport report_;
    SaveTarget target_;
    TemporaryFileWay temporary_;
    InPlaceWay inPlace_;
    bool committed_ = false;
};
