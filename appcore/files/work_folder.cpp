#include "appcore/files/work_folder.h"

#include "appcore/files/document_file_hooks.h"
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
constexpr int kAttempts = 100;
// The files a document read or write makes in its work folder (the zipped document's entries).
// A folder that holds anything else is no work folder: one of the user's own folders that anyone
// who may rename entries in the temporary folder put at a work folder's name.
constexpr const char* kWorkFiles[] = {kImageEntry, kDataEntry};

// The folder `name` in `parent`, opened to be listed and locked; never through a link.
FileDescriptor OpenFolder(int parent, const char* name)
{
    return FileDescriptor(openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Whether the open folder is this user's and no one else's: what this process made, not a
// folder another user put at its name.
bool PrivateToThisUser(int folder)
{
    struct stat info {};
    return fstat(folder, &info) == 0 && info.st_uid == FileSystemUser() && (info.st_mode & 077) == 0;
}

bool OwnedByThisUser(int folder)
{
    struct stat info {};
    return fstat(folder, &info) == 0 && info.st_uid == FileSystemUser();
}

// Whether the open folder holds nothing but work files.
bool HoldsOnlyWorkFiles(int folder)
{
    for (const std::string& name : NamesIn(folder))
        if (std::find(std::begin(kWorkFiles), std::end(kWorkFiles), name) == std::end(kWorkFiles)) return false;
    return true;
}

// Removes the work files of the open `folder`, then the folder `name` of `parent` when it is still
// that folder and holds nothing else. Nothing is followed.
void RemoveFolder(int parent, const std::string& name, int folder)
{
    for (const char* file : kWorkFiles) unlinkat(folder, file, 0);
    if (NameHolds(parent, name, folder)) unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

// Removes this user's work folders in `parent` that no running instance holds locked. Like a
// save's sweep (RemoveLeftFiles) it reads only the start of a huge temporary folder.
void RemoveStaleFolders(int parent)
{
    for (const std::string& name : NamesIn(parent, kMostEntriesSwept)) {
        if (!name.starts_with(kPrefix)) continue;
        const FileDescriptor folder = OpenFolder(parent, name.c_str());
        if (folder && OwnedByThisUser(folder.Get()) && HoldsOnlyWorkFiles(folder.Get()) && LockForSave(folder.Get()))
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
        name_ = std::string(kPrefix) + RandomLettersAndDigits(12);
        if (mkdirat(parent, name_.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            break;
        }
        path_ = parent_.ends_with('/') ? parent_ + name_ : parent_ + '/' + name_;
        if (const auto& hook = DocumentFileHooksForTest().afterWorkFolderMade) hook(path_);
        folder_ = OpenFolder(parent, name_.c_str());
        if (!folder_ || !PrivateToThisUser(folder_.Get()) || !NamesIn(folder_.Get()).empty()) {
            // What stands at the name now is not the folder made (one that holds something is
            // another of the user's folders): it is left alone.
            reason_ = "the new folder \"" + path_ + "\" was replaced by another program; it is not used";
            return false;
        }
        if (const LockResult lock = LockForSave(folder_.Get()); !lock) {
            const int error = errno;
            // Never waits: a folder another process holds (a sweep that found it) is left to it.
            if (lock.outcome == LockResult::HeldByAnother) continue;
            if (!lock.MayGoOn()) {
                RemoveFolder(parent, name_, folder_.Get());
                reason_ = SystemReason(error);
                return false;
            }
        }
        if (StillThere(folder_.Get())) return true;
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
