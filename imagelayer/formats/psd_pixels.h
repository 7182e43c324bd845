#pragma once
// Channel data to bitmaps, shared by the merged image and the layers of the PSD reader.

#include "imagelayer/bitmap.h"
#include "base/file_bytes.h"

#include <string>
#include <vector>

namespace psd {

enum Mode { Bitmap = 0, Grayscale = 1, Indexed = 2, Rgb = 3, Cmyk = 4, Multichannel = 7, Duotone = 8, Lab = 9 };

struct PixelSource {
    int mode = 0;
    int depth = 0;
    int width = 0;
    int height = 0;
    bool layer = false;              // channels carry their own compression field
    int compression = 0;             // the merged image's one compression
    int mergedChannels = 0;          // the header's channel count (merged image)
    bool transparency = false;       // a layer whose channel list begins with -1
    std::vector<RgbQuad> indexedTable;
};

// Reads the channels at the file's position into image (and mask for a layer with
// transparency). False on failure, with a message in error or none for the generic one.
bool ReadPixels(CheckedFileReader& file, const PixelSource& source, const std::wstring& path,
                ImageBitmap& image, MaskBitmap& mask, ErrorText& error);

}  // namespace psd
