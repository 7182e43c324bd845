#pragma once
// Mounts a test makes stay in a mount namespace of the test program's own, with nothing
// propagated back to the machine's: a test killed between its mount and its unmount leaves
// nothing mounted. unshare takes a process of one thread, so the program enters it before main
// (including this header is enough). Where it is refused (no root, a sanitizer's thread already
// running), MountRefusal() says why and the tests that mount skip.

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

inline std::string EnterOwnMountNamespace()
{
    const auto failed = [](const char* step) {
        return std::string("mounts are kept from the machine's mount namespace, and ") + step + ": " +
               std::strerror(errno);
    };
    if (unshare(CLONE_NEWNS) != 0) return failed("unshare(CLONE_NEWNS) failed");
    // A new namespace still shares its mounts both ways with the one it came from until made private.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return failed("making its mounts private failed");
    return "";
}

// Empty once the program has a mount namespace of its own; else why a test may not mount.
inline const std::string& MountRefusal()
{
    static const std::string refusal = EnterOwnMountNamespace();
    return refusal;
}

namespace own_mount_namespace_detail {
inline const bool entered = MountRefusal().empty();
}
