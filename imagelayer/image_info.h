#pragma once
// The image file information report: name, size, times, detected type and what the format's
// describer reads from the headers, as "\r\n"-ended lines.

#include <chrono>
#include <cstdint>
#include <string>

std::wstring DescribeImageFile(const wchar_t* path);

// Local date and time in the user's LC_TIME conventions: short date ("%x"), a blank, time ("%X").
std::wstring FormatFileTime(std::chrono::system_clock::time_point time);

// "file size: 1.234.567 bytes (1.2 Mb)\r\n", or "very large file\r\n" from 4 GiB on. Neither the
// digit grouping nor the decimal point depends on the locale.
std::wstring FormatFileSizeLine(uint64_t size);
