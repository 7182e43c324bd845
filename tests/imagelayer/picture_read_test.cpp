// Reads of a picture file through one open descriptor: the load dispatcher and the information
// report against a file renamed over, cut or rewritten between their steps, and the read lock.

#include "base/files/file_access.h"
#include "imagelayer/bitmap_utils.h"
#include "imagelayer/formats/picture_read.h"
#include "imagelayer/formats/png_codec.h"
#include "imagelayer/formats/tiff_codec.h"
#include "imagelayer/image_file.h"
#include "imagelayer/image_file_detail.h"
#include "imagelayer/image_info.h"
#include "tests/imagelayer/flock_seam.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

namespace {

struct Format {
    ImageType type;
    const char* extension;
};

constexpr Format kFormats[] = {
    {ImageType::Bmp, "bmp"}, {ImageType::Gif, "gif"}, {ImageType::Jpeg, "jpg"}, {ImageType::Pcx, "pcx"},
    {ImageType::Png, "png"}, {ImageType::Ppm, "ppm"}, {ImageType::Psd, "psd"}, {ImageType::Sgi, "sgi"},
    {ImageType::Tga, "tga"}, {ImageType::Tiff, "tif"}, {ImageType::Xbm, "xbm"}, {ImageType::Xpm, "xpm"},
    {ImageType::Ico, "ico"},
};

// Black and white pictures every format stores: a checkerboard, and stripes of another size.
ImageBitmap Checkerboard()
{
    // A 16 x 16 picture where (x + y) odd is white and even is black; for example (0,0) is black
    // and (1,0) is white.
    return MakeImage(16, 16, [](int x, int y) { return (x + y) % 2 ? RgbQuad(0xFFFFFF) : RgbQuad(0); });
}
ImageBitmap Stripes()
{
    // 24 x 8 with white odd rows. Its size differs from the checkerboard's, so a load of the wrong
    // file shows in the size as well as the pixels.
    return MakeImage(24, 8, [](int, int y) { return y % 2 ? RgbQuad(0xFFFFFF) : RgbQuad(0); });
}

// Saved at 1 bit, the depth every format takes.
void SavePicture(const std::wstring& path, ImageBitmap picture)
{
    ErrorText error;
    // An ASSERT failure here only returns from SavePicture; the calling test goes on.
    ImageBitmap image = Reduced(std::move(picture));
    ASSERT_NE(SaveImageFile(path.c_str(), image, error), 0) << WideToUtf8(error);
}

// The codec rows with a seam: `betweenSteps` runs after the dispatcher opened and typed the
// file, before the row's own reader or describer reads it.
std::function<void()> betweenSteps;
// The type CodecWithASeam was last asked for. The two wrappers below look up the real codec row by
// it, so they assume CodecWithASeam ran earlier in the same load or report.
ImageType seamType = ImageType::Unknown;

// Runs the change, then hands the dispatcher's descriptor and arguments unchanged to the real
// codec's reader. The tests check whether the result came from the descriptor's file or from what
// now stands at the path.
int ReadAfterTheSeam(ImageChooser* chooser, int fd, const wchar_t* path, ImageBitmap& image, MaskBitmap& mask,
                     ErrorText& error, int chooseAutomatically)
{
    // betweenSteps must be set first; an empty std::function throws std::bad_function_call.
    betweenSteps();
    return CodecFor(seamType).read(chooser, fd, path, image, mask, error, chooseAutomatically);
}

std::wstring DescribeAfterTheSeam(int fd, const wchar_t* path)
{
    betweenSteps();
    return CodecFor(seamType).describe(fd, path);
}

// One shared row: each call to CodecWithASeam overwrites it, and the reference it returns stays
// valid after the function returns.
ImageCodec seamRow;
const ImageCodec& CodecWithASeam(ImageType type)
{
    seamType = type;
    // Copies the real row for the type and then replaces only read and describe, so every other
    // field behaves as the real codec's.
    seamRow = CodecFor(type);
    seamRow.read = ReadAfterTheSeam;
    seamRow.describe = DescribeAfterTheSeam;
    return seamRow;
}

int LoadThroughTheSeam(const std::wstring& path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error)
{
    FileDispatch dispatch;
    dispatch.codecFor = CodecWithASeam;
    return LoadImageFileWith(dispatch, path.c_str(), image, mask, error, nullptr, 1);
}

}  // namespace

TEST(PictureRead, ALoadReadsTheFileItTypedWhenAnotherIsRenamedOverIt)
{
    TempFolder folder;
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.extension);
        const std::wstring path = folder.WidePath(std::string("picture.") + format.extension);
        const std::wstring other = folder.WidePath(std::string("other.") + format.extension);
        SavePicture(path, Checkerboard());
        SavePicture(other, Stripes());
        ImageBitmap expected;
        MaskBitmap expectedMask;
        ErrorText error;
        ASSERT_EQ(LoadImageFile(path.c_str(), expected, expectedMask, error), 1) << WideToUtf8(error);
        // The rename replaces the path with another inode. A descriptor the dispatcher already
        // holds still refers to the checkerboard file.
        betweenSteps = [&] { std::filesystem::rename(WideToUtf8(other), WideToUtf8(path)); };
        ImageBitmap image;
        MaskBitmap mask;
        ASSERT_EQ(LoadThroughTheSeam(path, image, mask, error), 1) << WideToUtf8(error);
        EXPECT_TRUE(SamePixels(image, expected));
        // The lambda runs at once and loads the path afresh, reusing mask and error, so the check
        // shows the rename took effect.
        EXPECT_TRUE(SamePixels(Stripes(), [&] {
            ImageBitmap now;
            LoadImageFile(path.c_str(), now, mask, error);
            return now;
        }())) << "the other picture stands at the path now";
    }
}

TEST(PictureRead, ALoadOfAFileCutOrRewrittenUnderItFailsWithTheReason)
{
    TempFolder folder;
    for (const Format& format : kFormats) {
        const std::wstring path = folder.WidePath(std::string("picture.") + format.extension);
        const std::wstring other = folder.WidePath(std::string("other.") + format.extension);
        SavePicture(other, Stripes());
        // The stripes bytes are read once per format, and the in-place rewrite writes them over
        // the file.
        const Bytes stripes = ReadBytes(other);
        struct Change {
            const char* name;
            std::function<void()> apply;
        };
        // Both changes alter the very file the dispatcher opened, not the path's link: one cuts it
        // to 10 bytes, the other truncates it and writes the stripes in.
        const Change changes[] = {
            {"cut", [&] { ASSERT_EQ(truncate(WideToUtf8(path).c_str(), 10), 0); }},
            {"rewritten in place",
             [&] {
                 const int fd = open(WideToUtf8(path).c_str(), O_WRONLY | O_TRUNC);
                 ASSERT_EQ(write(fd, stripes.data(), stripes.size()), ssize_t(stripes.size()));
                 close(fd);
             }},
        };
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(format.extension) + ", " + change.name);
            // The file is saved again for each change, because the previous change damaged it.
            SavePicture(path, Checkerboard());
            WrittenAnHourAgo(WideToUtf8(path));
            betweenSteps = change.apply;
            // The image starts non-empty so the test can see that a failed load empties it.
            ImageBitmap image = Stripes();
            MaskBitmap mask;
            ErrorText error;
            EXPECT_EQ(LoadThroughTheSeam(path, image, mask, error), 0);
            EXPECT_TRUE(image.IsEmpty());
            EXPECT_TRUE(mask.IsEmpty());
            EXPECT_EQ(error, ChangedText(path));
        }
    }
}

TEST(PictureRead, TheReportDescribesTheOneFileItOpened)
{
    // Another picture renamed over the path between the report's look at the file and its
    // describer: every line still describes the first.
    TempFolder folder;
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.extension);
        const std::wstring path = folder.WidePath(std::string("picture.") + format.extension);
        const std::wstring other = folder.WidePath(std::string("other.") + format.extension);
        SavePicture(path, Checkerboard());
        SavePicture(other, Stripes());
        const std::wstring before = DescribeImageFile(path.c_str());
        betweenSteps = [&] { std::filesystem::rename(WideToUtf8(other), WideToUtf8(path)); };
        // The report is made through the seam, with the rename between the look at the file and
        // the describer.
        const std::wstring report = DescribeImageFile(path.c_str(), CodecWithASeam);
        EXPECT_EQ(report, before);
        // For PNG the report must also give the checkerboard's 16 x 16, which shows both reports
        // describe the first picture rather than the stripes.
        if (format.type == ImageType::Png) {
            EXPECT_NE(report.find(L"width x height: 16 x 16"), std::wstring::npos) << WideToUtf8(report);
        }
    }
}

TEST(PictureRead, ReadsTakeTheSharedLockAndReadOnWhereTheFileSystemHasNone)
{
    TempFolder folder;
    const std::wstring path = folder.WidePath("picture.tif");
    SavePicture(path, Checkerboard());
    const FileDescriptor file(open(WideToUtf8(path).c_str(), O_RDONLY));
    // This descriptor keeps its shared lock for the whole test. Shared locks coexist, so the loads
    // below are not stopped by it.
    ASSERT_TRUE(LockForRead(file.Get()).MayGoOn());
    // flock locks belong to the open descriptor, so a second open of the file cannot take an
    // exclusive lock while the shared one is held. The temporary closes at the end of the
    // statement.
    EXPECT_NE(flock(FileDescriptor(open(WideToUtf8(path).c_str(), O_RDONLY)).Get(), LOCK_EX | LOCK_NB), 0)
        << "the read lock keeps a save's lock out";
    struct Row {
        int error;
        bool reads;
    };
    // The first four errors let the read go on unlocked. EWOULDBLOCK and EBADF make MayGoOn false.
    for (const Row& row : {Row{ENOLCK, true}, Row{ENOSYS, true}, Row{EOPNOTSUPP, true}, Row{EINVAL, true},
                           Row{EWOULDBLOCK, false}, Row{EBADF, false}}) {
        SCOPED_TRACE(row.error);
        // sharedLockError comes from the included flock header; each row sets it to the error the
        // lock is expected to report.
        sharedLockError = row.error;
        const FileDescriptor again(open(WideToUtf8(path).c_str(), O_RDONLY));
        // errno is cleared so reason holds only what LockForRead left.
        errno = 0;
        const bool locked = LockForRead(again.Get()).MayGoOn();
        const int reason = errno;
        ImageBitmap image;
        MaskBitmap mask;
        ErrorText error;
        const int loaded = LoadImageFile(path.c_str(), image, mask, error);
        // Reset before the checks so a later row or test does not inherit the error.
        sharedLockError = 0;
        EXPECT_EQ(locked, row.reads);
        if (!row.reads) {
            EXPECT_EQ(reason, row.error);
        }
        // Only a save's lock stops a read: any other failure reads on unlocked.
        EXPECT_EQ(loaded, row.error == EWOULDBLOCK ? 0 : 1) << WideToUtf8(error);
    }
}

TEST(PictureRead, AReadRefusesAFileAnotherProgramHoldsLocked)
{
    TempFolder folder;
    const std::wstring path = folder.WidePath("picture.tif");
    SavePicture(path, Checkerboard());
    // An exclusive lock on a read-write descriptor, held until the test ends, as a save would hold
    // it.
    const FileDescriptor save(open(WideToUtf8(path).c_str(), O_RDWR));
    ASSERT_EQ(flock(save.Get(), LOCK_EX | LOCK_NB), 0);
    ImageBitmap image = Stripes();
    MaskBitmap mask;
    ErrorText error;
    // The dispatcher and the TIFF reader called directly both refuse, and the image, which starts
    // as stripes, is emptied.
    EXPECT_EQ(LoadImageFile(path.c_str(), image, mask, error), 0);
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_EQ(error, L"another program holds the file locked; unable to read " + path);
    EXPECT_EQ(ReadTiffImage(path.c_str(), image, mask, error), 0);
    EXPECT_EQ(error, L"another program holds the file locked; unable to read " + path);
    // The report only looks: it describes the file as it stands.
    EXPECT_NE(DescribeImageFile(path.c_str()).find(L"width x height: 16 x 16"), std::wstring::npos);
}
