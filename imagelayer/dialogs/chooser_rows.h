#pragma once
// The rows of the icon and PSD choosers, toolkit-free.

#include "imagelayer/image_chooser.h"

#include <string>
#include <string_view>
#include <vector>

// "%i x %i, %i bpp" from the raw width and height bytes and the bit count.
std::vector<std::wstring> IconChooserRows(const std::vector<IconDirectoryEntry>& entries);
// "Complete drawing", then each name (Windows-1252), else "Background" for the first record and
// "Layer %i" for the others.
std::vector<std::wstring> PsdChooserRows(const std::vector<std::string>& layerNames);
std::wstring DecodeWindows1252(std::string_view bytes);
// What follows the last '/' or '\'; the whole path when it holds neither.
std::wstring ChooserFileName(std::wstring_view path);
