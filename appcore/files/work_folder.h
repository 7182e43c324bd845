#pragma once
// A private folder for the work files of one document read or write. The user's temporary folder
// is reached by the walk (base/files/path_walk.h), so another user's link on the way is not
// followed; the folder is made there with mkdirat (a random name, 0700) and opened at once, and
// all that follows happens relative to its descriptor: its files are made new without following
// links and opened without following them, and they and the folder go by descriptor on every
// path. A folder at the new name that is not the user's own private and empty one (another user
// swapped it in before it was opened) is refused.
//
// A program that is killed cannot remove its folder. So each folder is locked (flock) for as
// long as its object lives, and making one first removes this user's work folders whose lock
// can be taken: no running instance owns them. Only folders that hold nothing but work files go,
// and only those files: one of the user's own folders put at a work folder's name is left. As a
// save's sweep does, it reads only the first kMostEntriesSwept entries of a huge temporary folder.

#include "base/files/file_access.h"

#include <string>

// The work files a folder holds, named as the document's archive entries they become.
inline constexpr const char* kImageEntry = "image.png";
inline constexpr const char* kDataEntry = "data.xml";

class WorkFolder {
public:
    WorkFolder();
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    bool IsOpen() const { return bool(folder_); }
    // When the folder could not be made: the user's temporary folder (UTF-8) and the reason (the
    // system's, or the walk's refusal).
    const std::string& Parent() const { return parent_; }
    const std::string& Reason() const { return reason_; }
    // The folder (UTF-8), without a trailing slash, and a file in it: for messages only.
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + '/' + name; }

    // Makes the file `name` in the folder, new (0600), to write; invalid with errno on failure.
    FileDescriptor CreateFile(const std::string& name) const;
    // Opens the file `name` in the folder to read, never through a link. Invalid on failure;
    // `found` says what stood there as OpenRegularFile's does.
    FileDescriptor OpenFile(const std::string& name, FileKind* found = nullptr) const;

private:
    bool Make();

    FileDescriptor parentFolder_;  // the user's temporary folder, walked (O_PATH)
    FileDescriptor folder_;        // the work folder itself, locked
    std::string name_;             // its name in the temporary folder
    std::string path_;
    std::string parent_;
    std::string reason_;
};
