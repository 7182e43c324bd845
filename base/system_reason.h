#pragma once
// How a failure the system caused is told: the program's own message first, then the system's
// words for the cause on a line of their own, so the user learns what to mend (a full disk, a
// missing folder, a file-size limit).

#include <string>

// The reason given for a path that names a folder, a FIFO or a device where a file was wanted.
inline constexpr const char* kNotRegularReason = "not a regular file";
// The reason given when a save finds the file locked (flock). Any user who may read the file
// can lock it, so the lock says only that another program holds it, not that it saves.
inline constexpr const char* kLockedReason = "the file is locked by another program";

// errno after a failed call, or EIO for one that failed without setting it.
int FailureErrno();

// The system's words for an errno value ("No space left on device").
std::string SystemReason(int error);

// "<message>\n\n<reason>", with the file named before the reason ("\"<path>\": <reason>") when
// the message does not name it. An empty reason, or a message that already ends with it, leaves
// the message as it is.
std::wstring WithSystemReason(const std::wstring& message, const std::wstring& path, const std::wstring& reason);
