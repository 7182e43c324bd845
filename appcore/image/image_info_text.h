#pragma once
// The text of the Image Info box.

#include "imagelayer/bitmap.h"

#include <string>

// "Width: %i pixels\r\nHeight %i pixels\r\nFormat: ...\r\nSize: ...\r\n".
std::wstring ImageInfoText(const ImageBitmap& image);
