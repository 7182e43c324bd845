/*
 * Tests the JPEG codec's reader, writer and text describer against files libjpeg makes through the
 * shared fixture helpers. Reads are checked pixel by pixel against the library's own decoding, and
 * writes byte for byte against a file the library writes with its defaults. Each failure path is
 * checked for its exact error text. The local helpers locate or build raw segments so headers can
 * be patched or a tiny file can declare a huge image. AllocationWatch bounds the peak memory taken
 * for such declarations.
 */
#include "tests/support/allocation_watch.h"
#include "tests/support/codec_test_support.h"

#include "imagelayer/formats/jpeg_codec.h"
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The offset of the first start-of-frame marker's height field.
size_t FrameSizeOffset(const Bytes& jpeg)
{
    // Skips the two-byte start marker and looks for a baseline (C0) or progressive (C2) frame
    // marker. The height follows two marker, two length and one precision byte, hence i + 5, with
    // the width in the next two bytes. The bound keeps those four bytes inside the data; 0 means
    // no frame, which callers assert against.
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) return i + 5;
    return 0;
}

// The first byte of the entropy-coded data (just behind the first start-of-scan header).
size_t ScanDataOffset(const Bytes& jpeg)
{
    for (size_t i = 2; i + 4 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) return i + 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
    return 0;
}

// A progressive file of a few dozen bytes declaring `width` x `height` with `components`
// components at full resolution; its one scan holds no data.
Bytes TinyProgressiveJpeg(uint16_t width, uint16_t height, uint8_t components)
{
    // Start of image, then one quantisation table: length 67 covers two length bytes, one table-id
    // byte and 64 entries, all 1.
    Bytes b = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    b.insert(b.end(), 64, 1);
    // 8 fixed bytes plus 3 per component, each given id c, sampling 0x11 and table 0.
    const uint8_t frameLength = static_cast<uint8_t>(8 + 3 * components);
    b.insert(b.end(), {0xFF, 0xC2, 0, frameLength, 8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8),
                       uint8_t(width), components});
    for (uint8_t c = 1; c <= components; ++c) b.insert(b.end(), {c, 0x11, 0});
    // Scan header of length 8 for component 1, then 26 zero bytes and end of image. For one
    // component: 71 + 13 + 10 + 26 + 2 = 122 bytes, the size asserted below.
    b.insert(b.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 0, 0});
    b.insert(b.end(), 26, 0);
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

// 0 is red and 1 green; any other index gives blue, matching the R, G, B sample order of the
// fixtures.
int Channel(RgbQuad q, int c) { return c == 0 ? QuadRed(q) : c == 1 ? QuadGreen(q) : QuadBlue(q); }

}  // namespace

TEST(JpegCodec, ReadsColourAndGreyFilesTopDown)
{
    TempFolder dir;
    const std::wstring colour = dir.WidePath("colour.jpg");
    const Bytes rgb = DecodeJpegSamples(WriteJpegFixture(colour, 64, 40, 3, SmoothSamples(64, 40, 3)));
    ImageBitmap image;
    // Non-empty at the start so the next check shows a successful read clears it.
    ErrorText error = L"stale text";
    ASSERT_EQ(ReadJpegImage(colour.c_str(), image, error), 1);
    EXPECT_EQ(error, L"");
    EXPECT_EQ(image.BitCount(), 24);
    EXPECT_TRUE(image.IsTopDown());
    EXPECT_EQ(image.Width(), 64);
    EXPECT_EQ(image.Height(), 40);
    // Top-down rows mean bitmap row y is compared with decoded row y, three packed samples per
    // pixel.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(Channel(GetPixelColor(image, x, y), c), rgb[(static_cast<size_t>(y) * 64 + x) * 3 + c])
                    << x << "," << y << " channel " << c;

    const std::wstring grey = dir.WidePath("grey.jpg");
    const Bytes levels = DecodeJpegSamples(WriteJpegFixture(grey, 33, 17, 1, SmoothSamples(33, 17, 1)));
    ASSERT_EQ(ReadJpegImage(grey.c_str(), image, error), 1);
    // One component gives an 8-bit bitmap with an identity grey palette, so stored bytes equal
    // decoded levels.
    EXPECT_EQ(image.BitCount(), 8);
    ASSERT_EQ(image.ColorTable().size(), 256u);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(image.ColorTable()[static_cast<size_t>(i)], MakeRgbQuad(i, i, i));
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 33; ++x) ASSERT_EQ(image.Row(y)[x], levels[static_cast<size_t>(y) * 33 + x]);
}

TEST(JpegCodec, CmykInksAreStoredInverted)
{
    TempFolder dir;
    struct Case { uint8_t k; RgbQuad expected; };
    // All three inks are 255 and only K varies: K 255 reads as white and K 0 as the all-zero
    // colour, which is how inverted storage decodes. The describer still reports four components.
    for (const Case& c : {Case{255, MakeRgbQuad(255, 255, 255)}, Case{0, 0}}) {
        const std::wstring path = dir.WidePath("cmyk.jpg");
        Bytes samples(16 * 16 * 4, 255);
        for (size_t i = 3; i < samples.size(); i += 4) samples[i] = c.k;
        WriteJpegFixture(path, 16, 16, 4, samples);
        ImageBitmap image;
        ErrorText error;
        ASSERT_EQ(ReadJpegImage(path.c_str(), image, error), 1);
        EXPECT_EQ(image.BitCount(), 24);
        EXPECT_EQ(GetPixelColor(image, 7, 7), c.expected) << "k " << int(c.k);
        EXPECT_EQ(DescribeJpegFile(path.c_str()), L"width x height: 16 x 16\r\ncolor space: CMYK\r\nbytes per pixel: 4\r\n");
    }
}

TEST(JpegCodec, TruncationInsideTheScanWarnsInsideTheHeadersFails)
{
    TempFolder dir;
    const Bytes jpeg = WriteJpegFixture({}, 64, 64, 3, SmoothSamples(64, 64, 3));
    const size_t scan = ScanDataOffset(jpeg);
    ASSERT_GT(scan, 0u);
    const std::wstring path = dir.WidePath("cut.jpg");

    // Keeps the headers and half the entropy-coded data. The read returns 1 with the library's
    // warning as its text and the full declared width.
    WriteBytes(path, Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(scan + (jpeg.size() - scan) / 2)));
    ImageBitmap image;
    ErrorText error;
    EXPECT_EQ(ReadJpegImage(path.c_str(), image, error), 1);
    EXPECT_EQ(error, L"JPG error: Premature end of JPEG file");
    EXPECT_EQ(image.Width(), 64);

    // Cut inside the headers: 0, an empty bitmap and a prefixed library message.
    WriteBytes(path, Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(scan / 2)));
    EXPECT_EQ(ReadJpegImage(path.c_str(), image, error), 0);
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_EQ(error.rfind(L"JPG error: ", 0), 0u) << WideToUtf8(error);
}

TEST(JpegCodec, FailureTexts)
{
    TempFolder dir;
    ImageBitmap image;
    ErrorText error;
    const std::wstring text = dir.WidePath("text.jpg");
    WriteBytes(text, Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
    EXPECT_EQ(ReadJpegImage(text.c_str(), image, error), 0);
    // The first two bytes, 'h' and 'e', are echoed in hex.
    EXPECT_EQ(error, L"JPG error: Not a JPEG file: starts with 0x68 0x65");
    EXPECT_EQ(DescribeJpegFile(text.c_str()), L"internal error\r\nerror: JPG error: Not a JPEG file: starts with 0x68 0x65\r\n");

    const std::wstring missing = dir.WidePath("missing.jpg");
    EXPECT_EQ(ReadJpegImage(missing.c_str(), image, error), 0);
    EXPECT_EQ(error, L"failed to open " + missing + L" for reading");
    // The describer words an open failure without the path.
    EXPECT_EQ(DescribeJpegFile(missing.c_str()), L"failed to open file\r\n");

    // A header claiming the largest size the format allows: refused before any pixel work.
    Bytes huge = WriteJpegFixture({}, 16, 16, 3, SmoothSamples(16, 16, 3));
    const size_t size = FrameSizeOffset(huge);
    ASSERT_GT(size, 0u);
    // Height bytes at size and size + 1 and width bytes at size + 2 and size + 3 both become
    // 65500. The header still parses, but the 65500 x 65500 24-bit bitmap, about 12.9 GB, is
    // refused.
    huge[size] = huge[size + 2] = 0xFF;
    huge[size + 1] = huge[size + 3] = 0xDC;  // 65500
    const std::wstring hugePath = dir.WidePath("huge.jpg");
    WriteBytes(hugePath, huge);
    EXPECT_EQ(ReadJpegImage(hugePath.c_str(), image, error), 0);
    EXPECT_EQ(error, L"failed to create bitmap in memory");
    EXPECT_TRUE(image.IsEmpty());

    const ImageBitmap small = MakeTestImage(8, 8, 24);
    // The folder no does not exist, so the system's reason follows the message.
    const std::wstring unwritable = dir.WidePath("no/folder.jpg");
    EXPECT_EQ(WriteJpegImage(unwritable.c_str(), small, error), 0);
    EXPECT_EQ(error, L"failed to open " + unwritable + L" for writing. Unable to save\n\nNo such file or directory");
    error.clear();
    // A small file fails at its close; a large one inside the library's writes.
    if (const std::wstring full = dir.FullDevice(); !full.empty()) {
        EXPECT_EQ(WriteJpegImage(full.c_str(), small, error), 0);
        EXPECT_EQ(error, L"error writing " + full + L": No space left on device");
    }

    // A side beyond the library's limit is refused before the file is made.
    for (const auto& [width, height] : {std::pair{65501, 1}, std::pair{1, 65501}}) {
        const std::wstring wide = dir.WidePath("wide.jpg");
        // An 8-bit 65501 x 1 bitmap is only about 64 KB, so the side alone, not memory, causes the
        // refusal.
        EXPECT_EQ(WriteJpegImage(wide.c_str(), ImageBitmap::Create(width, height, 8, false), error), 0);
        EXPECT_EQ(error, L"JPG error: Maximum supported image dimension is 65500 pixels");
        EXPECT_FALSE(std::filesystem::exists(dir.Path("wide.jpg")));
    }
}

TEST(JpegCodec, WritesTheLibraryDefaultsAndReadsBack)
{
    TempFolder dir;
    const std::wstring path = dir.WidePath("out.jpg");
    // 4-bit palette, 24-bit and 32-bit inputs all reduce to three samples per pixel through
    // GetPixelColor. The file must equal the fixture encoded from those samples, so the writer
    // adds no settings of its own.
    for (int bits : {4, 24, 32}) {
        const ImageBitmap image = MakeTestImage(41, 23, bits);
        ErrorText error;
        ASSERT_EQ(WriteJpegImage(path.c_str(), image, error), 1) << WideToUtf8(error);

        // The same pixels through bare libjpeg with its defaults give the same file.
        Bytes rgb;
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 41; ++x)
                for (int c = 0; c < 3; ++c) rgb.push_back(static_cast<uint8_t>(Channel(GetPixelColor(image, x, y), c)));
        EXPECT_EQ(ReadBytes(path), WriteJpegFixture({}, 41, 23, 3, rgb)) << bits << " bits";

        ImageBitmap back;
        ASSERT_EQ(ReadJpegImage(path.c_str(), back, error), 1);
        EXPECT_EQ(back.Width(), 41);
        EXPECT_EQ(back.Height(), 23);
    }
    // The last file written, from the 32-bit input, is described as three-component RGB.
    EXPECT_EQ(DescribeJpegFile(path.c_str()), L"width x height: 41 x 23\r\ncolor space: RGB\r\nbytes per pixel: 3\r\n");
}

TEST(JpegCodec, DescribesGreyAndDecodesALargeProgressiveFile)
{
    TempFolder dir;
    const std::wstring grey = dir.WidePath("grey.jpg");
    WriteJpegFixture(grey, 640, 480, 1, SmoothSamples(640, 480, 1));
    EXPECT_EQ(DescribeJpegFile(grey.c_str()), L"width x height: 640 x 480\r\ncolor space: gray scales\r\nbytes per pixel: 1\r\n");

    // Its coefficient buffers need far more than a megabyte: all decoded in memory.
    const std::wstring progressive = dir.WidePath("progressive.jpg");
    // The final argument requests a progressive file. At two bytes per coefficient, 1600 * 1200 *
    // 3 * 2 = 11520000 bytes of coefficient buffers must stay in memory, with no backing store.
    WriteJpegFixture(progressive, 1600, 1200, 3, SmoothSamples(1600, 1200, 3), true);
    ImageBitmap image;
    ErrorText error;
    ASSERT_EQ(ReadJpegImage(progressive.c_str(), image, error), 1) << WideToUtf8(error);
    EXPECT_EQ(error, L"");
    EXPECT_EQ(image.Width(), 1600);
    EXPECT_EQ(image.Height(), 1200);
}

// A report needs only the header; a read fails before the coefficients of the whole picture.
TEST(JpegCodec, HugeProgressiveDeclarationsFailAtOnceWithSmallMemory)
{
    // Without the hooks no peak can be measured, so the test is skipped rather than passed.
    if (!AllocationWatch::Supported()) GTEST_SKIP() << "needs the sanitizer's allocation hooks";
    TempFolder dir;
    const std::wstring path = dir.WidePath("huge.jpg");
    // The bitmap alone would take 65500 * 65500 = 4290250000 bytes, so a peak under 64 MiB shows
    // neither call allocated it.
    const Bytes huge = TinyProgressiveJpeg(65500, 65500, 1);
    ASSERT_EQ(huge.size(), 122u);
    WriteBytes(path, huge);
    {
        AllocationWatch watch;
        EXPECT_EQ(DescribeJpegFile(path.c_str()),
                  L"width x height: 65500 x 65500\r\ncolor space: gray scales\r\nbytes per pixel: 1\r\n");
        EXPECT_LT(watch.PeakBytes(), size_t{64} << 20);
    }
    ImageBitmap image;
    ErrorText error;
    {
        AllocationWatch watch;
        EXPECT_EQ(ReadJpegImage(path.c_str(), image, error), 0);
        EXPECT_LT(watch.PeakBytes(), size_t{64} << 20);
    }
    EXPECT_EQ(error, L"failed to create bitmap in memory");

    // Four full-resolution components: the coefficients would take more than twice the bitmap
    // and 64 MiB, so the library stops before taking them.
    const std::wstring cmyk = dir.WidePath("cmyk.jpg");
    WriteBytes(cmyk, TinyProgressiveJpeg(8000, 8000, 4));
    {
        AllocationWatch watch;
        EXPECT_EQ(ReadJpegImage(cmyk.c_str(), image, error), 0);
        // The 24-bit bitmap takes 8000 * 8000 * 3 = 192000000 bytes, and the coefficients would
        // take 8000 * 8000 * 4 * 2 = 512000000. The bound allows the bitmap plus 64 MiB but not
        // the coefficients.
        EXPECT_LT(watch.PeakBytes(), size_t{8000} * 8000 * 3 + (size_t{64} << 20));
    }
    // The library's message keeps the JPG prefix, and the bitmap is left empty.
    EXPECT_EQ(error, L"JPG error: Backing store not supported");
    EXPECT_TRUE(image.IsEmpty());
}
