#pragma once
// The shared lock (flock) a program's own read holds on the file it reads, so that a save of
// that file by another window or instance, which takes the exclusive lock, refuses meanwhile
// instead of cutting the file under the read.

// Takes the shared lock on the open `fd` without waiting; it goes with the descriptor. True when
// held, and also where the file system has no locks (ENOLCK, ENOSYS, EOPNOTSUPP, EINVAL): the
// read then goes on unlocked. False with errno otherwise, EWOULDBLOCK when another holds the
// exclusive lock (a save writing the file).
bool LockSharedForRead(int fd);
