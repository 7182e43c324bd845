#pragma once
// Replaces a file so that it never holds half of its new content: the new content goes to a
// temporary file made with mkstemp in the target's folder, and Commit puts it in the target's
// place; until then the target is untouched, and a replacement that is not committed removes
// its temporary file. A target that is a symbolic link (or a chain of them) stays one: the file
// the last link names is replaced, or created when it does not exist. Only a regular file is
// replaced: a folder, a FIFO or a device is refused before anything is written.
//
// Commit renames the temporary file over the target after giving it the old file's owner,
// group, mode, ACLs and extended attributes. Where a rename would change what the old file was
// (it has other hard links, or its owner and group cannot be given to a new file), the new
// content is written into the old file instead, once a complete copy of the old content is on
// the disk beside it; a write that fails puts the copy's bytes back.

#include <sys/stat.h>

#include <cstddef>
#include <string>

class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();  // an uncommitted temporary file is removed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Makes the temporary file beside the file `target` (UTF-8) names. False, with Reason(),
    // when the target is not a regular file, a link cannot be followed or the temporary file
    // cannot be made (a missing or unwritable folder).
    bool Create(const std::string& target);
    // The temporary file, open for reading and writing; -1 before Create.
    int Descriptor() const { return fd_; }
    const std::string& TemporaryPath() const { return temp_; }
    // Appends to the temporary file; false, with Reason(), when the system refuses.
    bool Write(const void* data, size_t size);

    // Puts the new content in the target's place and syncs it (and the folder) to the disk.
    // False, with Reason(), when any step fails; the target then keeps its old content, except
    // when only the folder's sync failed after the rename.
    bool Commit();

    // Why the last step failed: the system's reason, or "not a regular file".
    const std::string& Reason() const { return reason_; }

private:
    bool Fail(int error);
    bool Rename(bool replaces, const struct stat& old);
    bool WriteInPlace();
    void Discard();

    std::string target_;
    std::string temp_;
    std::string reason_;
    int fd_ = -1;
};
