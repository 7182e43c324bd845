#pragma once
// Turns the colour definitions and pixel rows an XPM file holds into the reader's result, each
// row straight into the result bitmap as the reader meets it.

#include "imagelayer/formats/xpm.h"

#include <memory>

class XpmPixelDecoder {
public:
    XpmPixelDecoder();
    ~XpmPixelDecoder();
    XpmPixelDecoder(const XpmPixelDecoder&) = delete;
    XpmPixelDecoder& operator=(const XpmPixelDecoder&) = delete;

    // Ready for `height` rows of `width` codes of `charsPerPixel` bytes, defined by `colors` (the
    // last definition of a code wins; undefined codes are black). False when a bitmap cannot be
    // made.
    bool Start(const std::vector<XpmColorEntry>& colors, int width, int height, int charsPerPixel);
    bool Started() const { return impl_ != nullptr; }
    // The next `count` rows, top first, each from the first width * charsPerPixel bytes at its
    // pointer; a large batch decodes in parallel.
    void Rows(const char* const* codes, size_t count);
    // After the last row: the image as MinimizeBitDepth would leave a 24-bit bottom-up decoding
    // (the smallest depth that holds its colours, tables in order of first appearance from the
    // bottom row), and `mask`, a 1-bit {white, black} mask set where a pixel is "None", when any
    // definition is "None". False when a bitmap cannot be made. The decoder is then empty.
    bool Finish(ImageBitmap& image, MaskBitmap& mask);
    // Drops what was decoded.
    void Reset();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
