// The point formatter writes %g itself; every text must be what the C library prints.

#include "appcore/data/output_format.h"
#include "tests/support/scoped_locale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

std::wstring Reference(const PointFormatter& formatter, double X, double Y)
{
    std::wstring out;
    AppendWithCLibrary(out, formatter.SafeFormat(), X, Y);
    return out;
}

// Every format the views build (\X\t\Y and \x, \y at every digit count) and the flags a
// hand-written format may hold.
std::vector<std::wstring> Formats()
{
    std::vector<std::wstring> formats;
    for (int digits = 0; digits <= 17; ++digits) {
        formats.push_back(BuildPrintfFormat(L"\\X\\t\\Y", digits, digits).format);
        formats.push_back(BuildPrintfFormat(L"(\\x, \\y) \u00b5%", digits, 17 - digits).format);
    }
    for (const wchar_t* f : {L"%g %G", L"%+g|% G", L"%-12.3g|%012.5G", L"%+015.4g|%- 9g", L"%0-8g|%.0G",
                             L"%lg %LG", L"%30.17g%"})
        formats.push_back(f);
    return formats;
}

void ExpectAlike(const std::vector<std::wstring>& formats, const std::vector<double>& values)
{
    for (const std::wstring& format : formats) {
        const PointFormatter formatter(format);
        for (double v : values) {
            ASSERT_EQ(formatter.Format(v, -v), Reference(formatter, v, -v)) << format << " of " << v;
        }
    }
}

double Bits(uint64_t bits)
{
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

const std::vector<double> kEdges = {
    0.0, -0.0, 1, 0.1, 1.0 / 3, 2.0 / 3, M_PI, 0.3, 123456, 1234567, 1.0000000004656613,
    // halves: ties at some digit count, and binary values just beside a decimal half
    0.5, 1.5, 2.5, 0.125, 0.375, 1234.5, 12345.5, 99999.5, 0.15, 0.25, 0.35, 1.45, 2.675, 1.005, 9.5, 0.95,
    // rounding up a digit, into the next exponent and across the switch to exponents
    9.9999, 9.99995, 99.9999, 999999.5, 9999995, 0.000099999, 0.0000999995, 9.999999999999999e22, 0.99999999,
    // the switch points of %g: 10^-4 below, 10^precision above
    1e-4, 9.99999e-5, 1e-5, 5e-5, 0.00015, 1e5, 1e6, 1e7, 1e15, 1e16, 1e17, 1e21, 1e22, 1e23,
    // beyond the quick scaling, both ways
    1e26, 1e27, 1e28, 1e-11, 1e-12, 1e-13, 1e-30, 1e300, 1.2345e-300,
    std::numeric_limits<double>::max(), std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
    2.225e-308, std::numeric_limits<double>::epsilon(),
    std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), Bits(0x7ff8000000000001ull)};

}  // namespace

TEST(GeneralFormat, EdgeValuesPrintAsTheCLibraryDoes)
{
    ExpectAlike(Formats(), kEdges);
}

TEST(GeneralFormat, TheLocaleChangesNothing)
{
    KOPTRA_GERMAN_NUMBERS(german);
    ExpectAlike(Formats(), kEdges);
    EXPECT_EQ(PointFormatter(L"%g;%g").Format(1234.5, -0.25), L"1234.5;-0.25");
}

TEST(GeneralFormat, RandomValuesPrintAsTheCLibraryDoes)
{
    std::mt19937_64 random(20261215);
    std::vector<double> values;
    // Any bit pattern: every exponent, subnormals, NaNs.
    for (int i = 0; i < 2000; ++i) values.push_back(Bits(random()));
    // Digitized values: a few decimals over the usual ranges, where halves are common.
    std::uniform_int_distribution<int> decimals(0, 9), exponent(-14, 30);
    std::uniform_int_distribution<int64_t> mantissa(0, 2000000);
    for (int i = 0; i < 4000; ++i) {
        const double v = static_cast<double>(mantissa(random)) / std::pow(10.0, decimals(random));
        values.push_back(v);
        values.push_back(v + 0.5 * std::pow(10.0, -decimals(random)));
    }
    // Uniform in the exponent.
    std::uniform_real_distribution<double> mant(1.0, 10.0);
    for (int i = 0; i < 4000; ++i) values.push_back(mant(random) * std::pow(10.0, exponent(random)));
    std::vector<std::wstring> formats;
    for (int digits = 0; digits <= 17; ++digits) formats.push_back(BuildPrintfFormat(L"\\X\\t\\y", digits, digits).format);
    ExpectAlike(formats, values);
}
