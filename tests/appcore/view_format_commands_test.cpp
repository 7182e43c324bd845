/*
 * Tests how typed answers for significant digits and for a printf output format are read, checked
 * and then used.
 */
#include "appcore/data/output_format.h"
#include "appcore/data/view_format_commands.h"

#include <gtest/gtest.h>

TEST(ViewFormatCommands, SignificantDigitsAnswers)
{
    struct Case {
        const wchar_t* text;
        int digits;  // 0: refused
    };
    // The cases show an accepted range of 1 to 10, a base taken from a 0x or 0 prefix ("010" is
    // 8), and leading blanks and trailing text allowed.
    const Case cases[] = {{L"4", 4}, {L"0x5", 5}, {L"  10 digits", 10}, {L"010", 8}, {L"1", 1},
                          {L"0", 0}, {L"11", 0}, {L"-3", 0}, {L"abc", 0}, {L"", 0}, {L"99999999999", 0}};
    for (const Case& c : cases) {
        // -7 marks a refused answer, which must leave digits untouched.
        int digits = -7;
        EXPECT_EQ(ParseSignificantDigits(c.text, digits), c.digits != 0) << c.text;
        EXPECT_EQ(digits, c.digits ? c.digits : -7) << c.text;
    }
}

TEST(ViewFormatCommands, EditedPrintfFormats)
{
    // The displayed form of a format round-trips, and any printf text is accepted.
    std::wstring shown = L"%11.4g\t%11.4g \\";
    EscapeFormatText(shown);
    std::wstring error;
    EXPECT_EQ(ReadPrintfFormatAnswer(shown, error), FormatAnswer::Accepted);
    EXPECT_EQ(shown, L"%11.4g\t%11.4g \\");

    std::wstring hostile = L"%s %n %g %g %g";
    EXPECT_EQ(ReadPrintfFormatAnswer(hostile, error), FormatAnswer::Accepted);
    // Only the first two %g conversions are filled; %s, %n and the third %g stay as text.
    EXPECT_EQ(FormatPoint(hostile, 1, 2), L"%s %n 1 2 %g");

    std::wstring empty;
    EXPECT_EQ(ReadPrintfFormatAnswer(empty, error), FormatAnswer::Empty);
    std::wstring bad = L"%g\\n%g";
    EXPECT_EQ(ReadPrintfFormatAnswer(bad, error), FormatAnswer::Refused);
    EXPECT_EQ(bad, L"%g\\n%g");
    EXPECT_EQ(error, L"Illegal escape: \\n");
}
