/*
 * Checks the codec table and its adapters with fake readers and writers that record what they were
 * handed. CodecFor must return the row whose type matches its index, and a shared Unknown row for
 * anything outside. ReaderOf and WriterOf turn each fake's narrower signature into the
 * dispatcher's single form. The globals record what each call received, so each check reads them
 * right after the matching call.
 */
#include "imagelayer/codec_table.h"

#include <gtest/gtest.h>

namespace {

// Fakes of each reader and writer form, recording what the adapters pass on.
const wchar_t* lastExtra = L"unset";
bool maskSeen = false;
int lastFd = -1;

// Plain reader: takes no mask, and returns 7 so the adapter is seen to pass the result through.
int FakePlainRead(int fd, const wchar_t*, ImageBitmap& image, ErrorText&)
{
    lastFd = fd;
    image = ImageBitmap::Create(1, 1, 24, false);
    return 7;
}
// Fills a mask too, so the adapter must forward the caller's mask.
int FakeMaskRead(int fd, const wchar_t*, ImageBitmap& image, MaskBitmap& mask, ErrorText&)
{
    lastFd = fd;
    image = ImageBitmap::Create(1, 1, 24, false);
    mask = ImageBitmap::Create(1, 1, 8, false);
    return 2;
}
int FakePlainExtraWrite(int fd, const wchar_t*, const ImageBitmap&, ErrorText&, const wchar_t* extra)
{
    lastFd = fd;
    lastExtra = extra;
    return 1;
}
int FakeMaskExtraWrite(int fd, const wchar_t*, const ImageBitmap&, const MaskBitmap& mask, ErrorText&,
                       const wchar_t* extra)
{
    lastFd = fd;
    lastExtra = extra;
    maskSeen = !mask.IsEmpty();
    return 1;
}

}  // namespace

TEST(CodecTable, OneRowPerTypeAndUnknownHasNoCodec)
{
    // Every index from 0 to kImageTypeCount - 1 must find the row carrying that same type.
    for (int i = 0; i < kImageTypeCount; ++i)
        EXPECT_EQ(static_cast<int>(CodecFor(static_cast<ImageType>(i)).type), i);
    // Unknown, one past the table and a negative value all fall back to the Unknown row with no
    // functions.
    for (ImageType outside : {ImageType::Unknown, static_cast<ImageType>(14), static_cast<ImageType>(-1)}) {
        const ImageCodec& row = CodecFor(outside);
        EXPECT_EQ(row.type, ImageType::Unknown);
        EXPECT_EQ(row.read, nullptr);
        EXPECT_EQ(row.write, nullptr);
        EXPECT_EQ(row.describe, nullptr);
    }
}

TEST(CodecTable, AdaptersBringEveryFormToTheDispatchersForm)
{
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
    // The adapter accepts a leading pointer and a trailing number that the fake lacks, forwards fd
    // 3 and leaves the mask untouched.
    EXPECT_EQ(ReaderOf<FakePlainRead>()(nullptr, 3, L"p", image, mask, error, 1), 7);
    EXPECT_EQ(lastFd, 3);
    EXPECT_FALSE(image.IsEmpty());
    EXPECT_TRUE(mask.IsEmpty());
    EXPECT_EQ(ReaderOf<FakeMaskRead>()(nullptr, 4, L"p", image, mask, error, 1), 2);
    EXPECT_EQ(lastFd, 4);
    EXPECT_FALSE(mask.IsEmpty());

    // Writers that take an extra argument must receive nullptr from the adapter.
    EXPECT_EQ(WriterOf<FakePlainExtraWrite>()(5, L"p", image, mask, error), 1);
    EXPECT_EQ(lastExtra, nullptr);
    EXPECT_EQ(lastFd, 5);
    // Reset to non-null so the second nullptr check proves the second adapter passed it.
    lastExtra = L"unset";
    EXPECT_EQ(WriterOf<FakeMaskExtraWrite>()(6, L"p", image, mask, error), 1);
    EXPECT_EQ(lastExtra, nullptr);
    EXPECT_EQ(lastFd, 6);
    // The mask filled by FakeMaskRead must reach the writer.
    EXPECT_TRUE(maskSeen);
}
