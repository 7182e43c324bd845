#pragma once
// What the first bytes of a document's image.png tell before the rest is inflated: whether the
// image layer could read such a file at all, and the most bytes a PNG with that header needs.

#include <cstddef>
#include <cstdint>

// The signature and the IHDR chunk that must follow it.
inline constexpr size_t kPngHeadBytes = 33;

struct PngHead {
    enum Verdict { NotPng, TooLarge, Readable };
    Verdict verdict = NotPng;
    // For Readable: the image data filtered and deflated at worst, in chunks, with room for the
    // palette and the ancillary chunks.
    uint64_t mostFileBytes = 0;
};

// Judges the first `size` bytes of a file. NotPng: no signature, or no valid IHDR right after
// it; TooLarge: beyond the image layer's bitmap limit.
PngHead JudgePngHead(const uint8_t* head, size_t size);
