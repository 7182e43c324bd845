#pragma once
// Conversions between the layer's wide strings (UTF-32 on Linux) and the UTF-8 that the C
// libraries and the file system take. They do not depend on the process locale; invalid input
// becomes U+FFFD.

#include <string>
#include <string_view>

std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);
