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

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace
