// The failed open's paragraph on the copies a killed save left: the newest first, with the time
// its content was saved, so the user takes the right one.

#include "appcore/files/backup_notice.h"
#include "base/utf8.h"
#include "tests/support/private_temp_dir.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

std::tm At(int year, int month, int day, int hour, int minute)
{
    std::tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = -1;
    timegm(&t);  // fills in the day of the year
    return t;
}

// Three copies as their numbers list them, which is not their content's age.
std::vector<NamedCopy> ThreeCopies()
{
    return {
        {L"/d/plot.kpd.bk3", At(2026, 12, 16, 14, 2)},
        {L"/d/plot.kpd.bk1", At(2026, 12, 16, 11, 30)},
        {L"/d/plot.kpd.bk2", At(2026, 12, 3, 9, 5)},
    };
}

TEST(BackupNotice, SaysTheTimeTodayAndTheDateOnOtherDays)
{
    const std::tm now = At(2026, 12, 16, 15, 30);
    const struct {
        std::tm saved;
        const wchar_t* said;
    } rows[] = {
        {At(2026, 12, 16, 14, 2), L"14:02 today"},
        {At(2026, 12, 16, 0, 0), L"00:00 today"},
        {At(2026, 12, 15, 23, 59), L"15 December 2026, 23:59"},
        {At(2025, 12, 16, 14, 2), L"16 December 2025, 14:02"},  // the same day of another year
        {At(2026, 3, 1, 9, 5), L"1 March 2026, 09:05"},
    };
    for (const auto& row : rows) EXPECT_EQ(SavedWhen(row.saved, now), row.said);
}

TEST(BackupNotice, NamesTheNewestCopyFirstAndTheOthersAsOlder)
{
    const std::tm now = At(2026, 12, 16, 15, 30);
    EXPECT_EQ(CopiesParagraph({{L"/d/plot.kpd.bk1", At(2026, 12, 16, 14, 2)}}, 0, now),
              L"A save that did not finish may have left the file's old content in \"/d/plot.kpd.bk1\", which holds the "
              L"content of 14:02 today.");
    const std::vector<NamedCopy> three = ThreeCopies();
    EXPECT_EQ(CopiesParagraph(three, 0, now),
              L"Saves that did not finish may have left the file's old content in copies. The newest is "
              L"\"/d/plot.kpd.bk3\", which holds the content of 14:02 today. Older: \"/d/plot.kpd.bk1\" (11:30 today), "
              L"\"/d/plot.kpd.bk2\" (3 December 2026, 09:05).");
}

// A copy may itself be damaged (a restore cut off keeps a copy of the damaged file): the newest
// copy that opens comes first, the newer ones are said not to open.
TEST(BackupNotice, NamesFirstTheNewestCopyThatOpens)
{
    const std::tm now = At(2026, 12, 16, 15, 30);
    const std::vector<NamedCopy> three = ThreeCopies();
    EXPECT_EQ(CopiesParagraph(three, 1, now),
              L"Saves that did not finish may have left the file's old content in copies. The newest that opens is "
              L"\"/d/plot.kpd.bk1\", which holds the content of 11:30 today. Newer ones do not open: \"/d/plot.kpd.bk3\" "
              L"(14:02 today). Older: \"/d/plot.kpd.bk2\" (3 December 2026, 09:05).");
    EXPECT_EQ(CopiesParagraph(three, 2, now),
              L"Saves that did not finish may have left the file's old content in copies. The newest that opens is "
              L"\"/d/plot.kpd.bk2\", which holds the content of 3 December 2026, 09:05. Newer ones do not open: "
              L"\"/d/plot.kpd.bk3\" (14:02 today), \"/d/plot.kpd.bk1\" (11:30 today).");
    EXPECT_EQ(CopiesParagraph(three, 3, now),
              L"Saves that did not finish left copies of the file's old content, but none of them opens: "
              L"\"/d/plot.kpd.bk3\" (14:02 today), \"/d/plot.kpd.bk1\" (11:30 today), \"/d/plot.kpd.bk2\" "
              L"(3 December 2026, 09:05).");
    EXPECT_EQ(CopiesParagraph({three.front()}, 1, now),
              L"A save that did not finish left a copy of the file's old content, \"/d/plot.kpd.bk3\" (14:02 today), but "
              L"it does not open either.");
}

// A damaged plot.kpd and three copies whose numbers do not follow their content's age: bk3 the
// newest (itself damaged), bk1 two hours older, bk2 three days older.
bool PlantDamagedFileAndCopies(TempFolder& folder)
{
    folder.Write("plot.kpd", std::string("damaged"));
    const time_t base = 1765000000;
    const struct {
        const char* name;
        time_t modified;
        const char* content;
    } copies[] = {{"plot.kpd.bk1", base - 7200, "old"}, {"plot.kpd.bk2", base - 86400 * 3, "older"}, {"plot.kpd.bk3", base, "damaged"}};
    for (const auto& copy : copies) {
        folder.Write(copy.name, std::string(copy.content));
        const struct timespec times[2] = {{copy.modified, 0}, {copy.modified, 0}};
        if (utimensat(AT_FDCWD, folder.File(copy.name).c_str(), times, 0) != 0) return false;
    }
    return true;
}

// The box's text for copies found on the disk names them by their content's age, not their
// numbers.
TEST(BackupNotice, TheBoxNamesTheCopiesOnTheDiskNewestFirst)
{
    TempFolder folder;
    const PrivateTempDir temp;
    ASSERT_TRUE(PlantDamagedFileAndCopies(folder));
    const auto reads = [](const std::wstring&) { return true; };
    EXPECT_EQ(WithBackupsNamed(L"Failed.", folder.WidePath("other.kpd"), reads), L"Failed.");
    const std::wstring text = WithBackupsNamed(L"Failed.", folder.WidePath("plot.kpd"), reads);
    const size_t newest = text.find(folder.WidePath("plot.kpd.bk3")), older = text.find(folder.WidePath("plot.kpd.bk1")),
                 oldest = text.find(folder.WidePath("plot.kpd.bk2"));
    ASSERT_NE(oldest, std::wstring::npos) << WideToUtf8(text);
    EXPECT_TRUE(text.starts_with(L"Failed.\n\nSaves that did not finish")) << WideToUtf8(text);
    EXPECT_LT(newest, older);
    EXPECT_LT(older, oldest);
    EXPECT_LT(text.find(L"The newest is"), newest);
    EXPECT_LT(newest, text.find(L"Older:"));
}

// On the disk: the copies are tried newest first and no further than the first that opens.
TEST(BackupNotice, TriesTheCopiesNewestFirstUpToTheFirstThatOpens)
{
    TempFolder folder;
    const PrivateTempDir temp;
    ASSERT_TRUE(PlantDamagedFileAndCopies(folder));
    std::vector<std::wstring> tried;
    const std::wstring text = WithBackupsNamed(L"Failed.", folder.WidePath("plot.kpd"), [&](const std::wstring& copy) {
        tried.push_back(copy);
        return ReadText(WideToUtf8(copy)) != "damaged";
    });
    EXPECT_EQ(tried, (std::vector<std::wstring> {folder.WidePath("plot.kpd.bk3"), folder.WidePath("plot.kpd.bk1")}));
    EXPECT_NE(text.find(L"The newest that opens is \"" + folder.WidePath("plot.kpd.bk1") + L"\""), std::wstring::npos)
        << WideToUtf8(text);
    EXPECT_NE(text.find(L"Newer ones do not open: \"" + folder.WidePath("plot.kpd.bk3") + L"\""), std::wstring::npos)
        << WideToUtf8(text);
}

}  // namespace
