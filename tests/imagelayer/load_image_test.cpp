/*
 * Tests image loading through a dispatcher that finds a file's type and its codec, calls that
 * codec's reader, and hands back an image, an optional mask and an error text. LoadImageFile uses
 * the real codec table. LoadImageFileWith takes a FileDispatch whose codecFor the tests replace:
 * FakeCodecFor swaps the GIF reader for FakeRead, whose result is set through the global
 * fakeResult before each call, and NoCodecFor strips every reader. Both write into the one global
 * fakeRow, so the row they return changes on the next call. The tests check that any failure
 * empties both outputs, the exact error texts, and which masks the loader keeps.
 */
#include "imagelayer/image_file.h"
#include "imagelayer/bitmap_utils.h"
#include "imagelayer/formats/bmp_codec.h"
#include "imagelayer/formats/png_codec.h"
#include "imagelayer/image_file_detail.h"

#include "tests/support/fifo_watchdog.h"
#include "tests/support/temp_folder.h"
#include "tests/support/image_path_writers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace {

// Fake readers for the cases no real codec produces on demand.
enum class FakeResult { WhiteOnOffMask, MarkedOnOffMask, WhiteGreyMask, MaskWithoutImage, AlphaAnswer2, FailKeepingImage };
// FakeRead reads this on each call, so a test sets it before every LoadFake.
FakeResult fakeResult;

// Every result except MaskWithoutImage fills the image first, so AlphaAnswer2 and FailKeepingImage
// return with an image in hand; MasksFromTheReader expects the loader to judge by that image
// rather than by the answer.
int FakeRead(ImageChooser*, int, const wchar_t*, ImageBitmap& image, MaskBitmap& mask, ErrorText& error, int)
{
    const bool withImage = fakeResult != FakeResult::MaskWithoutImage;
    if (withImage) image = ImageBitmap::Create(4, 4, 24, false);
    switch (fakeResult) {
    case FakeResult::WhiteOnOffMask:
    case FakeResult::MaskWithoutImage:
        mask = CreateMaskBitmap(4, 4, 0xFFFFFF);
        return 1;
    case FakeResult::MarkedOnOffMask:
        mask = CreateMaskBitmap(4, 4, 0xFFFFFF);
        // 0x20 is bit 5 of row 2's first byte, which, with the most significant bit first, is
        // pixel x = 2.
        mask.Row(2)[0] = 0x20;  // one black pixel: index 1 of {white, black}
        return 1;
    case FakeResult::WhiteGreyMask: {
        std::vector<RgbQuad> grey;
        for (int i = 0; i < 256; ++i) grey.push_back(MakeRgbQuad(i, i, i));
        mask = ImageBitmap::Create(4, 4, 8, false, grey);
        // Index 255 of the grey table is white, so this mask is fully white, yet it is still
        // handed back because only 1-bit masks are tested.
        for (int y = 0; y < 4; ++y) std::fill_n(mask.Row(y), 4, 255);
        return 1;
    }
    case FakeResult::AlphaAnswer2:
        return 2;
    case FakeResult::FailKeepingImage:
        error = L"reader failed";
        return 0;
    }
    // Reached only for a value outside the enum.
    return 0;
}

// The functions return references to this global, so the row outlives the call; each call
// overwrites it.
ImageCodec fakeRow;
const ImageCodec& FakeCodecFor(ImageType type)
{
    // Starting from the real row keeps every other type's real codec, and only GIF reads go to
    // FakeRead.
    fakeRow = CodecFor(type);
    if (type == ImageType::Gif) fakeRow.read = FakeRead;
    return fakeRow;
}

// Every row but Unknown without a codec, as before any format is wired.
const ImageCodec& NoCodecFor(ImageType type)
{
    // Copying the real row keeps its type name, which the message "no reader for GIF files" in
    // TypeWithoutAReaderSaysSo depends on.
    fakeRow = CodecFor(type);
    fakeRow.read = nullptr;
    fakeRow.write = nullptr;
    fakeRow.describe = nullptr;
    return fakeRow;
}

int LoadFake(const std::wstring& path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error)
{
    FileDispatch dispatch;
    dispatch.codecFor = FakeCodecFor;
    return LoadImageFileWith(dispatch, path.c_str(), image, mask, error, nullptr, 1);
}

// The helper uses EXPECT rather than ASSERT, so a failed write is recorded and the path is still
// returned. The first stored byte, 200, reads back as the blue of pixel (0,0), as the first test
// checks.
std::wstring WriteSmallBmp(const TempFolder& folder, const std::string& name)
{
    ImageBitmap image = ImageBitmap::Create(3, 2, 24, false);
    image.Row(0)[0] = 200;
    ErrorText error;
    const std::wstring path = folder.WidePath(name);
    EXPECT_EQ(WriteBmpImage(path.c_str(), image, error), 1);
    return path;
}

}  // namespace

TEST(LoadImageFile, ReadsABitmapAndReplacesWhatTheCallerHeld)
{
    TempFolder folder;
    const std::wstring path = WriteSmallBmp(folder, "pic.dat");  // typed by its "BM" magic
    // The outputs start filled and of different sizes, to show that the load replaces them rather
    // than adding to them.
    ImageBitmap image = ImageBitmap::Create(9, 9, 8, false);
    MaskBitmap mask = ImageBitmap::Create(9, 9, 1, false);
    ErrorText error = L"left over";
    EXPECT_EQ(LoadImageFile(path.c_str(), image, mask, error), 1);
    EXPECT_EQ(image.Width(), 3);
    EXPECT_EQ(image.BitCount(), 24);
    EXPECT_EQ(GetPixelColor(image, 0, 0), MakeRgbQuad(0, 0, 200));
    // A BMP brings no mask, so the 9x9 mask the caller held is emptied.
    EXPECT_TRUE(mask.IsEmpty());
    EXPECT_EQ(error, L"") << "the error text is emptied before a load";
}

TEST(LoadImageFile, PngWithAlphaAnswersOne)
{
    TempFolder folder;
    ImageBitmap rgb = ImageBitmap::Create(4, 4, 24, false);
    for (size_t i = 0; i < rgb.ImageSize(); ++i) rgb.Bits()[i] = static_cast<uint8_t>(i * 13);
    std::vector<RgbQuad> grey;
    for (int i = 0; i < 256; ++i) grey.push_back(MakeRgbQuad(i, i, i));
    MaskBitmap alpha = ImageBitmap::Create(4, 4, 8, false, grey);
    // Alpha rows of 0, 60, 120 and 180 give a graded mask, not an on/off one.
    for (int y = 0; y < 4; ++y) std::fill_n(alpha.Row(y), 4, static_cast<uint8_t>(60 * y));
    const std::wstring path = folder.WidePath("alpha.png");
    ErrorText error;
    ASSERT_EQ(WritePngImage(path.c_str(), rgb, alpha, error), 1);
    ImageBitmap image;
    MaskBitmap mask;
    // This checks first that the PNG reader itself answers 2 for alpha, so that the next line
    // shows the loader turning that answer into 1.
    ASSERT_EQ(ReadPngImage(path.c_str(), image, mask, error), 2);
    EXPECT_EQ(LoadImageFile(path.c_str(), image, mask, error), 1);
    EXPECT_FALSE(image.IsEmpty());
    EXPECT_FALSE(mask.IsEmpty()) << "the graded mask is handed back";
}

TEST(LoadImageFile, FailuresLeaveBothOutputsEmpty)
{
    TempFolder folder;
    // A folder named like a BMP file shows that a type taken from the name still fails when the
    // path cannot be opened as a file.
    std::filesystem::create_directory(folder.Path("shots.bmp"));
    std::filesystem::create_directory(folder.Path("my.folder"));
    // 240 characters plus ".abc" makes a long name that must still reach the "unknown image type"
    // message rather than failing some other way.
    const std::string longName(240, 'n');
    struct Case { std::wstring path; std::wstring message; };
    const std::wstring unknown = folder.Write("data.abc", "not an image at all");
    const std::wstring dotInFolder = folder.Write("my.folder/scan", "no magic");
    const std::wstring broken = folder.Write("broken.bmp", "BM but nothing more");
    const std::wstring longPath = folder.Write(longName + ".abc", "x");
    const std::wstring folderPath = folder.WidePath("shots.bmp");
    // The FIFO carries a .png name; the loader must refuse it without opening it, because opening
    // a FIFO with no writer blocks.
    const std::wstring fifo = MakeFifo(folder, "pipe.png");
    ASSERT_FALSE(fifo.empty());
    HangWatchdog watchdog;  // a FIFO that is opened blocks
    // Records which files in the folder get opened, so the final check can show that the FIFO was
    // never opened.
    OpenWatch watch(folder);
    const Case cases[] = {
        {unknown, L"unknown image type; unable to read " + unknown},
        {dotInFolder, L"unknown image type; unable to read " + dotInFolder},
        {longPath, L"unknown image type; unable to read " + longPath},
        {broken, L"failed to read " + broken + L": invalid or unsupported bitmap file"},
        {folderPath, L"failed to read " + folderPath + L": unable to open file"},
        {fifo, L"failed to open " + fifo + L" for reading"},
        {L"/dev/null", L"failed to open /dev/null for reading"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.path));
        // Each case starts with filled outputs and the error text "old", so any of them left
        // behind shows up.
        ImageBitmap image = ImageBitmap::Create(2, 2, 24, false);
        MaskBitmap mask = CreateMaskBitmap(2, 2, 0);
        ErrorText error = L"old";
        EXPECT_EQ(LoadImageFile(c.path.c_str(), image, mask, error), 0);
        EXPECT_TRUE(image.IsEmpty());
        EXPECT_TRUE(mask.IsEmpty());
        EXPECT_EQ(error, c.message);
    }
    const std::vector<std::string> opened = watch.Opened();
    EXPECT_EQ(std::count(opened.begin(), opened.end(), "pipe.png"), 0) << "the FIFO was looked at, not opened";
}

TEST(LoadImageFile, UnreadableFileFailsCleanly)
{
    // Root ignores permission bits, so the file would still open and the test would prove nothing.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
    TempFolder folder;
    const std::wstring path = WriteSmallBmp(folder, "locked.bmp");
    // Mode 0 removes every permission, so the open fails even though the file is a valid BMP.
    chmod(folder.Path("locked.bmp").c_str(), 0);
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
    EXPECT_EQ(LoadImageFile(path.c_str(), image, mask, error), 0);
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_EQ(error, L"failed to read " + path + L": unable to open file");
}

TEST(LoadImageFile, MasksFromTheReader)
{
    TempFolder folder;
    const std::wstring path = folder.Write("fake.gif", "GIF89a");
    struct Case { FakeResult result; int answer; bool image; bool mask; int maskDepth; };
    const Case cases[] = {
        {FakeResult::WhiteOnOffMask, 1, true, false, 0},    // says nothing: dropped
        {FakeResult::MarkedOnOffMask, 1, true, true, 1},
        {FakeResult::WhiteGreyMask, 1, true, true, 8},      // grey masks are never tested
        {FakeResult::MaskWithoutImage, 0, false, false, 0}, // a mask alone is never handed back
        {FakeResult::AlphaAnswer2, 1, true, false, 0},      // only 0 or 1 leave the dispatcher
        {FakeResult::FailKeepingImage, 1, true, false, 0},  // what came back decides, not the answer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.result));
        fakeResult = c.result;
        ImageBitmap image;
        // A 1x1 mask in place before each call shows whether the loader replaces the mask or
        // empties it.
        MaskBitmap mask = CreateMaskBitmap(1, 1, 0);
        ErrorText error;
        EXPECT_EQ(LoadFake(path, image, mask, error), c.answer);
        EXPECT_EQ(!image.IsEmpty(), c.image);
        EXPECT_EQ(!mask.IsEmpty(), c.mask);
        if (c.mask) {
            EXPECT_EQ(mask.BitCount(), c.maskDepth);
        }
    }
}

TEST(LoadImageFile, TypeWithoutAReaderSaysSo)
{
    TempFolder folder;
    const std::wstring path = folder.Write("anim.gif", "GIF89a and more");
    FileDispatch dispatch;
    dispatch.codecFor = NoCodecFor;
    // The image starts filled, so its emptying shows that the missing-reader path clears the
    // outputs too.
    ImageBitmap image = ImageBitmap::Create(2, 2, 24, false);
    MaskBitmap mask;
    ErrorText error;
    EXPECT_EQ(LoadImageFileWith(dispatch, path.c_str(), image, mask, error, nullptr, 1), 0);
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_EQ(error, L"no reader for GIF files is available; unable to read " + path);
}

TEST(LoadImageFile, OpaqueTestFlagOnlyDropsOnNonWhite)
{
    // The flag starts at 1, and only a pixel that is not white clears it. The function answers 1
    // both times, so the flag alone carries the result.
    std::atomic<int> flag{1};
    uint32_t white = 0xFFFFFFFF, almost = 0x00FFFFFE;
    EXPECT_EQ(TestMaskPixelOpaque(&white, 0, &flag), 1);
    EXPECT_EQ(flag.load(), 1);
    EXPECT_EQ(TestMaskPixelOpaque(&almost, 0, &flag), 1);
    EXPECT_EQ(flag.load(), 0);
}
