#include "imagelayer/clipboard.h"

#include "imagelayer/packed_dib.h"
#include "fake_clipboard.h"
#include "tests/support/pixel_fixtures.h"

#include <gtest/gtest.h>

TEST(Clipboard, CopyThenGetReproducesTheColours)
{
    const ImageBitmap image = MakeTrueColor(13, 4, [](int x, int y) { return MakeRgbQuad(x * 19, 255 - y, x * y); }, true);
    FakeClipboard clipboard;
    EXPECT_EQ(CopyBitmapToClipboard(clipboard, image), 1);
    const ImageBitmap pasted = GetClipboardBitmap(clipboard);
    ASSERT_FALSE(pasted.IsEmpty());
    EXPECT_EQ(pasted.BitCount(), 32);
    EXPECT_FALSE(pasted.IsTopDown());
    EXPECT_EQ(PixelColors(pasted), PixelColors(image));
}

TEST(Clipboard, RefusingClipboardGivesZeroAndKeepsItsContent)
{
    FakeClipboard clipboard;
    clipboard.content = {1, 2, 3};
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
    clipboard.content = {'n', 'o', 't', ' ', 'a', ' ', 'd', 'i', 'b'};
    EXPECT_TRUE(GetClipboardBitmap(clipboard).IsEmpty());
}
