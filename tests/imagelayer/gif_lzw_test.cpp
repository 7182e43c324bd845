/*
 * Checks the GIF LZW encoder and decoder on their own, apart from any file structure. Encode
 * drives the encoder into a temporary file and returns its bytes. Decode reads a stream back one
 * value at a time and records the final return, the message, the clears and the highest next free
 * code. It then has ExpectRunsDecodeAlike decode the same file through the run kernel and compare
 * the two. The tests pin exact bytes for small streams, code width changes, table overflow and
 * sub-block ends, and feed hand-packed codes to reach the decoder's edge cases.
 */
#include "imagelayer/formats/gif_lzw.h"

#include "base/file_bytes.h"

#include "gif_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

Bytes Encode(const std::vector<uint8_t>& indices, int minCodeSize, int width, int height)
{
    // The inner scope closes the writer, and Close must report success, before the bytes are read
    // back.
    TempFolder dir;
    {
        CheckedFileWriter file(dir.WidePath("lzw").c_str());
        LzwEncoderState state;
        ErrorText error;
        EXPECT_EQ(InitLzwEncoder(state, file, width, height, minCodeSize, error), 1);
        EXPECT_EQ(LzwEncoder(state, indices.data(), indices.size()), 1);
        FreeLzwEncoder(state);
        EXPECT_TRUE(file.Close());
    }
    return ReadBytes(dir.File("lzw"));
}

// Everything one decode observed. last is the negative value that ended it: these tests expect -2
// at an end code and -1, with a message, on a data error.
struct Decoded {
    std::vector<int> values;
    int last = 0;
    ErrorText error;
    int maxNextCode = 0;
    int clears = 0;
};

// The row kernel in runs of 3, so strings cross the ends of runs, must give what the
// per-value decoder gave: the same bytes, the same end and message.
void ExpectRunsDecodeAlike(const std::wstring& path, const Decoded& expected)
{
    CheckedFileReader file(path.c_str());
    auto tables = std::make_unique<LzwDecoderTables>();
    ErrorText error;
    int zero = 0, end = 0;
    // As in Decode, the first call passes 1 and the code size byte to set up the tables. If it
    // fails, the caller has already recorded that, so there is nothing to compare.
    if (LzwDecode(*tables, file, 1, file.Get(), &zero, error) < 0) return;
    std::vector<int> values;
    uint8_t run[3];
    for (;;) {
        // A return below 3 marks the end of the data, so the loop stops on the first short run.
        // end must then hold the same final value the per-value decoder ended on.
        const int n = LzwDecodeRun(*tables, file, run, 3, &zero, error, end);
        values.insert(values.end(), run, run + n);
        if (n < 3) break;
    }
    std::vector<int> low;
    // The run buffer holds bytes, so the per-value results are cut to their low byte before
    // comparing. Those results can exceed 255, as the 259 of the prefixing case does.
    for (int v : expected.values) low.push_back(v & 0xFF);
    EXPECT_EQ(values, low);
    EXPECT_EQ(end, expected.last);
    EXPECT_EQ(error, expected.error);
}

// Decodes a data stream (minimum code size byte first) until a negative value.
Decoded Decode(const Bytes& stream, size_t limit = 100000000)
{
    TempFolder dir;
    WriteBytes(dir.File("lzw"), stream);
    CheckedFileReader file(dir.WidePath("lzw").c_str());
    auto tables = std::make_unique<LzwDecoderTables>();
    Decoded d;
    int zero = 0;
    const int m = file.Get();
    // A negative result from this setup call, as for an out-of-range code size, ends the decode at
    // once with last set to -1.
    if (LzwDecode(*tables, file, 1, m, &zero, d.error) < 0) {
        d.last = -1;
        return d;
    }
    int previousNext = tables->nextCode;
    while (d.values.size() < limit) {
        const int v = LzwDecode(*tables, file, 0, 0, &zero, d.error);
        // A drop in nextCode between two calls counts as one clear, so clears in a row that leave
        // nextCode unchanged add at most one.
        if (tables->nextCode < previousNext) ++d.clears;
        previousNext = tables->nextCode;
        d.maxNextCode = std::max(d.maxNextCode, tables->nextCode);
        if (v < 0) {
            d.last = v;
            break;
        }
        d.values.push_back(v);
    }
    // Only an unlimited decode is compared with the run kernel, since a list cut at the limit
    // would not match the kernel's full output.
    if (limit == 100000000) ExpectRunsDecodeAlike(dir.WidePath("lzw"), d);
    return d;
}

}  // namespace

TEST(GifLzw, OnePixelStreamIsByteExact)
{
    // The codes are clear 4, pixel 0 and end 5, 3 bits each, packed from the low bit: 4 + 0 * 8 +
    // 5 * 64 = 0x144. So the one sub-block holds 0x44 0x01, between the code size byte 2 and the
    // terminator.
    EXPECT_EQ(Encode({0}, 2, 1, 1), (Bytes{0x02, 0x02, 0x44, 0x01, 0x00}));
}

TEST(GifLzw, CodeBeforeTheLimitKeepsTheOldWidth)
{
    // Codes clear 4, 0, 6, 7 in 3 bits; 7 fills the table to 8, so 0 and end 5 take 4 bits.
    const Bytes stream = Encode(std::vector<uint8_t>(7, 0), 2, 7, 1);
    // Packed from the low bit, the sum is 4 + 6 * 64 + 7 * 512, plus 5 << 16 for the 4-bit end
    // code at bit 16 after the 4-bit 0. That gives 0x50F84, written as 0x84 0x0F 0x05.
    EXPECT_EQ(stream, (Bytes{0x02, 0x03, 0x84, 0x0F, 0x05, 0x00}));
    const Decoded d = Decode(stream);
    EXPECT_EQ(d.values, std::vector<int>(7, 0));
    EXPECT_EQ(d.last, -2);
    EXPECT_TRUE(d.error.empty());
}

TEST(GifLzw, EncoderClearsInsteadOfMakingCode4095)
{
    // 200000 random 2-bit values fill the table many times over. A peak nextCode of 4095 together
    // with more than two clears shows that the encoder clears before the table's last code would
    // be made.
    Random random(7);
    std::vector<uint8_t> indices(200000);
    for (auto& v : indices) v = uint8_t(random.Below(4));
    const Decoded d = Decode(Encode(indices, 2, 1000, 200));
    EXPECT_EQ(d.maxNextCode, 4095);
    EXPECT_GT(d.clears, 2);
    ASSERT_EQ(d.values.size(), indices.size());
    EXPECT_TRUE(std::equal(indices.begin(), indices.end(), d.values.begin()));
    EXPECT_EQ(d.last, -2);
}

TEST(GifLzw, FullSubBlockIsWrittenAtTheFlushWithoutAnEmptyOne)
{
    // Find a run length whose data end exactly on a 255-byte sub-block.
    for (size_t n = 1000; n < 5000; ++n) {
        Random random(3);
        std::vector<uint8_t> indices(n);
        for (auto& v : indices) v = uint8_t(random.Below(256));
        const Bytes stream = Encode(indices, 8, int(n), 1);
        // A stream that ends on a full sub-block is the code size byte, k blocks of one length
        // byte plus 255 data bytes, and the terminator. For 510 data bytes that is 1 + 512 + 1 =
        // 514. Other lengths are skipped.
        if (stream.size() != 1 + 256 * (stream.size() / 256) + 1) continue;
        const size_t blocks = (stream.size() - 2) / 256;
        // The size check above leaves room for nothing but full blocks, so each length byte must
        // be 255 and the last byte the terminator.
        for (size_t b = 0; b < blocks; ++b) EXPECT_EQ(stream[1 + 256 * b], 255);
        EXPECT_EQ(stream.back(), 0);
        EXPECT_EQ(Decode(stream).values.size(), n);
        return;
    }
    FAIL() << "no length ended on a full sub-block";
}

TEST(GifLzw, DecoderEdgeCases)
{
    // One hand-packed stream. m is the minimum code size written first, codes are packed at the
    // given widths, last and error are the expected end, and blockSize sets the sub-block length.
    struct Case {
        const char* name;
        int m;
        std::vector<std::pair<int, int>> codes;  // code, width
        std::vector<int> values;
        int last;
        const wchar_t* error;
        size_t blockSize = 255;
    };
    // In the first case, code 6 arrives while 6 is the next free code, so it decodes to the
    // previous 1 plus its own first value, giving 1 1. In the last case, 5 (the end code for size
    // 2) comes back as a value right after a clear, and only the second 5 ends the data.
    const Case cases[] = {
        {"code equal to next free code", 2, {{4, 3}, {1, 3}, {6, 3}, {5, 3}}, {1, 1, 1}, -2, L""},
        {"clears in a row read as one", 2, {{4, 3}, {4, 3}, {4, 3}, {2, 3}, {5, 3}}, {2}, -2, L""},
        {"end code after terminator read", 3, {{8, 4}, {3, 4}, {4, 4}, {9, 4}}, {3, 4}, -2, L""},
        {"no end code, exact end", 3, {{8, 4}, {1, 4}, {2, 4}, {3, 4}}, {1, 2, 3}, -1, L"data error"},
        {"self reference loops", 2, {{4, 3}, {1, 3}, {7, 3}, {7, 3}, {7, 4}}, {1, 1, 1, 0, 0, 1}, -1,
         L"data error: invalid table reference, infinite loop"},
        {"two entries prefixing each other", 8, {{256, 9}, {259, 9}, {258, 9}, {1, 9}, {258, 9}},
         {259, 0, 0, 259, 1}, -1, L"data error: invalid table reference, infinite loop"},
        {"code spans 1-byte sub-blocks", 8, {{256, 9}, {65, 9}, {66, 9}, {257, 9}}, {65, 66}, -2, L"", 1},
        {"first code after clear returned as is", 2, {{4, 3}, {5, 3}, {5, 3}}, {5}, -2, L""},
    };
    for (const Case& c : cases) {
        BitPacker packer;
        for (auto [code, width] : c.codes) packer.Put(code, width);
        Bytes stream{uint8_t(c.m)};
        const Bytes blocks = SubBlocks(packer.bytes, c.blockSize);
        stream.insert(stream.end(), blocks.begin(), blocks.end());
        const Decoded d = Decode(stream);
        EXPECT_EQ(d.values, c.values) << c.name;
        EXPECT_EQ(d.last, c.last) << c.name;
        EXPECT_EQ(d.error, c.error) << c.name;
    }
}

TEST(GifLzw, FullTableKeepsTwelveBitsUntilClear)
{
    BitPacker packer;
    // Mirrors the decoder's table for code size 8. 256 is clear and 257 is end, so the next free
    // code starts at 258 and codes are read at 9 bits.
    int width = 9, next = 258;
    std::vector<int> expected;
    packer.Put(256, 9);
    for (int i = 0; i < 4000; ++i) {
        packer.Put(i % 256, width);
        expected.push_back(i % 256);
        // The first literal adds no entry, and each later literal adds one until next reaches
        // 4096. The width grows when next reaches 1 << width: 512 gives 10 bits and 2048 gives 12.
        // 4000 literals would add 3999 entries, so the table fills and the remaining codes stay at
        // 12 bits.
        if (i > 0 && next < 4096) {
            ++next;
            if (next == (1 << width) && width < 12) ++width;
        }
    }
    EXPECT_EQ(width, 12);
    packer.Put(256, 12);           // clear: back to 9 bits
    packer.Put(7, 9);
    expected.push_back(7);
    packer.Put(257, 9);
    Bytes stream{8};
    const Bytes blocks = SubBlocks(packer.bytes);
    stream.insert(stream.end(), blocks.begin(), blocks.end());
    const Decoded d = Decode(stream);
    EXPECT_EQ(d.values, expected);
    // A peak of 4096 shows the decoder lets the table fill completely, unlike the encoder's 4095.
    EXPECT_EQ(d.maxNextCode, 4096);
    EXPECT_EQ(d.last, -2);
    EXPECT_TRUE(d.error.empty()) << std::string(d.error.begin(), d.error.end());
}

TEST(GifLzw, MinimumCodeSizeOutsideOneToElevenIsADataError)
{
    for (int m : {0, 12, 255}) {
        // The code size byte is followed by a 1-byte sub-block and the terminator. The bad size
        // alone must be refused, and it is refused at the setup call.
        const Decoded d = Decode(Bytes{uint8_t(m), 1, 0, 0});
        EXPECT_EQ(d.last, -1) << m;
        EXPECT_EQ(d.error, L"data error") << m;
    }
}
