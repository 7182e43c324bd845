#pragma once
// A private folder for the work files of one document read or write: made with mkdtemp under
// the system's temporary folder (mode 0700, so no other user can swap a file in), and removed
// with everything in it when the object goes, on every path.
//
// A program that is killed cannot remove its folder. So each folder is locked (flock) for as
// long as its object lives, and making one first removes this user's work folders whose lock
// can be taken: no running instance owns them.

#include "base/files/file_access.h"

#include <string>

class WorkFolder {
public:
    WorkFolder();
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    bool IsOpen() const { return !path_.empty(); }
    // When the folder could not be made: the user's temporary folder (UTF-8) and the system's
    // reason.
    const std::string& Parent() const { return parent_; }
    const std::string& Reason() const { return reason_; }
    // The folder (UTF-8), without a trailing slash.
    const std::string& Path() const { return path_; }
    // The folder, a slash and `name`.
    std::string File(const std::string& name) const { return path_ + '/' + name; }

private:
    std::string path_;
    std::string parent_;
    std::string reason_;
    FileDescriptor lock_;  // the folder itself, locked
};
