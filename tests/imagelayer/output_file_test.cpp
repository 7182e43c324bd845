/*
 * Tests that failed writes are reported and leave no partial file. OutputFile must report an error
 * at Commit on a full device without deleting the device, and must remove a file it never
 * committed. The XBM and XPM writers, run under a file size limit or aimed at /dev/full, must
 * answer 0, give the fixed "Image is not saved" message and remove whatever they had written.
 */
#include "imagelayer/output_file.h"

#include "imagelayer/formats/xbm.h"
#include "imagelayer/formats/xpm.h"

#include "file_size_limit.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>


namespace {

ImageBitmap Noise(int width, int height, int bitCount)
{
    // 1-bit images get a two-entry table, white then black; deeper images get no table.
    ImageBitmap b = ImageBitmap::Create(width, height, bitCount, true,
                                        bitCount == 1 ? std::vector<RgbQuad>{0xFFFFFF, 0} : std::vector<RgbQuad>{});
    // The bytes repeat i*7 mod 13, giving values 0 to 12, so rows do not compress to nothing.
    for (size_t i = 0; i < b.ImageSize(); ++i) b.Bits()[i] = static_cast<uint8_t>(i * 7 % 13);
    return b;
}

}  // namespace

TEST(OutputFile, CommitReportsAFullDeviceAndLeavesTheDeviceAlone)
{
    OutputFile out;
    ASSERT_TRUE(out.Open(L"/dev/full"));
    out.Write(std::string(100000, 'x'));
    // The write of 100000 bytes is only reported as failed here, at Commit.
    EXPECT_FALSE(out.Commit());
    // A failed commit must not delete the target when that target is a device.
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

TEST(OutputFile, AnUncommittedFileIsRemoved)
{
    TempFolder folder;
    {
        OutputFile out;
        ASSERT_TRUE(out.Open(folder.WidePath("a.txt").c_str()));
        out.Write("partial");
    }
    EXPECT_FALSE(std::filesystem::exists(folder.Path("a.txt")));
}

TEST(OutputFile, WritersReportAFailedWriteAndRemoveThePartialFile)
{
    TempFolder folder;
    const ImageBitmap bw = Noise(400, 400, 1);
    const ImageBitmap colour = Noise(400, 400, 24);
    for (const char* name : {"big.xbm", "big.xpm"}) {
        const std::wstring path = folder.WidePath(name);
        ErrorText error;
        {
            // The limit lives only inside this block, so it is lifted before the checks below.
            // 400x400 images write well past 4096 bytes.
            FileSizeLimit limit(4096);
            const bool xbm = std::string(name).ends_with(".xbm");
            EXPECT_EQ(xbm ? WriteXbmImage(path.c_str(), bw, error) : WriteXpmImage(path.c_str(), colour, MaskBitmap(), error), 0);
        }
        EXPECT_EQ(error, L"an error occurred while writing to " + path + L". Image is not saved");
        EXPECT_FALSE(std::filesystem::exists(folder.Path(name))) << name;
    }
    ErrorText error;
    EXPECT_EQ(WriteXbmImage(L"/dev/full", bw, error), 0);
    EXPECT_EQ(error, L"an error occurred while writing to /dev/full. Image is not saved");
    EXPECT_EQ(WriteXpmImage(L"/dev/full", colour, MaskBitmap(), error), 0);
    EXPECT_EQ(error, L"an error occurred while writing to /dev/full. Image is not saved");
}
