#pragma once
// The save's seams (base/files/save_hooks.h) for tests that any user can run: whose a file, link
// or folder counts as, whether a group has members besides the saver. Each is set while the
// object lives.

#include "base/files/save_hooks.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <utility>

class CountedOwners {
public:
    CountedOwners()
    {
        SaveHooksForTest().ownerOf = [this](const struct stat& info) {
            const auto found = owners_.find({info.st_dev, info.st_ino});
            return found == owners_.end() ? info.st_uid : found->second;
        };
    }
    ~CountedOwners() { SaveHooksForTest().ownerOf = nullptr; }
    CountedOwners(const CountedOwners&) = delete;
    CountedOwners& operator=(const CountedOwners&) = delete;

    // The file, link or folder at `path` (a link itself, not what it names) counts as `user`'s.
    void Say(const std::filesystem::path& path, uid_t user)
    {
        struct stat info {};
        if (lstat(path.c_str(), &info) == 0) owners_[{info.st_dev, info.st_ino}] = user;
    }

private:
    std::map<std::pair<dev_t, ino_t>, uid_t> owners_;
};

// Whether every group has members besides the saver, while alive.
class GroupMembers {
public:
    explicit GroupMembers(bool others) { SaveHooksForTest().groupHasOthers = [others](gid_t) { return others; }; }
    ~GroupMembers() { SaveHooksForTest().groupHasOthers = nullptr; }
    GroupMembers(const GroupMembers&) = delete;
    GroupMembers& operator=(const GroupMembers&) = delete;
};
