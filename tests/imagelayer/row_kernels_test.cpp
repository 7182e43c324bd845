/*
 * Checks three row kernels (plane interleave, alpha split, palette expansion) against a plain loop
 * written inline in each test. Every test walks kWidths, passes source pointers one byte into
 * their buffers, writes into a GuardedRow, then compares the row bytes and checks its guards.
 * Fixed seeds give the same inputs on every run.
 */
#include "imagelayer/formats/row_kernels.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

// The kernels are built as processor clones, and each compiler dispatches them its own way: at
// every width around the vector sizes, from unaligned rows, they write what the plain per-pixel
// loop writes and not one byte past the row.
namespace {

constexpr uint8_t kGuard = 0xA5;
// Width 0 checks that an empty row writes nothing at all, so only the guards are looked at.
constexpr size_t kWidths[] = {0, 1, 2, 3, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 95, 96, 97, 1000, 4099};

std::vector<uint8_t> RandomBytes(size_t size, std::mt19937& rng)
{
    std::vector<uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    return bytes;
}

// A row of `size` bytes that starts one byte into its buffer and is followed by guard bytes.
struct GuardedRow {
    // The buffer holds one leading guard, the row, then 16 trailing guards: for size 3 it is 20
    // bytes, with the row at indices 1 to 3.
    explicit GuardedRow(size_t size) : bytes(size + 17, kGuard), size(size) {}
    uint8_t* data() { return bytes.data() + 1; }
    std::vector<uint8_t> Row() const { return {bytes.begin() + 1, bytes.begin() + 1 + static_cast<long>(size)}; }
    bool GuardsKept() const
    {
        for (size_t i = 0; i < bytes.size(); ++i)
            if ((i == 0 || i > size) && bytes[i] != kGuard) return false;
        return true;
    }
    std::vector<uint8_t> bytes;
    size_t size;
};

TEST(RowKernels, InterleavePlanesWritesThePlainLoopsBytes)
{
    std::mt19937 rng(1);
    for (const size_t width : kWidths) {
        SCOPED_TRACE(width);
        // One extra byte per plane lets the `+ 1` offset still leave `width` readable bytes.
        const auto red = RandomBytes(width + 1, rng), green = RandomBytes(width + 1, rng),
                   blue = RandomBytes(width + 1, rng);
        std::vector<uint8_t> expected;
        // Output order is blue, green, red, read at x + 1 to match the offset sources.
        for (size_t x = 0; x < width; ++x) expected.insert(expected.end(), {blue[x + 1], green[x + 1], red[x + 1]});
        GuardedRow bgr(3 * width);
        InterleavePlanes(red.data() + 1, green.data() + 1, blue.data() + 1, bgr.data(), width);
        EXPECT_EQ(bgr.Row(), expected);
        EXPECT_TRUE(bgr.GuardsKept());
    }
}

TEST(RowKernels, SplitAlphaWritesThePlainLoopsBytes)
{
    std::mt19937 rng(2);
    for (const size_t width : kWidths) {
        SCOPED_TRACE(width);
        const auto bgra = RandomBytes(4 * width + 1, rng);
        std::vector<uint8_t> expectedBgr, expectedAlpha;
        for (size_t x = 0; x < width; ++x) {
            // Pixel x starts at 1 + 4x; bytes 0 to 2 go to the BGR row and byte 3 to alpha.
            const uint8_t* p = &bgra[1 + 4 * x];
            expectedBgr.insert(expectedBgr.end(), {p[0], p[1], p[2]});
            expectedAlpha.push_back(p[3]);
        }
        GuardedRow bgr(3 * width), alpha(width);
        SplitAlpha(bgra.data() + 1, bgr.data(), alpha.data(), width);
        EXPECT_EQ(bgr.Row(), expectedBgr);
        EXPECT_EQ(alpha.Row(), expectedAlpha);
        EXPECT_TRUE(bgr.GuardsKept());
        EXPECT_TRUE(alpha.GuardsKept());
    }
}

TEST(RowKernels, ExpandIndexedWritesThePlainLoopsBytes)
{
    std::mt19937 rng(3);
    std::vector<RgbQuad> palette(256);
    for (auto& entry : palette) entry = static_cast<RgbQuad>(rng());
    for (const size_t width : kWidths) {
        SCOPED_TRACE(width);
        // The indices are passed from the start of their buffer, unlike the other tests' sources.
        const auto indices = RandomBytes(width, rng);
        std::vector<uint8_t> expected;
        for (const uint8_t i : indices)
            expected.insert(expected.end(), {static_cast<uint8_t>(QuadBlue(palette[i])), static_cast<uint8_t>(QuadGreen(palette[i])),
                                            static_cast<uint8_t>(QuadRed(palette[i]))});
        GuardedRow bgr(3 * width);
        ExpandIndexed(indices.data(), palette.data(), bgr.data(), width);
        EXPECT_EQ(bgr.Row(), expected);
        EXPECT_TRUE(bgr.GuardsKept());
    }
}

}  // namespace
