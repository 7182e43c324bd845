/*
 * Exercises the data-set commands (new, duplicate, rename, delete, sort, move selection, resample)
 * against a scripted host that plays the window's part. The host gives canned answers to
 * questions, name and text prompts and target choices, and records every undo name, status line,
 * message box and beep. Each test builds a DataSets value, runs one command, then checks both the
 * resulting sets and exactly what was reported. Refusals are checked to leave the sets equal to a
 * copy taken beforehand and to push no undo record, and the point-limit cases pass an extra count
 * that brackets kMostDocumentPoints exactly.
 */
#include "appcore/commands/message_box.h"
#include "appcore/data/set_commands.h"
#include "appcore/model/document_limits.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// Answers from a script and records what the commands asked, stored and reported.
struct ScriptedHost : SetCommandHost {
    // Every call the commands make is appended in order, so tests can compare whole sequences and
    // not just the last entry.
    std::vector<std::wstring> undo, status, boxes, questions;
    int beeps = 0;
    int answer = IDOK;          // for Ask
    int boxAnswer = IDOK;       // for MessageBox
    // When false, AskText reports a cancel to the command.
    bool textOk = true;
    std::wstring text;          // typed into AskText; empty keeps the initial text
    std::wstring offeredText;   // what AskText offered
    // When false, AskSetName reports a cancel and leaves the name argument untouched.
    bool nameOk = true;
    std::wstring name;
    bool targetOk = true;
    // Index handed back by AskTargetSet; the move tests use one past the last set for a new set,
    // the current set, or an index far out of range.
    int target = 0;

    void PushUndo(const std::wstring& n) override { undo.push_back(n); }
    void SetStatus(const std::wstring& t) override { status.push_back(t); }
    // Caption and text are joined into one string so a single comparison checks both; the button
    // type is ignored.
    int MessageBox(const std::wstring& t, const std::wstring& caption, int) override
    {
        boxes.push_back(caption + L" " + t);
        return boxAnswer;
    }
    int Ask(const std::wstring& q, const std::wstring& caption, const std::wstring& key) override
    {
        questions.push_back(caption + L" " + q + L" [" + key + L"]");
        return answer;
    }
    void Beep() override { ++beeps; }
    // Saves what the command offered before overwriting it, so a test can check the initial text
    // (the current point count, 3, in the resample test) even when it types a replacement.
    bool AskText(const std::wstring&, const std::wstring&, std::wstring& t) override
    {
        offeredText = t;
        if (!text.empty()) t = text;
        return textOk;
    }
    bool AskSetName(std::wstring& n) override
    {
        if (nameOk) n = name;
        return nameOk;
    }
    // Writes the scripted index even when reporting a cancel, so the command has to go by the
    // return value.
    bool AskTargetSet(const DataSets&, int& index) override
    {
        index = target;
        return targetOk;
    }
};

// The first set holds three points, the second one point and the third none, with the first
// current; DeleteSet removes the empty third set without asking, and the second set gives moves a
// non-empty target.
DataSets ThreeSets()
{
    DataSets s;
    s.EditSets()[0].points = {{1, 1, 1, 5}, {2, 2, 2, 4}, {3, 3, 3, 3}};
    s.AddSet();
    s.EditSets()[1].points = {{9, 9, 9, 9}};
    s.AddSet();
    s.SetCurrent(0);
    return s;
}

}  // namespace

TEST(SetCommands, NewDuplicateAndRename)
{
    DataSets sets;
    ScriptedHost host;
    sets.EditCurrent().points = {{1, 2, 3, 4}};
    ASSERT_TRUE(DuplicateSet(sets, host));
    EXPECT_EQ(sets.SetCount(), 2);
    EXPECT_EQ(sets.CurrentIndex(), 1);
    EXPECT_EQ(sets.Current().name, L"data set 1 copy");
    EXPECT_EQ(sets.Current().points, sets.Sets()[0].points);
    // Duplicating leaves the counter at 3, and the next NewSet is named "data set 3", so the
    // counter holds the number the next new name takes.
    EXPECT_EQ(sets.NameCounter(), 3);
    ASSERT_TRUE(NewSet(sets, host));
    EXPECT_EQ(sets.Current().name, L"data set 3");
    EXPECT_EQ(sets.CurrentIndex(), 2);
    // One undo record per command, in call order; rename adds none.
    EXPECT_EQ(host.undo, (std::vector<std::wstring>{L"duplicate set", L"new set"}));
    EXPECT_EQ(host.status, (std::vector<std::wstring>{L"Duplicate data set created", L"Data set created"}));

    // Rename: no undo; any non-empty name, also blanks, '%' and one another set bears.
    for (const std::wstring& name : {std::wstring(L"   "), std::wstring(L"50% %s"), std::wstring(L"data set 1"),
                                     std::wstring(10000, L'n')}) {
        host.name = name;
        EXPECT_TRUE(RenameSet(sets, host));
        EXPECT_EQ(sets.Current().name, name);
    }
    // After the cancel the name keeps the last loop value and the last status is still the rename
    // message from the loop.
    host.nameOk = false;
    EXPECT_FALSE(RenameSet(sets, host));
    EXPECT_EQ(host.undo.size(), 2u);
    EXPECT_EQ(host.status.back(), L"Data set renamed");

    // A copy that would take the document past its points is refused before it is made; up to
    // the limit it is made.
    ScriptedHost full;
    // The current set is the third one here, so a copy of it adds three points.
    sets.EditCurrent().points.assign(3, DataPoint {1, 2, 3, 4});
    const DataSets before = sets;
    // The two calls differ by one in the extra count: the first lands one point past the limit and
    // is refused with the exact total in the box, the second lands on the limit and goes through.
    EXPECT_FALSE(DuplicateSet(sets, full, kMostDocumentPoints - 5));
    // Comparing against the copy taken beforehand shows the refusal changed nothing, current index
    // included.
    EXPECT_EQ(sets, before);
    EXPECT_TRUE(full.undo.empty());
    EXPECT_EQ(full.boxes, std::vector<std::wstring>{L"Error: The document would hold 1,000,001 data points, more "
                                                    L"than the 1,000,000 a document file holds."});
    EXPECT_EQ(full.status, std::vector<std::wstring>{L"Too many points"});
    EXPECT_TRUE(DuplicateSet(sets, full, kMostDocumentPoints - 6));
    EXPECT_EQ(sets.Current().Count(), 3);
}

TEST(SetCommands, DeleteSet)
{
    // One row per scenario: the current set, the answer to the confirmation, and what must follow.
    struct Case {
        int current;
        int answer;
        bool deleted;
        int currentAfter;
        bool asked;
    };
    const Case cases[] = {
        {1, IDOK, true, 0, true},      // the second of three: the first becomes current
        {0, IDOK, true, 0, true},      // the first: the old second is current
        {0, IDCANCEL, false, 0, true},
        {2, IDCANCEL, true, 1, false},  // an empty set goes without a question
    };
    for (const Case& c : cases) {
        DataSets sets = ThreeSets();
        sets.SetCurrent(c.current);
        // Taken before deleting: when the first set goes, the old second set must be current at
        // index 0.
        const std::wstring nextName = sets.Sets()[1].name;
        ScriptedHost host;
        host.answer = c.answer;
        EXPECT_EQ(DeleteSet(sets, host), c.deleted);
        EXPECT_EQ(host.questions.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(sets.CurrentIndex(), c.currentAfter);
        if (c.deleted) {
            EXPECT_EQ(sets.SetCount(), 2);
            EXPECT_EQ(host.undo, std::vector<std::wstring>{L"delete data set"});
            EXPECT_EQ(host.status.back(), L"Data set deleted");
            if (c.current == 0) {
                EXPECT_EQ(sets.Current().name, nextName);
            }
        } else {
            EXPECT_EQ(sets.SetCount(), 3);
            EXPECT_TRUE(host.undo.empty());
            // A declined question keeps all three sets and reports the cancel status.
            EXPECT_EQ(host.status.back(), L"Delete canceled");
        }
    }
    DataSets named = ThreeSets();
    // A name holding '%' and '%s' must appear verbatim in the question text.
    named.EditCurrent().name = L"100% %s";
    ScriptedHost host;
    DeleteSet(named, host);
    // The question carries its caption, the quoted name, and the key "delset" that the host
    // receives as its third argument.
    EXPECT_EQ(host.questions[0], L"Delete data set: Are you sure you want to delete \"100% %s\"? [delset]");

    // A default DataSets holds a single set, which can never be deleted; the box points to Clear
    // All instead.
    DataSets one;
    EXPECT_FALSE(DeleteSet(one, host));
    EXPECT_EQ(one.SetCount(), 1);
    EXPECT_EQ(host.status.back(), L"Cannot delete last data set");
    EXPECT_EQ(host.boxes.back(),
              L"Delete data set: At least a single data set should remain. Choose Clear All to empty the current data "
              L"set. Unable to delete the current data set.");
}

TEST(SetCommands, SortDropsTheSelection)
{
    // In ThreeSets, Y runs 5, 4, 3 while X runs 1, 2, 3, so Y ascending gives X reversed and Y
    // descending gives X ascending.
    const struct {
        SortOrder order;
        std::vector<double> xs;
        const wchar_t* status;
    } cases[] = {
        {SortOrder::XAscending, {1, 2, 3}, L"Data sorted on incrementing X"},
        {SortOrder::XDescending, {3, 2, 1}, L"Data sorted on decrementing X"},
        {SortOrder::YAscending, {3, 2, 1}, L"Data sorted on incrementing Y"},
        {SortOrder::YDescending, {1, 2, 3}, L"Data sorted on decrementing Y"},
    };
    for (const auto& c : cases) {
        DataSets sets = ThreeSets();
        std::swap(sets.EditCurrent().points[0], sets.EditCurrent().points[2]);
        // The selected middle point keeps index 1 under every order, yet the selection is still
        // dropped after the sort.
        sets.Select(1);
        ScriptedHost host;
        EXPECT_TRUE(SortSet(sets, c.order, host));
        std::vector<double> xs;
        for (const DataPoint& p : sets.Current().points) xs.push_back(p.dx);
        EXPECT_EQ(xs, c.xs);
        EXPECT_FALSE(sets.HasSelection());
        EXPECT_EQ(host.undo, std::vector<std::wstring>{L"sort"});
        EXPECT_EQ(host.status.back(), c.status);
    }
    // ThreeSets, whose current set holds points, does allow sorting or moving.
    EXPECT_FALSE(CanSortOrMove(ThreeSets()) == false);
    // A default DataSets has one empty set: nothing to sort, and the lone set cannot be deleted.
    DataSets empty;
    EXPECT_FALSE(CanSortOrMove(empty));
    EXPECT_FALSE(CanDeleteSet(empty));
}

TEST(SetCommands, MoveSelectionToSet)
{
    {  // to "new data set": the next free name, both points, the old set stays current
        DataSets sets = ThreeSets();
        sets.EditSets()[2].name = L"DATA SET 3";  // taken, ignoring case
        sets.Select(0);
        sets.Select(2);
        ScriptedHost host;
        // Index 3 is one past the last set, which the command takes as the new-set choice.
        host.target = 3;
        ASSERT_TRUE(MoveSelectionToSet(sets, host));
        ASSERT_EQ(sets.SetCount(), 4);
        // "data set 3" counts as taken because the renamed set holds it in upper case, so the new
        // set becomes "data set 4", while the name counter stays at 3.
        EXPECT_EQ(sets.Sets()[3].name, L"data set 4");
        EXPECT_EQ(sets.NameCounter(), 3);
        EXPECT_EQ(sets.Sets()[3].points, (std::vector<DataPoint>{{1, 1, 1, 5}, {3, 3, 3, 3}}));
        // The moved points leave the current set and arrive in selection order; the current index
        // does not change.
        EXPECT_EQ(sets.CurrentIndex(), 0);
        EXPECT_EQ(sets.Current().points, (std::vector<DataPoint>{{2, 2, 2, 4}}));
        EXPECT_FALSE(sets.HasSelection());
        EXPECT_EQ(host.undo, std::vector<std::wstring>{L"move data points"});
        EXPECT_EQ(host.status.back(), L"2 data points moved to set \"data set 4\"");
    }
    {  // a pixel the target holds: removed here, not added there, counted
        DataSets sets = ThreeSets();
        // The target already holds a point with the same first two values as the selected point
        // {1, 1, 1, 5}.
        sets.EditSets()[1].points = {{1, 1, 7, 7}};
        sets.Select(0);
        ScriptedHost host;
        host.target = 1;
        ASSERT_TRUE(MoveSelectionToSet(sets, host));
        EXPECT_EQ(sets.Sets()[1].points.size(), 1u);
        EXPECT_EQ(sets.Sets()[1].points[0].dx, 7);
        EXPECT_EQ(sets.Current().Count(), 2);
        // The status counts the selected point even though it was dropped as a duplicate instead
        // of being added.
        EXPECT_EQ(host.status.back(), L"1 data points moved to set \"data set 2\"");
    }
    {  // refusals change nothing and store no undo record
        struct Case {
            bool select, ok;
            int target;
            const wchar_t* status;
            int beeps;
        };
        // Rows: nothing selected; the target dialog canceled; the current set chosen as target,
        // which also beeps; an index past the new-set slot, reported as a user cancel.
        const Case cases[] = {
            {false, true, 1, L"Unable to move: no data selected", 0},
            {true, false, 1, L"Move data was canceled by user", 0},
            {true, true, 0, L"Cannot move data to the same set", 1},
            {true, true, 9, L"Move data was canceled by user", 0},
        };
        for (const Case& c : cases) {
            DataSets sets = ThreeSets();
            if (c.select) {
                sets.Select(1);
            }
            const DataSets before = sets;
            ScriptedHost host;
            host.targetOk = c.ok;
            host.target = c.target;
            EXPECT_FALSE(MoveSelectionToSet(sets, host));
            EXPECT_EQ(sets, before);
            EXPECT_TRUE(host.undo.empty());
            EXPECT_EQ(host.status.back(), c.status);
            EXPECT_EQ(host.beeps, c.beeps);
        }
    }
}

TEST(SetCommands, ResampleThroughTheHost)
{
    // Only A1, A4 and B2 are set; later a copy with A4 zeroed counts as badly scaled axes.
    AxisTransformation t;
    t.A1 = 1;
    t.A4 = -1;
    t.B2 = 100;
    DataSets sets;
    sets.EditCurrent().points = {{20, 60, 20, 40}, {0, 100, 0, 0}, {10, 90, 10, 10}};
    // Normalize runs before the selection is made; a successful resample must then drop the
    // selection.
    sets.Normalize();
    sets.Select(0);
    ASSERT_TRUE(sets.HasSelection());

    ScriptedHost host;
    host.text = L"5";
    ASSERT_TRUE(ResampleSet(sets, t, false, host));
    EXPECT_EQ(host.offeredText, L"3");
    EXPECT_EQ(sets.Current().Count(), 5);
    EXPECT_FALSE(sets.HasSelection());
    EXPECT_EQ(host.undo, std::vector<std::wstring>{L"resample data"});
    EXPECT_EQ(host.status.back(), L"Done resampling");

    // Each reply is refused with the same box: below 2, not a number, or 2147483648, one past the
    // largest 32-bit int.
    for (const wchar_t* bad : {L"1", L"0", L"-3", L"abc", L"2147483648"}) {
        ScriptedHost h;
        h.text = bad;
        const DataSets before = sets;
        EXPECT_FALSE(ResampleSet(sets, t, false, h));
        EXPECT_EQ(sets, before);
        EXPECT_TRUE(h.undo.empty());
        EXPECT_EQ(h.boxes, std::vector<std::wstring>{
                               L"Error: An integer larger than 1 is required for the new number of points"});
        EXPECT_EQ(h.status, std::vector<std::wstring>{L"Invalid point count"});
    }

    // A count that would take the document past its points is refused before any point is made;
    // up to the limit it resamples.
    {
        ScriptedHost h;
        h.text = L"5";
        const DataSets before = sets;
        // The set now holds 5 points and the reply asks for 5; the two extra counts differ by one,
        // putting the result one past the limit and then exactly at it.
        EXPECT_FALSE(ResampleSet(sets, t, false, h, kMostDocumentPoints - 4));
        EXPECT_EQ(sets, before);
        EXPECT_TRUE(h.undo.empty());
        EXPECT_EQ(h.boxes, std::vector<std::wstring>{L"Error: The document would hold 1,000,001 data points, more "
                                                     L"than the 1,000,000 a document file holds."});
        EXPECT_EQ(h.status, std::vector<std::wstring>{L"Too many points"});
        EXPECT_TRUE(ResampleSet(sets, t, false, h, kMostDocumentPoints - 5));
        EXPECT_EQ(sets.Current().Count(), 5);
    }

    // The spline question answered No: sorted old points, undo stored, the cancel status.
    DataSets dup;
    // Two points share the same X, which triggers the spline warning; answering No still sorts the
    // old points and stores undo, and the call returns true.
    dup.EditCurrent().points = {{8, 92, 8, 8}, {0, 100, 0, 0}, {4, 100, 4, 0}, {4, 92, 4, 8}};
    ScriptedHost no;
    no.text = L"5";
    no.boxAnswer = IDNO;
    ASSERT_TRUE(ResampleSet(dup, t, true, no));
    EXPECT_EQ(no.boxes.size(), 1u);
    // rfind at position 0 checks only that the box starts with the warning.
    EXPECT_EQ(no.boxes[0].rfind(L"Warning: C-Spline interpolation is not possible", 0), 0u);
    EXPECT_EQ(dup.Current().points.front().dx, 0);
    EXPECT_EQ(dup.Current().Count(), 4);
    EXPECT_EQ(no.undo, std::vector<std::wstring>{L"resample data"});
    EXPECT_EQ(no.status.back(), L"Resampling was canceled by user");

    // Badly scaled axes: the box, the old points sorted, undo stored.
    AxisTransformation flat = t;
    // Zeroing A4 alone yields the badly-scaled box, which comes after the sort, so the old points
    // end up sorted.
    flat.A4 = 0;
    ScriptedHost scaled;
    scaled.text = L"5";
    DataSets three;
    three.EditCurrent().points = {{20, 60, 20, 40}, {0, 100, 0, 0}};
    ASSERT_TRUE(ResampleSet(three, flat, false, scaled));
    EXPECT_EQ(scaled.boxes, std::vector<std::wstring>{L"Error: The axes are badly scaled, unable to resample"});
    EXPECT_EQ(three.Current().points.front().dx, 0);

    // A refusal before anything changes: no undo record.
    ScriptedHost same;
    same.text = L"5";
    DataSets equalX;
    // Equal X in every point is caught before any change, so unlike the two cases above no undo
    // record is stored.
    equalX.EditCurrent().points = {{3, 1, 3, 1}, {3, 2, 3, 2}};
    EXPECT_FALSE(ResampleSet(equalX, t, false, same));
    EXPECT_TRUE(same.undo.empty());
    EXPECT_EQ(same.boxes, std::vector<std::wstring>{
                              L"Error: All points of the data set have the same X value, unable to resample"});

    // Cancel at the prompt, or fewer than two points: nothing at all.
    ScriptedHost cancel;
    cancel.textOk = false;
    EXPECT_FALSE(ResampleSet(sets, t, false, cancel));
    DataSets single;
    single.EditCurrent().points = {{1, 1, 1, 1}};
    // The canceling host is reused for a one-point set: neither call stores undo, shows a box or
    // sets a status.
    EXPECT_FALSE(ResampleSet(single, t, false, cancel));
    EXPECT_TRUE(cancel.undo.empty() && cancel.boxes.empty() && cancel.status.empty());
}
