#pragma once
// A private folder for the work files of one document read or write. The user's temporary folder
// is reached by the walk (base/files/path_walk.h), so another user's link on the way is not
// followed; the folder is made there with mkdirat (a random name, mode 0400) and opened at once,
// and used only when what was opened is this user's, empty and still 0400: no folder of the
// user's that someone swapped in at the new name has that mode. From then on it is known by its
// descriptor: it is made 0700, locked and marked (a file made new in it), its files are made new
// and opened without following links, and they and the folder go by descriptor on every path.
// A folder at the new name that is not the one made is refused and left alone.
//
// A program that is killed cannot remove its folder. So each folder is locked (flock) for as
// long as its object lives, and making one first removes this user's work folders whose lock
// can be taken: no running instance owns them. Only what the program made goes: a name of the
// exact shape Make gives, a private folder of the user's with the mark and nothing but the mark
// and the work files, or an empty one of the user's still 0400 (its maker was killed before it
// opened it; an instance caught in that moment makes its folder again under another name). Nothing is swept in a temporary folder where others may rename entries
// (OthersMayRenameIn): one of the user's own folders could be put at a work folder's name there.
// As a save's sweep does, it reads only the first kMostEntriesSwept entries of a huge temporary
// folder.

#include "base/files/file_access.h"

#include <string>

// The work files a folder holds, named as the document's archive entries they become.
inline constexpr const char* kImageEntry = "image.png";
inline constexpr const char* kDataEntry = "data.xml";
// The mark a work folder gets when it is made (a file made new in it), so a sweep knows it as
// the program's.
inline constexpr const char* kWorkFolderMark = "koptra-work-folder";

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
