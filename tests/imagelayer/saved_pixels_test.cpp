// A 16-bit 5-6-5 image, as a BMP with those bit fields opens when it has more than 256 colours,
// through every writer that keeps true colour and through the clipboard: the pixels come back.

#include "imagelayer/codec_table.h"
#include "base/utf8.h"

#include "fake_clipboard.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/pixel_fixtures.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// 64 x 32 pixels, each of 2,048 colours: green takes all 64 levels of its six bits.
ImageBitmap FiveSixFiveGradient()
{
    ImageBitmap image = ImageBitmap::Create(64, 32, 16, false, {}, &kMasks565);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            const unsigned v = static_cast<unsigned>(y) << 11 | static_cast<unsigned>(x) << 5 | static_cast<unsigned>((x + y) & 31);
            image.Row(y)[2 * x] = static_cast<uint8_t>(v);
            image.Row(y)[2 * x + 1] = static_cast<uint8_t>(v >> 8);
        }
    return image;
}

}  // namespace

TEST(SavedPixels, FiveSixFiveComesBackFromEveryTrueColourWriterAndTheClipboard)
{
    const ImageBitmap source = FiveSixFiveGradient();
    const std::vector<RgbQuad> expected = PixelColors(source);
    TempFolder folder;
    // JPEG is lossy, GIF holds 256 colours, XPM 5-5-5 colours and XBM two: none keeps this image.
    const struct {
        ImageType type;
        const char* name;
    } files[] = {{ImageType::Bmp, "p.bmp"}, {ImageType::Pcx, "p.pcx"}, {ImageType::Png, "p.png"},
                 {ImageType::Ppm, "p.ppm"}, {ImageType::Psd, "p.psd"}, {ImageType::Sgi, "p.sgi"},
                 {ImageType::Tga, "p.tga"}, {ImageType::Tiff, "p.tif"}, {ImageType::Ico, "p.ico"}};
    for (const auto& file : files) {
        const ImageCodec& codec = CodecFor(file.type);
        const std::wstring path = folder.WidePath(file.name);
        ErrorText error;
        ASSERT_EQ(WriteWithCodec(codec, path, source, MaskBitmap(), error), 1) << file.name << ": " << WideToUtf8(error);
        ImageBitmap back;
        MaskBitmap mask;
        ASSERT_NE(ReadWithCodec(codec, path, back, mask, error), 0) << file.name;
        EXPECT_EQ(PixelColors(back), expected) << file.name;
    }

    FakeClipboard clipboard;
    ASSERT_EQ(CopyBitmapToClipboard(clipboard, source), 1);
    EXPECT_EQ(PixelColors(GetClipboardBitmap(clipboard)), expected) << "clipboard";
}
