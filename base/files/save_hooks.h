#pragma once
// The save's test seams (base/files/save_file.h, path_walk.h), kept out of the product headers.
// Each is empty unless a test sets it, and holds for the thread that set it.

#include <sys/types.h>

#include <functional>
#include <string>

struct stat;

struct SaveHooks {
    // Runs between the walk and the open of the file.
    std::function<void()> afterWalk;
    // Runs as the temporary file, at `path`, is put in place by its name (renamed or linked):
    // before its name is checked, and again between the check and the step, as another program
    // might act between two steps.
    enum class Step { BeforeCheck, AfterCheck };
    std::function<void(Step step, const std::string& path)> placing;
    // Whose a file, link or folder counts as, in place of its owner: so an ordinary user's run
    // checks the rules of folders others share.
    std::function<uid_t(const struct stat& info)> ownerOf;
    // Whether the group `group` has members besides the saver.
    std::function<bool(gid_t group)> groupHasOthers;
    // Whether the file system of the open folder keeps nothing through a sync (a tmpfs).
    std::function<bool(int folder)> keepsNothingOnSync;
};

// This thread's hooks.
SaveHooks& SaveHooksForTest();
