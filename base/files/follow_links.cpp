/*
 * Replaces a path with its links followed, by the same walk a save makes.
 */
#include "base/files/follow_links.h"

#include "base/files/path_walk.h"

bool FollowLinks(std::string& path, std::string& reason)
{
    WalkedPath walked;
    if (!WalkPath(path, walked, reason)) return false;
    path = std::move(walked.path);
    return true;
}
