// The document, the data set's text and the report's text save through one sequence: in a
// shared sticky folder, another user's link to a folder on the way, another user's file and a
// second name of the saver's file are refused on each road, and the saver's file stays as it was.

#include "appcore/data/data_text.h"
#include "appcore/files/zipped_document.h"
#include "base/utf8.h"
#include "tests/appcore/document_fixtures.h"
#include "tests/support/file_access_as_nobody.h"
#include "tests/support/planted_links.h"
#include "tests/support/private_temp_dir.h"
#include "tests/support/temp_folder.h"
#include "tests/support/user_database.h"
#include "imagelayer/image_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Saves to `path` by one road; the message when it was refused, empty when saved.
using Road = std::function<std::wstring(const std::wstring& path)>;

std::vector<std::pair<const char*, Road>> Roads()
{
    return {
        {"document",
         [](const std::wstring& path) {
             const ImageBitmap image = ImageBitmap::Create(8, 8, 24, false);
             const auto views = TwoWindows();
             std::wstring error;
             return WriteZippedDocument(path, image, FixedDocInfo(), Pointers(views), error) ? std::wstring() : error;
         }},
        {"data set text",
         [](const std::wstring& path) {
             DataSet set;
             set.points.emplace_back(0, 1, 1.0, 2.0);
             const SaveSetResult result = SaveSetAsText(path, set, PointFormatter(L"%g\t%g"));
             return result.outcome == TextFileOutcome::Saved ? std::wstring() : result.message;
         }},
        {"report text",
         [](const std::wstring& path) {
             std::wstring reason;
             return WriteTextFile(path, L"report", &reason) == TextFileOutcome::Saved ? std::wstring() : reason;
         }},
    };
}

TEST(SaveRoads, ASharedStickyFolderGuardsTheSaversFilesOnEveryRoad)
{
    if (geteuid() != 0) GTEST_SKIP() << "only root can make another user's files and links";
    const PrivateTempDir temp;
    chmod(temp.Path().c_str(), 01777);  // the saver's work folder goes there
    TempFolder folder;
    const PlantedLinks planted(folder, ".kpd");
    struct Trap {
        std::string what;
        fs::path path;
        std::string refusal;  // what the message ends with
    };
    std::vector<Trap> traps = {
        {"another user's file", planted.Theirs(), "\"" + planted.Theirs().string() + "\" is another user's file in a shared folder; it is not written"},
        {"a second name of the saver's file", planted.HardLink(),
         "\"" + planted.HardLink().string() + "\" has other names (hard links) in a shared folder; it is not written"},
    };
    for (const PlantedLinks::Link& link : planted.FolderLinks())
        if (!link.refused.empty())
            traps.push_back({link.what, folder.Path(link.name),
                             "\"" + folder.File(link.refused) + "\" is another user's link in a shared folder; it is not followed"});
    for (const auto& [road, save] : Roads()) {
        for (const Trap& trap : traps) {
            planted.Reset(Bytes {'o', 'l', 'd'});
            const Bytes theirs = ReadBytes(planted.Theirs());
            std::wstring message;
            {
                FileAccessAsNobody nobody;
                message = save(Utf8ToWide(trap.path.string()));
            }
            const std::string said = WideToUtf8(message);
            EXPECT_TRUE(said.ends_with(trap.refusal)) << road << ", " << trap.what << ": " << said;
            EXPECT_EQ(ReadText(planted.Victim()), "old") << road << ", " << trap.what;
            EXPECT_FALSE(fs::exists(planted.New())) << road << ", " << trap.what;
            EXPECT_EQ(ReadBytes(planted.Theirs()), theirs) << road << ", " << trap.what;
        }
    }
}

// Saves through a second name of one of the saver's private files, made in the saver's own group
// folder (02770) by another user whose primary group it is and whom the group does not list (or,
// with `colleague` false, by nobody else: the saver's user-private group), on the four roads:
// the number of roads that did otherwise than the rule says. The user database is the test's,
// read first in this process.
int RoadsMisjudgingAPrimaryGroupMembersHardLinks(bool colleague)
{
    UserDatabase users;
    users.users = {{FileSystemUser(), getegid(), "saver"}};
    if (colleague) users.users.push_back({PlantedLinks::kAnotherUser, getegid(), "colleague"});
    users.groups = {{getegid(), "saver", {}}};
    users.complete = true;
    const ListedUsers listed(users);
    auto roads = Roads();
    roads.emplace_back("picture", [](const std::wstring& path) {
        ImageBitmap image = ImageBitmap::Create(8, 8, 24, false);
        ErrorText error;
        return SaveImageFile(path.c_str(), image, error) ? std::wstring() : error;
    });
    const char* const extensions[] = {".kpd", ".txt", ".txt", ".bmp"};
    int failures = 0;
    TempFolder folder;
    const fs::path shared = folder.Path("shared");
    fs::create_directory(shared);
    chmod(shared.c_str(), 02770);
    for (size_t road = 0; road < roads.size(); ++road) {
        const fs::path own = folder.Path(std::string("private") + extensions[road]);
        const fs::path target = shared / (std::string("doc") + extensions[road]);
        WriteBytes(own, Bytes {'o', 'l', 'd'});
        chmod(own.c_str(), 0600);
        fs::create_hard_link(own, target);
        const std::string said = WideToUtf8(roads[road].second(Utf8ToWide(target.string())));
        const bool refused =
            said.ends_with("\"" + target.string() + "\" has other names (hard links) in a shared folder; it is not written");
        if (refused != colleague || (refused && ReadText(own) != "old")) {
            std::fprintf(stderr, "%s road: \"%s\"\n", roads[road].first, said.c_str());
            ++failures;
        }
        fs::remove(target);
    }
    return failures;
}

// A member by primary group belongs to the group without being listed in it: that user's hard
// link in the saver's group folder is refused on every road, as a listed member's is; the
// saver's user-private group with nobody else in it stays the saver's. In a process of the
// test's own, so the rule reads the test's user database.
TEST(SaveRoadsDeathTest, AMemberByPrimaryGroupsHardLinkIsNotWrittenOnAnyRoad)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool colleague : {true, false})
        EXPECT_EXIT(std::exit(RoadsMisjudgingAPrimaryGroupMembersHardLinks(colleague)), testing::ExitedWithCode(0), "")
            << (colleague ? "a colleague" : "nobody else");
}

}  // namespace
