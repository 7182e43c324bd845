// Broken files for the PNG, JPEG and TIFF readers: every cut, byte flips, text under each
// extension, several threads at once. Nothing may crash, leak or reach stderr, and every
// failure leaves both outputs empty with a message.

#include "tests/support/codec_test_support.h"

#include "imagelayer/formats/jpeg_codec.h"
#include "imagelayer/formats/png_codec.h"
#include "imagelayer/formats/tiff_codec.h"
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

using Reader = std::function<int(const wchar_t*, ImageBitmap&, MaskBitmap&, ErrorText&)>;
using Describer = std::wstring (*)(const wchar_t*);

// One row per reader: the valid file that gets cut or flipped, plus the bounds that decide which
// truncations must fail.
struct Codec {
    const char* name;
    Reader read;
    Describer describe;
    Bytes valid;
    size_t headerEnd;  // cuts before here must fail (for PNG and TIFF: every cut)
    size_t dataStart;  // JPEG: cuts from here on succeed with the premature-end warning
};

Bytes ValidPng(const TempFolder& dir)
{
    const std::wstring path = dir.WidePath("valid.png");
    ErrorText error;
    WritePngImage(path.c_str(), MakeTestImage(9, 5, 24), MakeTestMask(9, 5), error);
    return ReadBytes(path);
}

Bytes ValidTiff(const TempFolder& dir)
{
    const std::wstring path = dir.WidePath("valid.tif");
    ErrorText error;
    WriteTiffImage(path.c_str(), MakeTestImage(9, 5, 24), MakeTestMask(9, 5), error);
    return ReadBytes(path);
}

// Where the start-of-scan marker begins, and where its entropy-coded data begins.
std::pair<size_t, size_t> ScanMarker(const Bytes& jpeg)
{
    // Starts at 2 to skip the file's first two bytes, and stops while i + 3 is still inside so the
    // two length bytes can be read. The data start is the marker's 2 bytes plus the big-endian
    // segment length. For example, a marker at 600 with length 12 puts the data at 614.
    for (size_t i = 2; i + 4 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) return {i, i + 2 + (jpeg[i + 2] << 8 | jpeg[i + 3])};
    // With no marker found, both bounds equal the size, so every cut counts as header and must
    // fail.
    return {jpeg.size(), jpeg.size()};
}

std::vector<Codec> Codecs(const TempFolder& dir)
{
    const Bytes jpeg = WriteJpegFixture({}, 24, 16, 3, SmoothSamples(24, 16, 3));
    const Bytes png = ValidPng(dir), tiff = ValidTiff(dir);
    const auto [scanMarker, scanData] = ScanMarker(jpeg);
    // PNG and TIFF set both bounds to the full size, so every shorter cut must fail. The JPEG
    // lambda drops the mask, which therefore stays empty.
    return {
        {"png", ReadPngImage, DescribePngFile, png, png.size(), png.size()},
        {"jpg",
         [](const wchar_t* p, ImageBitmap& i, MaskBitmap&, ErrorText& e) { return ReadJpegImage(p, i, e); },
         DescribeJpegFile, jpeg, scanMarker, scanData},
        {"tif", ReadTiffImage, DescribeTiffFile, tiff, tiff.size(), tiff.size()},
    };
}

// Reads `bytes` as a file and checks the outcome is consistent. Returns the reader's result.
int ReadBroken(const Codec& codec, const std::wstring& path, const Bytes& bytes, ErrorText* message = nullptr)
{
    WriteBytes(path, bytes);
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText local;
    // Callers that want the message pass their own; otherwise it lands in a local that is thrown
    // away.
    ErrorText& error = message ? *message : local;
    const int result = codec.read(path.c_str(), image, mask, error);
    // A failure must leave both outputs empty and still say why; a success must at least give an
    // image.
    if (result == 0) {
        EXPECT_TRUE(image.IsEmpty());
        EXPECT_TRUE(mask.IsEmpty());
        EXPECT_FALSE(error.empty());
    } else {
        EXPECT_FALSE(image.IsEmpty());
    }
    // The describer must also cope with the broken file and end its report with CRLF.
    const std::wstring report = codec.describe(path.c_str());
    EXPECT_FALSE(report.empty());
    EXPECT_EQ(report.substr(report.size() - 2), L"\r\n");
    return result;
}

}  // namespace

TEST(CodecBadInput, EveryCutFailsCleanlyExceptInsideAJpegScan)
{
    TempFolder dir;
    StderrCapture stderrCapture;
    for (const Codec& codec : Codecs(dir)) {
        SCOPED_TRACE(codec.name);
        const std::wstring path = dir.WidePath(std::string("cut.") + codec.name);
        // A file of at least 61 bytes gives the sweep enough cuts to reach past the header.
        ASSERT_GT(codec.valid.size(), 60u);
        for (size_t cut = 0; cut < codec.valid.size(); ++cut) {
            ErrorText message;
            const int result =
                ReadBroken(codec, path, Bytes(codec.valid.begin(), codec.valid.begin() + static_cast<long>(cut)), &message);
            if (cut < codec.headerEnd) {
                ASSERT_EQ(result, 0) << "cut at " << cut;
                // libpng's message names the file; the others come from the library or the reader.
                if (codec.name == std::string("png")) {
                    // rfind with position 0 tests that the message starts with the prefix naming
                    // the file.
                    ASSERT_EQ(message.rfind(L"error reading " + path + L": ", 0), 0u) << WideToUtf8(message);
                }
            } else {
                // Inside the scan header the library may still complete with filler data.
                ImageBitmap image;
                ErrorText error;
                // Only JPEG reaches this branch; a second direct read must agree, so the outcome
                // between marker and data is at least repeatable.
                ASSERT_EQ(ReadJpegImage(path.c_str(), image, error), result) << "cut at " << cut;
                // From the scan data on, the decoder must finish, yet report the premature end
                // through the error text.
                if (cut >= codec.dataStart) { ASSERT_EQ(result, 1) << "cut at " << cut; }
                if (result) { ASSERT_EQ(error, L"JPG error: Premature end of JPEG file") << "cut at " << cut; }
            }
        }
    }
    // Every library message must go through the error text, never to stderr.
    EXPECT_EQ(stderrCapture.Stop(), "");
}

TEST(CodecBadInput, ByteFlipsNeverCrashOrLeaveHalfResults)
{
    TempFolder dir;
    StderrCapture stderrCapture;
    for (const Codec& codec : Codecs(dir)) {
        SCOPED_TRACE(codec.name);
        const std::wstring path = dir.WidePath(std::string("flip.") + codec.name);
        // Each position gets one of three masks in turn, so whole-byte, low-bit and high-bit
        // changes are all spread over the file.
        const uint8_t flips[] = {0xFF, 0x01, 0x80};
        for (size_t at = 0; at < codec.valid.size(); ++at) {
            Bytes bytes = codec.valid;
            bytes[at] ^= flips[at % 3];
            // The result itself is not checked, only that success or failure is consistent.
            ReadBroken(codec, path, bytes);
            // Stops at the first broken rule and names the byte, instead of repeating failures for
            // every later flip.
            if (testing::Test::HasFailure()) FAIL() << "flip of byte " << at;
        }
    }
    EXPECT_EQ(stderrCapture.Stop(), "");
}

TEST(CodecBadInput, TextUnderEachExtensionGivesTheReadersText)
{
    TempFolder dir;
    StderrCapture stderrCapture;
    // The same 13 bytes go under all three extensions, so each reader's own rejection message is
    // checked.
    const Bytes text = {'h', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd', '\n'};
    const std::wstring png = dir.WidePath("text.png"), jpg = dir.WidePath("text.jpg"), tif = dir.WidePath("text.tif");
    for (const std::wstring& path : {png, jpg, tif}) WriteBytes(path, text);
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
    EXPECT_EQ(ReadPngImage(png.c_str(), image, mask, error), 0);
    EXPECT_EQ(error, L"error reading " + png + L": Not a PNG file");
    error.clear();
    EXPECT_EQ(ReadJpegImage(jpg.c_str(), image, error), 0);
    EXPECT_EQ(error, L"JPG error: Not a JPEG file: starts with 0x68 0x65");
    EXPECT_EQ(ReadTiffImage(tif.c_str(), image, mask, error), 0);
    // error still holds the JPEG message here, so equality shows the TIFF reader replaces it
    // rather than appending.
    EXPECT_EQ(error, L"Not a TIFF or MDI file, bad magic number 25960 (0x6568)");
    EXPECT_EQ(stderrCapture.Stop(), "");
}

TEST(CodecBadInput, PngAboveTheLibraryWidthLimit)
{
    TempFolder dir;
    // A hand-made IHDR of 1,000,001 x 1 pixels with a correct checksum.
    const Bytes png = PngSignatureAndHeader(1000001, 1);
    const std::wstring path = dir.WidePath("wide.png");
    WriteBytes(path, png);
    StderrCapture stderrCapture;
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
    // The header alone is enough for the reader to refuse. It must fail with the usual file-named
    // prefix and leave no image.
    EXPECT_EQ(ReadPngImage(path.c_str(), image, mask, error), 0);
    EXPECT_EQ(error.rfind(L"error reading " + path + L": ", 0), 0u) << WideToUtf8(error);
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_EQ(stderrCapture.Stop(), "");
}

TEST(CodecBadInput, ConcurrentReadsKeepTheirOwnMessages)
{
    TempFolder dir;
    struct Job {
        std::wstring path;
        Bytes bytes;
        std::function<int(const wchar_t*, ErrorText&)> read;
        std::wstring expected;
    };
    const std::wstring pngA = dir.WidePath("a.png"), pngB = dir.WidePath("b.png");
    const Bytes notPng = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
    // Each wrapper owns its outputs, so threads share nothing but the reader code.
    auto png = [](const wchar_t* p, ErrorText& e) { ImageBitmap i; MaskBitmap m; return ReadPngImage(p, i, m, e); };
    auto jpg = [](const wchar_t* p, ErrorText& e) { ImageBitmap i; return ReadJpegImage(p, i, e); };
    auto tif = [](const wchar_t* p, ErrorText& e) { ImageBitmap i; MaskBitmap m; return ReadTiffImage(p, i, m, e); };
    // Two jobs per codec with different paths or bytes, so a message leaking from another thread
    // would show as a mismatch.
    std::vector<Job> jobs = {
        {pngA, notPng, png, L"error reading " + pngA + L": Not a PNG file"},
        {pngB, notPng, png, L"error reading " + pngB + L": Not a PNG file"},
        {dir.WidePath("a.jpg"), {'A', 'B', 'C'}, jpg, L"JPG error: Not a JPEG file: starts with 0x41 0x42"},
        {dir.WidePath("b.jpg"), {'x', 'y', 'z'}, jpg, L"JPG error: Not a JPEG file: starts with 0x78 0x79"},
        {dir.WidePath("a.tif"), {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}, tif, L"Not a TIFF or MDI file, bad magic number 16961 (0x4241)"},
        {dir.WidePath("b.tif"), {'x', 'y', 'z', 'w', 'v', 'u', 't', 's'}, tif, L"Not a TIFF or MDI file, bad magic number 31096 (0x7978)"},
    };
    for (const Job& job : jobs) WriteBytes(job.path, job.bytes);

    StderrCapture stderrCapture;
    std::vector<std::thread> threads;
    // One counter per job, written only by that job's thread, so no locking is needed. j is
    // captured by value, everything else by reference.
    std::vector<int> mismatches(jobs.size(), 0);
    for (size_t j = 0; j < jobs.size(); ++j)
        threads.emplace_back([&, j] {
            for (int round = 0; round < 200; ++round) {
                ErrorText error;
                // 200 rounds per thread widen the window in which one reader could overwrite
                // another's message.
                if (jobs[j].read(jobs[j].path.c_str(), error) != 0 || error != jobs[j].expected) ++mismatches[j];
            }
        });
    for (std::thread& t : threads) t.join();
    for (size_t j = 0; j < jobs.size(); ++j) EXPECT_EQ(mismatches[j], 0) << WideToUtf8(jobs[j].expected);
    EXPECT_EQ(stderrCapture.Stop(), "");
}
