#pragma once
// Whose a file counts as and whether a group has members besides the saver: what the rules of
// folders others share (base/files/path_walk.h) ask of the system. A save asks
// OwnerRules::System() unless its caller passes other answers (SaveFile).

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

// The user the kernel checks file access as (the file-system user).
uid_t FileSystemUser();

// What the user database holds that the group rule asks: every user's name and primary group,
// every group's name and listed members.
struct UserDatabase {
    struct User {
        uid_t uid;
        gid_t group;
        std::string name;
    };
    struct Group {
        gid_t gid;
        std::string name;
        std::vector<std::string> members;
    };
    std::vector<User> users;
    std::vector<Group> groups;
    // Whether both were read to their end within the bound (a directory service may hold more
    // than a save should read, or not list its entries at all).
    bool complete = false;

    // The system's (getpwent, getgrent), read to at most a bounded number of entries.
    static UserDatabase Read();
};

// Whether `group` has a member besides `saver` by `users`: only the saver's user-private group
// (its primary group, of its name, listing nobody else and nobody else's primary group) has
// none. What the database cannot tell (an entry missing, a database read in part) counts as
// others.
bool GroupHasOthers(const UserDatabase& users, uid_t saver, gid_t group);

class OwnerRules {
public:
    virtual ~OwnerRules() = default;
    // Whose the file, link or folder `info` describes counts as: its owner.
    virtual uid_t OwnerOf(const struct stat& info) const;
    // Whether `group` has a member besides the file-system user, by the user database read once
    // for the process (GroupHasOthers above).
    virtual bool GroupHasOthers(gid_t group) const;

    static const OwnerRules& System();
};
