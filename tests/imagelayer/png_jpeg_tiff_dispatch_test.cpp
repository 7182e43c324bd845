// The PNG, JPEG and TIFF rows of the codec table, seen through the dispatchers and the report.

#include "tests/support/codec_test_support.h"

#include "imagelayer/image_file.h"
#include "imagelayer/image_info.h"
#include "base/utf8.h"

#include <gtest/gtest.h>

// Saves a 12 by 6 test image as PNG, JPEG and TIFF through SaveImageFileWithMask, passing a mask
// only for PNG and TIFF, and checks the type code it returns. It then loads each file with
// LoadImageFile, checks the width and whether a mask came back, and looks for the size line in
// DescribeImageFile's report. All cases share one TempFolder, and SCOPED_TRACE tags each failure
// with its file name.
TEST(PngJpegTiffDispatch, SaveLoadAndReportGoThroughTheCodecs)
{
    TempFolder dir;
    struct Case { const char* name; int type; bool keepsMask; };
    for (const Case& c : {Case{"a.png", 5, true}, Case{"a.jpg", 3, false}, Case{"a.tif", 10, true}}) {
        SCOPED_TRACE(c.name);
        const std::wstring path = dir.WidePath(c.name);
        ImageBitmap image = MakeTestImage(12, 6, 24);
        MaskBitmap mask = c.keepsMask ? MakeTestMask(12, 6) : MaskBitmap();
        ErrorText error;
        EXPECT_EQ(SaveImageFileWithMask(path.c_str(), image, mask, error), c.type) << WideToUtf8(error);
        ImageBitmap loaded;
        MaskBitmap loadedMask;
        ASSERT_EQ(LoadImageFile(path.c_str(), loaded, loadedMask, error), 1) << WideToUtf8(error);
        EXPECT_EQ(loaded.Width(), 12);
        EXPECT_EQ(loadedMask.IsEmpty(), !c.keepsMask);
        EXPECT_NE(DescribeImageFile(path.c_str()).find(L"width x height: 12 x 6\r\n"), std::wstring::npos);
    }
}
