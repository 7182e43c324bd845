// The archive's entries deflated in blocks on every core: one ordinary stream, its checksum,
// and a ratio close to one pass.

#include "appcore/files/block_deflate.h"
#include "tests/support/raw_deflate.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Text much like data.xml's point lines.
std::string PointText(size_t bytes)
{
    std::mt19937 random(57);
    std::string text;
    while (text.size() < bytes)
        text += "   <data px=\"" + std::to_string(random() % 4000) + "\" py=\"" + std::to_string(random() % 3000) +
                "\" dx=\"" + std::to_string(random() % 100000 * 1e-3) + "\" dy=\"" + std::to_string(random()) + "\" />\n";
    text.resize(bytes);
    return text;
}

std::string Joined(const DeflatedStream& stream)
{
    std::string out;
    for (const DeflatedPiece& piece : stream.pieces) out.append(reinterpret_cast<const char*>(piece.bytes.get()), piece.size);
    return out;
}

// Inflates a raw stream that must end exactly where the bytes do.
bool Inflate(const std::string& stream, size_t size, std::string& out)
{
    out.assign(size + 1, '\0');
    z_stream z {};
    inflateInit2(&z, -MAX_WBITS);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&z, Z_FINISH);
    const bool whole = result == Z_STREAM_END && z.avail_in == 0;
    out.resize(z.total_out);
    inflateEnd(&z);
    return whole;
}

}  // namespace

TEST(BlockDeflate, JoinedBlocksInflateToTheInputWithItsChecksum)
{
    constexpr size_t kBlock = 40000;
    const std::string text = PointText(5 * kBlock + 7);
    for (size_t size : {size_t {0}, size_t {1}, kBlock - 1, kBlock, kBlock + 1, 3 * kBlock, text.size()}) {
        for (size_t block : {kBlock, kDeflateBlockBytes}) {
            DeflatedStream stream;
            ASSERT_TRUE(DeflateInBlocks(reinterpret_cast<const uint8_t*>(text.data()), size, Z_DEFAULT_COMPRESSION, stream, block));
            EXPECT_EQ(stream.pieces.size(), std::max<size_t>(1, (size + block - 1) / block)) << size;
            std::string back;
            EXPECT_TRUE(Inflate(Joined(stream), size, back)) << size << " in blocks of " << block;
            EXPECT_EQ(back, text.substr(0, size)) << size << " in blocks of " << block;
            EXPECT_EQ(stream.crc, crc32_z(0, reinterpret_cast<const Bytef*>(text.data()), size)) << size;
        }
    }
}

// Each block starts from the 32 KiB before it, so even small blocks lose little to one pass.
TEST(BlockDeflate, BlocksCompressAlmostAsWellAsOnePass)
{
    const std::string text = PointText(4 << 20);
    DeflatedStream stream;
    ASSERT_TRUE(DeflateInBlocks(reinterpret_cast<const uint8_t*>(text.data()), text.size(), Z_DEFAULT_COMPRESSION, stream,
                                64 << 10));
    EXPECT_LT(static_cast<double>(Joined(stream).size()), 1.005 * static_cast<double>(RawDeflate(text).size()));
}
