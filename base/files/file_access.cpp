#include "base/files/file_access.h"

#include "base/files/owner_rules.h"
#include "base/files/sibling_name.h"
#include "base/utf8.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

FileKind KindOfMode(mode_t mode)
{
    if (S_ISREG(mode)) return FileKind::Regular;
    return S_ISDIR(mode) ? FileKind::Folder : FileKind::Special;
}

// Makes, by `make(name)` (a descriptor, -1 with errno), the first name that `nameFor(attempt,
// path)` gives and nobody has taken, exclusively (a name taken even by a link to no file is
// skipped). -1 with errno set; `path` then empty.
template <class Make, class NameFor>
int MakeFirstFree(int attempts, std::string& path, Make make, NameFor nameFor)
{
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (!nameFor(attempt, path)) break;
        const int fd = make(path);
        if (fd >= 0 || errno != EEXIST) {
            if (fd < 0) path.clear();
            return fd;
        }
    }
    path.clear();
    errno = EEXIST;
    return -1;
}

// MakeFirstFree of a new regular file.
template <class NameFor>
int CreateFirstFree(int folder, int attempts, mode_t mode, std::string& path, NameFor nameFor)
{
    const auto make = [&](const std::string& name) {
        return openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | kOpenFlags, mode);
    };
    return MakeFirstFree(attempts, path, make, nameFor);
}

// Fills the trailing "XXXXXX" of `name` with random letters and digits (RandomLettersAndDigits);
// false for a name too short to have them.
bool FillRandomLetters(std::string& name)
{
    if (name.size() < 6) return false;
    name.replace(name.size() - 6, 6, RandomLettersAndDigits(6));
    return true;
}

// Opens with `flags`. With O_CREAT but not O_EXCL an existing file is tried first, so `made`
// tells whether this open made the file.
int OpenTellingWhetherMade(const std::string& path, int flags, bool& made)
{
    made = false;
    if ((flags & O_CREAT) && !(flags & O_EXCL)) {
        const int fd = open(path.c_str(), (flags & ~O_CREAT) | kOpenFlags);
        if (fd >= 0 || errno != ENOENT) return fd;
    }
    const int fd = open(path.c_str(), flags | kOpenFlags, 0666);
    made = fd >= 0 && (flags & O_CREAT);
    return fd;
}

FILE* StreamOf(int fd, const char* mode)
{
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, mode);
    if (!file) close(fd);
    return file;
}

// The open(2) flags of an fopen mode ('b' ignored); 0 for a mode this module does not open.
int FlagsOfWriteMode(const char* mode)
{
    const bool update = std::strchr(mode, '+') != nullptr;
    const bool exclusive = std::strchr(mode, 'x') != nullptr;
    if (mode[0] == 'w') return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC | (exclusive ? O_EXCL : 0);
    if (mode[0] == 'r' && update) return O_RDWR;
    return 0;
}

// flock without waiting, its answer under the one rule.
LockResult LockWithoutWaiting(int fd, int operation)
{
    int locked;
    do locked = flock(fd, operation | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked == 0) return {LockResult::Held};
    switch (errno) {
    case EWOULDBLOCK: return {LockResult::HeldByAnother};
    case ENOLCK:
    case ENOSYS:
    case EOPNOTSUPP:
    case EINVAL: return {LockResult::NoLocksHere};
    default: return {LockResult::Failed};
    }
}

}  // namespace

bool MakeBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool StillThere(int fd)
{
    struct stat info {};
    return fstat(fd, &info) == 0 && info.st_nlink > 0;
}

bool NameHolds(int folder, const std::string& name, int fd)
{
    struct stat named {}, held {};
    return fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd, &held) == 0 &&
           SameFile(named, held);
}

void RemoveFolderIfStillNamed(int folder, const std::string& name, int fd)
{
    if (NameHolds(folder, name, fd)) unlinkat(folder, name.c_str(), AT_REMOVEDIR);
}

FileKind KindOfFile(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return FileKind::Missing;
    return KindOfMode(info.st_mode);
}

FileKind KindOfDescriptor(int fd)
{
    struct stat info {};
    if (fstat(fd, &info) != 0) return FileKind::Missing;
    return KindOfMode(info.st_mode);
}

int OpenRegularFile(const std::string& path, int access, FileKind* found, bool* created)
{
    if (created) *created = false;
    if (found) *found = FileKind::Missing;
    const FileKind looked = KindOfFile(path);
    if (looked == FileKind::Missing && (errno != ENOENT || !(access & O_CREAT))) return -1;
    if (looked == FileKind::Folder || looked == FileKind::Special) {
        if (found) *found = looked;
        errno = looked == FileKind::Folder ? EISDIR : ENXIO;
        return -1;
    }
    bool made = false;
    const int fd = OpenTellingWhetherMade(path, access, made);
    if (fd < 0) return -1;
    // Something else may stand at the path since the look.
    const FileKind kind = KindOfDescriptor(fd);
    if (found) *found = kind;
    if (kind != FileKind::Regular || !MakeBlocking(fd)) {
        close(fd);
        errno = kind == FileKind::Folder ? EISDIR : ENXIO;
        return -1;
    }
    if (created) *created = made;
    return fd;
}

int OpenDescriptorToRead(const std::string& path, FileKind* found)
{
    return OpenRegularFile(path, O_RDONLY, found);
}

void FileDescriptor::Reset(int fd)
{
    const int error = errno;  // a closer runs after the failure it must not hide
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
    errno = error;
}

bool FileDescriptor::Close()
{
    const int fd = Release();
    return fd < 0 || close(fd) == 0;
}

FilePtr OpenToRead(const std::string& path, FileKind* found)
{
    return FilePtr(StreamOf(OpenDescriptorToRead(path, found), "rb"));
}

FilePtr OpenToRead(const wchar_t* path, FileKind* found)
{
    if (!path) {
        if (found) *found = FileKind::Missing;
        errno = ENOENT;
        return nullptr;
    }
    return OpenToRead(WideToUtf8(path), found);
}

FilePtr OpenToWrite(const wchar_t* path, const char* mode, bool* created)
{
    if (created) *created = false;
    const int flags = path && mode ? FlagsOfWriteMode(mode) : 0;
    if (flags == 0) {
        errno = EINVAL;
        return nullptr;
    }
    const std::string name = WideToUtf8(path);
    bool made = false;
    int fd = OpenTellingWhetherMade(name, flags, made);
    if (fd >= 0 && !MakeBlocking(fd)) {
        close(fd);
        fd = -1;
    }
    if (created) *created = made;
    return FilePtr(StreamOf(fd, (flags & O_RDWR) ? "r+b" : "wb"));
}

int CreateUniqueFile(std::string& pattern, mode_t mode, int folder)
{
    return CreateFirstFree(folder, 100, mode, pattern, [](int, std::string& name) { return FillRandomLetters(name); });
}

bool MakeUniqueFolder(std::string& pattern, mode_t mode, int folder)
{
    const auto make = [&](const std::string& name) { return mkdirat(folder, name.c_str(), mode); };
    return MakeFirstFree(100, pattern, make, [](int, std::string& name) { return FillRandomLetters(name); }) == 0;
}

bool IsUnopenedMadeFolder(int folder)
{
    struct stat info {};
    return fstat(folder, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == FileSystemUser() &&
           (info.st_mode & 0777) == kMadeFolderMode && NamesIn(folder).empty();
}

bool IsOwnPrivateFolder(const struct stat& folder)
{
    return S_ISDIR(folder.st_mode) && folder.st_uid == FileSystemUser() && (folder.st_mode & 077) == 0;
}

bool IsOwnFileWithOneName(const struct stat& file)
{
    return S_ISREG(file.st_mode) && file.st_uid == FileSystemUser() && file.st_nlink == 1;
}

FileDescriptor OpenMadeFolder(int parent, const std::string& name, mode_t mode)
{
    FileDescriptor folder(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) {
        if (errno == ENOTDIR || errno == ELOOP) errno = EEXIST;
        return folder;
    }
    if (!IsUnopenedMadeFolder(folder.Get())) {
        errno = EEXIST;
        return FileDescriptor();
    }
    if (fchmod(folder.Get(), mode) != 0) {
        const int error = errno;
        RemoveFolderIfStillNamed(parent, name, folder.Get());
        errno = error;
        return FileDescriptor();
    }
    return folder;
}

LockResult LockForSave(int fd)
{
    return LockWithoutWaiting(fd, LOCK_EX);
}

LockResult LockForRead(int fd)
{
    return LockWithoutWaiting(fd, LOCK_SH);
}

std::string ReadLockRefusal(const LockResult& lock)
{
    return lock.outcome == LockResult::HeldByAnother ? kHeldLockedReason : "";
}

LockResult LockMadeFile(int fd)
{
    const LockResult exclusive = LockForSave(fd);
    if (exclusive.outcome != LockResult::HeldByAnother) return exclusive;
    return LockForRead(fd);
}

int CreateBackupFile(const std::string& path, mode_t mode, std::string& backup, int folder)
{
    return CreateFirstFree(folder, kMostBackups, mode, backup, [&path](int attempt, std::string& candidate) {
        candidate = BackupName(path, attempt + 1);
        return true;
    });
}

bool SyncFolder(int folder)
{
    // An O_PATH descriptor cannot be synced: the folder is opened again, through it, to read.
    const FileDescriptor fd(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return !fd || fsync(fd.Get()) == 0 || errno == EINVAL;
}

namespace {

// Gives `take` the name of each entry of the folder open at `listed`, in the order the file
// system lists them, until it answers false. The entries come through getdents64 into one buffer
// and are looked at where they lie, without the copy of each that readdir makes. False when the
// call is refused before any entry came (a sandbox or a C library that answers ENOSYS or EPERM):
// the folder is then listed through readdir. A failure later ends the listing, as readdir's does.
template <class Take>
bool ListThroughTheCall(int listed, Take take)
{
    constexpr size_t kBufferSize = 32768;  // readdir's own: a few calls for a bounded look
    const std::unique_ptr<char[]> buffer(new char[kBufferSize]);
    constexpr size_t kNameAt = offsetof(struct dirent64, d_name);
    for (bool first = true;; first = false) {
        const ssize_t got = getdents64(listed, buffer.get(), kBufferSize);
        if (got <= 0) return got == 0 || !first;
        for (size_t at = 0; at < static_cast<size_t>(got);) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer.get() + at);
            const size_t length = entry->d_reclen;
            // A record that does not fit what came is never read past.
            if (length <= kNameAt || length > static_cast<size_t>(got) - at) return true;
            at += length;
            if (!take(std::string_view(entry->d_name, strnlen(entry->d_name, length - kNameAt)))) return true;
        }
    }
}

template <class Take>
void ListThroughReaddir(FileDescriptor listed, Take take)
{
    DIR* dir = fdopendir(listed.Get());
    if (!dir) return;
    listed.Release();
    while (const dirent* entry = readdir(dir))
        if (!take(std::string_view(entry->d_name))) break;
    closedir(dir);
}

}  // namespace

std::vector<std::string> NamesIn(int folder, int most, const std::function<bool(std::string_view)>& wanted)
{
    std::vector<std::string> names;
    // Listed through a descriptor of its own: a listing moves the offset of what it reads.
    FileDescriptor listed(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listed || most <= 0) return names;
    int read = 0;
    const auto take = [&](std::string_view name) {
        if (name != "." && name != ".." && wanted(name)) names.emplace_back(name);
        return ++read < most;
    };
    if (!ListThroughTheCall(listed.Get(), take)) ListThroughReaddir(std::move(listed), take);
    return names;
}

std::vector<std::string> NamesIn(int folder, int most)
{
    return NamesIn(folder, most, [](std::string_view) { return true; });
}

namespace {

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

struct stat LookAt(int fd)
{
    struct stat info {};
    if (fstat(fd, &info) != 0) info = {};
    return info;
}

bool ChangedSince(int fd, const struct stat& before)
{
    struct stat now {};
    if (fstat(fd, &now) != 0) return true;
    // Every write and truncation moves the modification time, unless the writer sets it back
    // afterwards; the change time moves then too. It also moves when only the file's links
    // change.
    if (now.st_size != before.st_size || !SameTime(now.st_mtim, before.st_mtim)) return true;
    return now.st_nlink == before.st_nlink && !SameTime(now.st_ctim, before.st_ctim);
}

FileIdentity IdentityOf(int fd)
{
    struct stat info {};
    if (fstat(fd, &info) != 0) return {};
    return {info.st_dev, info.st_ino, true};
}

void RemoveCreatedFile(const std::string& path, const FileIdentity& made)
{
    // realpath follows every link, so the name unlinked is the file's own, never a link.
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    struct stat named {};
    if (!made.known || !real || lstat(real.get(), &named) != 0) return;
    if (named.st_dev == made.device && named.st_ino == made.inode) unlink(real.get());
}

int OpenToQuery(const std::string& path)
{
    return open(path.c_str(), O_PATH | O_CLOEXEC);
}

namespace {

// The one write loop: `put(bytes, count, done)` writes at most `count` bytes, `done` bytes into
// the buffer. A write that takes nothing fails with EIO instead of repeating for ever.
template <typename Put>
bool WriteWhole(const void* data, size_t size, Put put)
{
    const auto* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = put(bytes + done, size - done, done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool WriteAll(int fd, const void* data, size_t size)
{
    return WriteWhole(data, size, [fd](const char* bytes, size_t count, size_t) { return ::write(fd, bytes, count); });
}

bool WriteAllAt(int fd, const void* data, size_t size, off_t offset)
{
    return WriteWhole(data, size, [fd, offset](const char* bytes, size_t count, size_t done) {
        return ::pwrite(fd, bytes, count, offset + static_cast<off_t>(done));
    });
}

bool ReadAllAt(int fd, void* data, size_t size, off_t offset, size_t& got)
{
    auto* out = static_cast<char*>(data);
    got = 0;
    while (got < size) {
        const ssize_t part = ::pread(fd, out + got, size - got, offset + static_cast<off_t>(got));
        if (part < 0 && errno == EINTR) continue;
        if (part < 0) return false;
        if (part == 0) break;
        got += static_cast<size_t>(part);
    }
    return true;
}
