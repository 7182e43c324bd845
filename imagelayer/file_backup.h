#pragma once
// The copy of an existing file's content that an image save keeps beside it while it writes
// the file in place, and puts back when the write fails.

#include "imagelayer/bitmap.h"
#include "imagelayer/file_access.h"
#include "imagelayer/image_file_detail.h"

#include <string>

// The object closes the copy when it goes; the copy stays on the disk unless Remove or a
// complete Restore took it.
class FileBackup {
public:
    // Copies all of `original`, the open file `path` names, to the first free "<path>.bk<n>"
    // (n = 1, 2, ...). The copy gets the original's permission bits from its creation on, so
    // nobody the original keeps out may read it even for a moment, and it is synced to the disk
    // with its folder before this returns, so it is whole before the original is truncated. On
    // failure nothing was overwritten, no incomplete copy is left, and `error` holds the message.
    bool Make(const std::wstring& path, int original, BlockReader readBlock, ErrorText& error);
    // Writes the copy's bytes back into `original` and syncs them; only then is the copy removed.
    // A copy that could not be put back is kept.
    void Restore(int original, BlockReader readBlock);
    // Removes the copy (only while its name still holds it).
    void Remove();

private:
    std::string path_;  // UTF-8
    FileDescriptor copy_;
    FileIdentity identity_;
};

// "<path>exists and cannot be opened. File may be in use": what a save says of a file it may not
// back up or replace.
std::wstring FileInUseMessage(const std::wstring& path);
