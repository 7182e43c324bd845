#pragma once
// Step 1 of a save (base/files/save_file.h), shared by both of its ways: the file walked to,
// opened and locked, and the rules of folders others share. What a save does by name afterwards
// it checks against what it holds here.

#include "base/files/path_walk.h"

#include <sys/stat.h>

#include <string>

inline constexpr const char* kReplacedReason = "the file was replaced by another program while saving";

// How a save's step ended, for its caller: the reason of a failure (errno kept), a notice of
// what a done save could not keep.
struct SaveReport {
    std::string reason, notice;

    bool Fail(int error);                // the system's words for `error`; errno stays `error`
    bool FailWith(std::string words);    // false with `words`
    bool Refuse(std::string words);      // FailWith, errno EACCES: the save's own rules refuse
    // Syncs the folder where a name was made. The file holds the new content either way, so a
    // sync that fails is a notice, not a failure.
    void SyncFolderOrNotice(int folder);
};

class SaveTarget {
public:
    // Whose a file counts as, for the rules of folders others share, `owners` says.
    explicit SaveTarget(const OwnerRules& owners = OwnerRules::System()) : owners_(&owners) {}

    // Walks `target` (UTF-8) and opens the file at its name, if any, without following a link:
    // read and write, or, with `mayOpenWriteOnly`, write only when the saver may not read it. A
    // folder, FIFO or device is refused unopened, and so is what the rules of a folder others
    // share refuse; the file is locked (LockForSave) until the save ends. False with the report
    // and errno (ENOENT or ENOTDIR: a folder of the path is missing; EACCES: refused).
    bool Open(const std::string& target, bool mayOpenWriteOnly, SaveReport& report);

    const std::string& Target() const { return target_; }
    int Folder() const { return walked_.folder.Get(); }
    const std::string& Name() const { return walked_.name; }
    // The path as walked, every link followed, and its folder's part ("dir/", or empty).
    const std::string& Path() const { return walked_.path; }
    std::string FolderPart() const { return Path().substr(0, Path().size() - Name().size()); }

    // Whether a file stood at the name when it was opened; its descriptor and what it was then.
    bool Exists() const { return bool(file_); }
    int File() const { return file_.Get(); }
    const struct stat& Old() const { return old_; }

    // Whether the name holds the open file `fd` (the file written, not a file put there by
    // another program); false with kReplacedReason.
    bool CheckNameHolds(int fd, SaveReport& report) const;

private:
    bool CheckFolderRules(SaveReport& report) const;

    const OwnerRules* owners_;
    std::string target_;
    WalkedPath walked_;
    FileDescriptor file_;
    struct stat old_ {};
};
