/*
 * Takes a shared flock without waiting, retries on EINTR, and counts a file system without locks
 * as success.
 */
#include "base/files/read_lock.h"

#include <sys/file.h>

#include <cerrno>

bool LockSharedForRead(int fd)
{
    int result;
    do result = flock(fd, LOCK_SH | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0) return true;
    return errno == ENOLCK || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL;
}
