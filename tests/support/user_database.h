#pragma once
// The user database the test program's getpwent and getgrent enumerate, in place of the
// system's, while the object lives: for the rule that reads it once for the process
// (OwnerRules::GroupHasOthers, base/files/owner_rules.h), so a test runs in a process of its
// own (a death test's) and reads this database first.

#include "base/files/owner_rules.h"

class ListedUsers {
public:
    explicit ListedUsers(UserDatabase users);
    ~ListedUsers();
    ListedUsers(const ListedUsers&) = delete;
    ListedUsers& operator=(const ListedUsers&) = delete;
};
