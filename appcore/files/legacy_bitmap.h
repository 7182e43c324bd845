#pragma once
// The bitmap block of a legacy document: a 14-byte bitmap file header, an int32 L, and then a
// zlib stream of L bytes holding the packed bitmap, or (L = 0) the packed bitmap itself.

#include "imagelayer/bitmap.h"

#include <string>

class CheckedFileReader;
class CheckedFileWriter;

// ReadCompressedBitmap: the block at the reader's position. Empty with a message in `error` on
// failure: "Failed to read from the input file", "failed to decompress", "invalid bitmap".
// Nothing is allocated for sizes that the rest of the file cannot hold.
ImageBitmap ReadCompressedBitmap(CheckedFileReader& file, std::wstring& error);

// WriteCompressedBitmap: 1 on success, 0 with "Invalid bitmap handle", "incompatible zlib
// version" or "Failed to write to file".
int WriteCompressedBitmap(CheckedFileWriter& file, const ImageBitmap& bitmap, std::wstring& error);
