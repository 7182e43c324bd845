// The save in folders others share, for any user who runs the tests: what another user put
// there (links, files, second names of the saver's files, a temporary file swapped by name)
// never receives the saver's content, and no save is said done whose name holds another file.
// Whose a thing counts as, and whether a group has other members, the test tells the save
// (CountedOwners); another user acts between the save's steps at its looks at names.

#include "base/files/save_file.h"
#include "tests/support/save_seams.h"
#include "tests/support/save_steps.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uid_t kAnotherUser = 12345;

std::string Save(const fs::path& path, SaveWay way, const OwnerRules& owners)
{
    SaveFile file(way, ReadFileBlock, owners);
    if (!file.Create(path.string()) || !file.Write("new", 3) || !file.Commit()) return file.Reason();
    return "";
}

// What stands at the name the saver saves to in the shared folder.
enum class Planted { Link, File, HardLink };

// Who else is in the folder's group: members besides the saver; nobody, the user database says
// (the saver's user-private group); or another user, not listed in it, whose primary group it is.
enum class Members { Others, None, ByPrimaryGroup };

// The user database for `members`, where the saver and the group `group` are "saver".
UserDatabase UsersFor(Members members, gid_t group)
{
    UserDatabase users;
    users.users = {{FileSystemUser(), group, "saver"}};
    if (members == Members::ByPrimaryGroup) users.users.push_back({kAnotherUser, group, "colleague"});
    users.groups = {{group, "saver", {}}};
    users.complete = true;
    return users;
}

TEST(SharedFolders, WhatOthersPutThereIsNotWrittenNorFollowed)
{
    const std::string link = "is another user's link in a shared folder; it is not followed";
    const std::string file = "is another user's file in a shared folder; it is not written";
    const std::string names = "has other names (hard links) in a shared folder; it is not written";
    const struct {
        const char* what;
        mode_t mode;
        bool othersFolder;  // the folder counts as another user's
        Members members;
        Planted planted;
        uid_t plantedBy;     // 0: root; kAnotherUser; else the saver
        std::string refusal;  // empty: saved, through a link to the saver's private file
    } rows[] = {
        {"a member's link in a sticky group folder", 01770, false, Members::Others, Planted::Link, kAnotherUser, link},
        {"a member's file in a sticky group folder", 01770, false, Members::Others, Planted::File, kAnotherUser, file},
        {"the owner's link in another user's drop folder", 01777, true, Members::Others, Planted::Link, kAnotherUser, link},
        {"the owner's file in another user's drop folder", 01777, true, Members::Others, Planted::File, kAnotherUser, ""},
        {"root's link in another user's drop folder", 01777, true, Members::Others, Planted::Link, 0, ""},
        {"a second name in a group folder", 02770, false, Members::Others, Planted::HardLink, 1, names},
        {"a second name in another user's folder", 0755, true, Members::None, Planted::HardLink, 1, names},
        {"a second name in a folder of the saver's own group", 02770, false, Members::None, Planted::HardLink, 1, ""},
        {"a second name in a folder of the saver's own group, another user's primary group", 02770, false,
         Members::ByPrimaryGroup, Planted::HardLink, 1, names},
        {"a member's link in a group folder without the sticky bit", 02770, false, Members::Others, Planted::Link, kAnotherUser, ""},
    };
    for (const SaveWay way : {SaveWay::ByTemporaryFile, SaveWay::InPlaceBehindCopy}) {
        for (const auto& row : rows) {
            TempFolder folder;
            const fs::path shared = folder.Path("shared"), target = shared / "doc.kpd", victim = folder.Path("private.kpd");
            fs::create_directory(shared);
            folder.Write("private.kpd", std::string("private"));
            CountedOwners owners;
            struct stat sharedFolder {};
            stat(shared.c_str(), &sharedFolder);
            if (row.members == Members::Others) owners.SayGroupsHaveOthers(true);
            else owners.SayUsers(UsersFor(row.members, sharedFolder.st_gid));
            if (row.planted == Planted::Link) fs::create_symlink(victim, target);
            if (row.planted == Planted::File) folder.Write("shared/doc.kpd", std::string("theirs"));
            if (row.planted == Planted::HardLink) fs::create_hard_link(victim, target);
            if (row.plantedBy != 1) owners.Say(target, row.plantedBy);
            if (row.othersFolder) owners.Say(shared, kAnotherUser);
            chmod(shared.c_str(), row.mode);
            const std::string reason = Save(target, way, owners);
            chmod(shared.c_str(), 0700);
            const std::string where = row.what + std::string(way == SaveWay::ByTemporaryFile ? ", by a temporary file" : ", in place");
            if (row.refusal.empty()) {
                EXPECT_EQ(reason, "") << where;
            } else {
                EXPECT_EQ(reason, "\"" + target.string() + "\" " + row.refusal) << where;
            }
            const bool written = row.refusal.empty();
            EXPECT_EQ(ReadText(victim), written && row.planted != Planted::File ? "new" : "private") << where;
            if (row.planted == Planted::File) {
                EXPECT_EQ(ReadText(target), written ? "new" : "theirs") << where;
            }
            EXPECT_EQ(FolderEntries(shared), std::vector<std::string> {"doc.kpd"}) << where << ": nothing left";
        }
    }
}

// Whether a group has members besides the saver, by the user database: only the saver's
// user-private group that nobody else is in, listed or by primary group, has none; what the
// database cannot tell counts as others.
TEST(SharedFolders, AGroupHasOthersUnlessTheDatabaseShowsItIsTheSaversAlone)
{
    constexpr uid_t kSaver = 2000;
    constexpr gid_t kOwn = 2000, kTeam = 3000;
    const auto database = [](std::vector<std::string> ownMembers, bool colleagueInOwn, bool complete) {
        UserDatabase users;
        users.users = {{kSaver, kOwn, "saver"}, {kAnotherUser, colleagueInOwn ? kOwn : kTeam, "colleague"}};
        users.groups = {{kOwn, "saver", std::move(ownMembers)}, {kTeam, "team", {}}};
        users.complete = complete;
        return users;
    };
    const struct {
        const char* what;
        UserDatabase users;
        gid_t group;
        bool others;
    } rows[] = {
        {"the saver's private group", database({}, false, true), kOwn, false},
        {"the same, listing the saver", database({"saver"}, false, true), kOwn, false},
        {"listing another user", database({"saver", "colleague"}, false, true), kOwn, true},
        {"another user's primary group too", database({}, true, true), kOwn, true},
        {"a database read in part", database({}, false, false), kOwn, true},
        {"another group (not of the saver's name)", database({}, false, true), kTeam, true},
        {"a group the database does not hold", database({}, false, true), 4000, true},
    };
    for (const auto& row : rows) EXPECT_EQ(GroupHasOthers(row.users, kSaver, row.group), row.others) << row.what;
    UserDatabase unknownSaver = database({}, false, true);
    unknownSaver.users.erase(unknownSaver.users.begin());
    EXPECT_TRUE(GroupHasOthers(unknownSaver, kSaver, kOwn)) << "the saver not in the database";
}

// A folder others may rename names in: a group folder, or a drop folder another user owns. That
// user swaps the save's temporary file for a file of their own between its steps: before the
// name is checked (the save stops there) or between the check and the rename (the check after
// it finds their file at the name). Either way the save fails and says why.
TEST(SharedFolders, ATemporaryFileSwappedByNameIsNeverSaidSaved)
{
    for (const bool dropFolder : {false, true}) {
        for (const bool exists : {false, true}) {
            for (const AtNextLook::Moment step : {AtNextLook::Moment::Before, AtNextLook::Moment::After}) {
                TempFolder folder;
                const fs::path shared = folder.Path("shared"), target = shared / "doc.kpd";
                fs::create_directory(shared);
                if (exists) folder.Write("shared/doc.kpd", std::string("old"));
                CountedOwners owners;
                owners.SayGroupsHaveOthers(true);
                if (dropFolder) owners.Say(shared, kAnotherUser);
                chmod(shared.c_str(), dropFolder ? 01777 : 02770);
                std::string reason;
                {
                    // Before the check that the temporary name holds the saver's file, or just after it.
                    const AtNextLook swap(AtNextLook::TemporaryFile(), step, [&](const std::string& path) {
                        fs::rename(path, folder.Path("moved"));
                        WriteBytes(path, Bytes {'t', 'h', 'e', 'i', 'r', 's'});
                    });
                    reason = Save(target, SaveWay::ByTemporaryFile, owners);
                }
                chmod(shared.c_str(), 0700);
                const std::string where = std::string(dropFolder ? "a drop folder" : "a group folder") +
                                          (exists ? ", a file" : ", a new file") +
                                          (step == AtNextLook::Moment::Before ? ", before the check" : ", after it");
                EXPECT_EQ(reason, kReplacedReason) << where;
                // Their file never receives the saver's content; the saver's stays where they moved it.
                EXPECT_EQ(ReadText(folder.Path("moved")), "new") << where;
                if (step == AtNextLook::Moment::After) {
                    EXPECT_EQ(ReadText(target), "theirs") << where;
                } else if (exists) {
                    EXPECT_EQ(ReadText(target), "old") << where;
                } else {
                    EXPECT_FALSE(fs::exists(target)) << where;
                }
            }
        }
    }
}

// A file written in place that another program replaces by its name meanwhile: the save that
// wrote the old file does not say the name holds its content.
TEST(SharedFolders, AFileReplacedWhileWrittenInPlaceIsNotSaidSaved)
{
    TempFolder folder;
    const fs::path target = folder.Path("doc.png");
    folder.Write("doc.png", std::string("old"));
    SaveFile file(SaveWay::InPlaceBehindCopy);
    ASSERT_TRUE(file.Create(target.string())) << file.Reason();
    ASSERT_TRUE(file.Write("new", 3));
    fs::rename(target, folder.Path("moved.png"));
    folder.Write("doc.png", std::string("theirs"));
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(file.Reason(), kReplacedReason);
    file.Abandon();
    EXPECT_EQ(ReadText(target), "theirs");
    EXPECT_EQ(ReadText(folder.Path("moved.png")), "old") << "the copy went back";
}

}  // namespace
