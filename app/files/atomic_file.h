#pragma once
// Replaces a file only once its new contents are complete: the new file is made with mkstemp
// in the target's folder, written, flushed to the disk and then renamed over the target. Until
// Commit succeeds the target is untouched; a replacement that is not committed removes its
// temporary file.

#include <string>

class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();  // an uncommitted temporary file is removed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Makes the temporary file beside `target` (UTF-8). False when the folder is missing or not
    // writable, or the target is a folder.
    bool Create(const std::string& target);
    // The temporary file, open for writing; -1 before Create.
    int Descriptor() const { return fd_; }
    const std::string& TemporaryPath() const { return temp_; }

    // Gives the file the mode a newly created file would have (or the old file's mode), flushes
    // it to the disk, closes it and renames it over the target. False, with the temporary file
    // removed and the target unchanged, when any of these fails.
    bool Commit();

private:
    void Discard();

    std::string target_;
    std::string temp_;
    int fd_ = -1;
};
