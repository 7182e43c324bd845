#include "base/files/read_lock.h"

#include <sys/file.h>

#include <cerrno>

bool LockSharedForRead(int fd)
{
    if (flock(fd, LOCK_SH | LOCK_NB) == 0) return true;
    // An NFS mount without its lock manager, a file system without flock: nothing to hold.
    return errno == ENOLCK || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL;
}
