#include "base/files/owner_rules.h"

#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>

#include <algorithm>

namespace {

// The most users, groups and group members read: a directory service may list far more than
// any save should wait for. Beyond it the database counts as read in part.
constexpr size_t kMostEntries = 200000;

}  // namespace

uid_t FileSystemUser()
{
    // setfsuid with an id nobody has changes nothing and returns the current one.
    return static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1)));
}

UserDatabase UserDatabase::Read()
{
    UserDatabase database;
    size_t entries = 0;
    bool ended = true;
    setpwent();
    for (const passwd* user; (user = getpwent());) {
        if (++entries > kMostEntries) {
            ended = false;
            break;
        }
        database.users.push_back({user->pw_uid, user->pw_gid, user->pw_name});
    }
    endpwent();
    setgrent();
    for (const group* entry; ended && (entry = getgrent());) {
        UserDatabase::Group group {entry->gr_gid, entry->gr_name, {}};
        for (char** member = entry->gr_mem; *member && entries <= kMostEntries; ++member, ++entries)
            group.members.emplace_back(*member);
        if (++entries > kMostEntries) ended = false;
        else database.groups.push_back(std::move(group));
    }
    endgrent();
    database.complete = ended;
    return database;
}

bool GroupHasOthers(const UserDatabase& users, uid_t saver, gid_t group)
{
    if (!users.complete) return true;
    const auto user = std::find_if(users.users.begin(), users.users.end(),
                                   [saver](const UserDatabase::User& each) { return each.uid == saver; });
    const auto entry = std::find_if(users.groups.begin(), users.groups.end(),
                                    [group](const UserDatabase::Group& each) { return each.gid == group; });
    if (user == users.users.end() || user->group != group || entry == users.groups.end() || entry->name != user->name)
        return true;
    const auto other = [&](const std::string& name) { return name != user->name; };
    if (std::any_of(entry->members.begin(), entry->members.end(), other)) return true;
    // A user whose primary group it is belongs to it without being listed.
    return std::any_of(users.users.begin(), users.users.end(),
                       [&](const UserDatabase::User& each) { return each.group == group && each.uid != saver; });
}

uid_t OwnerRules::OwnerOf(const struct stat& info) const
{
    return info.st_uid;
}

bool OwnerRules::GroupHasOthers(gid_t group) const
{
    static const UserDatabase users = UserDatabase::Read();
    return ::GroupHasOthers(users, FileSystemUser(), group);
}

const OwnerRules& OwnerRules::System()
{
    static const OwnerRules rules;
    return rules;
}
