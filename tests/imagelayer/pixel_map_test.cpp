/*
 * Tests ForEachPixel and FloodFillPixels, which both call a callback with a pointer to a target
 * pixel, a source value and a user pointer, and read the callback's return value. The ForEachPixel
 * tests check how pixels are cut into chunks and shared across threads, where source values come
 * from when the source has another depth or row order, which calls are refused, and what depth the
 * result is reduced to. The FloodFillPixels tests check that the fill follows four-connected
 * neighbours, refuses bad starts, reaches coordinates past 65535 and lets the source decide what
 * fills. CallLog is written from several threads, so its slots are reserved in advance and handed
 * out through an atomic counter.
 */
#include "imagelayer/pixel_map.h"

#include "tests/support/pixel_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <map>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Records every call: the pixel's address and value, the calling thread and a global call number.
struct CallLog {
    // One recorded call: the target pixel's address, the source value passed in, the thread that
    // ran it and its global call number.
    struct Call {
        const uint32_t* pixel;
        uint32_t value;
        std::thread::id thread;
        size_t order;
    };
    // The slots are allocated up front so concurrent RecordCall calls never resize the vector.
    // Each call writes only the slot its own counter value names.
    explicit CallLog(size_t capacity) : calls(capacity) {}
    std::vector<Call> calls;
    // fetch_add hands each call, on any thread, a distinct slot number. Calls past the capacity
    // are still counted but not stored.
    std::atomic<size_t> count{0};
};

// Always returns 1, so ForEachPixel sees every pixel accepted.
int RecordCall(uint32_t* pixel, uint32_t source, void* user)
{
    auto* log = static_cast<CallLog*>(user);
    const size_t n = log->count.fetch_add(1);
    if (n < log->calls.size()) log->calls[n] = {pixel, source, std::this_thread::get_id(), n};
    return 1;
}

// Writes the source value into the pixel, so the result shows what each call saw.
int TakeSource(uint32_t* pixel, uint32_t source, void*)
{
    *pixel = source;
    return 1;
}

// Ignores the source and complements the 24 colour bits; for example 0x0000FF becomes 0xFFFF00.
int Invert(uint32_t* pixel, uint32_t, void*)
{
    *pixel = ~*pixel & 0xFFFFFF;
    return 1;
}

}  // namespace

// 640 x 480 holds 307200 pixels. The checks below expect chunks of 480 pixels, the smaller side,
// so there are 640 chunks.
TEST(ForEachPixel, ChunksRunWholeOnOneThreadInAddressOrder)
{
    // Every pixel's colour is its index in bottom-up memory order, so each call says which
    // pixel it was given. A top-down target is split the same way.
    for (bool topDown : {false, true}) {
        ImageBitmap target = ImageBitmap::Create(640, 480, 24, topDown);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                // The bottom row, y = 479, gets indices 0 to 639, so the numbering follows the
                // bottom-up memory order. The index is stored low byte first across the three
                // bytes, and the callback's value reads it back whole.
                const uint32_t index = static_cast<uint32_t>((479 - y) * 640 + x);
                uint8_t* p = target.Row(y) + 3 * x;
                p[0] = static_cast<uint8_t>(index);
                p[1] = static_cast<uint8_t>(index >> 8);
                p[2] = static_cast<uint8_t>(index >> 16);
            }
        // There is one slot more than there are pixels. The count check shows it stays unused, and
        // the copy below drops it.
        CallLog log(640 * 480 + 1);
        ASSERT_EQ(ForEachPixel(target, ImageBitmap(), RecordCall, &log), 1);
        ASSERT_EQ(log.count.load(), 307200u);

        // In call order within each thread, a chunk's pixels follow one another.
        std::vector<CallLog::Call> calls(log.calls.begin(), log.calls.end() - 1);
        std::stable_sort(calls.begin(), calls.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
        std::map<std::thread::id, std::vector<CallLog::Call>> byThread;
        for (const auto& call : calls) byThread[call.thread].push_back(call);
        std::vector<int> chunkCalls(640, 0);
        for (const auto& [thread, own] : byThread) {
            // Stepping by 480 through one thread's calls requires that thread to have run whole
            // chunks only; a thread stopping partway fails the next assertion.
            for (size_t k = 0; k < own.size(); k += 480) {
                ASSERT_LE(k + 480, own.size()) << "a thread ran part of a chunk";
                const uint32_t first = own[k].value;
                // The chunk number is first / 480; for example a chunk starting at value 960 is
                // chunk 2.
                ASSERT_EQ(first % 480, 0u) << "a chunk starts at a multiple of its length";
                for (size_t j = 1; j < 480; ++j) {
                    ASSERT_EQ(own[k + j].value, first + j) << "chunk " << first / 480 << " in order";
                    // Consecutive addresses also hold for the top-down target, so chunks follow
                    // memory order rather than row order.
                    ASSERT_EQ(own[k + j].pixel, own[k].pixel + j) << "consecutive addresses within a chunk";
                }
                ++chunkCalls[first / 480];
            }
        }
        // Each of the 640 chunks is counted once, so no chunk was skipped or run twice.
        for (int c = 0; c < 640; ++c) ASSERT_EQ(chunkCalls[c], 1) << "chunk " << c << " exactly once";
    }
}

TEST(ForEachPixel, SingleChunkRunsInlineOnTheCaller)
{
    // A 1 x 1 image is a single chunk, and the check below expects it to run on the calling
    // thread.
    ImageBitmap target = ImageBitmap::Create(1, 1, 24, true);
    CallLog log(1);
    ASSERT_EQ(ForEachPixel(target, ImageBitmap(), RecordCall, &log), 1);
    ASSERT_EQ(log.count.load(), 1u);
    EXPECT_EQ(log.calls[0].thread, std::this_thread::get_id());

    // A 1 x 50 image is 50 chunks of one pixel each.
    ImageBitmap column = ImageBitmap::Create(1, 50, 24, true);
    // The smaller side is 1, so a chunk is one pixel. Only the call count is checked here, not the
    // thread.
    CallLog columnLog(50);
    ASSERT_EQ(ForEachPixel(column, ImageBitmap(), RecordCall, &columnLog), 1);
    EXPECT_EQ(columnLog.count.load(), 50u);
}

TEST(ForEachPixel, SourceValues)
{
    // Each channel grows with x or y, so every pixel of the 9 x 7 image gets a distinct colour.
    auto pattern = [](int x, int y) { return MakeRgbQuad(x * 20, y * 30, 5); };
    // Without a source every call sees its own pixel's value.
    ImageBitmap target = MakeTrueColor(9, 7, pattern, true);
    // TakeSource writes the source value back, so unchanged colours show that each call was given
    // its own pixel's value.
    const auto colors = PixelColors(target);
    ASSERT_EQ(ForEachPixel(target, ImageBitmap(), TakeSource, nullptr), 1);
    EXPECT_EQ(PixelColors(target), colors);
    // The target passed as its own source is the same.
    ASSERT_EQ(ForEachPixel(target, target, TakeSource, nullptr), 1);
    EXPECT_EQ(PixelColors(target), colors);

    // A separate source of another depth and row order is read at the same place; chunks of 7
    // in rows of 9 start inside a byte of a 1- or 4-bit row.
    for (int depth : {1, 4, 8}) {
        // A bottom-up source with a two-entry table: index 0 is blue and index 1 is green.
        ImageBitmap other = ImageBitmap::Create(9, 7, depth, false, {0x0000FF, 0x00FF00});
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                if ((x * 3 + y) % 4 == 1) {
                    // The bits are packed high first. For depth 4 at x = 1: bit is 4, the byte is
                    // 0 and the shift is 8 - 4 - 4 = 0, which sets the low nibble to index 1. A
                    // chunk of 7 starting at pixel 7 begins at bit 7 of a 1-bit row.
                    const int bit = x * depth;
                    other.Row(y)[bit / 8] |= static_cast<uint8_t>(1 << (8 - depth - bit % 8));
                }
        // A fresh clone for each depth, because TakeSource overwrites the target.
        ImageBitmap copy = target.Clone();
        ASSERT_EQ(ForEachPixel(copy, other, TakeSource, nullptr), 1);
        EXPECT_EQ(PixelColors(copy), PixelColors(other)) << depth;
    }
}

TEST(ForEachPixel, RefusalsLeaveTheTargetAlone)
{
    ImageBitmap target = MakeTrueColor(4, 3, [](int x, int) { return MakeRgbQuad(x, 0, 0); });
    const uint8_t* before = target.Bits();
    CallLog log(16);
    // A 4 x 4 and a 3 x 3 source against the 4 x 3 target must both be refused before any callback
    // runs.
    EXPECT_EQ(ForEachPixel(target, ImageBitmap::Create(4, 4, 24, false), RecordCall, &log), 0);
    EXPECT_EQ(ForEachPixel(target, ImageBitmap::Create(3, 3, 24, false), RecordCall, &log), 0);
    // An unchanged bits pointer shows the refused calls did not replace the target's bitmap.
    EXPECT_EQ(target.Bits(), before);
    EXPECT_EQ(log.count.load(), 0u);
    ImageBitmap empty;
    EXPECT_EQ(ForEachPixel(empty, ImageBitmap(), RecordCall, &log), 0);
    EXPECT_EQ(log.count.load(), 0u);
}

TEST(ForEachPixel, ResultIsReducedAndKeepsColours)
{
    // Only two colours, so the result is expected to drop to 1 bit.
    ImageBitmap twoColours = MakeTrueColor(6, 5, [](int x, int y) { return (x + y) % 2 ? 0xFFFFFFu : 0x000080u; });
    ASSERT_EQ(ForEachPixel(twoColours, ImageBitmap(), TakeSource, nullptr), 1);
    EXPECT_EQ(twoColours.BitCount(), 1);
    EXPECT_FALSE(twoColours.IsTopDown()) << "the 32-bit result is bottom-up";

    // x ^ y makes many colours, so the 300 x 200 result is expected to stay at 24 bits, bottom-up,
    // whether the input was 24 or 32 bits and whatever its row order.
    auto many = [](int x, int y) { return MakeRgbQuad(x, y, x ^ y); };
    for (bool topDown : {false, true}) {
        for (int depth : {24, 32}) {
            ImageBitmap image = MakeTrueColor(300, 200, many, topDown, depth);
            ASSERT_EQ(ForEachPixel(image, ImageBitmap(), Invert, nullptr), 1);
            EXPECT_EQ(image.BitCount(), 24);
            EXPECT_FALSE(image.IsTopDown());
            // The spot checks at (7,3) and the far corner (299,199) confirm that Invert reached
            // both ends of the memory.
            EXPECT_EQ(GetPixelColor(image, 7, 3), ~many(7, 3) & 0xFFFFFF) << depth << (topDown ? " top-down" : "");
            EXPECT_EQ(GetPixelColor(image, 299, 199), ~many(299, 199) & 0xFFFFFF);
        }
    }
}

TEST(ForEachPixel, ChunksAcrossPaddedRows)
{
    // Chunks of min(W, H) pixels cross row ends, 24-bit rows carry padding (4 x 6 has none: its
    // last pixel ends the pixel memory), and a bottom-up 24-bit target is mapped where it lies.
    // Sizes include inline and parallel runs.
    auto color = [](int x, int y) { return MakeRgbQuad(x * 7, y * 11, x ^ y); };
    auto other = [](int x, int y) { return MakeRgbQuad(y * 3, x * 5, 200); };
    // For 7 x 5 the chunks are 5 pixels long, and each 21-byte row ends in padding when Stride()
    // is larger. 1 x 9 and 9 x 1 make one-pixel chunks. The last two sizes are large.
    const std::pair<int, int> sizes[] = {{7, 5}, {5, 7}, {4, 6}, {1, 9}, {9, 1}, {701, 333}, {333, 701}};
    for (const auto& [width, height] : sizes) {
        for (bool topDown : {false, true}) {
            ImageBitmap image = MakeTrueColor(width, height, color, topDown);
            ASSERT_EQ(ForEachPixel(image, ImageBitmap(), Invert, nullptr), 1);
            std::vector<RgbQuad> inverted;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) inverted.push_back(~color(x, y) & 0xFFFFFF);
            EXPECT_EQ(PixelColors(image), inverted) << width << "x" << height << (topDown ? " top-down" : "");
            // Invert would turn any padding byte it touched into 0xFF, so every byte between 3 *
            // width and the stride must still be 0.
            if (image.BitCount() == 24) {
                const size_t used = 3 * static_cast<size_t>(width);
                for (int r = 0; r < height; ++r)
                    for (size_t i = used; i < image.Stride(); ++i)
                        ASSERT_EQ(image.Bits()[static_cast<size_t>(r) * image.Stride() + i], 0) << "padding of row " << r;
            }

            ImageBitmap target = MakeTrueColor(width, height, color, topDown);
            // The source has the opposite row order, so each value has to be fetched by position
            // rather than by memory offset.
            const ImageBitmap source = MakeTrueColor(width, height, other, !topDown);
            ASSERT_EQ(ForEachPixel(target, source, TakeSource, nullptr), 1);
            EXPECT_EQ(PixelColors(target), PixelColors(source)) << width << "x" << height;
        }
    }
}

namespace {

// fillable is the one colour the callback accepts; offered records every source value passed to
// it.
struct FillLog {
    RgbQuad fillable;
    std::vector<uint32_t> offered;  // source values offered, in order
};

// Accepts pixels of one colour and paints them red.
int FillOneColour(uint32_t* pixel, uint32_t source, void* user)
{
    auto* log = static_cast<FillLog*>(user);
    log->offered.push_back(source);
    // Only the low 24 bits are compared. Returning 0 rejects the pixel, and the fill does not
    // spread through it.
    if ((source & 0xFFFFFF) != log->fillable) return 0;
    *pixel = 0xFF0000;
    return 1;
}

}  // namespace

TEST(FloodFillPixels, FillsExactlyTheFourConnectedRegion)
{
    // '#' walls, '.' fillable; the diagonal gap at (3,1)-(4,0) must not leak.
    const char* rows[] = {
        "....#...",
        "...#....",
        "##.#.##.",
        "..#.....",
    };
    // '#' is black and '.' is white. White is the fillable colour, so only white pixels reachable
    // through edges turn red.
    auto colorAt = [&](int x, int y) { return rows[y][x] == '#' ? 0x000000u : 0xFFFFFFu; };
    struct Case { int x, y; const char* filled[4]; };
    // From (0,3) only two pixels fill, because the "##" in row 2 closes them off above and the '#'
    // at (2,3) closes them off on the right.
    const Case cases[] = {
        {0, 0, {"rrrr#...", "rrr#....", "##r#.##.", "..#....."}},
        {7, 3, {"....#rrr", "...#rrrr", "##.#r##r", "..#rrrrr"}},
        {0, 3, {"....#...", "...#....", "##.#.##.", "rr#....."}},
    };
    for (const Case& c : cases) {
        ImageBitmap target = MakeTrueColor(8, 4, colorAt);
        FillLog log{0xFFFFFF, {}};
        ASSERT_EQ(FloodFillPixels({c.x, c.y}, target, ImageBitmap(), FillOneColour, &log), 1);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                const char expected = c.filled[y][x];
                // 'r' expects red, '#' black, and anything else the untouched white.
                const RgbQuad want = expected == 'r' ? 0xFF0000 : expected == '#' ? 0 : 0xFFFFFF;
                EXPECT_EQ(GetPixelColor(target, x, y), want) << "start " << c.x << "," << c.y << " at " << x << "," << y;
            }
    }
}

TEST(FloodFillPixels, StartRefusedAndRejectedStart)
{
    ImageBitmap target = MakeTrueColor(3, 3, [](int, int) { return 0xFFFFFFu; });
    const uint8_t* before = target.Bits();
    FillLog log{0xFFFFFF, {}};
    // Starts on each side, just off the edges, and extreme values must all be refused without
    // offering a single pixel.
    for (BitmapPoint outside : {BitmapPoint{-1, 0}, BitmapPoint{0, -1}, BitmapPoint{3, 0}, BitmapPoint{0, 3},
                                BitmapPoint{INT_MIN, INT_MAX}, BitmapPoint{65536, 1}}) {
        EXPECT_EQ(FloodFillPixels(outside, target, ImageBitmap(), FillOneColour, &log), 0);
    }
    // A 2 x 3 source does not match the 3 x 3 target and is refused.
    EXPECT_EQ(FloodFillPixels({0, 0}, target, ImageBitmap::Create(2, 3, 24, false), FillOneColour, &log), 0);
    ImageBitmap empty;
    EXPECT_EQ(FloodFillPixels({0, 0}, empty, ImageBitmap(), FillOneColour, &log), 0);
    EXPECT_EQ(target.Bits(), before);
    EXPECT_TRUE(log.offered.empty());

    // A start the callback rejects: only it is offered, and the target is still replaced.
    log.fillable = 0x123456;
    // 0x123456 matches no pixel. The start alone is offered and rejected, yet the call returns 1
    // and the target is replaced by a 1-bit bitmap.
    EXPECT_EQ(FloodFillPixels({1, 1}, target, ImageBitmap(), FillOneColour, &log), 1);
    EXPECT_EQ(log.offered.size(), 1u);
    EXPECT_EQ(target.BitCount(), 1);
}

TEST(FloodFillPixels, WideAndTallBitmapsFillPastCoordinate65535)
{
    for (auto [w, h] : {std::pair{70000, 1}, std::pair{1, 70000}}) {
        // An 8-bit image whose table has one white entry, so every pixel is fillable.
        ImageBitmap target = ImageBitmap::Create(w, h, 8, false, {0xFFFFFF});
        FillLog log{0xFFFFFF, {}};
        // The fill starts at the far end, index 69999, and must reach (0,0).
        ASSERT_EQ(FloodFillPixels({w - 1, h - 1}, target, ImageBitmap(), FillOneColour, &log), 1);
        EXPECT_EQ(GetPixelColor(target, 0, 0), 0xFF0000u) << w << "x" << h;
        EXPECT_EQ(GetPixelColor(target, w - 1, h - 1), 0xFF0000u);
        // The number of offered values must equal the pixel count, 70000.
        EXPECT_EQ(log.offered.size(), static_cast<size_t>(w * h));
    }
}

TEST(FloodFillPixels, SourceDecidesWhatFills)
{
    // The target is uniform; the source's wall splits it.
    ImageBitmap target = MakeTrueColor(5, 1, [](int, int) { return 0x00FF00u; });
    // The source is white except for black at x = 2, so a fill from (0,0) stops there and only x =
    // 0 and 1 turn red.
    const ImageBitmap source = MakeTrueColor(5, 1, [](int x, int) { return x == 2 ? 0u : 0xFFFFFFu; }, true);
    FillLog log{0xFFFFFF, {}};
    ASSERT_EQ(FloodFillPixels({0, 0}, target, source, FillOneColour, &log), 1);
    EXPECT_EQ(PixelColors(target), (std::vector<RgbQuad>{0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00, 0x00FF00}));
}
