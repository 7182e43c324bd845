#include "appcore/values/c_numbers.h"

#include "imagelayer/formats/c_source.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace {

locale_t CLocale()
{
    // Made once and kept for the life of the process: every thread may use it at any time.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// The text as the C library sees it: NUL-terminated, every non-ASCII character a byte that
// neither C blank nor digit, so a scan stops there as it would on any other letter.
std::string Narrow(std::wstring_view text)
{
    std::string out(text.size(), '\0');
    std::transform(text.begin(), text.end(), out.begin(), [](wchar_t c) {
        return c > 0 && c < 0x80 ? static_cast<char>(c) : '\x7f';
    });
    return out;
}

bool IsCBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

bool ScanCInt(std::string_view text, int& value, size_t* used)
{
    const std::string s(text);
    const char* end = nullptr;
    int v = 0;
    if (!::ScanCInt(s.c_str(), v, &end)) return false;
    value = v;
    if (used) *used = static_cast<size_t>(end - s.c_str());
    return true;
}

bool ScanCInt(std::wstring_view text, int& value, size_t* used) { return ScanCInt(Narrow(text), value, used); }

bool ScanCLong(std::string_view text, int64_t& value, size_t* used)
{
    size_t i = 0;
    while (i < text.size() && IsCBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const size_t digits = i;
    // The magnitude may reach 2^63 for the most negative value; anything beyond is refused.
    constexpr uint64_t kLimit = uint64_t{1} << 63;
    uint64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const uint64_t d = static_cast<uint64_t>(text[i] - '0');
        if (magnitude > (kLimit - d) / 10) return false;
        magnitude = magnitude * 10 + d;
    }
    if (i == digits) return false;
    if (!negative && magnitude == kLimit) return false;
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    if (used) *used = i;
    return true;
}

bool ScanCLong(std::wstring_view text, int64_t& value, size_t* used) { return ScanCLong(Narrow(text), value, used); }

bool ScanCDecimal(std::string_view text, int& value, size_t* used)
{
    int64_t v = 0;
    size_t n = 0;
    if (!ScanCLong(text, v, &n) || v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int>(v);
    if (used) *used = n;
    return true;
}

bool ScanCDecimal(std::wstring_view text, int& value, size_t* used)
{
    return ScanCDecimal(Narrow(text), value, used);
}

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool ScanCHex(std::string_view text, unsigned& value, size_t* used)
{
    size_t i = 0;
    while (i < text.size() && IsCBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && HexDigit(text[i + 2]) >= 0)
        i += 2;
    const size_t first = i;
    uint64_t magnitude = 0;
    for (; i < text.size() && HexDigit(text[i]) >= 0; ++i) {
        magnitude = magnitude * 16 + static_cast<uint64_t>(HexDigit(text[i]));
        if (magnitude > 0xFFFFFFFFu) return false;
    }
    if (i == first) return false;
    value = static_cast<unsigned>(negative ? 0 - magnitude : magnitude);
    if (used) *used = i;
    return true;
}

namespace {

// std::from_chars reads what strtod reads, correctly rounded as glibc's strtod is, but no
// leading blanks or '+', no hexadecimal, no value beyond the range and no NaN (strtod keeps the
// payload of "nan(...)"): those are strtod's.
bool FromChars(std::string_view text, double& value, size_t* used)
{
    if (text.empty() || IsCBlank(text[0]) || text[0] == '+') return false;
    double v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (error != std::errc() || std::isnan(v)) return false;
    const auto length = static_cast<size_t>(end - text.data());
    const bool hex = length < text.size() && (text[length] == 'x' || text[length] == 'X');
    if (hex) return false;  // "0x..." read as its "0"
    value = v;
    if (used) *used = length;
    return true;
}

}  // namespace

bool ScanCDouble(std::string_view text, double& value, size_t* used)
{
    if (FromChars(text, value, used)) return true;
    const std::string s(text);
    char* end = nullptr;
    const double v = strtod_l(s.c_str(), &end, CLocale());
    if (end == s.c_str()) return false;
    value = v;
    if (used) *used = static_cast<size_t>(end - s.c_str());
    return true;
}

bool ScanCDouble(std::wstring_view text, double& value, size_t* used)
{
    return ScanCDouble(Narrow(text), value, used);
}

std::string FormatCDouble(double value, int precision)
{
    char buffer[512];
    // to_chars with a precision prints as printf's "%.*g" does in the "C" locale.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general,
                                      std::clamp(precision, 0, 17));
    return std::string(buffer, result.ptr);
}

std::wstring FormatCDoubleW(double value, int precision)
{
    const std::string s = FormatCDouble(value, precision);
    return std::wstring(s.begin(), s.end());
}

std::string FormatCDouble(double value, int width, int precision)
{
    std::string s = FormatCDouble(value, precision);
    const size_t w = static_cast<size_t>(std::clamp(width, 0, 100));
    if (s.size() < w) s.insert(0, w - s.size(), ' ');
    return s;
}

ScopedCNumericLocale::ScopedCNumericLocale() : previous_(uselocale(CLocale())) {}

ScopedCNumericLocale::~ScopedCNumericLocale() { uselocale(static_cast<locale_t>(previous_)); }
