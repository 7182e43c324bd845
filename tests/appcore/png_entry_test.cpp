// A document's image.png followed while it is inflated: what the image layer could never read,
// how much image data a header declares, and entries that stop as soon as they show they cannot
// be the image their header declares, while every encoding a PNG writer makes passes.

#include "appcore/files/png_entry.h"
#include "tests/support/codec_test_support.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace {

PngHead Judge(const Bytes& bytes) { return JudgePngHead(bytes.data(), bytes.size()); }

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Outcome {
    ZipEntryWatch::Verdict verdict;
    uint64_t seen;  // bytes handed to the check up to its verdict
    std::wstring error;
    uint64_t inflated;
};

// The bytes handed to a check in pieces of `piece`, as the zip reader hands them, then the end.
Outcome Follow(const Bytes& bytes, size_t piece)
{
    PngEntryCheck check;
    std::wstring error;
    uint64_t seen = 0;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        const size_t size = std::min(piece, bytes.size() - at);
        seen += size;
        const ZipEntryWatch::Verdict verdict = check.See(bytes.data() + at, size, error);
        if (verdict != ZipEntryWatch::Fine) return {verdict, seen, error, check.BytesInflated()};
    }
    const ZipEntryWatch::Verdict verdict = check.End(error);
    return {verdict, seen, error, check.BytesInflated()};
}

}  // namespace

TEST(PngHead, RefusesWhatIsNoPngAndWhatTheImageLayerCannotHold)
{
    auto changed = [](Bytes bytes, size_t at, uint8_t value) {
        bytes[at] = value;
        return bytes;
    };
    const Bytes good = PngSignatureAndHeader(64, 48);
    const struct {
        const char* what;
        Bytes bytes;
        PngHead::Verdict verdict;
    } cases[] = {
        {"an RGB header", good, PngHead::Readable},
        {"cut short", Bytes(good.begin(), good.end() - 1), PngHead::NotPng},
        {"another signature", changed(good, 1, 'Q'), PngHead::NotPng},
        {"a first chunk of another length", changed(good, 11, 12), PngHead::NotPng},
        {"a first chunk that is no IHDR", changed(good, 15, 'X'), PngHead::NotPng},
        {"width 0", PngSignatureAndHeader(0, 48), PngHead::NotPng},
        {"height beyond 2^31 - 1", PngSignatureAndHeader(64, 0x80000000), PngHead::NotPng},
        {"RGB at 4 bits", PngSignatureAndHeader(64, 48, 4), PngHead::NotPng},
        {"palette at 16 bits", PngSignatureAndHeader(64, 48, 16, 3), PngHead::NotPng},
        {"grey at 3 bits", PngSignatureAndHeader(64, 48, 3, 0), PngHead::NotPng},
        {"colour type 5", PngSignatureAndHeader(64, 48, 8, 5), PngHead::NotPng},
        {"compression 1", changed(good, 26, 1), PngHead::NotPng},
        {"filter method 1", changed(good, 27, 1), PngHead::NotPng},
        {"interlace 2", PngSignatureAndHeader(64, 48, 8, 2, 2), PngHead::NotPng},
        // The bitmap the reader would make may hold at most 2^31 - 1 bytes.
        {"RGB row at the limit", PngSignatureAndHeader(715827881, 1), PngHead::Readable},
        {"RGB row past the limit", PngSignatureAndHeader(715827882, 1), PngHead::TooLarge},
        {"1-bit grey at the limit", PngSignatureAndHeader(0x7FFFFFFF, 7, 1, 0), PngHead::Readable},
        {"1-bit grey past the limit", PngSignatureAndHeader(0x7FFFFFFF, 8, 1, 0), PngHead::TooLarge},
        {"2-bit grey, read at 8 bits", PngSignatureAndHeader(100000, 21475, 2, 0), PngHead::TooLarge},
        {"16-bit RGBA, read at 24 bits", PngSignatureAndHeader(30000, 30000, 16, 6), PngHead::TooLarge},
    };
    for (const auto& c : cases) EXPECT_EQ(Judge(c.bytes).verdict, c.verdict) << c.what;
}

TEST(PngHead, CountsTheImageDataItsHeaderDeclares)
{
    // Interlacing adds the filter bytes and partial bytes of the passes' rows: 79 bytes in 15
    // rows for an 8 x 8 grey image against 72 in 8.
    const PngHead plain = Judge(PngSignatureAndHeader(8, 8, 8, 0));
    const PngHead interlaced = Judge(PngSignatureAndHeader(8, 8, 8, 0, 1));
    EXPECT_EQ(plain.imageDataBytes, 72u);
    EXPECT_EQ(plain.imageRows, 8u);
    EXPECT_EQ(interlaced.imageDataBytes, 79u);
    EXPECT_EQ(interlaced.imageRows, 15u);
    const PngHead large = Judge(PngSignatureAndHeader(6400, 4800));
    EXPECT_EQ(large.imageDataBytes, 4800u * (1 + 6400 * 3));
    EXPECT_GE(MostImageData(large).dataBytes, large.imageDataBytes / 8 * 9);
}

// Every way a PNG writer may encode the image data passes to its end, however the entry is cut
// into pieces; entries that cannot be the image their header declares stop within a few bytes
// of where they show it, long before what the header would allow.
TEST(PngEntryCheck, StopsAsSoonAsTheBytesCannotBeTheDeclaredImage)
{
    std::mt19937 random(42);
    const Bytes rgb1024 = PngSignatureAndHeader(1024, 1024);
    // Bytes of 144 and above take 9 bits each in fixed Huffman codes: the worst any encoder
    // that writes fixed blocks alone can do.
    const Bytes high = FilteredRows(1024, 3 * 1024, [&] { return static_cast<uint8_t>(144 + random() % 112); });
    const Bytes fixedCodes = Deflated(high, {.level = 1, .strategy = Z_FIXED, .windowBits = 9});
    ASSERT_GT(fixedCodes.size(), high.size() / 100 * 112);
    const Bytes plot = FilteredRows(1024, 3 * 1024, [&] { return random() % 500 ? 255 : 0; });
    // 8 pixels of 1-bit grey: rows of two bytes, each flushed.
    const Bytes narrowHeader = PngSignatureAndHeader(8, 20000, 1, 0);
    const Bytes narrow = FilteredRows(20000, 1, [&] { return static_cast<uint8_t>(random()); });
    // A header that declares 192 MB of image data.
    const Bytes large = PngSignatureAndHeader(8000, 8000);
    const Bytes padding = EmptyStoredBlocks(2 << 20);
    const Bytes emptyBlocks = Bytes{0x78, 0x01} + padding;
    const Bytes emptyChunk = PngChunk("IDAT", {});
    Bytes emptyChunks;
    while (emptyChunks.size() < (1 << 20)) emptyChunks.insert(emptyChunks.end(), emptyChunk.begin(), emptyChunk.end());
    const Bytes small = PngFile(PngSignatureAndHeader(64, 48), Deflated(FilteredRows(48, 192, [] { return 7; })));
    // Images one and two pixels wide whose every row is flushed into an IDAT chunk of its own:
    // 12 bytes of framing for every row of two or three bytes.
    const Bytes onePixelHeader = PngSignatureAndHeader(1, 20000, 8, 0);
    const Bytes onePixel = FilteredRows(20000, 1, [&] { return static_cast<uint8_t>(random()); });
    const Bytes twoPixelsHeader = PngSignatureAndHeader(2, 20000, 8, 0);
    const Bytes twoPixels = FilteredRows(20000, 2, [&] { return static_cast<uint8_t>(random()); });
    auto chunkPerRow = [](const Bytes& header, const Bytes& rows, size_t rowBytes, DeflateWay way) {
        way.flushEvery = rowBytes;
        return PngFileOfChunks(header, DeflatedPieces(rows, way));
    };
    // A chunk for every byte of a stream that yields a row for every 3,073 bytes.
    const Bytes fixedStart(fixedCodes.begin(), fixedCodes.begin() + 100'000);
    std::vector<Bytes> bytesApart;
    for (uint8_t byte : fixedStart) bytesApart.push_back({byte});

    const uint64_t never = UINT64_MAX;
    const struct {
        const char* what;
        Bytes bytes;
        ZipEntryWatch::Verdict verdict;
        std::wstring error;
        uint64_t stopsWithin;  // bytes up to the verdict
    } cases[] = {
        {"zlib's default", PngFile(rgb1024, Deflated(high)), ZipEntryWatch::Fine, L"", never},
        {"fixed Huffman codes only", PngFile(rgb1024, fixedCodes), ZipEntryWatch::Fine, L"", never},
        {"stored blocks only", PngFile(rgb1024, Deflated(high, {.level = 0})), ZipEntryWatch::Fine, L"", never},
        {"a stored block and a flush for every row of two bytes", PngFile(narrowHeader, Deflated(narrow, {.level = 0, .flushEvery = 2})),
         ZipEntryWatch::Fine, L"", never},
        {"fixed codes and a flush for every row of two bytes", PngFile(narrowHeader, Deflated(narrow, {.level = 1, .strategy = Z_FIXED, .windowBits = 9, .flushEvery = 2})),
         ZipEntryWatch::Fine, L"", never},
        {"a well compressed plot", PngFile(rgb1024, Deflated(plot, {.level = 9})), ZipEntryWatch::Fine, L"", never},
        {"one pixel, a chunk for every row, stored blocks", chunkPerRow(onePixelHeader, onePixel, 2, {.level = 0}),
         ZipEntryWatch::Fine, L"", never},
        {"one pixel, a chunk for every row, fixed codes",
         chunkPerRow(onePixelHeader, onePixel, 2, {.level = 1, .strategy = Z_FIXED, .windowBits = 9}), ZipEntryWatch::Fine, L"", never},
        {"one pixel, a chunk for every row, zlib's default", chunkPerRow(onePixelHeader, onePixel, 2, {}), ZipEntryWatch::Fine, L"", never},
        {"two pixels, a chunk for every row, stored blocks", chunkPerRow(twoPixelsHeader, twoPixels, 3, {.level = 0}),
         ZipEntryWatch::Fine, L"", never},
        // The image reader takes more image data than the rows, or a broken check after them.
        {"more image data than rows", PngFile(rgb1024, Deflated(high + Bytes(5000, 1))), ZipEntryWatch::Fine, L"", never},
        {"a stream broken after the rows", [&] {
             Bytes data = Deflated(high);
             data.back() ^= 1;
             return PngFile(rgb1024, data);
         }(), ZipEntryWatch::Fine, L"", never},
        {"ancillary chunks and a few bytes after IEND", small + PngChunk("tEXt", Bytes(1000, 'a')) + Bytes(100, 0),
         ZipEntryWatch::Fine, L"", never},

        {"zeros after the header", large + Bytes(1 << 20, 0), ZipEntryWatch::Refuse,
         L"Failed to read image: damaged PNG file", 41},
        {"a chunk type with a digit", large + PngChunkStart(10, "IDA1") + Bytes(1 << 20, 0), ZipEntryWatch::Refuse,
         L"Failed to read image: damaged PNG file", 41},
        {"a chunk length past 2^31 - 1", large + PngChunkStart(0x80000000, "IDAT") + Bytes(1 << 20, 0),
         ZipEntryWatch::Refuse, L"Failed to read image: damaged PNG file", 41},
        {"image data of zeros", large + PngChunkStart(100 << 20, "IDAT") + Bytes(1 << 20, 0), ZipEntryWatch::Refuse,
         L"Failed to read image: damaged PNG file", 43},
        {"image data that never yields a byte", large + PngChunkStart(100 << 20, "IDAT") + emptyBlocks,
         ZipEntryWatch::TooLarge, L"", 70000},
        {"empty image data chunks without end", large + emptyChunks, ZipEntryWatch::TooLarge, L"", 70000},
        {"a chunk for every byte of image data", PngFileOfChunks(rgb1024, bytesApart), ZipEntryWatch::TooLarge, L"", 80000},
        // Ten rows, 240,010 bytes, then empty blocks: stopped at 8 bytes for each byte yielded.
        {"image data that stops yielding",
         large + PngChunkStart(100 << 20, "IDAT") +
             Deflated(FilteredRows(10, 3 * 8000, [] { return 9; }), {.finish = false}) + padding,
         ZipEntryWatch::TooLarge, L"", 2'000'000},
        {"an image data chunk longer than the header allows",
         PngSignatureAndHeader(64, 48) + PngChunkStart(20 << 20, "IDAT"), ZipEntryWatch::TooLarge, L"", 41},
        {"an ancillary chunk of 16 MiB", large + PngChunkStart(16 << 20, "zTXt"), ZipEntryWatch::TooLarge, L"", 41},
        {"zeros after IEND", small + Bytes(17 << 20, 0), ZipEntryWatch::TooLarge, L"", small.size() + (16 << 20) + 1},
        {"cut inside the header", Bytes(large.begin(), large.begin() + 20), ZipEntryWatch::Refuse,
         L"Failed to read image: not a PNG file", 20},
    };
    for (const auto& c : cases)
        for (size_t piece : {size_t {13}, size_t {1} << 16}) {
            const Outcome outcome = Follow(c.bytes, piece);
            EXPECT_EQ(outcome.verdict, c.verdict) << c.what << ", pieces of " << piece;
            EXPECT_EQ(outcome.error, c.error) << c.what << ", pieces of " << piece;
            if (c.stopsWithin != never) {
                EXPECT_LE(outcome.seen, c.stopsWithin + piece - 1) << c.what << ", pieces of " << piece;
            }
        }
}

// Image data is inflated only as far as the bytes taken need: a well compressed image is not
// inflated a second time before its reader does.
TEST(PngEntryCheck, InflatesOnlyWhatTheBytesTakenNeed)
{
    std::mt19937 random(9);
    const Bytes header = PngSignatureAndHeader(2000, 2000);
    const Bytes plot = FilteredRows(2000, 3 * 2000, [&] { return random() % 1000 ? 255 : 0; });
    const Bytes compressed = PngFile(header, Deflated(plot, {.level = 9}));
    const Outcome outcome = Follow(compressed, 1 << 16);
    EXPECT_EQ(outcome.verdict, ZipEntryWatch::Fine);
    EXPECT_LE(outcome.inflated, compressed.size() + (128u << 10));
    EXPECT_LT(outcome.inflated, plot.size() / 20);
}
