// The copies of a file's old content that a killed save left, found beside it and in the user's
// temporary folder; what only looks like one is not named.

#include "base/files/save_leftovers.h"
#include "base/files/sibling_name.h"
#include "tests/support/fifo_watchdog.h"
#include "tests/support/private_temp_dir.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(BackupsOf, NamesTheRegularCopiesBesideTheFileAndTheSaversOwnInTheTemporaryFolder)
{
    TempFolder folder;
    const PrivateTempDir temp;
    const std::string path = folder.File("doc.kpd");
    folder.Write("doc.kpd", std::string("damaged"));
    EXPECT_EQ(BackupsOf(path), std::vector<std::string> {});

    folder.Write("doc.kpd.bk1", std::string("old"));
    folder.Write("doc.kpd.bk3", std::string("older"));  // bk2 went: the search goes on past a gap
    fs::create_symlink("doc.kpd.bk1", folder.Path("doc.kpd.bk2"));  // a link is no copy
    fs::create_directory(folder.Path("doc.kpd.bk4"));
    ASSERT_FALSE(MakeFifo(folder, "doc.kpd.bk5").empty());
    folder.Write("doc.kpd.bk999", std::string("the last"));
    folder.Write("doc.kpd.bk1000", std::string("beyond what a save makes"));
    folder.Write("other.kpd.bk1", std::string("another file's"));
    WriteBytes(temp.Path() / "doc.kpd.bk2", Bytes {'o'});  // the folder took no new file
    EXPECT_EQ(BackupsOf(path), (std::vector<std::string> {folder.File("doc.kpd.bk1"), folder.File("doc.kpd.bk3"),
                                                            folder.File("doc.kpd.bk999"),
                                                            (temp.Path() / "doc.kpd.bk2").string()}));

    // Another user's copy in the shared temporary folder is not this file's.
    if (geteuid() == 0) {
        ASSERT_EQ(chown((temp.Path() / "doc.kpd.bk2").c_str(), 12345, 12345), 0);
        EXPECT_EQ(BackupsOf(path).size(), 3u);
    }

    // A file in the temporary folder itself is named once.
    const std::string inTemp = (temp.Path() / "doc.kpd").string();
    EXPECT_EQ(BackupsOf(inTemp), std::vector<std::string> {inTemp + ".bk2"});
}

TEST(BackupsOf, FindsTheFittedNameOfAFullLengthFile)
{
    TempFolder folder;
    const PrivateTempDir temp;
    const std::string path = folder.File(std::string(255, 'a'));
    const std::string copy = BackupName(path, 1);
    ASSERT_NE(NameOf(copy), std::string(255, 'a') + ".bk1");
    WriteBytes(fs::path(copy), Bytes {'o'});
    EXPECT_EQ(BackupsOf(path), std::vector<std::string> {copy});
}

}  // namespace
