#pragma once
// Windows-1252, the code page of the names and formats in legacy documents.

#include <string>
#include <string_view>

// Every byte becomes its character; the five bytes the code page leaves undefined become the
// C1 control of the same value, as Windows converts them.
std::wstring Windows1252ToWide(std::string_view bytes);
// Characters the code page lacks become '?'.
std::string WideToWindows1252(std::wstring_view text);
