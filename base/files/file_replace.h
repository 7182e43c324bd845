#pragma once
// Puts new content in the place of a file. The content goes first to a temporary file (Create,
// Write), ".<name>.saving-XXXXXX", held locked while it lives; until Commit the file is
// untouched, and a replacement that is not committed removes its temporary file. What a killed
// save of the file left at that name (no save holds it) goes when the next one starts. Commit
// takes one of two roads:
//
// - The rename (atomic): the temporary file, made beside the file, gets the old file's owner,
//   group, mode, ACLs and extended attributes and is renamed over it. The file holds the old
//   content or the new, never a mix.
// - The write in place (not atomic): where a rename would change what the file is (other hard
//   links; an owner, group or attribute the saver cannot give a new file) or cannot be done (a
//   folder the saver may not write, a file that is a mount point), the new content is written
//   into the old file under an exclusive lock (flock), so two saves never mix. While it runs
//   the old content lives in a complete, synced copy "<name>.bk<n>" beside the file (in the
//   user's temporary folder when the file's folder takes no new files); a write that fails
//   puts the copy's bytes back, and the copy goes once the file holds the new content. A save
//   killed meanwhile leaves the file part new, and the old content in that copy.
//
// A target that is a symbolic link (or a chain of them) stays one: the file the last link names
// is replaced, or created when it does not exist. Another user's link in a sticky folder others
// may write is not followed (base/files/follow_links.h). Only a regular file the saver may write is
// replaced: a folder, a FIFO, a device or a file the saver may not write is refused before
// anything is written.

#include <string>

class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement();  // an uncommitted temporary file is removed
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Checks the file `target` (UTF-8) names and makes the temporary file. False, with Reason(),
    // when the target is not a regular file, the saver may not write it, a link cannot be
    // followed or the temporary file cannot be made (a new file in a missing or unwritable
    // folder; the reason names the user's temporary folder when the file went there).
    bool Create(const std::string& target);
    // The temporary file, open for reading and writing; -1 before Create.
    int Descriptor() const { return fd_; }
    const std::string& TemporaryPath() const { return temp_; }
    // Appends to the temporary file; false, with Reason(), when the system refuses.
    bool Write(const void* data, size_t size);
    // For a caller that wrote through Descriptor(): the system's `reason` for a failed write,
    // naming the user's temporary folder when the temporary file lies there, so a full folder
    // there is not blamed on the file.
    std::string TemporaryWriteReason(const std::string& reason) const;

    // Puts the new content in the file's place and syncs it to the disk. True: the file holds
    // the new content; Notice() says what the save could not do (keep set-ID bits, sync the
    // folder after the rename). False, with Reason(): the file keeps its old content, or, should
    // even putting it back fail, the reason names the copy that holds it.
    bool Commit();

    // Why the last step failed: the system's reason (with the user's temporary folder when the
    // failure was there), "not a regular file", or kLockedReason.
    const std::string& Reason() const { return reason_; }
    // After a successful Commit, what the save could not do, in words for the user (set-ID bits
    // the write in place cleared, a folder not synced after the rename); empty when nothing.
    const std::string& Notice() const { return notice_; }

private:
    bool Fail(int error);
    bool FailInTemporaryFolder(int error);  // Fail, naming the user's temporary folder if used
    bool NotRegular();
    bool MakeTemporaryFile(const std::string& file, bool exists);
    bool Rename(const struct stat* old);  // null for a new file
    bool WriteInPlace(const struct stat& old);
    void Discard();

    std::string target_;
    std::string temp_;
    std::string reason_;
    std::string notice_;
    int fd_ = -1;
    bool besideTarget_ = true;  // false: the folder took no temporary file, so no rename either
};
