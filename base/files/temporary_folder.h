#pragma once
// The user's temporary folder, where the work files of a document and, when a file's own folder
// takes no new file, a save's temporary file and copy live. A failure there is the folder's, not
// the file's being saved or opened, so the messages name it.

#include <string>

// TMPDIR when set, else /tmp (UTF-8). Not looked at: a missing or unwritable folder is named by
// whatever then fails to make a file there.
std::string UsersTemporaryFolder();

// `reason` (the system's words) said of the temporary folder `folder`:
// "in the temporary folder "<folder>": <reason>".
std::string InTemporaryFolder(const std::string& folder, const std::string& reason);
