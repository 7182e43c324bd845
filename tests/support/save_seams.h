#pragma once
// Answers for the rules of folders others share (base/files/owner_rules.h) in tests that any
// user can run, passed to a save (SaveFile) in place of the system's: whose a file, link or
// folder counts as, and whether a group has members besides the saver.

#include "base/files/owner_rules.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <utility>

class CountedOwners : public OwnerRules {
public:
    // The file, link or folder at `path` (a link itself, not what it names) counts as `user`'s.
    void Say(const std::filesystem::path& path, uid_t user)
    {
        struct stat info {};
        if (lstat(path.c_str(), &info) == 0) owners_[{info.st_dev, info.st_ino}] = user;
    }
    // Whether every group has members besides the saver.
    void SayGroupsHaveOthers(bool others) { groupsHaveOthers_ = others; }
    // The user database the system's rule reads, in place of the system's.
    void SayUsers(UserDatabase users) { users_ = std::move(users); }

    uid_t OwnerOf(const struct stat& info) const override
    {
        const auto found = owners_.find({info.st_dev, info.st_ino});
        return found == owners_.end() ? info.st_uid : found->second;
    }
    bool GroupHasOthers(gid_t group) const override
    {
        if (groupsHaveOthers_) return *groupsHaveOthers_;
        return users_ ? ::GroupHasOthers(*users_, FileSystemUser(), group) : OwnerRules::GroupHasOthers(group);
    }

private:
    std::map<std::pair<dev_t, ino_t>, uid_t> owners_;
    std::optional<bool> groupsHaveOthers_;
    std::optional<UserDatabase> users_;
};
