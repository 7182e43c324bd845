/*
 * Checks the C-style number readers and printer against what C's scanf conversions, strtod and
 * printf do: %i with its base prefixes, %d and %ld in decimal, %x into unsigned, reals read with a
 * dot while a decimal-comma locale is set, and %g printing. Each reader returns whether it took a
 * number and can report how many characters it used; the tests compare these with a table of
 * expected cases. The real reader is checked bit for bit against strtod_l on a fixed table and on
 * 200000 random doubles printed in several formats.
 */
#include "appcore/values/c_numbers.h"
#include "tests/support/scoped_locale.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <random>
#include <limits>
#include <string>

namespace {

// One expected result for ScanCInt: the text, whether it reads, the value, and how many characters
// the read uses.
struct IntCase {
    const char* text;
    bool ok;
    int value;
    size_t used;
};

}  // namespace

TEST(CNumbers, PercentIFollowsC)
{
    // Worked cases: "  \t-17xyz" uses 6 characters (three blanks, the sign, two digits); "09"
    // reads as octal 0 using one character, since %i stops at the first digit that is not octal;
    // text beyond the int range is refused, not wrapped.
    const IntCase cases[] = {
        {"42", true, 42, 2},
        {"  \t-17xyz", true, -17, 6},
        {"+5", true, 5, 2},
        {"0x10", true, 16, 4},
        {"0x5", true, 5, 3},
        {"010", true, 8, 3},
        {"09", true, 0, 1},          // octal stops at 9
        {"0xg", true, 0, 1},         // no hex digit: the 0 alone
        {"7abc", true, 7, 1},
        {"1e3", true, 1, 1},
        {"2147483647", true, 2147483647, 10},
        {"-2147483648", true, -2147483647 - 1, 11},
        {"2147483648", false, 0, 0},
        {"-2147483649", false, 0, 0},
        {"12345678901234567890", false, 0, 0},
        {"", false, 0, 0},
        {"   ", false, 0, 0},
        {"abc", false, 0, 0},
        {"- 5", false, 0, 0},
    };
    for (const IntCase& c : cases) {
        // -99 is a sentinel that a refused read must leave untouched.
        int value = -99;
        size_t used = 0;
        EXPECT_EQ(ScanCInt(std::string(c.text), value, &used), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
            EXPECT_EQ(used, c.used) << c.text;
        } else {
            EXPECT_EQ(value, -99) << c.text;  // a refusal stores nothing
        }
        // The wide overload is checked only for its yes or no, on the same text widened one char
        // to one wchar_t.
        int wide = -99;
        const std::string s(c.text);
        EXPECT_EQ(ScanCInt(std::wstring(s.begin(), s.end()), wide), c.ok) << c.text;
    }
}

TEST(CNumbers, PercentDAndPercentLdAreDecimal)
{
    int v = 0;
    // ScanCDecimal takes no base prefix: "010" is ten, and "0x10" stops after the 0.
    EXPECT_TRUE(ScanCDecimal("010", v));
    EXPECT_EQ(v, 10);
    EXPECT_TRUE(ScanCDecimal("0x10", v));
    EXPECT_EQ(v, 0);
    EXPECT_FALSE(ScanCDecimal("2147483648", v));
    EXPECT_FALSE(ScanCDecimal(L"\u00bd", v));  // non-ASCII is no digit

    // ScanCLong reads 64 bits: both int64_t limits are accepted, one past the largest is refused.
    int64_t l = 0;
    EXPECT_TRUE(ScanCLong(" 2147483648 points", l));
    EXPECT_EQ(l, int64_t{2147483648});
    EXPECT_TRUE(ScanCLong("-9223372036854775808", l));
    EXPECT_EQ(l, std::numeric_limits<int64_t>::min());
    EXPECT_TRUE(ScanCLong("9223372036854775807", l));
    EXPECT_EQ(l, std::numeric_limits<int64_t>::max());
    EXPECT_FALSE(ScanCLong("9223372036854775808", l));
    EXPECT_FALSE(ScanCLong("99999999999999999999999", l));
    EXPECT_FALSE(ScanCLong("", l));
    EXPECT_FALSE(ScanCLong("+", l));
}

TEST(CNumbers, PercentXIsHexadecimalIntoUnsigned)
{
    // "-1" is accepted as 0xFFFFFFFF, as %x negates into unsigned; "100000000" needs 33 bits and
    // is refused, and 7 must survive each refusal.
    const struct {
        const char* text;
        bool ok;
        unsigned value;
    } cases[] = {
        {"FFFFFF", true, 0xFFFFFF}, {" 0x1aB tail", true, 0x1AB}, {"0xg", true, 0}, {"-1", true, 0xFFFFFFFF},
        {"FFFFFFFF", true, 0xFFFFFFFF}, {"100000000", false, 0}, {"GG", false, 0}, {"", false, 0}, {"+", false, 0},
    };
    for (const auto& c : cases) {
        unsigned v = 7;
        EXPECT_EQ(ScanCHex(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 7u) << c.text;
    }
}

TEST(CNumbers, RealsReadWithDotsUnderADecimalCommaLocale)
{
    KOPTRA_GERMAN_NUMBERS(german);
    struct Case {
        const wchar_t* text;
        bool ok;
        double value;
        size_t used;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // "1e999" overflows to infinity but still counts as read, using all 5 characters; "  -2.5e3x"
    // uses 8, stopping before the x.
    const Case cases[] = {
        {L"1.5", true, 1.5, 3},
        {L"1,5", true, 1.0, 1},   // the comma ends the number
        {L"  -2.5e3x", true, -2500.0, 8},
        {L"1e999", true, inf, 5},
        {L"-1e999", true, -inf, 6},
        {L"inf", true, inf, 3},
        {L"0x1p4", true, 16.0, 5},
        {L"", false, 0, 0},
        {L"abc", false, 0, 0},
        {L".", false, 0, 0},
        {L"\u00a01", false, 0, 0},  // a non-breaking space is no C blank
    };
    for (const Case& c : cases) {
        double v = -7;
        size_t used = 0;
        EXPECT_EQ(ScanCDouble(std::wstring(c.text), v, &used), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
            EXPECT_EQ(used, c.used);
        }
    }
    double v = 0;
    EXPECT_TRUE(ScanCDouble(L"nan", v));
    EXPECT_TRUE(std::isnan(v));
    // A run of 100000 sevens is still read, overflowing to infinity rather than failing.
    const std::wstring longDigits(100000, L'7');
    EXPECT_TRUE(ScanCDouble(longDigits, v));
    EXPECT_EQ(v, inf);
}

// Reals are read through std::from_chars where it reads what strtod reads: every form strtod
// takes must give the same bits and the same length, whichever of the two reads it.
TEST(CNumbers, RealsReadAsStrtodReadsThem)
{
    // A C locale object, so that strtod_l gives a reference that does not depend on the process
    // locale.
    const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    auto expectAsStrtod = [c](const std::string& text) {
        char* end = nullptr;
        const double expected = strtod_l(text.c_str(), &end, c);
        const auto expectedUsed = static_cast<size_t>(end - text.c_str());
        double v = -7;
        size_t used = 0;
        const bool ok = ScanCDouble(text, v, &used);
        // strtod using zero characters means no number, so ScanCDouble must refuse exactly then.
        ASSERT_EQ(ok, expectedUsed > 0) << text;
        if (!ok) return;
        // Comparing bit patterns tells -0 from 0 and keeps NaN bits apart, which an equality test
        // would not.
        EXPECT_EQ(std::bit_cast<uint64_t>(v), std::bit_cast<uint64_t>(expected)) << text;
        EXPECT_EQ(used, expectedUsed) << text;
    };
    const char* const table[] = {
        "0", "-0", "1.5", "-2.5e3", " 1", "\t\n-1", "+1.5", "+inf", ".5", "-.5", "5.", "1e", "1e+", "1.5e-",
        "1e5x", "12abc", "1,5", "0x1p3", "-0x1.8p1", "0X10", "0x", "0xg", "1x", "inf", "-INF", "infinity",
        "-Infinity", "infx", "nan", "-nan", "NAN", "nan(123)", "nan(0x7)", "nan(", "1e308", "1.8e308", "1e400",
        "-1e400", "1e-300", "2.2250738585072014e-308", "2.2250738585072011e-308", "4.9406564584124654e-324",
        "2.4703282292062328e-324", "2.4703282292062327e-324", "1e-400", "-1e-400", "0.1000000000000000055511151231257827",
        "9007199254740993", "123456789012345678901234567890", "0.000000000000000000000000000001e30",
        "1.00000000000000011102230246251565404236316680908203125", "1.7976931348623157e308",
        "1.7976931348623158e308", "1.7976931348623159e308", "", " ", "-", "+", ".", "e5", "abc", "\x7f" "1",
        "0.000123456789012", "123456789012", "1.23456789012e+15", "-1.23456789012e-308",
    };
    for (const char* text : table) expectAsStrtod(text);
    // What data.xml holds, "%.12g" of every kind of double, and longer forms of the same.
    std::mt19937_64 random(57);
    // snprintf cuts longer forms, such as "%.25f" of a large value, to 63 characters; the cut text
    // is still compared as it stands.
    char text[64];
    for (int i = 0; i < 200000; ++i) {
        // Random 64-bit patterns taken as doubles cover subnormals, infinities and NaNs as well as
        // normal values.
        const double value = std::bit_cast<double>(random());
        const char* const formats[] = {"%.12g", "%.17g", "%.3e", "%.25f"};
        std::snprintf(text, sizeof text, formats[i % 4], value);
        expectAsStrtod(text);
        // Decimal digits within the usual range, ending at a half of the last place.
        std::snprintf(text, sizeof text, "%llu5e%d", static_cast<unsigned long long>(random() % 1000000000000ull),
                      static_cast<int>(random() % 40) - 20);
        // The appended 5 makes a half of the last digit place, e.g. 123 with exponent -3 gives
        // "1235e-3", a rounding case for the reader.
        expectAsStrtod(text);
    }
    freelocale(c);
}

TEST(CNumbers, PrintsAsPercentGInTheCLocale)
{
    KOPTRA_GERMAN_NUMBERS(german);
    // With no precision given the output matches %g's six digits: 1234567.0 gives "1.23457e+06".
    EXPECT_EQ(FormatCDouble(1.5), "1.5");
    EXPECT_EQ(FormatCDouble(0.1, 12), "0.1");
    EXPECT_EQ(FormatCDouble(1.0 / 3.0, 12), "0.333333333333");
    EXPECT_EQ(FormatCDouble(1234567.0), "1.23457e+06");
    EXPECT_EQ(FormatCDouble(1e-5), "1e-05");
    EXPECT_EQ(FormatCDouble(100.0, 0), "1e+02");
    EXPECT_EQ(FormatCDouble(-0.0), "-0");
    EXPECT_EQ(FormatCDouble(std::numeric_limits<double>::infinity()), "inf");
    // The third argument pads to a width: 2.5 takes 11 characters, right aligned.
    EXPECT_EQ(FormatCDouble(2.5, 11, 4), "        2.5");
    EXPECT_EQ(FormatCDoubleW(2.25, 2), L"2.2");  // round half to even, as printf
    char reference[64];
    // The reference snprintf runs under the scoped C numeric locale, so its decimal point is a dot
    // like FormatCDouble's.
    ScopedCNumericLocale c;
    for (double v : {3.14159265358979, 1e308, 5e-324, 123456789012.0, 0.5}) {
        for (int precision : {1, 4, 12, 17}) {
            std::snprintf(reference, sizeof reference, "%.*g", precision, v);
            EXPECT_EQ(FormatCDouble(v, precision), reference) << v << " " << precision;
        }
    }
}
