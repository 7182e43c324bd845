#pragma once
// Output formats. A user format is a short text with escapes: \x and \X (X value, \X in a
// fixed-width field), \y and \Y (Y value), \t (tab) and \\ (backslash); its X marker comes
// first. A view turns it into a printf format with its significant digits, and points are
// printed with that format by a formatter that only ever converts two doubles.

#include "appcore/values/general_format.h"

#include <string>

// The text shown with every refused user format, and alone before a new one is asked for.
extern const wchar_t kFormatInstructions[];
// What a refused user format reports: this status text and a box captioned "Error:".
extern const wchar_t kIllegalFormatStatus[];
// What a view's printf format is when a user format has no usable markers.
extern const wchar_t kInvalidFormat[];
// What a view's printf formats are while its significant digits are not known.
extern const wchar_t kUnknownCoordinates[];

// The text of the refusal box for `format`, or empty when it is a valid user format.
std::wstring FormatStringRefusal(const std::wstring& format);

// Tabs become \t and backslashes \\: the editable form of a printf format.
void EscapeFormatText(std::wstring& text);

// \t becomes a tab and \\ a backslash. Any other escape, or a backslash at the end, leaves
// `text` unchanged, puts the box text ("Illegal escape: \q", "Illegal escape at end of format
// string") into `error` and returns false.
bool UnescapeFormatText(std::wstring& text, std::wstring& error);

struct PrintfFormat {
    std::wstring format;
    // Set when the built text held an escape UnescapeFormatText refuses; `format` is then the
    // built text as it stands, and the view shows this text in a box captioned "Error:".
    std::wstring unescapeError;
};

// The printf format of a user format for `numsigx` and `numsigy` significant digits (each
// clamped to 0..17): \x becomes %.Ng, \X %<N+7>.Ng, the same for Y with M; a '%' of the
// literal text becomes "%%". Markers are found escape by escape (in "\\x" the x is text), a
// lower-case marker before an upper-case one; no marker, or Y before X, gives "Invalid format".
PrintfFormat BuildPrintfFormat(const std::wstring& userFormat, int numsigx, int numsigy);

struct ViewFormats {
    PrintfFormat screen;  // from the FormatString setting
    PrintfFormat output;  // from the ClipFormatString setting
};
// Both printf formats of a view; "<unknown coordinates>" while either digit count is negative.
ViewFormats RebuildFormats(int numsigx, int numsigy, const std::wstring& screenUserFormat,
                           const std::wstring& outputUserFormat);

// Prints two doubles with a printf format that may hold anything a user typed. The first two
// floating conversions %[-+ #0][width][.precision][l|L](e|E|f|F|g|G|a|A) take X and then Y,
// with the precision clamped to 0..17 and the width to 0..100; "%%" prints "%"; every other
// '%' (%s, %n, %*d, %5d, a third conversion, a '%' at the end) prints as it stands. Decimals
// are '.' whatever the locale. The format is parsed once; Format may run on any thread.
// %g and %G are written without the C library, as it would write them.
class PointFormatter {
public:
    PointFormatter() = default;
    explicit PointFormatter(const std::wstring& printfFormat);

    std::wstring Format(double X, double Y) const;
    // Appends the same text to `out` (for long outputs built in one string).
    void AppendTo(std::wstring& out, double X, double Y) const;
    // Appends the same text as UTF-8.
    void AppendUtf8To(std::string& out, double X, double Y) const;
    // The format as the C library gets it: only the two conversions and "%%", as UTF-8.
    const std::string& SafeFormat() const { return safe_; }

private:
    std::string safe_;
    // The text around the conversions, as printed; used when every conversion is a %g or %G.
    std::string literals_[3];
    GeneralConversion general_[2];
    int conversions_ = 0;
    bool allGeneral_ = true;
};

// What PointFormatter prints, by the C library: `safeFormat` (a SafeFormat) through snprintf
// in the "C" locale.
void AppendWithCLibrary(std::wstring& out, const std::string& safeFormat, double X, double Y);

// FormatScreenPoint and FormatOutputPoint: one point with a view's printf format.
std::wstring FormatPoint(const std::wstring& printfFormat, double X, double Y);
