#pragma once
// Helpers for the codec tests: a scratch folder, file bytes, stderr capture and small
// fixtures written with libpng itself.

#include "imagelayer/bitmap.h"

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A fresh folder under the system's temporary folder, removed with its files on destruction.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::wstring Path(const std::string& name) const;
    const std::string& Utf8() const { return dir_; }

private:
    std::string dir_;
};

Bytes ReadBytes(const std::wstring& path);
void WriteBytes(const std::wstring& path, const Bytes& bytes);

// Redirects file descriptor 2 into a temporary file until Stop(), which returns what arrived.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    std::string Stop();

private:
    int saved_ = -1;
    FILE* sink_ = nullptr;
};

// A PNG exactly as described, written with libpng. `rows` are the file's packed rows.
struct PngFixture {
    int width = 1, height = 1;
    int colorType = 0, depth = 8;
    bool interlaced = false;
    std::vector<Bytes> rows;
    std::vector<uint32_t> palette;        // 0xRRGGBB
    std::vector<uint8_t> trnsAlpha;       // palette files
    bool hasTrnsColor = false;
    uint16_t trnsRed = 0, trnsGreen = 0, trnsBlue = 0, trnsGrey = 0;
    std::vector<std::pair<std::string, std::string>> texts;
};
void WritePngFixture(const std::wstring& path, const PngFixture& fixture);

// An image of the given depth whose every pixel differs from its neighbours: a gradient with
// a little noise at 24 bits, cycling indices over the whole table at 1, 4 and 8 bits.
ImageBitmap MakeTestImage(int width, int height, int bitCount);

// An 8-bit grey mask with fully transparent, fully opaque and graded pixels.
MaskBitmap MakeTestMask(int width, int height);

// A JPEG written with libjpeg from interleaved samples: 1 component grey, 3 RGB, 4 CMYK (stored
// as the library gets them, with its Adobe marker). Returns the file's bytes.
Bytes WriteJpegFixture(const std::wstring& path, int width, int height, int components, const Bytes& samples,
                       bool progressive = false);

// Interleaved samples of a smooth test picture.
Bytes SmoothSamples(int width, int height, int components);

// What bare libjpeg decodes from a file: interleaved RGB (or grey) samples.
Bytes DecodeJpegSamples(const Bytes& jpeg);
