#pragma once
// File structure shared by the GIF reader and the GIF report.

#include "imagelayer/bitmap.h"

#include "base/file_bytes.h"

#include <cstdint>

namespace gif {

constexpr uint8_t kExtension = 0x21;
constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kTrailer = 0x3B;
constexpr uint8_t kGraphicControl = 0xF9;
constexpr uint8_t kComment = 0xFE;
constexpr uint8_t kApplication = 0xFF;

// Reads the 6-byte header; true when it is "GIF87a" or "GIF89a".
bool ReadSignature(CheckedFileReader& file, char signature[7]);

// Entries of a colour table whose packed-field size bits are `sizeBits`.
inline int TableEntries(int sizeBits) { return 2 << (sizeBits & 7); }

// Reads a colour table into 256 entries; indices beyond the file's table stay black.
bool ReadColorTable(CheckedFileReader& file, int entries, RgbQuad table[256]);

// Passes over data sub-blocks up to the terminator. False with a message in error when a
// sub-block cannot be read.
bool SkipSubBlocks(CheckedFileReader& file, ErrorText& error);

struct GraphicControl {
    bool transparent = false;
    int transparentIndex = 0;
    int delay = 0;
};

// Reads a graphic control extension behind its label; false when its size is not 4, the file
// ends or its terminator is missing.
bool ReadGraphicControl(CheckedFileReader& file, GraphicControl& control);

struct ImageDescriptor {
    int left = 0, top = 0, width = 0, height = 0;
    int packed = 0;
    bool HasLocalTable() const { return packed & 0x80; }
    bool Interlaced() const { return packed & 0x40; }
};

bool ReadImageDescriptor(CheckedFileReader& file, ImageDescriptor& descriptor);

}  // namespace gif
