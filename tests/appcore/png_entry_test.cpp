// The judgement of a document's image.png from its first bytes: what the image layer could never
// read, and how much a PNG with that header may take.

#include "app/files/png_entry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

void PutBigEndian(std::vector<uint8_t>& bytes, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(v >> shift));
}

// The signature and an IHDR chunk (compression and filter method 0, the CRC left zero: the
// judgement does not read it).
std::vector<uint8_t> Head(uint32_t width, uint32_t height, uint8_t depth = 8, uint8_t colorType = 2, uint8_t interlace = 0)
{
    std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutBigEndian(bytes, 13);
    bytes.insert(bytes.end(), {'I', 'H', 'D', 'R'});
    PutBigEndian(bytes, width);
    PutBigEndian(bytes, height);
    bytes.insert(bytes.end(), {depth, colorType, 0, 0, interlace, 0, 0, 0, 0});
    return bytes;
}

PngHead Judge(const std::vector<uint8_t>& bytes) { return JudgePngHead(bytes.data(), bytes.size()); }

}  // namespace

TEST(PngHead, RefusesWhatIsNoPngAndWhatTheImageLayerCannotHold)
{
    auto changed = [](std::vector<uint8_t> bytes, size_t at, uint8_t value) {
        bytes[at] = value;
        return bytes;
    };
    const std::vector<uint8_t> good = Head(64, 48);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        PngHead::Verdict verdict;
    } cases[] = {
        {"an RGB header", good, PngHead::Readable},
        {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 1), PngHead::NotPng},
        {"another signature", changed(good, 1, 'Q'), PngHead::NotPng},
        {"a first chunk of another length", changed(good, 11, 12), PngHead::NotPng},
        {"a first chunk that is no IHDR", changed(good, 15, 'X'), PngHead::NotPng},
        {"width 0", Head(0, 48), PngHead::NotPng},
        {"height beyond 2^31 - 1", Head(64, 0x80000000), PngHead::NotPng},
        {"RGB at 4 bits", Head(64, 48, 4), PngHead::NotPng},
        {"palette at 16 bits", Head(64, 48, 16, 3), PngHead::NotPng},
        {"grey at 3 bits", Head(64, 48, 3, 0), PngHead::NotPng},
        {"colour type 5", Head(64, 48, 8, 5), PngHead::NotPng},
        {"compression 1", changed(good, 26, 1), PngHead::NotPng},
        {"filter method 1", changed(good, 27, 1), PngHead::NotPng},
        {"interlace 2", Head(64, 48, 8, 2, 2), PngHead::NotPng},
        // The bitmap the reader would make may hold at most 2^31 - 1 bytes.
        {"RGB row at the limit", Head(715827881, 1), PngHead::Readable},
        {"RGB row past the limit", Head(715827882, 1), PngHead::TooLarge},
        {"1-bit grey at the limit", Head(0x7FFFFFFF, 7, 1, 0), PngHead::Readable},
        {"1-bit grey past the limit", Head(0x7FFFFFFF, 8, 1, 0), PngHead::TooLarge},
        {"2-bit grey, read at 8 bits", Head(100000, 21475, 2, 0), PngHead::TooLarge},
        {"16-bit RGBA, read at 24 bits", Head(30000, 30000, 16, 6), PngHead::TooLarge},
    };
    for (const auto& c : cases) EXPECT_EQ(Judge(c.bytes).verdict, c.verdict) << c.what;
}

TEST(PngHead, BoundsTheFileByItsImageData)
{
    // Interlacing adds the filter bytes and partial bytes of the passes' rows: 79 bytes for an
    // 8 x 8 grey image against 72.
    const PngHead plain = Judge(Head(8, 8, 8, 0));
    const PngHead interlaced = Judge(Head(8, 8, 8, 0, 1));
    EXPECT_EQ(interlaced.mostFileBytes - plain.mostFileBytes, 79u - 72u);
    // The bound grows with the image.
    EXPECT_GT(Judge(Head(6400, 4800)).mostFileBytes, plain.mostFileBytes + 6400u * 4800 * 3);
}
