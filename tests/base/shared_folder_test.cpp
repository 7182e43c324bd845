// The save in folders others share, for any user who runs the tests: what another user put
// there (links, files, second names of the saver's files, a temporary file swapped by name)
// never receives the saver's content, and no save is said done whose name holds another file.
// Whose a thing counts as, and whether a group has other members, the save's seams say.

#include "base/files/save_file.h"
#include "base/files/save_hooks.h"
#include "tests/support/save_seams.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr uid_t kAnotherUser = 12345;

std::string Save(const fs::path& path, SaveWay way)
{
    SaveFile file(way);
    if (!file.Create(path.string()) || !file.Write("new", 3) || !file.Commit()) return file.Reason();
    return "";
}

// What stands at the name the saver saves to in the shared folder.
enum class Planted { Link, File, HardLink };

TEST(SharedFolders, WhatOthersPutThereIsNotWrittenNorFollowed)
{
    const std::string link = "is another user's link in a shared folder; it is not followed";
    const std::string file = "is another user's file in a shared folder; it is not written";
    const std::string names = "has other names (hard links) in a shared folder; it is not written";
    const struct {
        const char* what;
        mode_t mode;
        bool othersFolder;  // the folder counts as another user's
        bool groupHasOthers;
        Planted planted;
        uid_t plantedBy;     // 0: root; kAnotherUser; else the saver
        std::string refusal;  // empty: saved, through a link to the saver's private file
    } rows[] = {
        {"a member's link in a sticky group folder", 01770, false, true, Planted::Link, kAnotherUser, link},
        {"a member's file in a sticky group folder", 01770, false, true, Planted::File, kAnotherUser, file},
        {"the owner's link in another user's drop folder", 01777, true, true, Planted::Link, kAnotherUser, link},
        {"the owner's file in another user's drop folder", 01777, true, true, Planted::File, kAnotherUser, ""},
        {"root's link in another user's drop folder", 01777, true, true, Planted::Link, 0, ""},
        {"a second name in a group folder", 02770, false, true, Planted::HardLink, 1, names},
        {"a second name in another user's folder", 0755, true, false, Planted::HardLink, 1, names},
        {"a second name in a folder of the saver's own group", 02770, false, false, Planted::HardLink, 1, ""},
        {"a member's link in a group folder without the sticky bit", 02770, false, true, Planted::Link, kAnotherUser, ""},
    };
    for (const SaveWay way : {SaveWay::ByTemporaryFile, SaveWay::InPlaceBehindCopy}) {
        for (const auto& row : rows) {
            TempFolder folder;
            const fs::path shared = folder.Path("shared"), target = shared / "doc.kpd", victim = folder.Path("private.kpd");
            fs::create_directory(shared);
            folder.Write("private.kpd", std::string("private"));
            CountedOwners owners;
            GroupMembers members(row.groupHasOthers);
            if (row.planted == Planted::Link) fs::create_symlink(victim, target);
            if (row.planted == Planted::File) folder.Write("shared/doc.kpd", std::string("theirs"));
            if (row.planted == Planted::HardLink) fs::create_hard_link(victim, target);
            if (row.plantedBy != 1) owners.Say(target, row.plantedBy);
            if (row.othersFolder) owners.Say(shared, kAnotherUser);
            chmod(shared.c_str(), row.mode);
            const std::string reason = Save(target, way);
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

// A folder others may rename names in: a group folder, or a drop folder another user owns. That
// user swaps the save's temporary file for a file of their own between its steps: before the
// name is checked (the save stops there) or between the check and the rename (the check after
// it finds their file at the name). Either way the save fails and says why.
TEST(SharedFolders, ATemporaryFileSwappedByNameIsNeverSaidSaved)
{
    for (const bool dropFolder : {false, true}) {
        for (const bool exists : {false, true}) {
            for (const SaveHooks::Step step : {SaveHooks::Step::BeforeCheck, SaveHooks::Step::AfterCheck}) {
                TempFolder folder;
                const fs::path shared = folder.Path("shared"), target = shared / "doc.kpd";
                fs::create_directory(shared);
                if (exists) folder.Write("shared/doc.kpd", std::string("old"));
                CountedOwners owners;
                GroupMembers members(true);
                if (dropFolder) owners.Say(shared, kAnotherUser);
                chmod(shared.c_str(), dropFolder ? 01777 : 02770);
                SaveHooksForTest().placing = [&](SaveHooks::Step at, const std::string& path) {
                    if (at != step) return;
                    fs::rename(path, folder.Path("moved"));
                    WriteBytes(path, Bytes {'t', 'h', 'e', 'i', 'r', 's'});
                };
                const std::string reason = Save(target, SaveWay::ByTemporaryFile);
                SaveHooksForTest().placing = nullptr;
                chmod(shared.c_str(), 0700);
                const std::string where = std::string(dropFolder ? "a drop folder" : "a group folder") +
                                          (exists ? ", a file" : ", a new file") +
                                          (step == SaveHooks::Step::BeforeCheck ? ", before the check" : ", after it");
                EXPECT_EQ(reason, kReplacedReason) << where;
                // Their file never receives the saver's content; the saver's stays where they moved it.
                EXPECT_EQ(ReadText(folder.Path("moved")), "new") << where;
                if (step == SaveHooks::Step::AfterCheck) {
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
