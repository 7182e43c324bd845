#pragma once
// The user's temporary folder, where the work files of a document and, when a file's own folder
// takes no new file, a save's temporary file and copy live. A failure there is the folder's, not
// the file's being saved or opened, so the messages name it.

#include "base/files/file_access.h"

#include <string>

// TMPDIR when set, else /tmp (UTF-8). Not looked at: a missing or unwritable folder is named by
// whatever then fails to make a file there.
std::string UsersTemporaryFolder();

// `reason` (the system's words) said of the temporary folder `folder`:
// "in the temporary folder "<folder>": <reason>".
std::string InTemporaryFolder(const std::string& folder, const std::string& reason);

// Opens the user's temporary folder (O_PATH) by the walk a save's own path takes
// (base/files/path_walk.h), so a link on the way there is judged by the same rule: another
// user's link in a shared folder never leads a save's content, nor a document's work files, into
// a folder of that user's choosing. False with `reason` said of the folder (InTemporaryFolder).
bool OpenUsersTemporaryFolder(FileDescriptor& folder, std::string& reason);
// The same walk to the temporary folder `path`, with `reason` in the system's words alone, for
// callers that name the folder themselves.
bool OpenTemporaryFolderAt(const std::string& path, FileDescriptor& folder, std::string& reason);

// Whether the file system of the open folder keeps nothing through a sync (tmpfs, ramfs): a
// copy kept there would not outlive a power loss.
bool KeepsNothingOnSync(int folder);
// OpenUsersTemporaryFolder for the copy of a file's old content that a write in place keeps: a
// folder held in memory is refused (errno EACCES) with a reason that says so.
bool OpenTemporaryFolderForCopy(FileDescriptor& folder, std::string& reason);
