// Legacy documents: the bitmap block, the window records and the whole file, with fixtures
// made by the writers and then damaged on purpose.

#include "appcore/files/document_file.h"
#include "appcore/files/legacy_bitmap.h"
#include "appcore/files/legacy_view_record.h"
#include "tests/appcore/document_fixtures.h"
#include "tests/appcore/legacy_fixture.h"
#include "base/file_bytes.h"
#include "imagelayer/packed_dib.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A 24-bit bottom-up picture whose pixel bytes run x * 7 + y * 13, wrapped to a byte, so rows and
// bytes differ and a shifted or swapped row shows in a pixel comparison; only the 3 * w pixel
// bytes of each row are written, not its padding.
ImageBitmap TestImage(int w = 40, int h = 30)
{
    ImageBitmap image = ImageBitmap::Create(w, h, 24, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x) image.Row(y)[x] = static_cast<uint8_t>(x * 7 + y * 13);
    return image;
}

// Writes v little-endian, lowest byte first, at byte offset at: 0x12345678 becomes 78 56 34 12.
// The vector must already hold at + 4 bytes.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// What one block read leaves: the picture, the reader's error text, and the reader's position,
// which shows how many bytes the block took.
struct BlockResult {
    ImageBitmap bitmap;
    std::wstring error;
    uint64_t position = 0;
};

// The reader takes a file, so the bytes are written into a temporary folder first; one
// ReadCompressedBitmap call then reads a single block.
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

// Both pictures are turned into 24-bit bits of one form before comparing, so pictures stored in
// different forms still compare by their pixels.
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
    // The block starts like a bitmap file header: 'BM', bfSize at offset 2 and the pixel offset at
    // 10. The 32-bit stream length L follows at offset 14.
    std::memcpy(&length, block.data() + 14, 4);
    ASSERT_GT(length, 0u);
    // 18 header bytes, then exactly L bytes of stream.
    ASSERT_EQ(block.size(), 18 + length);
    BlockResult read = ReadBlock(block);
    ASSERT_FALSE(read.bitmap.IsEmpty()) << read.error;
    EXPECT_TRUE(SamePixels(read.bitmap, image));
    EXPECT_EQ(read.position, block.size());  // the reader stops right behind the block

    // L = 0: the packed bitmap itself follows.
    std::vector<uint8_t> raw(block.begin(), block.begin() + 14);
    // The first 14 bytes stay, bfSize among them; the four bytes of L become zero.
    raw.resize(18, 0);
    raw.insert(raw.end(), dib.begin(), dib.end());
    raw.push_back(0x5A);  // what follows the block is not read
    read = ReadBlock(raw);
    ASSERT_FALSE(read.bitmap.IsEmpty()) << read.error;
    EXPECT_TRUE(SamePixels(read.bitmap, image));
    EXPECT_EQ(read.position, raw.size() - 1);

    // 5-6-5 pixels keep green's lowest bit: its masks go behind the header, the pixels after.
    ImageBitmap deep = ImageBitmap::Create(5, 2, 16, false, {}, &kMasks565);
    // Five 16-bit pixels are 10 bytes a row, and every one of them is set.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 10; ++x) deep.Row(y)[x] = static_cast<uint8_t>(0x20 * x + 0x35 * y);
    block = BitmapBlock(deep);
    uint32_t offBits;
    std::memcpy(&offBits, block.data() + 10, 4);
    // 14 bytes of file header, 40 of bitmap header and three 4-byte masks put the pixels at 66.
    EXPECT_EQ(offBits, 14u + 40 + 12);
    read = ReadBlock(block);
    ASSERT_FALSE(read.bitmap.IsEmpty()) << read.error;
    EXPECT_TRUE(SamePixels(read.bitmap, deep));
}

TEST(LegacyBitmapBlock, RefusesHostileSizesBeforeAllocating)
{
    const std::vector<uint8_t> good = BitmapBlock(TestImage());
    // bfSize as the writer announces it, the packed bitmap plus the 14-byte file header, and L as
    // the length of the written stream.
    const uint32_t bfSize = static_cast<uint32_t>(BitmapToDib(TestImage(), BI_RGB).size() + 14);
    const uint32_t length = static_cast<uint32_t>(good.size() - 18);
    // Each row patches bfSize and L into a copy of the good block and keeps its first keep bytes.
    // A bfSize off by one either way, or of about two gigabytes, fails at inflating. 0xFFFFFFFF,
    // or less than the 14 + 40 header bytes, is an invalid bitmap. An L past the file's end, one
    // with its top bit set, a raw block with too few bytes behind it, and a cut-off block all fail
    // as reads.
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
    // A raw block, L = 0, whose bfSize is true to the bytes behind it, so only the header's width
    // can give it away.
    PutU32(raw, 2, static_cast<uint32_t>(dib.size() + 14));
    raw.insert(raw.end(), dib.begin(), dib.end());
    const BlockResult read = ReadBlock(raw);
    EXPECT_TRUE(read.bitmap.IsEmpty());
    EXPECT_EQ(read.error, L"invalid bitmap");
}

namespace {

struct LegacyResult {
    bool ok;
    DocumentContent content;
    std::vector<std::wstring> messages;
    std::wstring path;
};

// Loads the bytes as a whole document file. The path is kept because the corrupt-file message
// quotes it.
LegacyResult Load(const std::vector<uint8_t>& bytes)
{
    TempFolder folder;
    LegacyResult r;
    r.path = folder.Write("old.kpd", bytes);
    r.ok = LoadDocumentFile(r.path, 0, r.content, r.messages);
    return r;
}

// The message each damaged-file case expects last.
std::wstring Corrupt(const std::wstring& path)
{
    return L"The file \"" + path + L"\" is not a Koptra document file, or it is corrupt.";
}

// Where a record made by RecordBytes holds its set count, for patching.
constexpr size_t kSetCountAt = 168;

}  // namespace

TEST(LegacyViewRecord, LayoutOfAOneSetRecord)
{
    ViewSnapshot record;
    record.sets.emplace_back(1);
    record.sets[0].points = {{1, 2, 0.5, 0.25}, {3, 4, 1.5, 2.5}};
    record.currentSet = 0;
    record.selected = {0, 1};
    const std::vector<uint8_t> bytes = RecordBytes(record);
    EXPECT_EQ(bytes.size(), 274u);  // 176 + 8 + "data set 1" + 2 points + 2 flags + 2 empty texts + 16

    // A current set without points carries no flags; a current set of -1 none at all.
    record.sets[0].points.clear();
    record.selected.clear();
    // Each point takes 24 bytes and each selection flag 4: two points and two flags fewer take 48
    // + 8 away.
    EXPECT_EQ(RecordBytes(record).size(), 274u - 48 - 8);
    record.sets[0].points = {{1, 2, 0.5, 0.25}};
    record.currentSet = -1;
    // One point fewer takes 24 away. A current set of -1 drops all 8 bytes of flags, though a
    // point remains.
    EXPECT_EQ(RecordBytes(record).size(), 274u - 24 - 8);
}

TEST(LegacyDocument, ReadsImageFieldsAndEveryRecord)
{
    const auto views = TwoWindows();
    views[0]->screenFormat = L"%lg\t%lg";
    views[1]->sets[0].name = L"caf\u00E9 \u20AC";  // Windows-1252 above 127
    const LegacyResult r = Load(LegacyFile(TestImage(), Pointers(views)));
    ASSERT_TRUE(r.ok) << (r.messages.empty() ? L"" : r.messages[0]);
    EXPECT_TRUE(SamePixels(r.content.image, TestImage()));
    // LegacyFile writes 0x00336699, 4 and 3 after the width and height; they return as the
    // background colour and the crop size.
    EXPECT_EQ(r.content.info.bgColor, 0x336699u);
    EXPECT_EQ(r.content.info.cropW, 4);
    EXPECT_EQ(r.content.info.cropH, 3);
    EXPECT_EQ(r.content.info.autoWinSize, 0);  // computed from the image by the document
    ASSERT_EQ(r.content.views.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const ViewSnapshot& in = *views[i];
        const ViewSnapshot& out = *r.content.views[i];
        EXPECT_EQ(out.markers, in.markers);
        EXPECT_EQ(out.transform, in.transform);
        EXPECT_EQ(out.sets, in.sets);
        EXPECT_EQ(out.currentSet, in.currentSet);
        EXPECT_EQ(out.selected, in.selected);
        EXPECT_EQ(out.screenFormat, in.screenFormat);
        EXPECT_EQ(out.numsigx, in.numsigx);  // stored as read: -1 stays
        EXPECT_EQ(out.windowSize, in.windowSize);
    }
}

TEST(LegacyDocument, RefusesDamagedFilesWithTheirMessages)
{
    ViewSnapshot one;
    one.sets.emplace_back(1);
    one.sets[0].points = {{1, 2, 3, 4}};
    one.currentSet = 0;
    one.selected = {1};
    const std::vector<uint8_t> good = LegacyFile(TestImage(), {&one, &one});
    // Both records are of the same snapshot, so they have one size, and the first starts two
    // record sizes before the end.
    const size_t recordSize = RecordBytes(one).size();
    const size_t firstRecord = good.size() - 2 * recordSize;
    ASSERT_TRUE(Load(good).ok);
    // Exactly kMaxDocumentViews records load; one more is among the refusals.
    const std::vector<const ViewSnapshot*> mostWindows(kMaxDocumentViews, &one);
    ASSERT_TRUE(Load(LegacyFile(TestImage(), mostWindows)).ok);
    std::vector<const ViewSnapshot*> tooManyWindows = mostWindows;
    tooManyWindows.push_back(&one);

    ViewSnapshot noSets;
    const std::vector<uint8_t> bitmapBad = [&] {
        std::vector<uint8_t> bytes = good;
        // Only the low two bytes of bfSize are read. The test picture's packed bitmap is a few
        // thousand bytes, well below 65536. Announcing 4 more bytes makes the stream inflate
        // short.
        const uint32_t bfSize = bytes[kLegacyHeaderSize + 2] | bytes[kLegacyHeaderSize + 3] << 8;
        PutU32(bytes, kLegacyHeaderSize + 2, bfSize + 4);
        return bytes;
    }();
    // Offsets into a record: set count at 168, point count at 176 and name length at 180. The
    // record count is set through LegacyFile's count argument. Only the bitmap case carries a
    // message of its own.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const wchar_t* first;  // the bitmap block's message before the corrupt one, if any
    } cases[] = {
        {"ninth byte differs", [&] { auto b = good; b[8] = 'x'; return b; }(), nullptr},
        {"ends inside the second record", std::vector<uint8_t>(good.begin(), good.end() - 10), nullptr},
        {"no records", LegacyFile(TestImage(), {}, 0), nullptr},
        {"a record with no sets", LegacyFile(TestImage(), {&one, &noSets}), nullptr},
        {"more records than the file could hold", LegacyFile(TestImage(), {&one}, 0x7FFFFFFF), nullptr},
        {"more records than windows may open", LegacyFile(TestImage(), tooManyWindows), nullptr},
        {"set count negative", [&] { auto b = good; PutU32(b, firstRecord + kSetCountAt, 0xFFFFFFFF); return b; }(), nullptr},
        {"set count huge", [&] { auto b = good; PutU32(b, firstRecord + kSetCountAt, 0x10000000); return b; }(), nullptr},
        {"point count huge", [&] { auto b = good; PutU32(b, firstRecord + 176, 0x7FFFFFFF); return b; }(), nullptr},
        {"name length negative", [&] { auto b = good; PutU32(b, firstRecord + 180, 0x80000000); return b; }(), nullptr},
        {"bitmap inflates short", bitmapBad, L"Failed to read compressed bitmap from file: failed to decompress"},
    };
    // Each refusal ends with the corrupt-file message and leaves neither picture nor windows in
    // the content.
    for (const auto& c : cases) {
        const LegacyResult r = Load(c.bytes);
        EXPECT_FALSE(r.ok) << c.what;
        std::vector<std::wstring> expected;
        if (c.first) expected.push_back(c.first);
        expected.push_back(Corrupt(r.path));
        EXPECT_EQ(r.messages, expected) << c.what;
        EXPECT_TRUE(r.content.image.IsEmpty() && r.content.views.empty()) << c.what;
    }
}

TEST(LegacyDocument, NamesStopAtAZeroByteAndRawBitmapsRead)
{
    ViewSnapshot one;
    one.sets.emplace_back(1);
    // Five characters with a zero in the middle; only the part before the zero comes back.
    one.sets[0].name = std::wstring(L"ab\0cd", 5);
    one.currentSet = 0;
    std::vector<uint8_t> bytes(kLegacyHeader, kLegacyHeader + kLegacyHeaderSize);
    // The block with L = 0: the packed bitmap itself.
    const std::vector<uint8_t> dib = BitmapToDib(TestImage(), BI_RGB);
    std::vector<uint8_t> block = {'B', 'M'};
    block.resize(18, 0);
    // bfSize true to the packed bitmap, with L left zero.
    PutU32(block, 2, static_cast<uint32_t>(dib.size() + 14));
    Append(bytes, block);
    Append(bytes, dib);
    // Five document fields and then a record count of 1, in the order LegacyFile writes them.
    for (int32_t field : {1, 1, 0, 0, 0, 1}) AppendInt(bytes, field);
    Append(bytes, RecordBytes(one));
    const LegacyResult r = Load(bytes);
    ASSERT_TRUE(r.ok) << (r.messages.empty() ? L"" : r.messages.back());
    EXPECT_TRUE(SamePixels(r.content.image, TestImage()));
    EXPECT_EQ(r.content.views[0]->sets[0].name, L"ab");
}
