#pragma once
// A save's path walked one name at a time from folder descriptors, so every link on the way is
// judged, and what the save does afterwards happens relative to the folder it reached: a name
// changed after the walk cannot redirect it. Links are judged more strictly than the kernel does
// with fs.protected_symlinks on, whatever the system's setting: in a sticky folder others share
// (/tmp, a group's or another user's drop folder) only a link of the saver's own or of root's is
// followed (LinkTrustedIn), so nobody else's link there leads a save into the saver's files.

#include "base/files/file_access.h"
#include "base/files/owner_rules.h"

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
// Whose a link counts as `owners` says.
bool WalkPath(const std::string& path, WalkedPath& walked, std::string& reason,
              const OwnerRules& owners = OwnerRules::System());

// The rules of folders others share. A sticky folder the group or others may write is shared
// (the kernel's protected_regular=2 case): there a link is followed only when it is the saver's
// own or root's, never a folder owner's who is another user (the owner of a drop folder must not
// lead a save into the saver's files), and a file is written only when it is the saver's own or
// the folder owner's, as the kernel has it. Links in folders without the sticky bit are followed
// as the kernel follows them.
bool IsSharedStickyFolder(const struct stat& folder);
bool LinkTrustedIn(const struct stat& folder, const struct stat& link, const OwnerRules& owners);
bool FileTrustedIn(const struct stat& folder, const struct stat& file, const OwnerRules& owners);
// Whether users besides the saver may make or rename names in `folder`: others may write it, a
// group with another member may (a member by the group's list or as primary group), or its
// owner is another user (root aside). A file with other names is not written in place there:
// one of them may be another user's doing.
bool OthersMayWrite(const struct stat& folder, const OwnerRules& owners);
