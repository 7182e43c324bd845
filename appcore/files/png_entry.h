#pragma once
// A document's image.png followed while it is inflated. Its first bytes tell whether the image
// layer could read such a file at all and how many bytes of image data the header declares; the
// chunks after them must keep to what a PNG of that header can take, so that an entry which
// cannot be that image stops as soon as its bytes show it, long before its cap.

#include "appcore/files/zip_archive.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The signature and the IHDR chunk that must follow it.
inline constexpr size_t kPngHeadBytes = 33;

struct PngHead {
    enum Verdict { NotPng, TooLarge, Readable };
    Verdict verdict = NotPng;
    // For Readable: what the image data inflates to, the filtered rows, their number, and the
    // shortest of them (its filter byte included).
    uint64_t imageDataBytes = 0;
    uint64_t imageRows = 0;
    uint64_t shortestRowBytes = 0;
};

// Judges the first `size` bytes of a file. NotPng: no signature, or no valid IHDR right after
// it; TooLarge: beyond the image layer's bitmap limit.
PngHead JudgePngHead(const uint8_t* head, size_t size);

// The most the IDAT chunks of a PNG with a Readable `head` may take. Their data: what an encoder
// that writes fixed Huffman codes alone needs at worst, even one that flushes after every row.
// Their framing apart, 12 bytes a chunk: one chunk for every row, as an encoder that flushes
// every row into a chunk of its own writes, and one for every 768 bytes of data.
struct ImageDataBounds {
    uint64_t dataBytes = 0;
    uint64_t framingBytes = 0;
};
ImageDataBounds MostImageData(const PngHead& head);

// The entry's bytes in order. Refuses with "Failed to read image: not a PNG file", "...: image
// too large" (the head), "...: damaged PNG file" (a chunk no PNG has, or image data that does
// not inflate before the rows are complete); stops as too large when the ancillary chunks and
// what follows IEND pass 16 MiB, when the image data passes MostImageData, or when it takes far
// more bytes, or chunks, than it has inflated to so far. Image data is inflated only as far as needed
// to show that, so a well compressed image is not inflated twice.
class PngEntryCheck final : public ZipEntryWatch {
public:
    PngEntryCheck();
    ~PngEntryCheck() override;
    PngEntryCheck(const PngEntryCheck&) = delete;
    PngEntryCheck& operator=(const PngEntryCheck&) = delete;

    Verdict See(const uint8_t* data, size_t size, std::wstring& error) override;
    Verdict End(std::wstring& error) override;

    // The image data inflated for the check so far.
    uint64_t BytesInflated() const;

private:
    struct ImageData;

    Verdict Refused(const wchar_t* why, std::wstring& error);
    Verdict Bounds();

    uint8_t head_[kPngHeadBytes] = {};
    size_t headHave_ = 0;
    uint8_t frame_[8] = {};  // length and type of the chunk being read
    size_t frameHave_ = 0;
    uint64_t dataLeft_ = 0;  // of the chunk being read
    size_t crcLeft_ = 0;
    bool inImageData_ = false;
    bool inEnd_ = false;
    bool ended_ = false;  // IEND read whole
    uint64_t otherBytes_ = 0;
    uint64_t imageDataBytes_ = 0;  // the IDAT chunks' data
    uint64_t framingBytes_ = 0;    // and their lengths, types and checksums
    Verdict verdict_ = Fine;
    std::unique_ptr<ImageData> data_;
};
