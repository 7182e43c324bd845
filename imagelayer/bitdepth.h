#pragma once
// Bit-depth reduction and the two small helpers of the palette-building writers.

#include "imagelayer/bitmap.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Replaces `bitmap` by the smallest depth that holds all its colours (1 bit up to 2 colours,
// 4 up to 16, 8 up to 256, each with a table in first-appearance order; 24 beyond) when that is
// below its current depth. Returns the number of colours when there are at most 256, else 2^24.
int MinimizeBitDepth(ImageBitmap& bitmap);

// Why a band-by-band reduction stopped.
enum class ReductionFailure { None, OutOfMemory, NeedsWholePicture };

// Builds, from rows of palette indices handed over in memory order, the bitmap that
// MinimizeBitDepth keeps of a `sourceDepth`-bit bitmap (1, 4 or 8) of those indices with
// `sourceTable`: rows of a picture that reduces are written at the reduced depth as they come,
// never as a whole picture at the source's depth first. It starts at 1 bit and moves to 4 bits,
// and to the source's own form, when the colours met so far need it.
class ReducingIndexRows {
public:
    ReducingIndexRows(int width, int height, bool topDown, int sourceDepth, std::vector<RgbQuad> sourceTable);

    using Failure = ReductionFailure;
    // The next `count` rows in memory order, one index a byte, `stride` bytes apart. False on a
    // failure: memory ran out, or the picture turned out to keep its source's form while two
    // indices of one colour were met before, so the rows so far cannot be given back their own
    // indices (the caller then reads the whole picture and reduces it).
    bool Put(const uint8_t* indices, size_t stride, int count);
    Failure Failed() const { return failure_; }
    // The bitmap, once every row is in; empty after a failure.
    ImageBitmap Finish();

private:
    bool MeetRow(const uint8_t* indices);
    bool Meet(unsigned index);
    bool MoveTo(int depth, bool sourceForm);
    void WriteRow(const uint8_t* indices, uint8_t* out) const;

    int width_, height_;
    bool topDown_;
    int sourceDepth_;
    std::vector<RgbQuad> sourceTable_;
    std::array<uint32_t, 256> sourceColors_{};
    std::array<int16_t, 256> toReduced_{};  // -1 until met
    std::array<uint8_t, 16> sourceOf_{};    // the first index met of each reduced colour
    std::vector<uint32_t> colors_;          // the reduced table, in order of first appearance
    bool ambiguous_ = false;                // two indices of one colour met
    bool sourceForm_ = false;
    int depth_ = 1;
    int rowsDone_ = 0;
    Failure failure_ = Failure::None;
    ImageBitmap bitmap_;
};

// The same from rows of 24-bit colour (blue, green, red bytes), for the bitmap MinimizeBitDepth
// keeps of a 24-bit bitmap of them: 1, 4 or 8 bits with a table of the colours in order of first
// appearance, or, past 256 colours, the 24-bit rows themselves.
class ReducingColorRows {
public:
    ReducingColorRows(int width, int height, bool topDown);
    ~ReducingColorRows();

    // The next `count` rows in memory order, `stride` bytes apart. False when memory ran out.
    bool Put(const uint8_t* bgr, size_t stride, int count);
    ReductionFailure Failed() const { return failure_; }
    // The bitmap, once every row is in; empty after a failure.
    ImageBitmap Finish();

private:
    struct Colors;

    void MeetRow(const uint8_t* bgr);
    bool MoveTo(int depth);

    int width_, height_;
    bool topDown_;
    int depth_ = 1;
    int rowsDone_ = 0;
    ReductionFailure failure_ = ReductionFailure::None;
    std::unique_ptr<Colors> colors_;
    std::vector<uint8_t> indices_;  // of the row being put
    ImageBitmap bitmap_;
};

// A colour code with three 5-bit fields and how often it occurs; the GIF and XPM writers sort
// arrays of these by CompareColorCounts.
struct ColorCount {
    int16_t color;
    uint32_t count;
};
static_assert(sizeof(ColorCount) == 8, "the writers' records are 8 bytes");

// Squared distance of two 5-5-5 colour codes.
int Rgb555Distance(int16_t a, int16_t b);

// qsort comparator over ColorCount records: larger count first.
int CompareColorCounts(const void* a, const void* b);
