/*
 * Interposes fstatfs: it calls the next definition that dlsym finds, then overwrites f_type for
 * directories only, following a thread-local setting that each FoldersOn sets and restores when
 * destroyed, so nested objects unwind in order.
 */
#include "tests/support/folder_file_system.h"

#include <dlfcn.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace {

thread_local FoldersOn::FileSystem said = FoldersOn::FileSystem::AsItIs;

}  // namespace

// The test program's fstatfs: the system's, with the file system said of a folder.
extern "C" int fstatfs(int fd, struct statfs* info) noexcept
{
    using Fstatfs = int (*)(int, struct statfs*);
    static const auto system = reinterpret_cast<Fstatfs>(dlsym(RTLD_NEXT, "fstatfs"));
    const int result = system(fd, info);
    struct stat file {};
    // Files and failed calls keep the system's own answer.
    if (result == 0 && said != FoldersOn::FileSystem::AsItIs && fstat(fd, &file) == 0 && S_ISDIR(file.st_mode))
        info->f_type = said == FoldersOn::FileSystem::Memory ? TMPFS_MAGIC : EXT4_SUPER_MAGIC;
    return result;
}

FoldersOn::FoldersOn(FileSystem fileSystem) : before_(said)
{
    said = fileSystem;
}

FoldersOn::~FoldersOn()
{
    said = before_;
}
