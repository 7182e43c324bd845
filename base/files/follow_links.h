#pragma once
// Following the links a save's target ends in, as the kernel does with fs.protected_symlinks on,
// whatever the system's setting: in a folder every user may write that has the sticky bit (/tmp,
// a shared drop folder) only a link of the saver's own or of the folder's owner is followed, so
// another user's link there never leads a save into the saver's files.

#include <string>

// Follows the links `path` (UTF-8) ends in, however many, to the file the last one names; that
// file need not exist. False with `reason` (the system's words, or the refusal of another user's
// link naming it) for a loop, a link that cannot be read or one the rule above refuses.
bool FollowLinks(std::string& path, std::string& reason);
