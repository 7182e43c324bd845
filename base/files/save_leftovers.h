#pragma once
// What a save killed halfway leaves, found again. The copy of the old content that a write in
// place keeps ("<name>.bk<n>") is named when the file then fails to open; the temporary file of a
// save (".<name>.saving-XXXXXX") is removed by the next save of that file. A running save holds
// its temporary file locked (flock) for as long as it lives, so only what no save holds goes.

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <string>
#include <vector>

// A copy of a file's old content that a killed save left, and when that content was saved (the
// copy keeps the original's modification time).
struct LeftCopy {
    std::string path;
    struct timespec modified {};
};

// The copies of `path` (UTF-8) a killed save may have left, newest first (ties in the order
// below). The save writes the file the links of `path` lead to (FollowLinks), so the copies are
// those of that file: the regular files "<file>.bk<n>" (n = 1 .. kMostBackups, fitted by
// BackupName) beside it, then those in the user's temporary folder named after the file's
// identity and name (TemporaryCopyStem with any random part), where the copy goes when the
// file's folder takes no new file. Only copies of the current user's or of the file's owner
// count: another user may plant any name in a shared folder. Links are not copies, nor is a file
// with more than one name. Empty when
// there are none, or the file is not there.
std::vector<LeftCopy> BackupsOf(const std::string& path);

// CreateUniqueFile of the name `pattern` in the folder open at `folder`, with the new file locked
// (LockMadeFile) for as long as the descriptor stays open, so RemoveLeftFiles of the same
// pattern leaves it. The lock never waits: a file another process holds exclusively (a sweep, or
// anyone who may open it) is removed and another made; so is a file a sweep took between its
// making and its lock. The descriptor, or -1 with errno set (EWOULDBLOCK when every file made was
// held) and `pattern` empty; no file is left.
int CreateHeldFile(int folder, std::string& pattern, mode_t mode);

// Removes what killed saves left in the folder open at `folder` under `pattern` (a name ending in
// "XXXXXX", as CreateHeldFile takes it), among the names that differ from it only in those six
// letters and digits: the regular files of this user's with no other name, and the folders a
// save makes there to learn a new file's mode (private, this user's, holding nothing or only an
// empty kProbeName file), that no one holds locked. Folders are left where others may rename
// entries (OthersMayRenameIn). Nothing else is opened; a folder that cannot be listed is left as
// it is. A save pays for a bounded look: only the first kMostEntriesSwept entries of the folder
// are read.
void RemoveLeftFiles(int folder, const std::string& pattern);

// Whether users besides this one may rename entries in `folder`: its owner is another user (root
// aside), or the group or others may write it and it has no sticky bit. A sweep takes no folder
// there: anyone who may rename could put one of this user's folders at the name it takes.
bool OthersMayRenameIn(const struct stat& folder);
// The entries a sweep reads. ext4 hashes every entry of each block it lists, about half a
// microsecond an entry however the names are asked for: this many cost a part of a save.
inline constexpr int kMostEntriesSwept = 1024;
// The file a save makes in its probe folder to learn a new file's mode.
inline constexpr const char* kProbeName = "probe";
