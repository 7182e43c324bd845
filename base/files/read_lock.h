#pragma once
// The shared lock the program's own reads hold on a file while they read it, so the program's
// own save of that file (which takes the exclusive lock without waiting) refuses meanwhile
// instead of cutting the file under the read.

// Takes the shared lock (flock) on the open `fd` without waiting; it holds until the descriptor
// closes. True when the file is locked, and also where the file system keeps no locks (ENOLCK,
// ENOSYS, EOPNOTSUPP, EINVAL): the read goes on unlocked there. False with errno otherwise:
// EWOULDBLOCK when a save holds the file.
bool LockSharedForRead(int fd);
