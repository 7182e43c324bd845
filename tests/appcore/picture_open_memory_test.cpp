// The document's open of a picture of each kind, as the window runs it (the read through the
// codec table, then the document's passes), under the sanitizer's allocation hooks.

#include "appcore/model/document_model.h"
#include "base/utf8.h"
#include "imagelayer/formats/tiff_codec.h"
#include "imagelayer/image_file.h"
#include "tests/support/allocation_watch.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/pixel_fixtures.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <functional>

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

// A grey PNG of `depth` bits whose pixel (x, y) is level(x, y).
void WriteGreyPng(const std::wstring& path, int depth, const std::function<unsigned(int, int)>& level)
{
    PngFixture png;
    png.width = kWidth;
    png.height = kHeight;
    png.colorType = 0;  // grey
    png.depth = depth;
    const int perByte = 8 / depth;
    for (int y = 0; y < kHeight; ++y) {
        Bytes row(static_cast<size_t>(kWidth / perByte));
        for (int x = 0; x < kWidth; ++x)
            row[static_cast<size_t>(x / perByte)] |= static_cast<uint8_t>(level(x, y) << (8 - depth * (1 + x % perByte)));
        png.rows.push_back(std::move(row));
    }
    WritePngFixture(path, png);
}

// An XBM of a few bytes that declares twice the size across and down: the rest of the picture
// stays white. Larger than the others, so a mask of the whole 1-bit picture would stand out.
void WriteXbm(const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    out << "#define dots_width " << 2 * kWidth << "\n#define dots_height " << 2 * kHeight
        << "\nstatic char dots_bits[] = {0x81};\n";
}

// A palette TIFF of a 4-bit picture in five colours.
void WritePaletteTiff(const std::string& path)
{
    const ImageBitmap picture = MakeIndexed(kWidth, kHeight, 4, {0xFFFFFF, 0xC8C8C8, 0, 0xE03030, 0x3050E0},
                                            [](int x, int y) { return (x / 9 + y / 4) % 5; });
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ErrorText error;
    EXPECT_EQ(WriteTiffImageTo(fd, Utf8ToWide(path).c_str(), picture, MaskBitmap(), error), 1) << WideToUtf8(error);
    close(fd);
}

}  // namespace

// Every kind opens holding nothing of the whole picture's size beyond the bitmap it is kept as,
// but for half of it at most (a picture that ends at 8 bits moves there from 4 bits once): no
// 8-bit decoding of a picture kept at fewer bits, no mask of the whole picture for the
// statistics. A palette TIFF is kept as 24-bit colour, read into it a band at a time.
TEST(PictureOpenMemory, EveryKindOpensWithinHalfItsKeptBitmapMore)
{
    if (!AllocationWatch::Supported()) GTEST_SKIP() << "needs the sanitizer's allocation hooks";
    TempFolder folder;
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> write;
        int keptBits;
        size_t besides;  // the decoder's bands and the library's own buffers
    };
    const Case cases[] = {
        {"dots.xbm", WriteXbm, 1, size_t{1} << 20},
        {"four-levels-2-bit.png",
         [](const std::string& path) { WriteGreyPng(Utf8ToWide(path), 2, [](int x, int y) { return (x / 7 + y / 5) % 4; }); }, 4, size_t{1} << 20},
        {"two-levels-4-bit.png",
         [](const std::string& path) { WriteGreyPng(Utf8ToWide(path), 4, [](int x, int y) { return (x + y) % 5 ? 15 : 0; }); }, 1, size_t{1} << 20},
        {"five-levels-8-bit.png",
         [](const std::string& path) { WriteGreyPng(Utf8ToWide(path), 8, [](int x, int y) { return (x / 3 + y) % 5 * 50; }); }, 4, size_t{1} << 20},
        {"forty-levels-8-bit.png",
         [](const std::string& path) { WriteGreyPng(Utf8ToWide(path), 8, [](int x, int y) { return (x + y) % 40 * 6; }); }, 8, size_t{1} << 20},
        {"palette.tif", WritePaletteTiff, 24, size_t{5} << 20},
    };
    for (const Case& c : cases) {
        const std::string path = folder.File(c.name);
        c.write(path);
        DocumentModel model;
        size_t peak = 0;
        {
            AllocationWatch watch;
            ImageBitmap image;
            MaskBitmap mask;
            ErrorText error;
            ASSERT_EQ(LoadImageFile(Utf8ToWide(path).c_str(), image, mask, error), 1) << c.name << ": " << WideToUtf8(error);
            model.TakeLoadedImage(std::move(image), Utf8ToWide(path), true);
            peak = watch.PeakBytes();
        }
        const ImageBitmap& kept = model.Image();
        ASSERT_EQ(kept.BitCount(), c.keptBits) << c.name;
        EXPECT_LE(peak, kept.ImageSize() * 3 / 2 + c.besides) << c.name << ": peak " << peak << ", bitmap "
                                                                       << kept.ImageSize();
    }
}
