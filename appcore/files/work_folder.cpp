#include "appcore/files/work_folder.h"

#include "base/files/file_access.h"
#include "base/files/path_walk.h"
#include "base/files/save_leftovers.h"
#include "base/files/sibling_name.h"
#include "base/files/temporary_folder.h"
#include "base/system_reason.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <iterator>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kPrefix = "koptra-kpd-";
constexpr size_t kRandomLetters = 12;
constexpr int kAttempts = 100;
// The mark is made new (O_EXCL) in the fresh private folder before any work file. No one else
// can make it in a private folder of the user's, so a folder of the user's own put at a work
// folder's name never carries it.
constexpr const char* kMark = kWorkFolderMark;
// What a work folder may hold: its mark and the files a document read or write makes there (the
// zipped document's entries). A folder that holds anything else is no work folder.
constexpr const char* kWorkFiles[] = {kMark, kImageEntry, kDataEntry};
// Whether `name` has exactly the shape of the names Make gives.
bool IsWorkFolderName(std::string_view name)
{
    if (name.size() != kPrefix.size() + kRandomLetters || !name.starts_with(kPrefix)) return false;
    return std::all_of(name.begin() + kPrefix.size(), name.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// The folder `name` in `parent`, opened to be listed and locked; never through a link.
FileDescriptor OpenFolder(int parent, const char* name)
{
    return FileDescriptor(openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Whether the open folder is a work folder this program made: this user's and private, with its
// mark (an empty regular file of this user's with one name) and nothing but work files.
bool IsMarkedWorkFolder(int folder)
{
    struct stat info {}, mark {};
    if (fstat(folder, &info) != 0 || !IsOwnPrivateFolder(info)) return false;
    if (fstatat(folder, kMark, &mark, AT_SYMLINK_NOFOLLOW) != 0 || !IsOwnFileWithOneName(mark) || mark.st_size != 0)
        return false;
    for (const std::string& name : NamesIn(folder))
        if (std::find(std::begin(kWorkFiles), std::end(kWorkFiles), name) == std::end(kWorkFiles)) return false;
    return true;
}

// Whether the open folder is a work folder left behind: marked, or one a maker killed between its
// making and its open left (IsUnopenedMadeFolder: no folder of the user's has that mode). Another
// instance's folder caught in that moment is made again under another name.
bool IsLeftWorkFolder(int folder) { return IsMarkedWorkFolder(folder) || IsUnopenedMadeFolder(folder); }

// Removes the work files and the mark of the open `folder`, then the folder `name` of `parent`
// when it is still that folder and holds nothing else. Nothing is followed.
void RemoveFolder(int parent, const std::string& name, int folder)
{
    for (const char* file : kWorkFiles) unlinkat(folder, file, 0);
    RemoveFolderIfStillNamed(parent, name, folder);
}

// Removes this user's work folders in `parent` that no running instance holds locked. Nothing is
// swept where others may rename entries: there one of the user's folders could be put at any
// name. Like a save's sweep (RemoveLeftFiles) it reads only the start of a huge temporary folder.
void RemoveStaleFolders(int parent)
{
    struct stat info {};
    if (fstat(parent, &info) != 0 || OthersMayRenameIn(info)) return;
    for (const std::string& name : NamesIn(parent, kMostEntriesSwept, IsWorkFolderName)) {
        const FileDescriptor folder = OpenFolder(parent, name.c_str());
        // Looked at again once held: only a folder no instance holds is no instance's.
        if (folder && IsLeftWorkFolder(folder.Get()) && LockForSave(folder.Get()) && IsLeftWorkFolder(folder.Get()))
            RemoveFolder(parent, name, folder.Get());
    }
}

}  // namespace

WorkFolder::WorkFolder()
{
    parent_ = UsersTemporaryFolder();
    if (!OpenTemporaryFolderAt(parent_, parentFolder_, reason_)) return;
    RemoveStaleFolders(parentFolder_.Get());
    if (!Make()) {
        folder_.Reset();
        path_.clear();
    }
}

bool WorkFolder::Make()
{
    const int parent = parentFolder_.Get();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // A name nobody can guess, so no one can plant anything at it beforehand.
        name_ = std::string(kPrefix) + RandomLettersAndDigits(kRandomLetters);
        if (mkdirat(parent, name_.c_str(), kMadeFolderMode) != 0) {
            if (errno == EEXIST) continue;
            break;
        }
        path_ = parent_.ends_with('/') ? parent_ + name_ : parent_ + '/' + name_;
        // From here on the folder is known by its descriptor.
        folder_ = OpenMadeFolder(parent, name_, 0700);
        if (!folder_) {
            if (errno == ENOENT) continue;  // gone before it was opened: another name
            const int error = errno;
            // What stands at the name now is not the folder made: it is left alone.
            reason_ = error == EEXIST ? "the new folder \"" + path_ + "\" was replaced by another program; it is not used"
                                      : SystemReason(error);
            return false;
        }
        if (const LockResult lock = LockForSave(folder_.Get()); !lock.MayGoOn()) {
            const int error = errno;
            RemoveFolder(parent, name_, folder_.Get());
            // Never waits: another name is tried.
            if (lock.outcome == LockResult::HeldByAnother) continue;
            reason_ = SystemReason(error);
            return false;
        }
        // Marked once held, so a sweep never takes a folder whose maker still runs.
        const FileDescriptor mark(
            openat(folder_.Get(), kMark, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
        if (!mark) {
            const int error = errno;
            RemoveFolder(parent, name_, folder_.Get());
            if (error == ENOENT) continue;  // a sweep took it before it was held: another name
            reason_ = SystemReason(error);
            return false;
        }
        if (NameHolds(parent, name_, folder_.Get())) return true;
        // Moved away meanwhile: its files go by descriptor, wherever it is; another name is tried.
        RemoveFolder(parent, name_, folder_.Get());
    }
    reason_ = SystemReason(errno);
    return false;
}

WorkFolder::~WorkFolder()
{
    if (folder_) RemoveFolder(parentFolder_.Get(), name_, folder_.Get());
}

FileDescriptor WorkFolder::CreateFile(const std::string& name) const
{
    if (!folder_) {
        errno = EBADF;
        return FileDescriptor();
    }
    return FileDescriptor(
        openat(folder_.Get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
}

FileDescriptor WorkFolder::OpenFile(const std::string& name, FileKind* found) const
{
    if (found) *found = FileKind::Missing;
    if (!folder_) {
        errno = EBADF;
        return FileDescriptor();
    }
    FileDescriptor file(openat(folder_.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | kOpenFlags));
    if (!file) return file;
    const FileKind kind = KindOfDescriptor(file.Get());
    if (found) *found = kind;
    if (kind != FileKind::Regular) {
        errno = EINVAL;
        return FileDescriptor();
    }
    return file;
}
