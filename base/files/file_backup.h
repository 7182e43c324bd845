#pragma once
// For the saves that write a file in place (the image save, the replacement's write in place):
// the one copy loop, the copy of the old content that such a save keeps beside the file while it
// writes and puts back when the write fails, and the set-ID bits the write cleared.

#include "base/files/file_access.h"

#include <sys/types.h>

#include <string>

// Reads up to `size` bytes at `offset`; returns how many (0 at the end of the file), or -1 on a
// read error. The copies read through one, so tests can make reads fail.
using BlockReader = long (*)(int fd, void* buffer, size_t size, off_t offset);
long ReadFileBlock(int fd, void* buffer, size_t size, off_t offset);

// Makes `to` hold exactly what `from` holds and syncs it; neither descriptor's offset moves.
// False with errno set (EIO for a read that failed without saying why).
bool CopyContent(int from, int to, BlockReader read = ReadFileBlock);

// After a write into the open file whose mode was `oldMode`: the set-ID bits the kernel cleared
// (it does for a writer without the privilege to keep them) are set again. False when they were
// lost and did not come back: only the file's owner may set them, and the kernel drops
// set-group-ID silently for an owner outside the file's group, so the file is asked again.
bool KeepSetIdBits(int fd, mode_t oldMode);

// The object closes the copy when it goes; the copy stays on the disk unless Remove or a
// complete Restore took it, so a save killed halfway leaves the old content in it, with the
// original's times: its modification time tells when that content was saved (BackupsOf).
class FileBackup {
public:
    // Copies all of `original` to the first free "<stem>.bk<n>" (n = 1, 2, ..., kMostBackups,
    // fitted by BackupName) in the folder open at `folder`, so nobody the original keeps out may
    // read it even for a moment: the copy is made with the owner's bits of `mode` under the umask, gets
    // the original's group (the saver's own group may be another, and a member may give it) and
    // only then the group's and others' bits of `mode`; where the group cannot be given it keeps
    // the owner's alone. The copy and its folder are synced before this returns, so the copy is
    // whole before the original changes. `shown` is the folder's part of the path in messages
    // ("dir/", or empty). False with errno set (EEXIST: every name is taken) and Reason(); no
    // incomplete copy is left.
    bool Make(int folder, const std::string& shown, const std::string& stem, int original, mode_t mode,
              BlockReader read = ReadFileBlock);
    // Why Make failed: the system's reason, or that every name for the copy is taken.
    const std::string& Reason() const { return reason_; }
    // Writes the copy's bytes back into `original` and syncs them; only then is the copy removed.
    // False with errno set when that failed: the copy is kept.
    bool Restore(int original, BlockReader read = ReadFileBlock);
    // Restore after a failed write, for the save's message: empty when the old content went back,
    // else where it is kept and the system's reason it could not go back.
    std::string RestoreOrSayWhere(int original, BlockReader read = ReadFileBlock);
    // Removes the copy (only while its name in its folder still holds it).
    void Remove();
    // The copy's path; after a failed Make the name of the copy it removed, or empty when no
    // copy could be made.
    const std::string& Path() const { return path_; }
    // Whether a whole copy is held (made, and neither removed nor put back).
    bool Held() const { return bool(copy_); }

private:
    bool Failed(int error);  // Reason() and errno from `error`; false

    std::string path_;
    std::string name_;
    std::string reason_;
    FileDescriptor folder_;
    FileDescriptor copy_;
    FileIdentity identity_;
};
