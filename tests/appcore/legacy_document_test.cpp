// Legacy documents: the bitmap block, the window records and the whole file, with fixtures
// made by the writers and then damaged on purpose.

#include "app/files/legacy_bitmap.h"
#include "imagelayer/formats/file_bytes.h"
#include "imagelayer/packed_dib.h"
#include "tests/imagelayer/temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

ImageBitmap TestImage(int w = 40, int h = 30)
{
    ImageBitmap image = ImageBitmap::Create(w, h, 24, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x) image.Row(y)[x] = static_cast<uint8_t>(x * 7 + y * 13);
    return image;
}

std::vector<uint8_t> BitmapBlock(const ImageBitmap& image)
{
    TempFolder folder;
    const std::wstring path = folder.WidePath("block");
    CheckedFileWriter writer(path.c_str());
    std::wstring error;
    EXPECT_EQ(WriteCompressedBitmap(writer, image, error), 1) << error;
    EXPECT_TRUE(writer.Close());
    return ReadAllBytes(folder.Path("block"));
}

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

struct BlockResult {
    ImageBitmap bitmap;
    std::wstring error;
    uint64_t position = 0;
};

BlockResult ReadBlock(const std::vector<uint8_t>& bytes)
{
    TempFolder folder;
    const std::wstring path = folder.Write("block", bytes);
    CheckedFileReader reader(path.c_str());
    BlockResult result;
    result.bitmap = ReadCompressedBitmap(reader, result.error);
    result.position = reader.Position();
    return result;
}

bool SamePixels(const ImageBitmap& a, const ImageBitmap& b)
{
    return GetDibBits(a, 24, true) == GetDibBits(b, 24, true);
}

}  // namespace

TEST(LegacyBitmapBlock, RoundTripsCompressedAndRaw)
{
    const ImageBitmap image = TestImage();
    std::vector<uint8_t> block = BitmapBlock(image);
    const std::vector<uint8_t> dib = BitmapToDib(image, BI_RGB);
    ASSERT_EQ(block[0], 'B');
    ASSERT_EQ(block[1], 'M');
    uint32_t length;
    std::memcpy(&length, block.data() + 14, 4);
    ASSERT_GT(length, 0u);
    ASSERT_EQ(block.size(), 18 + length);
    BlockResult read = ReadBlock(block);
    ASSERT_FALSE(read.bitmap.IsEmpty()) << read.error;
    EXPECT_TRUE(SamePixels(read.bitmap, image));
    EXPECT_EQ(read.position, block.size());  // the reader stops right behind the block

    // L = 0: the packed bitmap itself follows.
    std::vector<uint8_t> raw(block.begin(), block.begin() + 14);
    raw.resize(18, 0);
    raw.insert(raw.end(), dib.begin(), dib.end());
    raw.push_back(0x5A);  // what follows the block is not read
    read = ReadBlock(raw);
    ASSERT_FALSE(read.bitmap.IsEmpty()) << read.error;
    EXPECT_TRUE(SamePixels(read.bitmap, image));
    EXPECT_EQ(read.position, raw.size() - 1);
}

TEST(LegacyBitmapBlock, RefusesHostileSizesBeforeAllocating)
{
    const std::vector<uint8_t> good = BitmapBlock(TestImage());
    const uint32_t bfSize = static_cast<uint32_t>(BitmapToDib(TestImage(), BI_RGB).size() + 14);
    const uint32_t length = static_cast<uint32_t>(good.size() - 18);
    const struct {
        const char* what;
        uint32_t bfSize;
        uint32_t length;
        size_t keep;  // bytes of the block kept
        const wchar_t* error;
    } cases[] = {
        {"inflates to more than announced", bfSize - 1, length, good.size(), L"failed to decompress"},
        {"inflates to less than announced", bfSize + 1, length, good.size(), L"failed to decompress"},
        {"announces gigabytes", 0x7FFFFFF0, length, good.size(), L"failed to decompress"},
        {"announces more than any bitmap", 0xFFFFFFFF, length, good.size(), L"invalid bitmap"},
        {"too small for a header", 14 + 39, length, good.size(), L"invalid bitmap"},
        {"L beyond the file", bfSize, length + 1, good.size(), L"Failed to read from the input file"},
        {"L negative", bfSize, 0x80000000u, good.size(), L"Failed to read from the input file"},
        {"raw block beyond the file", bfSize, 0, good.size(), L"Failed to read from the input file"},
        {"truncated header", bfSize, length, 10, L"Failed to read from the input file"},
        {"truncated stream", bfSize, length, good.size() - 5, L"Failed to read from the input file"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = good;
        PutU32(bytes, 2, c.bfSize);
        PutU32(bytes, 14, c.length);
        bytes.resize(c.keep);
        const BlockResult read = ReadBlock(bytes);
        EXPECT_TRUE(read.bitmap.IsEmpty()) << c.what;
        EXPECT_EQ(read.error, c.error) << c.what;
    }
}

TEST(LegacyBitmapBlock, RefusesALyingBitmapHeader)
{
    const ImageBitmap image = TestImage();
    std::vector<uint8_t> dib = BitmapToDib(image, BI_RGB);
    PutU32(dib, 4, 4000);  // biWidth far beyond the pixels that follow
    std::vector<uint8_t> raw = {'B', 'M'};
    raw.resize(18, 0);
    PutU32(raw, 2, static_cast<uint32_t>(dib.size() + 14));
    raw.insert(raw.end(), dib.begin(), dib.end());
    const BlockResult read = ReadBlock(raw);
    EXPECT_TRUE(read.bitmap.IsEmpty());
    EXPECT_EQ(read.error, L"invalid bitmap");
}
