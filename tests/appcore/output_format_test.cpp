/*
 * Tests the path from a user coordinate format to printed text. A format needs \x or \X followed
 * by \y or \Y; it is validated with a readable refusal, unescaped, and turned into a printf-style
 * format sized by significant-digit counts. A formatter then prints two doubles with it, printing
 * any conversion it does not accept as plain text and keeping a point as the decimal mark whatever
 * the locale. RebuildFormats makes the screen and output pair from the two digit counts at once.
 */
#include "appcore/data/output_format.h"
#include "tests/support/scoped_locale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// The general refusal is this sentence plus the instructions; an unknown escape is refused with a
// specific sentence placed in front of it.
const std::wstring kGeneral = std::wstring(L"The format you entered is not valid. ") + kFormatInstructions;

}  // namespace

TEST(OutputFormat, InstructionsText)
{
    EXPECT_EQ(std::wstring(kFormatInstructions),
              L"The format string should include both \\x or \\X and \\y or \\Y, in that order. Use the upper "
              L"case version for a fixed length field, the lower case version for a possibly shorter field. "
              L"You can use \\t for tab, and \\\\ for \\.");
}

TEST(OutputFormat, ValidatesUserFormats)
{
    struct Case {
        const wchar_t* format;
        const wchar_t* refusal;  // null: valid
    };
    const std::wstring unknownQ = L"Unknown escape character: \"\\q\". " + kGeneral;
    const std::wstring unknownT = L"Unknown escape character: \"\\T\". " + kGeneral;
    // A valid format has exactly one x marker followed by exactly one y marker, in either case. A
    // second marker, reversed order, an empty string or a trailing backslash gets the general
    // refusal.
    const Case cases[] = {
        {L"\\x", kGeneral.c_str()},
        {L"\\x, \\y", nullptr},
        {L"\\X\\t\\Y", nullptr},
        {L"a\\\\x \\x, \\y", nullptr},  // \\ then a plain x
        {L"50% \\x;\\y", nullptr},
        {L"\\y \\x", kGeneral.c_str()},
        {L"\\x\\x\\y", kGeneral.c_str()},
        {L"\\x\\X\\y", kGeneral.c_str()},
        {L"\\x\\y\\Y", kGeneral.c_str()},
        {L"", kGeneral.c_str()},
        {L"\\x \\y\\", kGeneral.c_str()},
        {L"\\x\\q\\y", unknownQ.c_str()},
        {L"\\x\\T\\y", unknownT.c_str()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatStringRefusal(c.format), c.refusal ? c.refusal : L"") << c.format;
    }
}

TEST(OutputFormat, EscapeAndUnescape)
{
    // Escaping turns a tab into \t and doubles each backslash; unescaping undoes both.
    std::wstring text = L"%.4g\t%.6g \\";
    EscapeFormatText(text);
    EXPECT_EQ(text, L"%.4g\\t%.6g \\\\");
    std::wstring error;
    ASSERT_TRUE(UnescapeFormatText(text, error));
    EXPECT_EQ(text, L"%.4g\t%.6g \\");

    struct Case {
        const wchar_t* text;
        bool ok;
        const wchar_t* result;  // the text afterwards, or the error
    };
    const Case cases[] = {
        {L"plain text", true, L"plain text"},
        {L"a\\\\b", true, L"a\\b"},
        {L"a\\tb", true, L"a\tb"},
        {L"a\\nb", false, L"Illegal escape: \\n"},
        {L"a\\Tb", false, L"Illegal escape: \\T"},
        {L"ab\\", false, L"Illegal escape at end of format string"},
    };
    for (const Case& c : cases) {
        std::wstring t = c.text, e;
        EXPECT_EQ(UnescapeFormatText(t, e), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(t, c.result);
            EXPECT_TRUE(e.empty());
        } else {
            EXPECT_EQ(t, c.text);  // unchanged on refusal
            EXPECT_EQ(e, c.result);
        }
    }
}

TEST(OutputFormat, BuildsPrintfFormats)
{
    struct Case {
        const wchar_t* user;
        int numsigx, numsigy;
        const wchar_t* printf;
        const wchar_t* error;
    };
    // Upper-case markers get a width of digits + 7, so 4 gives %11.4g and 6 gives %13.6g. The
    // counts are clamped first, so 2147483647 becomes 17 with width 24 and -5 becomes 0 with width
    // 7. Literal percent signs are doubled so that printf prints them as text.
    const Case cases[] = {
        {L"\\X; \\y", 4, 6, L"%11.4g; %.6g", L""},
        {L"\\X\\t\\Y", 4, 6, L"%11.4g\t%13.6g", L""},
        {L"\\x, \\y", 3, 3, L"%.3g, %.3g", L""},
        {L"\\y \\x", 4, 4, L"Invalid format", L""},
        {L"\\x only", 4, 4, L"Invalid format", L""},
        {L"no markers", 4, 4, L"Invalid format", L""},
        // Lower case wins wherever it stands; the \X left over is an escape Unescape refuses.
        {L"\\X \\x \\y", 2, 2, L"\\X %.2g %.2g", L"Illegal escape: \\X"},
        {L"a\\\\x \\x, \\y", 4, 4, L"a\\x %.4g, %.4g", L""},
        {L"50% \\x %s \\y%", 4, 4, L"50%% %.4g %%s %.4g%%", L""},
        {L"\\x\\q\\y", 4, 4, L"%.4g\\q%.4g", L"Illegal escape: \\q"},
        {L"\\x \\y\\", 4, 4, L"%.4g %.4g\\", L"Illegal escape at end of format string"},
        {L"\\X \\Y", 2147483647, -5, L"%24.17g %7.0g", L""},  // counts clamped to 0..17
    };
    for (const Case& c : cases) {
        // An unescape error does not stop the build: the format is still returned with the bad
        // escape left in it, as the \q case shows.
        const PrintfFormat f = BuildPrintfFormat(c.user, c.numsigx, c.numsigy);
        EXPECT_EQ(f.format, c.printf) << c.user;
        EXPECT_EQ(f.unescapeError, c.error) << c.user;
    }
}

TEST(OutputFormat, UnknownDigitsGiveUnknownCoordinates)
{
    // A negative count on either axis replaces both formats with the fixed text, which the
    // formatter prints as is because it holds no conversion.
    for (auto [x, y] : {std::pair{-1, 4}, std::pair{4, -1}, std::pair{-1, -1}}) {
        const ViewFormats f = RebuildFormats(x, y, L"\\x, \\y", L"\\X\\t\\Y");
        EXPECT_EQ(f.screen.format, L"<unknown coordinates>");
        EXPECT_EQ(f.output.format, L"<unknown coordinates>");
        EXPECT_EQ(FormatPoint(f.screen.format, 1.0, 2.0), L"<unknown coordinates>");
    }
    // Zero digits are accepted, giving %.0g, and the upper-case width is 0 + 7.
    const ViewFormats f = RebuildFormats(0, 5, L"\\x, \\y", L"\\X\\t\\Y");
    EXPECT_EQ(f.screen.format, L"%.0g, %.5g");
    EXPECT_EQ(f.output.format, L"%7.0g\t%12.5g");
}

TEST(OutputFormat, FormatterPrintsOnlyTwoDoubles)
{
    struct Case {
        const wchar_t* format;
        const wchar_t* text;
    };
    // X = 1.5, Y = -2.25 throughout.
    const Case cases[] = {
        {L"%g, %g", L"1.5, -2.25"},
        {L"%11.4g\t%11.4g", L"        1.5\t      -2.25"},
        {L"%-8.3f|%+e", L"1.500   |-2.250000e+00"},
        {L"%lg %Lg", L"1.5 -2.25"},               // length letters: a double either way
        {L"%#.3g %0+8.2f", L"1.50 -0002.25"},
        {L"%a", L"0x1.8p+0"},
        {L"%s %g %n %g", L"%s 1.5 %n -2.25"},
        {L"%*d %g", L"%*d 1.5"},
        {L"%2147483647d", L"%2147483647d"},
        {L"%5d %5.1d", L"%5d %5.1d"},
        {L"%g %g %g", L"1.5 -2.25 %g"},           // a third conversion is text
        {L"100%% %g", L"100% 1.5"},
        {L"%", L"%"},
        {L"%g %", L"1.5 %"},
        {L"%hg %llg %.-1g", L"%hg %llg %.-1g"},
        {L"%.99g", L"1.5"},                       // precision clamped to 17
        {L"%.g|%.0f", L"2|-2"},
        {L"\u00b0%g \u00e4", L"\u00b01.5 \u00e4"},
        {L"", L""},
        {L"Invalid format", L"Invalid format"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatPoint(c.format, 1.5, -2.25), c.text) << c.format;

    // Width clamped to 100, so even a huge width prints a bounded field.
    const std::wstring wide = FormatPoint(L"%2147483647g|", 1.0, 2.0);
    // The width 2147483647 is clamped to 100, which gives 99 spaces and "1".
    EXPECT_EQ(wide, std::wstring(99, L' ') + L"1|");
    // The largest field that can be asked for: all of a %f of 1e308.
    const std::wstring huge = FormatPoint(L"%100.17f %100.17f", 1e308, -1e308);
    // 1e308 in %f has 309 integer digits, a point and 17 decimals, more than the width of 100, so
    // there is no padding; the minus sign and the separating space add 2.
    EXPECT_EQ(huge.size(), 2 * (309 + 1 + 17) + 2);
    // A NUL ends the format, as for printf.
    EXPECT_EQ(FormatPoint(std::wstring(L"%g\0%g", 5), 1.0, 2.0), L"1");
    // Long literal text is not cut.
    const std::wstring text(5000, L'a');
    EXPECT_EQ(FormatPoint(text + L"%g", 3.0, 4.0), text + L"3");
}

TEST(OutputFormat, DecimalPointIgnoresTheLocale)
{
    // The guard changes the number locale for this test's scope; the expected text still uses a
    // point.
    KOPTRA_GERMAN_NUMBERS(german);
    const PrintfFormat f = BuildPrintfFormat(L"\\X\\t\\Y", 4, 4);
    // One formatter is built once and reused for both calls.
    const PointFormatter formatter(f.format);
    EXPECT_EQ(formatter.Format(1.25, 2.5e-7), L"       1.25\t    2.5e-07");
    EXPECT_EQ(FormatPoint(L"%f %a", 0.5, 0.5), L"0.500000 0x1p-1");
    std::wstring out = L"> ";
    // AppendTo adds to the text already in out; NaN and negative infinity print as nan and -inf,
    // each padded to the width of 11 from %11.4g.
    formatter.AppendTo(out, std::nan(""), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(out, L">         nan\t       -inf");
}
