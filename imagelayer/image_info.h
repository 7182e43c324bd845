#pragma once
// The image file information report: name, size, times, detected type and what the format's
// describer reads from the headers, as "\r\n"-ended lines.

#include "imagelayer/codec_table.h"

#include <chrono>
#include <cstdint>
#include <string>

std::wstring DescribeImageFile(const wchar_t* path);

// The same report with the codec rows from `codecFor` (the program passes CodecFor), so a type
// whose row has no describer can be shown.
std::wstring DescribeImageFile(const wchar_t* path, const ImageCodec& (*codecFor)(ImageType));

// Local date and time in the user's LC_TIME conventions: short date ("%x"), a blank, time ("%X").
std::wstring FormatFileTime(std::chrono::system_clock::time_point time);

// "file size: 1.234.567 bytes (1.2 Mb)\r\n", or "very large file\r\n" from 4 GiB on. Neither the
// digit grouping nor the decimal point depends on the locale.
std::wstring FormatFileSizeLine(uint64_t size);
