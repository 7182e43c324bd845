#pragma once
// How the program opens files. Loads and saves open only a regular file (or a link to one): they
// look at the path first and never open what is not one (opening a terminal or a tape can have
// effects), then ask the open descriptor again, so a FIFO or a device put at the path after the
// look is refused, never read or written, and no open waits for a FIFO's other end.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The flags of every open here: no terminal becomes the controlling one, no open waits for a
// FIFO's other end (MakeBlocking clears that once the open is done), no descriptor leaks into a
// child.
inline constexpr int kOpenFlags = O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
// Clears O_NONBLOCK, which only kept the open itself from waiting, so reads and writes block.
bool MakeBlocking(int fd);

// What a path or a descriptor names. Special is whatever is neither a regular file nor a folder
// (a FIFO, a device, a socket).
enum class FileKind { Missing, Regular, Folder, Special };

// What stands at `path` (UTF-8), links followed; errno says why when Missing. A look only: by the
// time the path is opened it may name something else, so every open asks the descriptor again.
FileKind KindOfFile(const std::string& path);
// What the open descriptor is; Missing when fstat fails.
FileKind KindOfDescriptor(int fd);

// Opens `path` (UTF-8) as a descriptor (-1 on failure) with `access`: O_RDONLY, O_WRONLY or
// O_RDWR, with O_CREAT to make a missing file (mode 0666 under the umask) and O_TRUNC. Only a regular file is opened;
// `found`, when given, says what stood there: Missing when the open itself failed (errno says
// why), Folder or Special when something else was refused. `created`, when given, tells whether
// this open made the file.
int OpenRegularFile(const std::string& path, int access, FileKind* found = nullptr, bool* created = nullptr);
// OpenRegularFile read-only.
int OpenDescriptorToRead(const std::string& path, FileKind* found = nullptr);

// An open descriptor, closed on scope exit.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() { Reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other) Reset(other.Release());
        return *this;
    }

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void Reset(int fd = -1);
    // Closes the descriptor now; false with errno when the close reports a failed write (a
    // file system that writes on close, such as a network one).
    bool Close();
    int Release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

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
// file, so a failed write can remove what it made and nothing else. Like every stream here it
// closes with its pointer; a writer that must know whether the close failed releases it and
// closes it itself.
FilePtr OpenToWrite(const wchar_t* path, const char* mode, bool* created = nullptr);

// Writes all `size` bytes to `fd`, going on after an interruption. False with errno set when the
// system refuses (EIO for a write that takes nothing, which would otherwise repeat for ever).
bool WriteAll(int fd, const void* data, size_t size);
// WriteAll at `offset` (pwrite), leaving the descriptor's own offset where it was.
bool WriteAllAt(int fd, const void* data, size_t size, off_t offset);
// Reads `size` bytes of `fd` from `offset` (pread) into `data`, going on after an interruption or
// a short read until the file ends; `got` gets the bytes read. False with errno set when the
// system refuses.
bool ReadAllAt(int fd, void* data, size_t size, off_t offset, size_t& got);

// What a lock (flock) that never waits found; errno is flock's when it is not Held. True only
// when this process now holds the lock: what must be held (a sweep removes only what it holds)
// asks that; what may go on asks MayGoOn.
struct LockResult {
    enum Outcome {
        Held,
        NoLocksHere,    // the file system has no locks (ENOLCK, ENOSYS, EOPNOTSUPP, EINVAL)
        HeldByAnother,  // EWOULDBLOCK: refused with kLockedReason
        Failed,
    } outcome;
    explicit operator bool() const { return outcome == Held; }
    // Held, or a file system (an NFS mount without its lock manager, a cluster or FUSE file
    // system) where nobody can lock: the work goes on unlocked there, on every step alike.
    bool MayGoOn() const { return outcome == Held || outcome == NoLocksHere; }
};
// The exclusive lock a save holds on its open file until the descriptor closes.
LockResult LockForSave(int fd);
// The shared lock a read holds on its open file while it reads, so no save writes it in place
// meanwhile; the same rule as LockForSave.
LockResult LockForRead(int fd);
// The lock of a file this process has just made exclusively (O_EXCL), so the file is its own:
// exclusive where it can be; where a reader (an indexer, a sync client) holds it shared, shared,
// which still keeps out a sweep (it locks exclusively). HeldByAnother only for an exclusive
// holder, a sweep that found the new file or anyone who may open it.
LockResult LockMadeFile(int fd);

// The words for a lock another program holds (HeldByAnother). Anyone who may open a file can
// lock it, so they say only that it is held, not that it is being saved.
inline constexpr const char* kHeldLockedReason = "another program holds the file locked";
// Why a read may not go on after its read lock, told from the lock's outcome alone:
// kHeldLockedReason when another program holds the file; empty otherwise, a lock that failed
// for any other reason reading on unlocked as where there are no locks.
std::string ReadLockRefusal(const LockResult& lock);

// Creates a new file at `pattern` (UTF-8, relative to `folder` when that is a folder's
// descriptor), whose trailing "XXXXXX" become random letters, with `mode` under the umask (and a
// folder's default ACL): the kernel applies them, so the process never changes its umask to
// learn it. The descriptor, or -1 with errno set and `pattern` empty.
int CreateUniqueFile(std::string& pattern, mode_t mode, int folder = AT_FDCWD);
// Makes a new folder as CreateUniqueFile makes a file (mkdirat with `mode` under the umask);
// false with errno set and `pattern` empty.
bool MakeUniqueFolder(std::string& pattern, mode_t mode, int folder = AT_FDCWD);
// The mode a folder of the program's is made with (mkdirat) until it is opened. A folder of the
// user's that someone who may rename entries swapped in at the new name before the open has the
// mode its owner gave it; no one keeps an empty folder that can be listed but not entered.
inline constexpr mode_t kMadeFolderMode = 0400;
// Whether the open `folder` is one made with kMadeFolderMode that nobody has opened yet: this
// user's, empty and still at that mode (a set-group-ID folder's bit, which a folder made in it
// inherits, aside).
bool IsUnopenedMadeFolder(int folder);
// Whether `folder` is a private folder of this user's: nobody else may list, enter or change it.
bool IsOwnPrivateFolder(const struct stat& folder);
// Whether `file` is a regular file of this user's with one name: one the program may have made
// and nobody has linked elsewhere.
bool IsOwnFileWithOneName(const struct stat& file);
// Opens the folder `name` of `parent` (never through a link) that the caller has just made with
// kMadeFolderMode, and gives it `mode`. Only the folder made: it must be this user's, empty and
// still 0400. Invalid otherwise: errno EEXIST when something else stands at the name (left
// alone), ENOENT when nothing does, or the system's.
FileDescriptor OpenMadeFolder(int parent, const std::string& name, mode_t mode);
// The most backups one file may have: the n of "<path>.bk<n>" runs from 1 to this.
inline constexpr int kMostBackups = 999;
// Creates the first free "<path>.bk<n>" (n = 1, 2, ..., kMostBackups, fitted by BackupName), with `mode` under
// the umask, relative to `folder` as CreateUniqueFile. Only a name nothing stands at is taken,
// not even a link to no file, so the copy never writes through one. The descriptor, or -1 with
// errno set and `backup` empty.
int CreateBackupFile(const std::string& path, mode_t mode, std::string& backup, int folder = AT_FDCWD);

// Syncs the folder open (O_PATH will do) at `folder`, so a file made there is on the disk. A
// folder that cannot be read again (one the saver may write and enter but not read) is left
// unsynced, and a file system that cannot sync a folder (EINVAL) has nothing more to write: only
// an error of the sync itself is a failure (false, with errno).
bool SyncFolder(int folder);

// The names in the folder open (O_PATH will do) at `folder` but "." and "..", from the first
// `most` entries read; none when it cannot be listed. `folder` itself is left as it was.
std::vector<std::string> NamesIn(int folder, int most = INT_MAX);
// Those of them that `wanted` takes. The entries are looked at where the listing put them: only
// a name taken becomes a string, so a look over a huge folder pays for what it keeps.
std::vector<std::string> NamesIn(int folder, int most, const std::function<bool(std::string_view)>& wanted);

// Whether `a` and `b` describe one file (device and inode).
bool SameFile(const struct stat& a, const struct stat& b);
// Whether the open file or folder still has a name: a sweep may have taken it between its
// making and its lock.
bool StillThere(int fd);
// Whether `name` in the folder open at `folder` is the open file `fd` itself (a link there is not
// followed), so a step by name acts on the file the save holds and on nothing put there since.
bool NameHolds(int folder, const std::string& name, int fd);
// Removes the empty folder `name` of `folder` when the name still holds the open folder `fd`
// (NameHolds): never a folder put at the name since.
void RemoveFolderIfStillNamed(int folder, const std::string& name, int fd);

// The open file's size and times as they stand (fstat; all zero when it fails), taken after a
// read's lock, so the read can ask afterwards whether anyone changed the file meanwhile.
struct stat LookAt(int fd);
// Whether the open file's size, modification or change time is no longer as `before`: someone
// wrote, cut or grew it. A file renamed over the one open, or the file removed, changes only
// its links and leaves what was opened as it was.
bool ChangedSince(int fd, const struct stat& before);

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
