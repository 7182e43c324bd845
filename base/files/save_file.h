#pragma once
// One save of a file, the same sequence for every road (documents, text, pictures). The path is
// walked once (base/files/path_walk.h), every link on the way judged; all that follows happens
// in the folder reached, by descriptor, never by name again:
//
// 1. Open: the file at the name, if any, is looked at (a folder, FIFO or device is refused
//    without being opened), opened without following a link and locked without waiting for the
//    whole save, so a second save of it is refused (kLockedReason) whichever way either commits.
//    In a shared sticky folder only a file of the saver's own (or the folder owner's) with one
//    name is written, as the kernel's protected_regular and protected_hardlinks would have it.
// 2. Begin: what the content is written to. SaveWay::Replace: a temporary file
//    ".<name>.saving-XXXXXX" beside the file (or, for an existing file in a folder that takes no
//    new file, in the user's temporary folder), 0600 and locked while it lives. SaveWay::
//    InPlaceBehindBackup: the existing file itself, emptied behind a synced copy "<name>.bk<n>"
//    beside it (no copy there, no save), or a new file made exclusively at the name.
// 3. Commit: the content is synced. Replace puts it in place by a rename (the old file's owner,
//    group, mode and attributes given to it) or, where a rename would change what the file is or
//    cannot be done, by a write in place behind the copy "<name>.bk<n>" (beside the file, else in
//    the user's temporary folder under TemporaryCopyStem). A name that held no file when the save
//    began is only ever taken by a rename that replaces nothing: a file that appeared there
//    meanwhile is refused, never written into. The folder is synced after a new name is made
//    (for the in-place way a failed sync fails the save; for a rename it is a notice).
//    A failed write in place puts the copy back or says where it is; set-ID bits the write
//    cleared are set again or noticed. A new file gets the mode the kernel gives a new file
//    (umask or the folder's default ACL), learned without changing the umask.
//
// What is not committed is undone when the object goes: the temporary file removed, the copy put
// back, a new file made by the save removed.

#include "base/files/file_backup.h"
#include "base/files/path_walk.h"

#include <sys/stat.h>

#include <functional>
#include <string>

enum class SaveWay {
    Replace,              // a temporary file, then a rename or a write in place behind a copy
    InPlaceBehindBackup,  // the file itself, written behind a copy beside it
};

class SaveFile {
public:
    explicit SaveFile(SaveWay way = SaveWay::Replace, BlockReader read = ReadFileBlock) : way_(way), read_(read) {}
    ~SaveFile();
    SaveFile(const SaveFile&) = delete;
    SaveFile& operator=(const SaveFile&) = delete;

    // Step 1 for `target` (UTF-8, as the user gave it). False with Reason() and errno (ENOENT or
    // ENOTDIR: a folder of the path is missing; EACCES: the save's rules refuse the file).
    bool Open(const std::string& target);
    // Step 2. False with Reason() and errno (for the in-place way, the copy could not be made:
    // BackupPath() names it; or the new file could not be made, EEXIST when a file appeared,
    // EWOULDBLOCK when another save locked it first).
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
    // with Reason(): for Replace the file keeps its old content, or the reason names the copy
    // that holds it; for the in-place way the caller's Abandon puts the old content back.
    bool Commit();
    // Undoes an uncommitted in-place save: the copy goes back (empty result) or the result says
    // where the old content is; a new file the save made is removed.
    std::string Abandon();

    const std::string& Reason() const { return reason_; }
    const std::string& Notice() const { return notice_; }
    // The path as walked, every link followed (after Open).
    const std::string& Path() const { return walked_.path; }
    // Whether a file stood at the name when the save opened it.
    bool Existed() const { return bool(file_); }
    // The temporary file's path (Replace), empty once none is left.
    const std::string& TemporaryPath() const { return tempPath_; }
    // The copy of the old content, or the name the first copy would have had.
    std::string BackupPath() const;

    // For tests: runs on this thread between the walk and the open of the file.
    static void SetAfterWalkForTest(std::function<void()> step);

private:
    bool Fail(int error);
    bool FailWith(std::string reason);
    bool Refuse(std::string reason);  // FailWith, errno EACCES
    bool FailInTemporaryFolder(int error);
    bool CheckSharedFolderRule(const struct stat& file);
    bool MakeTemporaryFile();
    bool MakeNewFile();
    bool BackUp(bool besideFile);
    bool Rename();
    bool PlaceNewFile();
    bool WriteInPlace();
    bool SyncFolderOrNotice(int folder);
    void Discard();

    SaveWay way_;
    BlockReader read_;
    std::string target_;
    WalkedPath walked_;
    FileDescriptor file_;     // the existing file, or the new one the in-place way made
    struct stat old_ {};      // the existing file when opened
    bool made_ = false;       // file_ is a new file this save made
    FileDescriptor tempFolder_;
    FileDescriptor temp_;
    std::string tempName_, tempPath_;
    bool besideFile_ = true;  // false: the temporary file waits in the user's temporary folder
    FileBackup backup_;
    bool committed_ = false;
    std::string reason_, notice_;
};
