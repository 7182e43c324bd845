#pragma once
// Numbers read and printed as C's scanf and printf do in the "C" locale, whatever locale the
// user runs: typed answers, document files and the clipboard always use '.' decimals.
// Scanning skips leading blanks and ignores what follows the number; a value that does not fit
// the target type is refused instead of being undefined.

#include <cstdint>
#include <string>
#include <string_view>

// "%i": sign, then "0x" hexadecimal, a leading 0 octal, or decimal digits.
bool ScanCInt(std::string_view text, int& value, size_t* used = nullptr);
bool ScanCInt(std::wstring_view text, int& value, size_t* used = nullptr);

// "%d": sign and decimal digits only ("010" is 10, "0x10" is 0).
bool ScanCDecimal(std::string_view text, int& value, size_t* used = nullptr);
bool ScanCDecimal(std::wstring_view text, int& value, size_t* used = nullptr);

// "%ld": as "%d" over 64 bits.
bool ScanCLong(std::string_view text, int64_t& value, size_t* used = nullptr);
bool ScanCLong(std::wstring_view text, int64_t& value, size_t* used = nullptr);

// "%X" read into an unsigned int: sign, an optional "0x", hexadecimal digits in either case. A
// magnitude beyond 32 bits is refused; '-' negates modulo 2^32, as scanf stores it.
bool ScanCHex(std::string_view text, unsigned& value, size_t* used = nullptr);

// "%lg" (and "%f" read into a double): decimal or hexadecimal reals, "inf", "nan"; a value
// beyond the double range reads as an infinity, as glibc's scanf stores it.
bool ScanCDouble(std::string_view text, double& value, size_t* used = nullptr);
bool ScanCDouble(std::wstring_view text, double& value, size_t* used = nullptr);

// "%.<precision>g" (precision clamped to 0..17; "%g" is 6, "%.12lg" is 12).
std::string FormatCDouble(double value, int precision = 6);
std::wstring FormatCDoubleW(double value, int precision = 6);
// "%<width>.<precision>g", width clamped to 0..100: right-aligned in at least `width` places.
std::string FormatCDouble(double value, int width, int precision);

// While alive, printf and scanf of this thread use the "C" locale's numbers.
class ScopedCNumericLocale {
public:
    ScopedCNumericLocale();
    ~ScopedCNumericLocale();
    ScopedCNumericLocale(const ScopedCNumericLocale&) = delete;
    ScopedCNumericLocale& operator=(const ScopedCNumericLocale&) = delete;

private:
    void* previous_;
};
