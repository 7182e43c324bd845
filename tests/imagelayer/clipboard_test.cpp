/*
 * Exercises the clipboard round trip through a FakeClipboard. Copying stores an image and reports
 * 1 or 0, and pasting rebuilds a bitmap from the stored bytes. The error form of
 * GetClipboardBitmap explains an empty paste, and BeyondBitmapCap is checked on its own against
 * the size ceiling.
 */
#include "imagelayer/clipboard.h"

#include "imagelayer/packed_dib.h"
#include "fake_clipboard.h"
#include "tests/support/pixel_fixtures.h"

#include <gtest/gtest.h>

TEST(Clipboard, CopyThenGetReproducesTheColours)
{
    const ImageBitmap image = MakeTrueColor(13, 4, [](int x, int y) { return MakeRgbQuad(x * 19, 255 - y, x * y); }, true);
    FakeClipboard clipboard;
    // A successful copy returns 1; the failing copies below return 0.
    EXPECT_EQ(CopyBitmapToClipboard(clipboard, image), 1);
    const ImageBitmap pasted = GetClipboardBitmap(clipboard);
    ASSERT_FALSE(pasted.IsEmpty());
    // PixelColors compares colours only, so this 32-bit bottom-up paste can match a source of
    // another layout.
    EXPECT_EQ(pasted.BitCount(), 32);
    EXPECT_FALSE(pasted.IsTopDown());
    EXPECT_EQ(PixelColors(pasted), PixelColors(image));
}

TEST(Clipboard, RefusingClipboardGivesZeroAndKeepsItsContent)
{
    FakeClipboard clipboard;
    clipboard.content = {1, 2, 3};
    // With refuses set, the fake rejects the write; the old bytes must survive the failed copy.
    clipboard.refuses = true;
    EXPECT_EQ(CopyBitmapToClipboard(clipboard, MakeTrueColor(2, 2, [](int, int) { return 0xFFu; })), 0);
    EXPECT_EQ(clipboard.content, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(GetClipboardBitmap(clipboard).IsEmpty());
}

TEST(Clipboard, NothingToCopyOrPaste)
{
    FakeClipboard clipboard;
    EXPECT_EQ(CopyBitmapToClipboard(clipboard, ImageBitmap()), 0);
    EXPECT_TRUE(clipboard.content.empty());
    EXPECT_TRUE(GetClipboardBitmap(clipboard).IsEmpty());
    // Bytes that do not parse as a packed DIB paste as an empty bitmap.
    clipboard.content = {'n', 'o', 't', ' ', 'a', ' ', 'd', 'i', 'b'};
    EXPECT_TRUE(GetClipboardBitmap(clipboard).IsEmpty());
}

TEST(Clipboard, AFailedPasteTellsWhy)
{
    FakeClipboard clipboard;
    // Seeded with text so the call is seen to clear it when the clipboard simply holds nothing.
    ErrorText error = L"stale";
    EXPECT_TRUE(GetClipboardBitmap(clipboard, error).IsEmpty());
    EXPECT_EQ(error, L"") << "no image, nothing to tell";
    // The fake's reason is passed through word for word as the error.
    clipboard.reason = L"the image cannot be read: damaged";
    EXPECT_TRUE(GetClipboardBitmap(clipboard, error).IsEmpty());
    EXPECT_EQ(error, L"the image cannot be read: damaged");
    clipboard.content = {'n', 'o', 't', ' ', 'a', ' ', 'd', 'i', 'b'};
    EXPECT_TRUE(GetClipboardBitmap(clipboard, error).IsEmpty());
    EXPECT_EQ(error, L"the image is not a valid packed DIB");

    // At 4 bytes per pixel, 40000 x 40000 needs 6.4e9 bytes, over 2048 MB (about 2.15e9), while
    // 20000 x 20000 needs 1.6e9, under it.
    EXPECT_EQ(BeyondBitmapCap(40000, 40000, 32),
              L"a picture of 40000 x 40000 pixels is larger than the 2048 MB a bitmap may hold");
    EXPECT_EQ(BeyondBitmapCap(20000, 20000, 32), L"");
    EXPECT_NE(BeyondBitmapCap(30000, 20000, 32), L"") << "2.4 GB at 32 bits";
    EXPECT_EQ(BeyondBitmapCap(30000, 20000, 24), L"") << "1.8 GB at 24 bits";
}
