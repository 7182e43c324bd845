/*
 * Turns user formats into printf formats and prints points with them. FormatStringRefusal checks a
 * user format. BuildPrintfFormat replaces its X and Y markers with %g conversions sized by the
 * view's significant digits, then unescapes the rest. PointFormatter parses such a printf format
 * once into a rebuilt snprintf format holding only two double conversions and "%%", plus the
 * literal text and the %g settings. When every conversion is a plain %g or %G it writes points
 * through WriteGeneral, else through snprintf; text is built as UTF-8 and widened when wide text
 * is asked for.
 */
#include "appcore/data/output_format.h"

#include "appcore/values/c_numbers.h"
#include "appcore/values/general_format.h"
#include "base/utf8.h"

#include <algorithm>
#include <cstdio>
#include <vector>

const wchar_t kFormatInstructions[] =
    L"The format string should include both \\x or \\X and \\y or \\Y, in that order. Use the upper case "
    L"version for a fixed length field, the lower case version for a possibly shorter field. You can use "
    L"\\t for tab, and \\\\ for \\.";
const wchar_t kIllegalFormatStatus[] = L"Illegal format";
const wchar_t kInvalidFormat[] = L"Invalid format";
const wchar_t kUnknownCoordinates[] = L"<unknown coordinates>";

namespace {

constexpr wchar_t kNotValid[] = L"The format you entered is not valid. ";

// Keeps the built precisions in 0..17, the same bound PointFormatter puts on any precision it
// parses.
int ClampDigits(int digits) { return std::clamp(digits, 0, 17); }

}  // namespace

std::wstring FormatStringRefusal(const std::wstring& format)
{
    const std::wstring general = std::wstring(kNotValid) + kFormatInstructions;
    if (format.empty()) return general;
    const size_t n = format.size();
    size_t xPos = std::wstring::npos, yPos = std::wstring::npos;
    for (size_t i = 0; i < n; ++i) {
        if (format[i] != L'\\') continue;
        // A lone backslash at the end is no escape at all.
        if (i + 1 == n) return general;
        const wchar_t c = format[i + 1];
        if (c == L'x' || c == L'X') {
            // A second X marker, in either case, refuses the format.
            if (xPos != std::wstring::npos) return general;
            xPos = i;
        } else if (c == L'y' || c == L'Y') {
            if (yPos != std::wstring::npos) return general;
            yPos = i;
        } else if (c != L't' && c != L'\\') {
            // \T included: it is no tab for UnescapeFormatText, so it is no tab here either.
            return std::wstring(L"Unknown escape character: \"\\") + c + L"\". " + general;
        }
        // Skips the escaped character, so in "\\x" the x is never read as a marker.
        ++i;
    }
    // Both markers must be there with X first: "\y\t\x" is refused.
    if (xPos == std::wstring::npos || yPos == std::wstring::npos || yPos < xPos) return general;
    return {};
}

void EscapeFormatText(std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size() + 8);
    for (wchar_t c : text) {
        if (c == L'\t') out += L"\\t";
        else if (c == L'\\') out += L"\\\\";
        else out.push_back(c);
    }
    text = std::move(out);
}

bool UnescapeFormatText(std::wstring& text, std::wstring& error)
{
    std::wstring out;
    // Built aside, so a refused escape leaves `text` as it was.
    out.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        if (text[i] != L'\\') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 1 == n) {
            error = L"Illegal escape at end of format string";
            return false;
        }
        const wchar_t c = text[++i];
        if (c == L't') out.push_back(L'\t');
        else if (c == L'\\') out.push_back(L'\\');
        else {
            error = std::wstring(L"Illegal escape: \\") + c;
            return false;
        }
    }
    text = std::move(out);
    return true;
}

PrintfFormat BuildPrintfFormat(const std::wstring& userFormat, int numsigx, int numsigy)
{
    // Escape by escape, so the x of "\\x" stays text; the first lower-case marker wins over any
    // upper-case one.
    constexpr size_t kNone = std::wstring::npos;
    size_t lowerX = kNone, upperX = kNone, lowerY = kNone, upperY = kNone;
    const size_t n = userFormat.size();
    // A trailing backslash has no marker after it and stays in the literal text, where
    // UnescapeFormatText later refuses it.
    for (size_t i = 0; i + 1 < n; ++i) {
        if (userFormat[i] != L'\\') continue;
        size_t* slot = nullptr;
        switch (userFormat[i + 1]) {
        case L'x': slot = &lowerX; break;
        case L'X': slot = &upperX; break;
        case L'y': slot = &lowerY; break;
        case L'Y': slot = &upperY; break;
        default: break;
        }
        // Only the first of each marker is kept. A later one, or the marker case that lost (a \X
        // beside a \x), stays in the literal text, where UnescapeFormatText refuses it and sets
        // unescapeError.
        if (slot && *slot == kNone) *slot = i;
        ++i;
    }
    const size_t xPos = lowerX != kNone ? lowerX : upperX;
    const size_t yPos = lowerY != kNone ? lowerY : upperY;
    if (xPos == kNone || yPos == kNone || yPos < xPos) return {kInvalidFormat, {}};

    // With 5 digits, \X gives "%12.5g" (width digits + 7) and \x gives "%.5g".
    const auto conversion = [](bool upper, int digits) {
        const int d = ClampDigits(digits);
        return upper ? L"%" + std::to_wstring(d + 7) + L"." + std::to_wstring(d) + L"g"
                     : L"%." + std::to_wstring(d) + L"g";
    };
    // A '%' the user typed is text: doubled, so it prints as typed.
    const auto literal = [&](std::wstring& out, size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            if (userFormat[i] == L'%') out += L"%%";
            else out.push_back(userFormat[i]);
        }
    };
    PrintfFormat result;
    std::wstring& f = result.format;
    literal(f, 0, xPos);
    // Fixed width only when the upper-case marker is the one chosen.
    f += conversion(xPos == upperX && lowerX == kNone, numsigx);
    // xPos + 2 skips the two characters of the marker escape.
    literal(f, xPos + 2, yPos);
    f += conversion(yPos == upperY && lowerY == kNone, numsigy);
    literal(f, yPos + 2, n);
    std::wstring error;
    // The conversions hold no backslash, so only the user's escapes are unescaped. "\x\t\y" with 5
    // and 3 digits builds "%.5g\t%.3g", whose \t then becomes a tab.
    if (!UnescapeFormatText(f, error)) result.unescapeError = std::move(error);
    return result;
}

ViewFormats RebuildFormats(int numsigx, int numsigy, const std::wstring& screenUserFormat,
                           const std::wstring& outputUserFormat)
{
    // While either digit count is negative no format is built and no unescape error is set.
    if (numsigx < 0 || numsigy < 0) return {{kUnknownCoordinates, {}}, {kUnknownCoordinates, {}}};
    return {BuildPrintfFormat(screenUserFormat, numsigx, numsigy),
            BuildPrintfFormat(outputUserFormat, numsigx, numsigy)};
}

namespace {

// Reads the digits at `i` as a count, saturating far above any clamp so it cannot overflow.
int ReadCount(const std::wstring& f, size_t& i)
{
    int value = 0;
    while (i < f.size() && f[i] >= L'0' && f[i] <= L'9') {
        // Capped at 1000000, so value * 10 + 9 stays far inside int.
        value = std::min(value * 10 + static_cast<int>(f[i] - L'0'), 1000000);
        ++i;
    }
    return value;
}

struct FloatConversion {
    // Indexed as kFlags: 0 '-', 1 '+', 2 ' ', 3 '#', 4 '0'.
    bool flags[5] = {};  // "-+ #0"
    int width = 0;
    int precision = -1;  // none given
    char type = 'g';
};

constexpr wchar_t kFlags[] = L"-+ #0";

// The floating conversion at f[start] == '%'; false when the sequence is no such conversion.
bool ParseFloatConversion(const std::wstring& f, size_t start, size_t& next, FloatConversion& out)
{
    size_t i = start + 1;
    for (; i < f.size(); ++i) {
        const wchar_t* flag = std::wcschr(kFlags, f[i]);
        // wcschr also matches the terminating NUL of kFlags, so a NUL in f has to be refused by
        // hand.
        if (!flag || f[i] == 0) break;
        out.flags[flag - kFlags] = true;
    }
    // A leading '0' was taken as a flag above, so "%08.3f" gives flag '0', width 8 and precision
    // 3.
    out.width = std::min(ReadCount(f, i), 100);
    if (i < f.size() && f[i] == L'.') {
        ++i;
        out.precision = std::min(ReadCount(f, i), 17);
    }
    if (i < f.size() && (f[i] == L'l' || f[i] == L'L')) ++i;  // a double either way
    // The NUL test is needed for the same wcschr reason as the flags. On refusal `next` is left as
    // it was.
    if (i >= f.size() || !std::wcschr(L"eEfFgGaA", f[i]) || f[i] == 0) return false;
    out.type = static_cast<char>(f[i]);
    next = i + 1;
    return true;
}

// The conversion as the C library gets it, rebuilt from what was parsed.
void AppendSafeConversion(std::string& out, const FloatConversion& c)
{
    out.push_back('%');
    // Flags come out in kFlags order, once each, whatever order and repeats were typed: "%0+-5g"
    // is rebuilt as "%-+05g".
    for (int k = 0; k < 5; ++k)
        if (c.flags[k]) out.push_back(static_cast<char>(kFlags[k]));
    if (c.width > 0) out += std::to_string(c.width);
    if (c.precision >= 0) {
        out.push_back('.');
        out += std::to_string(c.precision);
    }
    out.push_back(c.type);
}

// The conversions WriteGeneral prints itself: %g and %G without '#'.
bool IsPlainGeneral(const FloatConversion& c) { return (c.type == 'g' || c.type == 'G') && !c.flags[3]; }

GeneralConversion ToGeneral(const FloatConversion& c)
{
    GeneralConversion g;
    g.left = c.flags[0];
    g.plus = c.flags[1];
    g.space = c.flags[2];
    g.zero = c.flags[4];
    g.upper = c.type == 'G';
    g.width = c.width;
    // No precision given means 6, as printf takes it for %g.
    g.precision = c.precision >= 0 ? c.precision : 6;
    return g;
}

void AppendUtf8(std::wstring& out, const char* text, size_t length)
{
    size_t i = 0;
    while (i < length && static_cast<unsigned char>(text[i]) < 0x80) out.push_back(static_cast<wchar_t>(text[i++]));
    if (i < length) out += Utf8ToWide(std::string_view(text + i, length - i));
}

void AppendGeneral(std::string& out, double value, const GeneralConversion& conversion)
{
    char text[kMaxGeneralLength];
    out.append(text, static_cast<size_t>(WriteGeneral(text, value, conversion) - text));
}

void AppendGeneralPoint(std::string& out, const std::string (&literals)[3], const GeneralConversion (&conversions)[2],
                        int count, double X, double Y)
{
    // literals[k] holds the text after the k-th conversion: "x=%g, y=%g" gives "x=", ", y=" and
    // "". With no conversion, literals[0] holds the whole text.
    out += literals[0];
    if (count > 0) {
        AppendGeneral(out, X, conversions[0]);
        out += literals[1];
    }
    if (count > 1) {
        AppendGeneral(out, Y, conversions[1]);
        out += literals[2];
    }
}

// snprintf's UTF-8 text of the point, handed to `take(text, length)`.
template <class Take>
void PrintWithCLibrary(const std::string& safeFormat, double X, double Y, Take take)
{
    ScopedCNumericLocale cNumbers;
    char buffer[1024];
    // safeFormat holds at most the two double conversions and "%%"; extra arguments are allowed.
    const int length = std::snprintf(buffer, sizeof buffer, safeFormat.c_str(), X, Y);
    // An encoding error appends nothing.
    if (length < 0) return;
    if (static_cast<size_t>(length) < sizeof buffer) {
        take(buffer, static_cast<size_t>(length));
        return;
    }
    // A text of 1024 bytes or more, such as one with a long literal, is printed again into a
    // buffer of its exact length plus the NUL.
    std::vector<char> large(static_cast<size_t>(length) + 1);
    std::snprintf(large.data(), large.size(), safeFormat.c_str(), X, Y);
    take(large.data(), static_cast<size_t>(length));
}

}  // namespace

void AppendWithCLibrary(std::wstring& out, const std::string& safeFormat, double X, double Y)
{
    PrintWithCLibrary(safeFormat, X, Y, [&](const char* text, size_t length) { AppendUtf8(out, text, length); });
}

PointFormatter::PointFormatter(const std::wstring& printfFormat)
{
    std::wstring literal;
    // Each literal run goes into both forms: into safe_ for snprintf, and into literals_ after the
    // conversions parsed so far.
    const auto flush = [&] {
        const std::string utf8 = WideToUtf8(literal);
        safe_ += utf8;
        // As the C library's text comes back: UTF-8, and '%' for "%%".
        literals_[conversions_] += utf8;
        literal.clear();
    };
    size_t i = 0;
    // The text ends at a NUL, as it would for printf.
    const size_t n = std::min(printfFormat.size(), printfFormat.find(L'\0'));
    const std::wstring f = printfFormat.substr(0, n);
    while (i < n) {
        if (f[i] != L'%') {
            literal.push_back(f[i++]);
            continue;
        }
        flush();
        size_t next = 0;
        FloatConversion conversion;
        // "%%" prints one '%'; the literal form holds it already printed.
        if (i + 1 < n && f[i + 1] == L'%') {
            safe_ += "%%";
            literals_[conversions_] += '%';
            i += 2;
        } else if (conversions_ < 2 && ParseFloatConversion(f, i, next, conversion)) {
            AppendSafeConversion(safe_, conversion);
            // A single conversion that is not a plain %g or %G sends every point through snprintf.
            allGeneral_ = allGeneral_ && IsPlainGeneral(conversion);
            general_[conversions_++] = ToGeneral(conversion);
            i = next;
        } else {
            safe_ += "%%";
            literals_[conversions_] += '%';
            ++i;
        }
    }
    // Flushes the text after the last '%' sequence.
    flush();
}

void PointFormatter::AppendTo(std::wstring& out, double X, double Y) const
{
    // The one road is UTF-8; numbers and most literals are ASCII and widen as they are.
    std::string utf8;
    AppendUtf8To(utf8, X, Y);
    AppendUtf8(out, utf8.data(), utf8.size());
}

void PointFormatter::AppendUtf8To(std::string& out, double X, double Y) const
{
    // With no conversion allGeneral_ stays true, so such a format prints its literal text without
    // the C library.
    if (allGeneral_) AppendGeneralPoint(out, literals_, general_, conversions_, X, Y);
    else PrintWithCLibrary(safe_, X, Y, [&](const char* text, size_t length) { out.append(text, length); });
}

std::wstring PointFormatter::Format(double X, double Y) const
{
    std::wstring out;
    AppendTo(out, X, Y);
    return out;
}

std::wstring FormatPoint(const std::wstring& printfFormat, double X, double Y)
{
    // Parses the format on every call; a single PointFormatter kept for many points parses it
    // once.
    return PointFormatter(printfFormat).Format(X, Y);
}
