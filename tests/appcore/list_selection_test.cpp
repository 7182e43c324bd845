#include "appcore/data/list_selection.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Flags as a string of '0' and '1', line 0 first.
std::string Text(const std::vector<uint8_t>& flags)
{
    std::string s;
    for (uint8_t f : flags) s += f ? '1' : '0';
    return s;
}

// Any character but '1' gives an unselected line.
std::vector<uint8_t> Flags(const std::string& text)
{
    std::vector<uint8_t> flags;
    for (char c : text) flags.push_back(c == '1');
    return flags;
}

// Each step is one call: Press takes Ctrl and then Shift as its two flags, and KeyTo takes Shift.
enum Step { Click, CtrlClick, ShiftClick, CtrlShiftClick, Drag, Key, ShiftKey };

struct Case {
    const char* name;
    const char* start;
    std::vector<std::pair<Step, int>> steps;
    const char* expected;
};

void Apply(ListSelection& s, std::vector<uint8_t>& flags, Step step, int line)
{
    switch (step) {
    case Click: s.Press(flags, line, false, false); break;
    case CtrlClick: s.Press(flags, line, true, false); break;
    case ShiftClick: s.Press(flags, line, false, true); break;
    case CtrlShiftClick: s.Press(flags, line, true, true); break;
    case Drag: s.DragTo(flags, line); break;
    case Key: s.KeyTo(flags, line, false); break;
    case ShiftKey: s.KeyTo(flags, line, true); break;
    }
}

TEST(ListSelectionTest, ExtendedSelectionSteps)
{
    const Case cases[] = {
        {"a click selects one line and clears the others", "110011", {{Click, 2}}, "001000"},
        {"Ctrl toggles one line and keeps the others", "100000", {{CtrlClick, 3}, {CtrlClick, 0}}, "000100"},
        {"Shift selects from the anchor only", "000001", {{Click, 1}, {ShiftClick, 4}}, "011110"},
        {"Shift upwards", "000000", {{Click, 4}, {ShiftClick, 2}}, "001110"},
        {"Ctrl+Shift adds the range and keeps the others", "000000", {{Click, 5}, {CtrlClick, 1}, {CtrlShiftClick, 3}}, "011101"},
        {"a drag follows the mouse, shrinking too", "100001", {{Click, 2}, {Drag, 5}, {Drag, 3}}, "001100"},
        {"a Ctrl drag restores the lines it leaves", "100001", {{CtrlClick, 2}, {Drag, 5}, {Drag, 3}}, "101101"},
        {"a Ctrl drag from a selected line deselects", "111111", {{CtrlClick, 1}, {Drag, 3}}, "100011"},
        {"a key selects the caret line alone", "111111", {{Key, 4}}, "000010"},
        {"Shift with keys extends from the anchor", "000000", {{Key, 2}, {ShiftKey, 3}, {ShiftKey, 4}, {ShiftKey, 1}}, "011000"},
        {"lines outside the list change nothing", "010", {{Click, 7}, {CtrlClick, -1}, {Drag, 9}}, "010"},
    };
    // A new ListSelection per case, so no anchor carries from one case into the next.
    for (const Case& c : cases) {
        ListSelection s;
        std::vector<uint8_t> flags = Flags(c.start);
        for (const auto& [step, line] : c.steps) Apply(s, flags, step, line);
        EXPECT_EQ(Text(flags), c.expected) << c.name;
    }
}

TEST(ListSelectionTest, ResetMovesTheAnchorForTheNextShift)
{
    ListSelection s;
    std::vector<uint8_t> flags = Flags("000000");
    s.Press(flags, 1, false, false);
    // The list was refilled with another selection; the next Shift extends from the new anchor.
    flags = Flags("000010");
    s.Reset(4);
    s.Press(flags, 5, false, true);
    EXPECT_EQ(Text(flags), "000011");
    // An anchor left beyond shorter lines starts from line 0.
    flags = Flags("000");
    s.Reset(10);
    s.KeyTo(flags, 1, true);
    EXPECT_EQ(Text(flags), "110");
}

}  // namespace
