/*
 * Replaces the program's fstatat so a test can act at one moment of a save. Constructing an
 * AtNextLook makes it this thread's awaited look. Look then tests each no-follow look against its
 * match. At the first match it runs the callback before or after the system's fstatat, and the
 * wait is dropped. The destructor drops a wait that never fired.
 */
#include "tests/support/save_steps.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

// The look this thread waits for, set by the constructor and cleared when it fires or its object
// goes. Being thread_local, looks made on other threads pass straight through.
thread_local AtNextLook* awaited = nullptr;

using Fstatat = int (*)(int, const char*, struct stat*, int);

// The next fstatat after this program's own in the lookup order, found once. Every real look must
// go through it, since calling fstatat here would re-enter Look.
Fstatat SystemFstatat()
{
    static const auto system = reinterpret_cast<Fstatat>(dlsym(RTLD_NEXT, "fstatat"));
    return system;
}

// The name as a full path for the callback. An absolute name stays as it is, and any other is
// joined to the working folder or to the open folder's path. For example, a folder open at /tmp/a
// with name f gives /tmp/a/f.
std::string LookedPath(int folder, const char* name)
{
    if (name[0] == '/') return name;
    return (folder == AT_FDCWD ? std::filesystem::current_path().string() : PathOf(folder)) + "/" + name;
}

}  // namespace

struct AtNextLookCall {
    static int Look(int folder, const char* name, struct stat* info, int flags)
    {
        AtNextLook* const look = awaited;
        // Cleared first: the match and the callback look at names too, and it runs once.
        awaited = nullptr;
        // A look that follows links, or a name that doesn't match, puts the wait back for a later
        // look.
        if (!look || !(flags & AT_SYMLINK_NOFOLLOW) || !look->matches_(folder, name)) {
            awaited = look;
            return SystemFstatat()(folder, name, info, flags);
        }
        const std::string path = LookedPath(folder, name);
        if (look->moment_ == AtNextLook::Moment::Before) look->act_(path);
        const int result = SystemFstatat()(folder, name, info, flags);
        // The After callback may change errno, so the look's own errno is kept and restored for
        // the caller.
        const int error = errno;
        if (look->moment_ == AtNextLook::Moment::After) look->act_(path);
        errno = error;
        return result;
    }
};

// The test program's fstatat: the system's, with the awaited look's callback around it.
extern "C" int fstatat(int folder, const char* name, struct stat* info, int flags) noexcept
{
    return AtNextLookCall::Look(folder, name, info, flags);
}

AtNextLook::AtNextLook(Matches matches, Moment moment, Act act)
    : matches_(std::move(matches)), moment_(moment), act_(std::move(act))
{
    awaited = this;
}

AtNextLook::~AtNextLook()
{
    // A look that already fired left awaited null, and a later object may have replaced it, so
    // only this object's own wait is cleared.
    if (awaited == this) awaited = nullptr;
}

AtNextLook::Matches AtNextLook::Name(const std::string& name)
{
    return [name](int, const char* looked) { return name == looked; };
}

AtNextLook::Matches AtNextLook::TemporaryFile()
{
    return [](int folder, const char* name) {
        struct stat info {};
        // Calls the system's fstatat directly, so testing the match doesn't re-enter Look.
        return std::strstr(name, ".saving-") && SystemFstatat()(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISREG(info.st_mode);
    };
}
