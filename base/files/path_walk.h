#pragma once
// A save's path walked one name at a time from folder descriptors, so every link on the way is
// judged, and what the save does afterwards happens relative to the folder it reached: a name
// changed after the walk cannot redirect it. Links are followed as the kernel does with
// fs.protected_symlinks on, whatever the system's setting: in a folder every user may write that
// has the sticky bit (/tmp, a shared drop folder) only a link of the saver's own or of the
// folder's owner is followed, so another user's link there never leads a save into the saver's
// files.

#include "base/files/file_access.h"

#include <sys/stat.h>

#include <string>

// Where a walk ended: the folder (an O_PATH descriptor) that holds the file, the file's name in
// it (nothing need stand there) and the path as walked, for messages and names made beside it.
struct WalkedPath {
    FileDescriptor folder;
    std::string name;
    std::string path;
};

// Walks `path` (UTF-8): links in any part of it, however many (up to the kernel's 40), relative
// or absolute, are followed under the rule above; the last part, once no link, is where the walk
// ends. False with `reason` (the system's words, or the refusal naming another user's link) for
// a loop, a missing or unreadable folder, a link the rule refuses, or a path that names a folder
// by its form (ending in "/", "." or ".."); errno is the system's, EACCES for the refused link.
bool WalkPath(const std::string& path, WalkedPath& walked, std::string& reason);

// The user the kernel checks file access as (the file-system user).
uid_t FileSystemUser();
// Whether `folder` is one every user may write that has the sticky bit.
bool IsSharedStickyFolder(const struct stat& folder);
// The kernel's rule for a link or file of `owner` in `folder`: in a shared sticky folder only the
// saver's own and the folder owner's are trusted.
bool TrustedInFolder(const struct stat& folder, uid_t owner);
