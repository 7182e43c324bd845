#pragma once
// Another user's links and files in a folder every user may write that has the sticky bit (as
// /tmp), for the saves that must not follow or write them. Made as root, an owner is set with
// lchown and the saver is nobody (FileAccessAsNobody), whose private folder holds the file the
// links lead to; made by any other user, Owners() says whose each counts as (CountedOwners), for
// the saves to be given, and the saver is that user.

#include "tests/support/file_access_as_nobody.h"
#include "tests/support/save_seams.h"
#include "tests/support/temp_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

class PlantedLinks {
public:
    static constexpr uid_t kAnotherUser = 12345;

    // A link in the folder "drop" (sticky) or "open" (not sticky) that leads to the saver's file
    // "home/victim<extension>" or to "home/new<extension>", which is not there.
    struct Link {
        const char* what;
        std::string name;     // in the test's folder
        std::string refused;  // the link the rule refuses on the way; empty when it is followed
        bool dangling;
    };

    PlantedLinks(const TempFolder& folder, const std::string& extension)
        : drop_(folder.Path("drop")), home_(folder.Path("home")), extension_(extension)
    {
        chmod(folder.Root().c_str(), 0755);
        std::filesystem::create_directory(drop_);
        std::filesystem::create_directory(home_);
        chmod(drop_.c_str(), 01777);
        Own(home_, FileAccessAsNobody::kNobody);
        chmod(home_.c_str(), 0700);
        const std::filesystem::path open = folder.Path("open");
        std::filesystem::create_directory(open);
        chmod(open.c_str(), 0777);
        Plant(drop_ / ("others" + extension), Victim(), kAnotherUser);
        Plant(drop_ / ("others-dangling" + extension), home_ / ("new" + extension), kAnotherUser);
        Plant(drop_ / ("own" + extension), Victim(), FileAccessAsNobody::kNobody);
        Plant(drop_ / ("own-dangling" + extension), home_ / ("new" + extension), FileAccessAsNobody::kNobody);
        Plant(drop_ / ("folder-owners" + extension), Victim(), 0);
        Plant(drop_ / ("own-to-others" + extension), "others" + extension, FileAccessAsNobody::kNobody);
        Plant(open / ("others" + extension), Victim(), kAnotherUser);
        // Links to folders, passed on the way to the file.
        Plant(drop_ / "others-home", home_, kAnotherUser);
        Plant(drop_ / "others-root", folder.Root(), kAnotherUser);
        Plant(drop_ / "own-to-others-home", "others-home", FileAccessAsNobody::kNobody);
        Plant(drop_ / "own-home", home_, FileAccessAsNobody::kNobody);
        Plant(drop_ / "own-home-relative", "../home", FileAccessAsNobody::kNobody);
        // What stands at a name in the shared folder before a save.
        WriteBytes(Theirs(), Bytes {'t', 'h', 'e', 'i', 'r', 's'});
        Own(Theirs(), kAnotherUser);
        chmod(Theirs().c_str(), 0666);
    }

    std::vector<Link> Links() const
    {
        const std::string others = "drop/others" + extension_;
        return {
            {"another user's link", others, others, false},
            {"another user's link to no file", "drop/others-dangling" + extension_, "drop/others-dangling" + extension_, true},
            {"the saver's own link", "drop/own" + extension_, "", false},
            {"the saver's own link to no file", "drop/own-dangling" + extension_, "", true},
            {"the folder owner's link", "drop/folder-owners" + extension_, "", false},
            {"the saver's link to another user's link", "drop/own-to-others" + extension_, others, false},
            {"another user's link in a folder without the sticky bit", "open/others" + extension_, "", false},
        };
    }

    // Paths through links to folders: another user's in any part of the path is refused (the
    // first, a middle and the last folder, and one a link of the saver's own leads to); the
    // saver's own, relative or absolute, are followed.
    std::vector<Link> FolderLinks() const
    {
        const std::string victim = "victim" + extension_, added = "new" + extension_;
        return {
            {"another user's link as the last folder", "drop/others-home/" + victim, "drop/others-home", false},
            {"another user's link as the last folder, to a new file", "drop/others-home/" + added, "drop/others-home", true},
            {"another user's link as a middle folder", "drop/others-root/home/" + victim, "drop/others-root", false},
            {"another user's link first in the saver's link", "drop/own-to-others-home/" + victim, "drop/others-home", false},
            {"the saver's own link to a folder", "drop/own-home/" + victim, "", false},
            {"the saver's own relative link to a folder, to a new file", "drop/own-home-relative/" + added, "", true},
        };
    }

    // Whose each link and file counts as, for a save made by any user.
    const OwnerRules& Owners() const { return owners_; }

    // Another user's file, 0666, in the shared folder.
    std::filesystem::path Theirs() const { return drop_ / ("theirs" + extension_); }
    // A second name of the saver's file in the shared folder (made by Reset).
    std::filesystem::path HardLink() const { return drop_ / ("hard-link" + extension_); }

    std::filesystem::path Victim() const { return home_ / ("victim" + extension_); }
    std::filesystem::path New() const { return home_ / ("new" + extension_); }
    // Puts the saver's file back with `bytes` and removes the new one.
    void Reset(const Bytes& bytes) const
    {
        WriteBytes(Victim(), bytes);
        Own(Victim(), FileAccessAsNobody::kNobody);
        std::filesystem::remove(New());
        std::filesystem::remove(HardLink());
        std::filesystem::create_hard_link(Victim(), HardLink());
    }

private:
    void Own(const std::filesystem::path& path, uid_t user) const
    {
        if (geteuid() == 0) EXPECT_EQ(lchown(path.c_str(), user, user), 0) << path;
        else owners_.Say(path, user == FileAccessAsNobody::kNobody ? geteuid() : user);
    }
    void Plant(const std::filesystem::path& link, const std::filesystem::path& target, uid_t owner) const
    {
        std::filesystem::create_symlink(target, link);
        Own(link, owner);
    }

    mutable CountedOwners owners_;
    std::filesystem::path drop_, home_;
    std::string extension_;
};
