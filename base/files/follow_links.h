#pragma once
// Following the links a path leads through, by the walk a save makes (base/files/path_walk.h),
// so whatever looks for a save's files judges links as the save does.

#include <string>

// Follows every link on `path` (UTF-8), in any part of it, to the file the last one names; that
// file need not exist. `path` becomes the path as walked. False with `reason` (the system's
// words, or the refusal of another user's link in a shared sticky folder naming it) for a loop,
// a link that cannot be read, a missing folder or one the walk's rule refuses.
bool FollowLinks(std::string& path, std::string& reason);
