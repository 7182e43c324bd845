/*
 * Tests the image writers of every codec and CheckedFileWriter, the layer they write through.
 * Writers given a descriptor must write only into it and leave it open. Writers given a path must
 * make or replace their file, and on failure either remove what they made or leave the part
 * written, depending on the format. Failures are forced by lowering the process's file size limit
 * or by writing to the full device that TempFolder offers. Every failure must produce a message
 * naming the path and ending in the system's reason, and must never delete a device. Images are
 * made deterministically, so sizes relative to the limits are the same on every run.
 */
#include "base/file_bytes.h"

#include "imagelayer/formats/bmp_codec.h"
#include "imagelayer/formats/gif.h"
#include "imagelayer/formats/ico.h"
#include "imagelayer/formats/jpeg_codec.h"
#include "imagelayer/formats/pcx.h"
#include "imagelayer/formats/png_codec.h"
#include "imagelayer/formats/ppm.h"
#include "imagelayer/formats/psd.h"
#include "imagelayer/formats/sgi.h"
#include "imagelayer/formats/tga.h"
#include "imagelayer/formats/tiff_codec.h"
#include "imagelayer/formats/xbm.h"
#include "imagelayer/formats/xpm.h"

#include "imagelayer/codec_table.h"

#include "tests/support/codec_test_support.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>


namespace {

// Fills every byte of the pixel buffer with i * 7 % 13, so values run 0 to 12 and repeat; i = 2
// gives 1. A 1-bit image gets a two-entry table, first 0xFFFFFF then 0, and other depths get none.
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
    // At 1 bit the table stays at these two entries; at 8 bits the loop adds 254 more, for all 256
    // indices a byte can hold.
    std::vector<RgbQuad> table{0, 0xFFFFFF};
    if (bitCount == 8)
        for (int i = 2; i < 256; ++i) table.push_back(MakeRgbQuad(i, 255 - i, i * 7 % 256));
    ImageBitmap b = ImageBitmap::Create(width, height, bitCount, true, table);
    // The fixed seed gives the same bits on every run, and each 32-bit output is cut to its low
    // byte, so a byte may hold any index of an 8-bit table.
    std::mt19937 random(5);
    for (size_t i = 0; i < b.ImageSize(); ++i) b.Bits()[i] = static_cast<uint8_t>(random());
    return b;
}

}  // namespace

// Given a descriptor, every writer writes into it and leaves it open; the name it gets only
// words messages, so the file of that name stays as it was and nothing else is made.
TEST(ImageWriters, WriteIntoTheDescriptorTheyAreGivenAndNowhereElse)
{
    const ImageBitmap bw = NoisyIndexed(40, 30, 1);
    const ImageBitmap indexed = NoisyIndexed(40, 30, 8);
    // Starts at type 1, and the next line requires a writer for every later type.
    for (int t = 1; t < kImageTypeCount; ++t) {
        const ImageCodec& codec = CodecFor(static_cast<ImageType>(t));
        ASSERT_NE(codec.write, nullptr) << t;
        const std::string format = WideToUtf8(codec.name);
        TempFolder folder;
        // This file carries the name the writer receives but is never given to it; it must keep
        // "old bytes" afterwards.
        const std::wstring named = folder.Write("named", "old bytes");
        // O_EXCL makes "given" a new, empty file, so whatever it holds after the write came
        // through this descriptor.
        const FileDescriptor fd(open(folder.File("given").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        ASSERT_TRUE(fd);
        ErrorText error;
        // XBM gets the 1-bit image and every other format the 8-bit one; a return of 1 is success.
        EXPECT_EQ(codec.write(fd.Get(), named.c_str(), codec.type == ImageType::Xbm ? bw : indexed, MaskBitmap(), error), 1)
            << format << ": " << WideToUtf8(error);
        // F_GETFD fails with EBADF on a closed descriptor, so -1 here would mean the writer closed
        // what it was lent.
        EXPECT_NE(fcntl(fd.Get(), F_GETFD), -1) << format << ": the descriptor stays open";
        EXPECT_EQ(ReadText(folder.Path("named")), "old bytes") << format;
        EXPECT_EQ(FolderEntries(folder.Root()), (std::vector<std::string>{"given", "named"})) << format;
        ImageBitmap back;
        MaskBitmap mask;
        // Reading "given" back by path and finding width 40 shows that a whole image went into the
        // descriptor.
        EXPECT_NE(ReadWithCodec(codec, folder.WidePath("given"), back, mask, error), 0) << format;
        EXPECT_EQ(back.Width(), 40) << format;
    }
}

// The path-taking writers make their file or write over the one there; a failed write removes a
// file they made, except in the formats whose part written stays, and a writer that refuses the
// image leaves the file there as it was.
TEST(ImageWriters, PathWritersMakeOrReplaceTheirFileAndUndoWhatTheyMade)
{
    const MaskBitmap none;
    using PathWrite = int (*)(const wchar_t*, const ImageBitmap&, ErrorText&);
    const struct {
        const char* name;
        PathWrite write;
        // Whether the file of a failed write is still there afterwards.
        bool partStays;
    } writers[] = {
        {"a.bmp", WriteBmpImage, false},
        {"a.gif", [](const wchar_t* p, const ImageBitmap& i, ErrorText& e) { return WriteGifImage(p, i, MaskBitmap(), e); }, false},
        {"a.jpg", WriteJpegImage, true},
        {"a.pcx", WritePcxImage, false},
        {"a.png", [](const wchar_t* p, const ImageBitmap& i, ErrorText& e) { return WritePngImage(p, i, MaskBitmap(), e); }, true},
        {"a.ppm", [](const wchar_t* p, const ImageBitmap& i, ErrorText& e) { return WritePpmImage(p, i, e); }, true},
        {"a.psd", WritePsdImage, false},
        {"a.sgi", [](const wchar_t* p, const ImageBitmap& i, ErrorText& e) { return WriteSgiImage(p, i, MaskBitmap(), e); }, false},
        {"a.tga", [](const wchar_t* p, const ImageBitmap& i, ErrorText& e) { return WriteTgaImage(p, i, MaskBitmap(), e); }, false},
        {"a.tif", [](const wchar_t* p, const ImageBitmap& i, ErrorText& e) { return WriteTiffImage(p, i, MaskBitmap(), e); }, true},
        {"a.xbm", WriteXbmImage, false},
        {"a.xpm", [](const wchar_t* p, const ImageBitmap& i, ErrorText& e) { return WriteXpmImage(p, i, MaskBitmap(), e); }, false},
        {"a.ico", [](const wchar_t* p, const ImageBitmap& i, ErrorText& e) { return WriteIcoImage(p, i, MaskBitmap(), e); }, true},
    };
    // The small images are written with no limit. The 200 by 200 ones are written under a
    // 1000-byte limit, where the writers are expected to fail.
    const ImageBitmap smallBw = NoisyIndexed(40, 30, 1), smallIndexed = NoisyIndexed(40, 30, 8);
    const ImageBitmap bigBw = NoisyIndexed(200, 200, 1), bigIndexed = NoisyIndexed(200, 200, 8);
    for (const auto& w : writers) {
        const bool xbm = std::string(w.name).ends_with(".xbm");
        TempFolder folder;
        const std::wstring path = folder.WidePath(w.name);
        ErrorText error;
        ASSERT_EQ(w.write(path.c_str(), xbm ? smallBw : smallIndexed, error), 1) << w.name << ": " << WideToUtf8(error);
        const Bytes made = ReadBytes(folder.Path(w.name));
        EXPECT_FALSE(made.empty()) << w.name;

        // 200000 bytes of 'x' are far longer than the image. Getting exactly `made` back shows the
        // old file was cut to the new length, not overwritten only at its start.
        folder.Write(w.name, std::string(200000, 'x'));
        ASSERT_EQ(w.write(path.c_str(), xbm ? smallBw : smallIndexed, error), 1) << w.name << ": " << WideToUtf8(error);
        EXPECT_EQ(ReadBytes(folder.Path(w.name)), made) << w.name << ": written over, nothing of the old file left";

        // With no file present, the failing write must create one. Whether it still exists
        // afterwards then tells removal apart from a kept part.
        std::filesystem::remove(folder.Path(w.name));
        // The limit is held only while the lambda runs, and 0 is the expected failure.
        EXPECT_EQ(WithFileSizeLimit(1000, [&] { return w.write(path.c_str(), xbm ? bigBw : bigIndexed, error); }), 0)
            << w.name;
        EXPECT_EQ(std::filesystem::exists(folder.Path(w.name)), w.partStays) << w.name;
    }
    // Too many colours for GIF, refused before the file is touched.
    TempFolder folder;
    const std::wstring path = folder.Write("old.gif", "old bytes");
    ErrorText error;
    EXPECT_EQ(WriteGifImage(path.c_str(), MakeNoisyImage(40, 40), none, error), 0);
    EXPECT_EQ(ReadText(folder.Path("old.gif")), "old bytes");
}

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
    // Each case pairs a path with the reason its failure must end in. The full device case covers
    // a failed write, the size limit covers a file growing too large, and the missing folder
    // covers a failed open.
    const struct {
        std::wstring path;
        rlim_t sizeLimit;  // 0: none
        std::wstring reason;
    } cases[] = {
        {folder.FullDevice(), 0, L"No space left on device"},
        {folder.WidePath("big"), 1000, L"File too large"},
        {folder.WidePath("no/such/folder"), 0, L"No such file or directory"},
    };
    // Unlike the descriptor test, this loop starts at type 0 and passes over any codec with no
    // writer.
    for (int t = 0; t < kImageTypeCount; ++t) {
        const ImageCodec& codec = CodecFor(static_cast<ImageType>(t));
        if (!codec.write) continue;
        const ImageBitmap& image = codec.type == ImageType::Xbm ? bw : codec.type == ImageType::Ico ? icon : indexed;
        for (const auto& c : cases) {
            if (c.path.empty()) continue;  // no full device here
            ErrorText error;
            auto write = [&] { return WriteWithCodec(codec, c.path, image, MaskBitmap(), error); };
            // Both branches make the same call; the only difference is that the size limit is held
            // during the first and lifted when it leaves scope.
            if (c.sizeLimit) {
                const FileSizeLimit limit(c.sizeLimit);
                EXPECT_EQ(write(), 0);
            } else {
                EXPECT_EQ(write(), 0);
            }
            const std::string where = WideToUtf8(codec.name) + ", " + WideToUtf8(c.reason) + ": " + WideToUtf8(error);
            // The path must appear somewhere in the message, not only as a prefix.
            EXPECT_NE(error.find(c.path), std::wstring::npos) << where;
            EXPECT_TRUE(error.ends_with(c.reason)) << where;
            // More than four characters beyond the path and the reason require some wording around
            // them. A 20-character path with "File too large" (14) needs at least 39 characters.
            EXPECT_GT(error.size(), c.path.size() + c.reason.size() + 4) << where;
        }
        // Removes what the size-limit case left, so the next codec meets no "big" file already
        // there.
        std::filesystem::remove(folder.Path("big"));
    }
}

TEST(CheckedFileWriter, CommitReportsAFullDeviceAndLeavesTheDeviceAlone)
{
    TempFolder folder;
    const std::wstring full = folder.FullDevice();
    // Without a full device the test ends as passed, with nothing checked.
    if (full.empty()) return;
    CheckedFileWriter out(full.c_str());
    ASSERT_TRUE(out.IsOpen());
    // Write's result is not looked at; the failure is expected to show when Commit reports.
    out.Write(std::string(100000, 'x'));
    EXPECT_FALSE(out.Commit());
    // The failed commit must not remove the device node.
    EXPECT_TRUE(std::filesystem::exists(WideToUtf8(full)));
}

TEST(CheckedFileWriter, AnUncommittedFileIsRemoved)
{
    TempFolder folder;
    {
        // The writer is destroyed at the end of this scope without Commit, which must remove the
        // file it made.
        CheckedFileWriter out(folder.WidePath("a.txt").c_str());
        ASSERT_TRUE(out.IsOpen());
        out.Write("partial");
    }
    EXPECT_FALSE(std::filesystem::exists(folder.Path("a.txt")));
}

TEST(CheckedFileWriter, WritersReportAFailedWriteAndRemoveThePartialFile)
{
    TempFolder folder;
    // 400 by 400 at 1 bit is at least 20000 bytes of pixels, well past the 4096-byte limit set
    // below.
    const ImageBitmap bw = Noise(400, 400, 1);
    const ImageBitmap colour = Noise(400, 400, 24);
    for (const char* name : {"big.xbm", "big.xpm"}) {
        const std::wstring path = folder.WidePath(name);
        ErrorText error;
        {
            // Scoped so the limit is lifted before the file is inspected.
            FileSizeLimit limit(4096);
            const bool xbm = std::string(name).ends_with(".xbm");
            EXPECT_EQ(xbm ? WriteXbmImage(path.c_str(), bw, error) : WriteXpmImage(path.c_str(), colour, MaskBitmap(), error), 0);
        }
        // The expected message is the fixed prefix, the path, the closing sentence, a blank line,
        // then the system's reason.
        EXPECT_EQ(error, L"an error occurred while writing to " + path + L". Image is not saved\n\nFile too large");
        EXPECT_FALSE(std::filesystem::exists(folder.Path(name))) << name;
    }
    // The same two writers are tried again on a full device, where the failure is out of space
    // rather than a file too large.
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
    // After each failed write the device must still exist, since discarding a failed file may only
    // delete a regular file.
    const std::wstring path = folder.FullDevice();
    if (path.empty()) return;
    const std::filesystem::path device = WideToUtf8(path);
    // 300 by 300 images are meant to be large enough that every writer's output fails on the full
    // device.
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
