#pragma once
// Replaces a file only once its new contents are complete: the new file is made with mkstemp
// in the target's folder, written, flushed to the disk and then renamed over the target. Until
// Commit succeeds the target is untouched; a replacement that is not committed removes its
// temporary file. A target that is a symbolic link (or a chain of them) stays one: the file the
// last link names is replaced, or created when it does not exist.

#include <string>

class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();  // an uncommitted temporary file is removed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Makes the temporary file beside the file `target` (UTF-8) names. False when the target is
    // not a regular file (a folder, a FIFO, a device), with Error() 0; or when the temporary file
    // cannot be made (a missing or unwritable folder) or a link cannot be followed, with Error()
    // the system's error number.
    bool Create(const std::string& target);
    int Error() const { return error_; }
    // The temporary file, open for writing; -1 before Create.
    int Descriptor() const { return fd_; }
    const std::string& TemporaryPath() const { return temp_; }

    // Gives the file the mode a newly created file would have (or the old file's mode, and its
    // owner and group where the process may set them), flushes
    // it to the disk, closes it and renames it over the target. False, with the temporary file
    // removed and the target unchanged, when any of these fails.
    bool Commit();

private:
    void Discard();

    std::string target_;
    std::string temp_;
    int fd_ = -1;
    int error_ = 0;
};
