#pragma once
// How the program opens files. Reading opens only a regular file (or a link to one), and asks
// the open descriptor, not the path, what it is: a FIFO or a device put at the path after any
// look at it is refused, never read, and no open waits for a FIFO's other end.

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>

// What a path or a descriptor names. Special is whatever is neither a regular file nor a folder
// (a FIFO, a device, a socket).
enum class FileKind { Missing, Regular, Folder, Special };

// What stands at `path` (UTF-8), links followed. For choosing a message only: by the time the
// path is opened it may name something else, so no open relies on it.
FileKind KindOfFile(const std::string& path);
// What the open descriptor is; Missing when fstat fails.
FileKind KindOfDescriptor(int fd);

// Opens `path` (UTF-8) read-only as a descriptor (-1 on failure). Only a regular file is
// opened; `found`, when given, says what stood there: Missing when the open itself failed (errno
// says why), Folder or Special when something else was refused.
int OpenDescriptorToRead(const std::string& path, FileKind* found = nullptr);

// Closes on scope exit; for code that reads with stdio.
struct FileCloser {
    void operator()(FILE* f) const { if (f) std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// OpenDescriptorToRead as a stdio stream.
FilePtr OpenToRead(const wchar_t* path, FileKind* found = nullptr);
FilePtr OpenToRead(const std::string& path, FileKind* found = nullptr);

// Opens `path` for writing with an fopen mode: "wb" and "w+b" create or truncate, "r+b" updates
// a file that exists, "wbx" creates a new file only (a link at the path counts as taken). The
// open never waits for a FIFO's reader. `created`, when given, tells whether this open made the
// file, so a failed write can remove what it made and nothing else.
FILE* OpenToWrite(const wchar_t* path, const char* mode, bool* created = nullptr);

// Writes all `size` bytes to `fd`, going on after an interruption. False with errno set when the
// system refuses (EIO for a write that takes nothing, which would otherwise repeat for ever).
bool WriteAll(int fd, const void* data, size_t size);
// WriteAll at `offset` (pwrite), leaving the descriptor's own offset where it was.
bool WriteAllAt(int fd, const void* data, size_t size, off_t offset);

// Which file an open descriptor is, to know it again by its name; `known` is false when fstat
// failed.
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    bool known = false;
};
FileIdentity IdentityOf(int fd);

// Removes the file that `path` (UTF-8) names, and only while it is still the file `made`:
// through links, the file the last link names goes and the links stay. For undoing a file that
// OpenToWrite created.
void RemoveCreatedFile(const std::string& path, const FileIdentity& made);

// Opens `path` (UTF-8) for queries only (O_PATH): fstat and statx on the descriptor, no reads.
// Needs no read rights and never waits for a FIFO. -1 with errno on failure.
int OpenToQuery(const std::string& path);
