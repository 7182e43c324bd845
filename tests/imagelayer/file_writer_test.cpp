#include "imagelayer/formats/file_bytes.h"

#include "imagelayer/formats/bmp_codec.h"
#include "imagelayer/formats/gif.h"
#include "imagelayer/formats/pcx.h"
#include "imagelayer/formats/psd.h"
#include "imagelayer/formats/sgi.h"
#include "imagelayer/formats/tga.h"
#include "imagelayer/formats/xbm.h"
#include "imagelayer/formats/xpm.h"

#include "file_size_limit.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <sys/sysmacros.h>


namespace {

ImageBitmap Noise(int width, int height, int bitCount)
{
    ImageBitmap b = ImageBitmap::Create(width, height, bitCount, true,
                                        bitCount == 1 ? std::vector<RgbQuad>{0xFFFFFF, 0} : std::vector<RgbQuad>{});
    for (size_t i = 0; i < b.ImageSize(); ++i) b.Bits()[i] = static_cast<uint8_t>(i * 7 % 13);
    return b;
}

}  // namespace

TEST(CheckedFileWriter, CommitReportsAFullDeviceAndLeavesTheDeviceAlone)
{
    CheckedFileWriter out(L"/dev/full");
    ASSERT_TRUE(out.IsOpen());
    out.Write(std::string(100000, 'x'));
    EXPECT_FALSE(out.Commit());
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

TEST(CheckedFileWriter, AnUncommittedFileIsRemoved)
{
    TempFolder folder;
    {
        CheckedFileWriter out(folder.WidePath("a.txt").c_str());
        ASSERT_TRUE(out.IsOpen());
        out.Write("partial");
    }
    EXPECT_FALSE(std::filesystem::exists(folder.Path("a.txt")));
}

TEST(CheckedFileWriter, WritersReportAFailedWriteAndRemoveThePartialFile)
{
    TempFolder folder;
    const ImageBitmap bw = Noise(400, 400, 1);
    const ImageBitmap colour = Noise(400, 400, 24);
    for (const char* name : {"big.xbm", "big.xpm"}) {
        const std::wstring path = folder.WidePath(name);
        ErrorText error;
        {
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

// The writers that discard a failed file must delete only a regular file. A full device of the
// test's own (made where the test may make one) stands in for /dev/full.
TEST(CheckedFileWriter, WritersThatDiscardAFailedFileLeaveADeviceAlone)
{
    TempFolder folder;
    const std::filesystem::path device = folder.Path("full");
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) GTEST_SKIP() << "cannot make a device node here";
    const std::wstring path = folder.WidePath("full");
    const ImageBitmap colour = Noise(300, 300, 24);
    const ImageBitmap indexed = Noise(300, 300, 1);
    ErrorText error;
    EXPECT_EQ(WriteBmpImage(path.c_str(), colour, error), 0);
    EXPECT_TRUE(std::filesystem::exists(device)) << "BMP";
    EXPECT_EQ(WriteGifImage(path.c_str(), indexed, MaskBitmap(), error), 0);
    EXPECT_TRUE(std::filesystem::exists(device)) << "GIF";
    EXPECT_EQ(WritePcxImage(path.c_str(), colour, error), 0);
    EXPECT_TRUE(std::filesystem::exists(device)) << "PCX";
    EXPECT_EQ(WritePsdImage(path.c_str(), colour, error), 0);
    EXPECT_TRUE(std::filesystem::exists(device)) << "PSD";
    EXPECT_EQ(WriteSgiImage(path.c_str(), colour, MaskBitmap(), error), 0);
    EXPECT_TRUE(std::filesystem::exists(device)) << "SGI";
    EXPECT_EQ(WriteTgaImage(path.c_str(), colour, MaskBitmap(), error), 0);
    EXPECT_TRUE(std::filesystem::exists(device)) << "TGA";
}
