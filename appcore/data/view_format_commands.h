#pragma once
// The answers of a window's number-format commands: the significant digits and the two printf
// formats edited directly.

#include <string>

inline constexpr wchar_t kSignificantsError[] =
    L"Number of significants must be between integer number between 1 and 10 (inclusive).";
inline constexpr wchar_t kEmptyFormatError[] = L"Format string must not be empty.";
inline constexpr wchar_t kIllegalValueStatus[] = L"Illegal value";

// "%i" giving 1..10 ("0x5" is 5).
bool ParseSignificantDigits(const std::wstring& text, int& digits);

enum class FormatAnswer {
    Accepted,  // `text` now holds the printf format (escapes turned into characters)
    Empty,     // kEmptyFormatError in an "Error:" box
    Refused,   // `error` holds the unescape refusal for an "Error:" box
};

// An edited printf format as typed in its displayed form (\t for a tab, \\ for a backslash).
// Any printf text is accepted: the point formatter only ever converts the two doubles.
FormatAnswer ReadPrintfFormatAnswer(std::wstring& text, std::wstring& error);
