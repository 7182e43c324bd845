#pragma once

#include <string_view>

// A path names a document file when it is longer than 4 characters and ends in ".kpd" or
// ".zip", in any letter case; every other path is an image file.
bool HasDocumentExtension(std::wstring_view path);
