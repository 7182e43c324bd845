#include "base/file_bytes.h"

#include "imagelayer/formats/bmp_codec.h"
#include "imagelayer/formats/gif.h"
#include "imagelayer/formats/pcx.h"
#include "imagelayer/formats/psd.h"
#include "imagelayer/formats/sgi.h"
#include "imagelayer/formats/tga.h"
#include "imagelayer/formats/xbm.h"
#include "imagelayer/formats/xpm.h"

#include "imagelayer/codec_table.h"

#include "tests/support/file_size_limit.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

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

// Random indices over a table of distinct colours (black and white at 1 bit): no writer can
// compress it below a few kilobytes.
ImageBitmap NoisyIndexed(int width, int height, int bitCount)
{
    std::vector<RgbQuad> table{0, 0xFFFFFF};
    if (bitCount == 8)
        for (int i = 2; i < 256; ++i) table.push_back(MakeRgbQuad(i, 255 - i, i * 7 % 256));
    ImageBitmap b = ImageBitmap::Create(width, height, bitCount, true, table);
    std::mt19937 random(5);
    for (size_t i = 0; i < b.ImageSize(); ++i) b.Bits()[i] = static_cast<uint8_t>(random());
    return b;
}

}  // namespace

// Whatever fails, the open or a write, every writer's message names the file and ends with the
// system's reason.
TEST(ImageWriters, FailuresNameTheFileAndGiveTheSystemsReason)
{
    TempFolder folder;
    // Large enough that the libraries' own writes fail, not only the final flush; icons are
    // smaller.
    const ImageBitmap bw = NoisyIndexed(200, 200, 1);
    const ImageBitmap indexed = NoisyIndexed(500, 300, 8);
    const ImageBitmap icon = NoisyIndexed(200, 200, 8);
    const struct {
        std::wstring path;
        rlim_t sizeLimit;  // 0: none
        std::wstring reason;
    } cases[] = {
        {folder.FullDevice(), 0, L"No space left on device"},
        {folder.WidePath("big"), 1000, L"File too large"},
        {folder.WidePath("no/such/folder"), 0, L"No such file or directory"},
    };
    for (int t = 0; t < kImageTypeCount; ++t) {
        const ImageCodec& codec = CodecFor(static_cast<ImageType>(t));
        if (!codec.write) continue;
        const ImageBitmap& image = codec.type == ImageType::Xbm ? bw : codec.type == ImageType::Ico ? icon : indexed;
        for (const auto& c : cases) {
            if (c.path.empty()) continue;  // no full device here
            ErrorText error;
            auto write = [&] { return codec.write(c.path.c_str(), image, MaskBitmap(), error); };
            if (c.sizeLimit) {
                const FileSizeLimit limit(c.sizeLimit);
                EXPECT_EQ(write(), 0);
            } else {
                EXPECT_EQ(write(), 0);
            }
            const std::string where = WideToUtf8(codec.name) + ", " + WideToUtf8(c.reason) + ": " + WideToUtf8(error);
            EXPECT_NE(error.find(c.path), std::wstring::npos) << where;
            EXPECT_TRUE(error.ends_with(c.reason)) << where;
            EXPECT_GT(error.size(), c.path.size() + c.reason.size() + 4) << where;
        }
        std::filesystem::remove(folder.Path("big"));
    }
}

TEST(CheckedFileWriter, CommitReportsAFullDeviceAndLeavesTheDeviceAlone)
{
    TempFolder folder;
    const std::wstring full = folder.FullDevice();
    if (full.empty()) return;
    CheckedFileWriter out(full.c_str());
    ASSERT_TRUE(out.IsOpen());
    out.Write(std::string(100000, 'x'));
    EXPECT_FALSE(out.Commit());
    EXPECT_TRUE(std::filesystem::exists(WideToUtf8(full)));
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
        EXPECT_EQ(error, L"an error occurred while writing to " + path + L". Image is not saved\n\nFile too large");
        EXPECT_FALSE(std::filesystem::exists(folder.Path(name))) << name;
    }
    const std::wstring full = folder.FullDevice();
    if (full.empty()) return;
    ErrorText error;
    EXPECT_EQ(WriteXbmImage(full.c_str(), bw, error), 0);
    EXPECT_EQ(error, L"an error occurred while writing to " + full + L". Image is not saved\n\nNo space left on device");
    EXPECT_EQ(WriteXpmImage(full.c_str(), colour, MaskBitmap(), error), 0);
    EXPECT_EQ(error, L"an error occurred while writing to " + full + L". Image is not saved\n\nNo space left on device");
}

// The writers that discard a failed file must delete only a regular file.
TEST(CheckedFileWriter, WritersThatDiscardAFailedFileLeaveADeviceAlone)
{
    TempFolder folder;
    const std::wstring path = folder.FullDevice();
    if (path.empty()) return;
    const std::filesystem::path device = WideToUtf8(path);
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
