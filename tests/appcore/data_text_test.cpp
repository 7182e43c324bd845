#include "appcore/data/data_text.h"
#include "base/utf8.h"
#include "tests/support/fifo_watchdog.h"
#include "tests/support/file_access_as_nobody.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The test program's renameat2: while `fileAppears` is set, a file of someone else's appears at a
// new name just before the save takes it, so the save's last step is refused.
thread_local bool fileAppears = false;

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) noexcept
{
    using Renameat2 = int (*)(int, const char*, int, const char*, unsigned int);
    static const auto system = reinterpret_cast<Renameat2>(dlsym(RTLD_NEXT, "renameat2"));
    if (fileAppears && (flags & RENAME_NOREPLACE)) {
        const int fd = openat(toFolder, to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            (void)!write(fd, "theirs", 6);
            close(fd);
        }
    }
    return system(fromFolder, from, toFolder, to, flags);
}

namespace {

const PointFormatter kTab(L"%g\t%g");

// What a copy hands on.
struct Collected : TextPieces {
    void Expect(size_t bytes) override
    {
        expected.push_back(bytes);
        piecesBeforeExpect = pieces.size();
    }
    void Take(std::string_view piece) override
    {
        pieces.emplace_back(piece);
        text += piece;
    }
    std::vector<size_t> expected;
    size_t piecesBeforeExpect = 0;
    std::vector<std::string> pieces;
    std::string text;
};

std::string SelectedPointsText(const DataSets& sets, const PointFormatter& format, int& count)
{
    Collected c;
    count = WriteSelectedPointsText(sets, format, c);
    return c.text;
}
std::string SetText(const DataSet& set, const PointFormatter& format)
{
    Collected c;
    WriteSetText(set, format, c);
    return c.text;
}
std::string AllSetsText(const std::vector<DataSet>& sets, const PointFormatter& format)
{
    Collected c;
    WriteAllSetsText(sets, format, c);
    return c.text;
}

DataSet SetOf(const std::wstring& name, std::initializer_list<double> xs)
{
    DataSet set;
    set.name = name;
    for (double x : xs)
        set.points.emplace_back(0, static_cast<int>(x), x, -x);
    return set;
}

TEST(DataTextTest, SelectionInListOrderAndItsStatus)
{
    DataSets sets;
    sets.EditCurrent() = SetOf(L"a", {0, 1, 2, 3, 4});
    sets.Normalize();
    sets.Select(4);
    sets.Select(1);
    int count = -1;
    EXPECT_EQ(SelectedPointsText(sets, kTab, count), "1\t-1\r\n4\t-4\r\n");
    EXPECT_EQ(count, 2);
    EXPECT_EQ(CopiedSelectionStatus(count), L"2 selected data points  copied to clipboard");
    EXPECT_EQ(CopiedSelectionStatus(1), L"1 selected data point  copied to clipboard");

    sets.DeselectAll();
    EXPECT_EQ(SelectedPointsText(sets, kTab, count), "");
    EXPECT_EQ(count, 0);
    EXPECT_EQ(SetText(sets.Current(), kTab), "0\t-0\r\n1\t-1\r\n2\t-2\r\n3\t-3\r\n4\t-4\r\n");
    EXPECT_EQ(SetText(DataSet(1), kTab), "");
}

// The copies are UTF-8, written without the wide text: the same characters as the formatter's,
// whether it prints the numbers itself or through the C library.
TEST(DataTextTest, CopiesHoldTheFormattersTextAsUtf8)
{
    const DataSet set = SetOf(L"a", {0.5, -1234.5678, 1e-7});
    for (const wchar_t* format : {L"x=%g \u00b5m\t%%\U0001F600%G", L"%.3f \u00b0 %-9.2e|"}) {
        const PointFormatter formatter(format);
        std::wstring lines;
        for (const DataPoint& p : set.points) lines += formatter.Format(p.dx, p.dy) + L"\r\n";
        EXPECT_EQ(Utf8ToWide(SetText(set, formatter)), lines) << format;
        EXPECT_EQ(Utf8ToWide(AllSetsText({set}, formatter)), lines) << format;
    }
    // A long copy comes in several pieces, each of whole lines, so a character is never cut;
    // before them, once, about the size of the whole.
    DataSet large;
    for (int i = 0; i < 20000; ++i) large.points.emplace_back(0, 0, i, -i);
    const PointFormatter micro(L"%g \u00b5\t%g");
    Collected c;
    WriteSetText(large, micro, c);
    EXPECT_GT(c.pieces.size(), 1u);
    for (const std::string& piece : c.pieces) EXPECT_EQ(piece.substr(piece.size() - 2), "\r\n");
    EXPECT_EQ(c.text.substr(0, 17), "0 \u00b5\t0\r\n1 \u00b5\t-1\r\n");
    ASSERT_EQ(c.expected.size(), 1u);
    EXPECT_GT(c.expected[0], c.text.size() * 9 / 10);
    EXPECT_LT(c.expected[0], c.text.size() * 5 / 4);
}

TEST(DataTextTest, AllSetsSideBySideWithTheDefaultFormat)
{
    const PointFormatter defaultFormat(BuildPrintfFormat(L"\\X\\t\\Y", 2, 2).format);
    const std::vector<DataSet> sets = {SetOf(L"a", {1, 2}), SetOf(L"b", {}), SetOf(L"c", {5, 6, 7})};
    const std::wstring text = Utf8ToWide(AllSetsText(sets, defaultFormat));
    const std::wstring p1 = defaultFormat.Format(1, -1), p2 = defaultFormat.Format(2, -2);
    const std::wstring p5 = defaultFormat.Format(5, -5), p6 = defaultFormat.Format(6, -6),
                       p7 = defaultFormat.Format(7, -7);
    EXPECT_EQ(text, p1 + L"\t\t\t" + p5 + L"\r\n" +  //
                        p2 + L"\t\t\t" + p6 + L"\r\n" +  //
                        L"\t\t\t\t" + p7 + L"\r\n");
    // Every line has the same number of columns: two per set.
    size_t start = 0;
    for (int line = 0; line < 3; ++line) {
        const size_t end = text.find(L"\r\n", start);
        EXPECT_EQ(std::count(text.begin() + start, text.begin() + end, L'\t'), 5) << line;
        start = end + 2;
    }
    EXPECT_EQ(AllSetsText({DataSet(1), DataSet(2)}, defaultFormat), "");
}

// The copies' text made a line at a time on one thread: what the blocks made at once must add
// up to. `selected` null takes every point.
std::string OneLineAtATime(const DataSet& set, const std::vector<uint8_t>* selected = nullptr)
{
    std::string text;
    for (size_t i = 0; i < set.points.size(); ++i)
        if (!selected || (*selected)[i]) {
            kTab.AppendUtf8To(text, set.points[i].dx, set.points[i].dy);
            text += "\r\n";
        }
    return text;
}
std::string RowsAtATime(const std::vector<DataSet>& sets)
{
    size_t rows = 0;
    for (const DataSet& set : sets) rows = std::max(rows, set.points.size());
    std::string text;
    for (size_t r = 0; r < rows; ++r) {
        for (size_t k = 0; k < sets.size(); ++k) {
            text += k > 0 ? "\t" : "";
            if (r < sets[k].points.size()) kTab.AppendUtf8To(text, sets[k].points[r].dx, sets[k].points[r].dy);
            else text += '\t';
        }
        text += "\r\n";
    }
    return text;
}

// Long texts compared without printing them whole: where they part, and a few lines from there.
::testing::AssertionResult SameText(const std::string& got, const std::string& want)
{
    const size_t at = static_cast<size_t>(std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin());
    if (at == got.size() && at == want.size()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the text parts at byte " << at << " of " << want.size() << ": \""
                                         << got.substr(at, 40) << "\" instead of \"" << want.substr(at, 40) << "\"";
}

// Points whose lines all differ, so a block out of place shows.
DataSet Numbered(size_t count, double offset = 0)
{
    DataSet set;
    for (size_t i = 0; i < count; ++i) set.points.emplace_back(0, 0, offset + static_cast<double>(i), -0.37 * static_cast<double>(i));
    return set;
}

// What every copy promises however its blocks fall: the size once before the first piece, near
// the whole, and pieces of whole lines.
void ExpectWholePieces(const Collected& c, const std::string& what)
{
    if (c.text.empty()) {
        EXPECT_TRUE(c.expected.empty()) << what;
        return;
    }
    ASSERT_EQ(c.expected.size(), 1u) << what;
    EXPECT_EQ(c.piecesBeforeExpect, 0u) << what;
    EXPECT_GE(c.expected[0], c.text.size() * 9 / 10) << what;
    EXPECT_LE(c.expected[0], c.text.size() * 5 / 4) << what;
    for (const std::string& piece : c.pieces) EXPECT_EQ(piece.substr(piece.size() - 2), "\r\n") << what;
}

// The blocks are made at once, a window at a time, and handed on in order: the text is the one of
// a line at a time wherever the block and window edges fall.
TEST(DataTextTest, BlocksMadeAtOnceAddUpToTheTextOfOneLineAtATime)
{
    constexpr size_t B = kCopyBlockPoints, W = kCopyWindowBlocks * kCopyBlockPoints;
    for (size_t n : {size_t{1}, B - 1, B, B + 1, 3 * B + 7, W - 1, W, W + 1, 2 * W + B + 1}) {
        const DataSet set = Numbered(n);
        Collected c;
        WriteSetText(set, kTab, c);
        EXPECT_TRUE(SameText(c.text, OneLineAtATime(set))) << n;
        ExpectWholePieces(c, "set of " + std::to_string(n));
    }

    // Sets of unequal length ending on either side of a block's and a window's edge.
    const size_t rows = B / 3;  // a block's rows for three sets
    const std::vector<std::vector<size_t>> lengths = {
        {rows - 1, rows, rows + 1}, {0, kCopyWindowBlocks * rows + 1, 5}, {2 * rows + 1, 1, kCopyWindowBlocks * rows - 1}};
    for (const std::vector<size_t>& sizes : lengths) {
        std::vector<DataSet> sets;
        for (size_t k = 0; k < sizes.size(); ++k) sets.push_back(Numbered(sizes[k], 1e6 * static_cast<double>(k)));
        Collected c;
        WriteAllSetsText(sets, kTab, c);
        const std::string what = "sets of " + std::to_string(sizes[0]) + ", " + std::to_string(sizes[1]) + ", " + std::to_string(sizes[2]);
        EXPECT_TRUE(SameText(c.text, RowsAtATime(sets))) << what;
        ExpectWholePieces(c, what);
    }

    // A selection spanning blocks and windows, with blocks that select nothing, and one whose
    // first window selects nothing: the size is then told before the first piece of the next.
    DataSets sets;
    sets.EditCurrent() = Numbered(2 * W + 3);
    sets.Normalize();
    const std::function<bool(size_t)> selections[] = {
        [](size_t i) { return i % 3 == 0 && (i < B || i >= 3 * B); },
        [](size_t i) { return i >= W - 1 && i <= W + B; },
        [](size_t i) { return i >= W; },
    };
    for (size_t s = 0; s < std::size(selections); ++s) {
        std::vector<uint8_t>& flags = sets.EditSelectionFlags();
        for (size_t i = 0; i < flags.size(); ++i) flags[i] = selections[s](i) ? 1 : 0;
        const std::vector<uint8_t> selected = flags;
        Collected c;
        const int count = WriteSelectedPointsText(sets, kTab, c);
        EXPECT_TRUE(SameText(c.text, OneLineAtATime(sets.Current(), &selected))) << "selection " << s;
        EXPECT_EQ(count, static_cast<int>(std::count(selected.begin(), selected.end(), 1))) << "selection " << s;
        ExpectWholePieces(c, "selection " + std::to_string(s));
    }
}

TEST(DataTextTest, ReportNamesEverySetAsItStands)
{
    const std::vector<DataSet> sets = {SetOf(L"50% \u00e9t\u00e9\tx", {1}), SetOf(L"empty", {})};
    EXPECT_EQ(ReportText(sets, kTab), L"Data summary\r\n\r\n"
                                      L"\r\n50% \u00e9t\u00e9\tx\r\n\r\n1\t-1\r\n"
                                      L"\r\nempty\r\n\r\n<empty>\r\n");
}

TEST(SaveSetAsTextTest, WritesUtf8WithCrLfAndNoByteOrderMark)
{
    TempFolder folder;
    const std::wstring path = folder.WidePath("set \u00e9.txt");
    const PointFormatter percent(L"%g%% \u00b5\t%g");  // output lines holding '%' are written unchanged
    const SaveSetResult r = SaveSetAsText(path, SetOf(L"a", {1, 2}), percent);
    EXPECT_EQ(r.outcome, TextFileOutcome::Saved);
    EXPECT_TRUE(r.message.empty());
    EXPECT_EQ(r.status, L"2 data points saved to \"" + path + L"\".");
    EXPECT_EQ(ReadText(folder.Path("set \u00e9.txt")), "1% \xc2\xb5\t-1\r\n2% \xc2\xb5\t-2\r\n");

    EXPECT_EQ(WriteTextFile(path, L"r\u00e9port\r\n"), TextFileOutcome::Saved);
    EXPECT_EQ(ReadText(folder.Path("set \u00e9.txt")), "r\xc3\xa9port\r\n");
}

TEST(SaveSetAsTextTest, ThroughALinkTheFileItNamesIsReplacedAndTheLinkStays)
{
    TempFolder folder;
    folder.Write("real.txt", std::string("old"));
    std::filesystem::create_symlink("real.txt", folder.Path("link.txt"));
    EXPECT_EQ(SaveSetAsText(folder.WidePath("link.txt"), SetOf(L"a", {1}), kTab).outcome, TextFileOutcome::Saved);
    EXPECT_TRUE(std::filesystem::is_symlink(folder.Path("link.txt")));
    EXPECT_EQ(ReadText(folder.Path("real.txt")), "1\t-1\r\n");
    EXPECT_EQ(WriteTextFile(folder.WidePath("link.txt"), L"report"), TextFileOutcome::Saved);
    EXPECT_TRUE(std::filesystem::is_symlink(folder.Path("link.txt")));
    EXPECT_EQ(ReadText(folder.Path("real.txt")), "report");
}

// Nothing is written into a FIFO or a device, and nothing waits for a FIFO's reader.
TEST(SaveSetAsTextTest, OpenFailuresSayDataNotSaved)
{
    TempFolder folder;
    std::filesystem::create_directory(folder.Path("dir"));
    const std::wstring fifo = MakeFifo(folder, "pipe.txt");
    ASSERT_FALSE(fifo.empty());
    std::filesystem::create_symlink("pipe.txt", folder.Path("to-pipe.txt"));
    HangWatchdog watchdog;
    const std::wstring notRegular = L"not a regular file";
    const struct { std::wstring path, reason; } cases[] = {
        {folder.WidePath("dir"), notRegular},
        {folder.WidePath("missing/x.txt"), L"No such file or directory"},
        {fifo, notRegular},
        {folder.WidePath("to-pipe.txt"), notRegular},
        {L"/dev/null", notRegular},
    };
    for (const auto& c : cases) {
        const SaveSetResult r = SaveSetAsText(c.path, SetOf(L"a", {1}), kTab);
        EXPECT_EQ(r.outcome, TextFileOutcome::OpenFailed);
        EXPECT_EQ(r.message, L"Failed to open file \"" + c.path +
                                 L"\" for writing data points as text. Unable to save.\n\n" + c.reason);
        EXPECT_EQ(r.status, L"Data not saved");
        std::wstring reason;
        EXPECT_EQ(WriteTextFile(c.path, L"x", &reason), TextFileOutcome::OpenFailed);
        EXPECT_EQ(reason, c.reason);
    }
}

TEST(SaveSetAsTextTest, FullDiskIsReportedAndLeavesTheOldFileWhole)
{
    TempFolder folder;
    const std::wstring path = folder.Write("full.txt", std::string("the old text"));
    // Few short lines are written only at the end; many are written on the way.
    DataSet small = SetOf(L"a", {1, 2, 3});
    DataSet large;
    for (int i = 0; i < 20000; ++i)
        large.points.emplace_back(i, i, i, i);
    for (const DataSet* set : {&small, &large}) {
        SaveSetResult r;
        {
            FileSizeLimit limit(4);
            r = SaveSetAsText(path, *set, kTab);
        }
        EXPECT_EQ(r.outcome, TextFileOutcome::WriteFailed) << set->Count();
        EXPECT_EQ(r.message, L"Failed to write to file \"" + path + L"\". Unable to continue saving.\n\nFile too large");
        EXPECT_EQ(r.status, L"Data not saved");
        EXPECT_EQ(ReadText(folder.Path("full.txt")), "the old text");
    }
    TextFileOutcome outcome;
    {
        FileSizeLimit limit(4);
        outcome = WriteTextFile(path, L"more than four bytes");
    }
    EXPECT_EQ(outcome, TextFileOutcome::WriteFailed);
    EXPECT_EQ(ReadText(folder.Path("full.txt")), "the old text");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Root()), {}), 1);
}

// Every line written, the last step refused: the box says what refused it, not that a write
// failed, and the file that appeared is left as it is.
TEST(SaveSetAsTextTest, ARefusedLastStepSaysWhatRefusedIt)
{
    TempFolder folder;
    const std::wstring set = folder.WidePath("set.txt"), report = folder.WidePath("report.txt");
    SaveSetResult result;
    std::wstring reason;
    TextFileOutcome outcome;
    fileAppears = true;
    result = SaveSetAsText(set, SetOf(L"a", {1, 2}), kTab);
    outcome = WriteTextFile(report, L"report", &reason);
    fileAppears = false;
    EXPECT_EQ(result.outcome, TextFileOutcome::NotPutInPlace);
    EXPECT_EQ(result.message, L"The data points could not be saved as \"" + set + L"\".\n\na file appeared at " + set +
                                  L" while saving");
    EXPECT_EQ(result.status, L"Data not saved");
    EXPECT_EQ(outcome, TextFileOutcome::NotPutInPlace);
    EXPECT_EQ(reason, L"a file appeared at " + report + L" while saving");
    EXPECT_EQ(ReadText(folder.Path("set.txt")), "theirs");
    EXPECT_EQ(ReadText(folder.Path("report.txt")), "theirs");
    EXPECT_EQ(FolderEntries(folder.Root()), (std::vector<std::string> {"report.txt", "set.txt"}));
}

// Writing another user's set-ID file in place clears its set-ID bits, which the saver may not
// set again: the save succeeds and says so.
TEST(SaveSetAsTextTest, WhatASaveCouldNotKeepIsSaid)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs another user's file and root to make it";
    TempFolder folder;
    chmod(folder.Root().c_str(), 0777);
    auto othersSetIdFile = [&](const std::string& name) {
        const std::wstring path = folder.Write(name, std::string("old"));
        EXPECT_EQ(chown(folder.File(name).c_str(), 12345, 12345), 0);
        EXPECT_EQ(chmod(folder.File(name).c_str(), 04777), 0);
        return path;
    };
    const std::wstring set = othersSetIdFile("set.txt"), report = othersSetIdFile("report.txt");
    SaveSetResult result;
    std::wstring notice;
    TextFileOutcome outcome;
    {
        FileAccessAsNobody nobody;
        result = SaveSetAsText(set, SetOf(L"a", {1}), kTab);
        outcome = WriteTextFile(report, L"report", &notice);
    }
    EXPECT_EQ(result.outcome, TextFileOutcome::Saved);
    EXPECT_EQ(result.message.rfind(L"\"" + set + L"\" was saved.\n\n", 0), 0u) << WideToUtf8(result.message);
    EXPECT_GT(result.message.size(), set.size() + 14);
    EXPECT_EQ(outcome, TextFileOutcome::Saved);
    EXPECT_EQ(ReadText(folder.Path("report.txt")), "report");
    EXPECT_FALSE(notice.empty());
}

}  // namespace
