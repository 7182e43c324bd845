/*
 * Checks the pure logic behind the never-show message box. It covers the buttons, result codes,
 * labels and check-box text a type value yields, the icon and default button it selects, how many
 * lines a message wraps to under a supplied width function, and where the layout puts the icon,
 * message, buttons and check box. Text width comes from FixedWidth at 10 pixels per character, so
 * every wrap and layout number can be checked by hand.
 */
#include "appcore/commands/never_show_layout.h"

#include <gtest/gtest.h>

namespace {
// Every character 10 pixels wide.
int FixedWidth(std::wstring_view word) { return static_cast<int>(word.size()) * 10; }
}  // namespace

TEST(NeverShowButtons, SetsLabelsResultsAndCheckText)
{
    // results lists the codes the buttons return, padded with 0 past count; first and last are the
    // labels of the first and last used button.
    struct Case {
        int type, count;
        std::array<int, 3> results;
        std::wstring first, last, check;
    };
    const std::wstring never = L"Never show this message again", ask = L"Never ask again";
    const Case cases[] = {
        {0x00, 1, {IDOK, 0, 0}, L"&Ok", L"&Ok", never},
        {0x41, 2, {IDOK, IDCANCEL, 0}, L"&Ok", L"&Cancel", ask},
        {0x02, 3, {IDABORT, IDRETRY, IDIGNORE}, L"&Abort", L"&Ignore", never},
        {0x23, 3, {IDYES, IDNO, IDCANCEL}, L"&Yes", L"&Cancel", ask},
        {0x04, 2, {IDYES, IDNO, 0}, L"&Yes", L"&No", ask},
        {0x35, 2, {IDRETRY, IDCANCEL, 0}, L"&Retry", L"&Cancel", never},
    };
    for (const Case& c : cases) {
        const NeverShowButtons b = ButtonsForType(c.type);
        EXPECT_EQ(b.count, c.count) << c.type;
        EXPECT_EQ(b.results, c.results) << c.type;
        EXPECT_EQ(b.labels[0], c.first) << c.type;
        // c.count - 1 picks the last used label, so a one-button case compares labels[0] twice.
        EXPECT_EQ(b.labels[c.count - 1], c.last) << c.type;
        EXPECT_EQ(b.checkText, c.check) << c.type;
    }
}

TEST(NeverShowButtons, IconAndDefaultButton)
{
    EXPECT_EQ(IconOfType(0x41), MB_ICONINFORMATION);
    EXPECT_EQ(IconOfType(0x04), MB_ICONNONE);
    EXPECT_EQ(IconOfType(0x13), MB_ICONERROR);
    EXPECT_EQ(DefaultButtonOfType(0x03), 0);
    EXPECT_EQ(DefaultButtonOfType(0x103), 1);
    EXPECT_EQ(DefaultButtonOfType(0x203), 2);
    EXPECT_EQ(DefaultButtonOfType(0x204), 1) << "a third default in a two-button box stays on a button";
}

TEST(NeverShowLines, WrapsWordsAndCountsLineFeeds)
{
    struct Case {
        const wchar_t* text;
        int width, lines;
    };
    const Case cases[] = {
        {L"", 100, 1},
        {L"short", 100, 1},
        {L"aaaa bbbb", 100, 1},                 // 40 + 40 < 100
        {L"aaaaa bbbbb", 100, 2},               // the second word needs 50, only 50 left: not less
        {L"aaaa\tbbbb cccc", 100, 2},           // tabs separate words too
        {L"aaaaaaaaaaaaaaa", 100, 2},           // one word wider than the field
        {L"one\ntwo", 200, 2},                  // a line feed adds a line
        {L"one\ntwo\nthree", 200, 3},
        {L"aaaaa bbbbb\ncc", 100, 3},           // wrapping plus a line feed
        {L"a  b", 100, 1},                      // empty words between separators count nothing
    };
    // Empty text still counts as one line, as the first case shows, so callers get a nonzero line
    // count.
    for (const Case& c : cases) EXPECT_EQ(EstimateLineCount(c.text, c.width, FixedWidth), c.lines) << c.text;
}

TEST(NeverShowLayout, PlacesIconMessageButtonsAndCheck)
{
    NeverShowLayoutInput in;
    in.iconWidth = in.iconHeight = 32;
    in.messageWidth = 200;
    in.messageHeight = 40;
    in.buttonWidth = 75;
    in.buttonHeight = 23;
    in.buttonCount = 2;
    in.checkWidth = 150;
    in.checkHeight = 17;
    // Trace: the icon sits at the 10-pixel margin and the message 10 to its right at 52, so the
    // width is 52 + 200 + 10 = 262. Buttons sit 10 below the message bottom of 50, at y 60. The
    // check box sits 10 below the button bottom of 83, at 93, and its bottom of 110 plus a 10
    // margin gives 120.
    const NeverShowLayout l = LayOutNeverShow(in);
    EXPECT_EQ(l.icon, (Box{10, 10, 32, 32}));
    EXPECT_EQ(l.message, (Box{52, 10, 200, 40}));
    EXPECT_EQ(l.clientWidth, 262);
    // Two buttons of 85 each, centred: (262 - 170 + 10) / 2 = 51.
    EXPECT_EQ(l.buttons[0], (Box{51, 60, 75, 23}));
    // Each button advances by its width plus a 10-pixel gap: 51 + 85 = 136.
    EXPECT_EQ(l.buttons[1], (Box{136, 60, 75, 23}));
    EXPECT_EQ(l.check, (Box{10, 93, 150, 17}));
    EXPECT_EQ(l.clientHeight, 83 + 20 + 17);
}

TEST(NeverShowLayout, ButtonsNeverStartLeftOfTheIconEdge)
{
    NeverShowLayoutInput in;
    in.iconWidth = in.iconHeight = 32;
    in.messageWidth = 20;
    in.messageHeight = 16;
    in.buttonWidth = 80;
    in.buttonHeight = 24;
    in.buttonCount = 3;
    const NeverShowLayout l = LayOutNeverShow(in);
    // Buttons need 3 * 90 + 10 = 280; centred they start at 10, left of the icon edge 42.
    EXPECT_EQ(l.buttons[0].x, 42);
    // Buttons starting at 42 end at 42 + 2 * 90 + 80 = 302, and the 10 margin makes the client
    // 312, so the button row, not the message, sets the width.
    EXPECT_EQ(l.clientWidth, 280 + 32);
    EXPECT_EQ(l.buttons[2].Right(), 42 + 2 * 90 + 80);

    // A zero icon width drops the icon and its gap, so the message and buttons start at the
    // margin.
    in.iconWidth = 0;
    const NeverShowLayout plain = LayOutNeverShow(in);
    EXPECT_EQ(plain.message.x, 10) << "no icon: the message starts at the margin";
    EXPECT_EQ(plain.buttons[0].x, 10);
}
