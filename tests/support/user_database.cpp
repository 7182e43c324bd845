/*
 * Replaces the process's user and group enumeration with a listed database while a ListedUsers
 * lives. With nothing listed, each set, get and end function passes through to the next definition
 * in the lookup order. Otherwise getpwent and getgrent walk the listed users or groups by their
 * own cursors, which the constructor, setpwent and setgrent reset.
 */
#include "tests/support/user_database.h"

#include <dlfcn.h>
#include <grp.h>
#include <pwd.h>

#include <optional>
#include <vector>

namespace {

std::optional<UserDatabase> listed;
size_t nextUser = 0, nextGroup = 0;
// getpwent and getgrent return pointers to these single entries, so each call overwrites what the
// previous one returned. Their strings point into listed and stay valid only while it holds.
passwd user {};
group entry {};
// The member name pointers of the last group returned, ended by nullptr as gr_mem requires.
std::vector<char*> members;

template <class Function>
Function System(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// The test program's enumeration of users and groups: the listed database's, else the system's.
extern "C" void setpwent()
{
    static const auto system = System<void (*)()>("setpwent");
    if (listed) nextUser = 0;
    else system();
}

extern "C" void endpwent()
{
    static const auto system = System<void (*)()>("endpwent");
    if (!listed) system();
}

extern "C" passwd* getpwent()
{
    static const auto system = System<passwd* (*)()>("getpwent");
    if (!listed) return system();
    // Past the last user it returns nullptr, which ends the walk until setpwent starts it over.
    if (nextUser >= listed->users.size()) return nullptr;
    auto& listedUser = listed->users[nextUser++];
    // Cleared so that fields the listing lacks are null rather than left from the previous entry.
    user = {};
    user.pw_name = listedUser.name.data();
    user.pw_uid = listedUser.uid;
    user.pw_gid = listedUser.group;
    return &user;
}

extern "C" void setgrent()
{
    static const auto system = System<void (*)()>("setgrent");
    if (listed) nextGroup = 0;
    else system();
}

extern "C" void endgrent()
{
    static const auto system = System<void (*)()>("endgrent");
    if (!listed) system();
}

extern "C" group* getgrent()
{
    static const auto system = System<group* (*)()>("getgrent");
    if (!listed) return system();
    if (nextGroup >= listed->groups.size()) return nullptr;
    auto& listedGroup = listed->groups[nextGroup++];
    members.clear();
    for (std::string& member : listedGroup.members) members.push_back(member.data());
    members.push_back(nullptr);
    entry = {};
    entry.gr_name = listedGroup.name.data();
    entry.gr_gid = listedGroup.gid;
    entry.gr_mem = members.data();
    return &entry;
}

ListedUsers::ListedUsers(UserDatabase users)
{
    listed = std::move(users);
    nextUser = nextGroup = 0;
}

ListedUsers::~ListedUsers()
{
    listed.reset();
}
