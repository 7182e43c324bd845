#pragma once

#include <string_view>

// A path names a document file when it is longer than 4 characters and ends in ".kpd" or
// ".zip", in any letter case; every other path is an image file.
bool HasDocumentExtension(std::wstring_view path);

// Whether opening `path` reads a document rather than an image: a copy a save left
// ("<name>.bk<n>") opens as what it is a copy of. A copy opened so is not written over by Save,
// which asks for a name for a path without a document extension.
bool OpensAsDocument(std::wstring_view path);
