/*
 * Checks the document path rules, crop rectangles and bitmap crops, the image info text, and
 * DocumentModel's image bookkeeping. Crops add to the cumulative offsets cropW and cropH and
 * report a pixel shift for the points. The model keeps a single undo record in undo, and
 * UndoImageChange consumes it and reports the reverse shift. Every accepted image change raises
 * ImageVersion. autoWinSize is clamped into the scan window limits. Numbered images let a test
 * read from a pixel's value where it came from.
 */
#include "appcore/model/document_model.h"
#include "appcore/model/document_paths.h"
#include "appcore/image/image_crop.h"
#include "appcore/image/image_info_text.h"
#include "appcore/filters/image_filter.h"

#include <gtest/gtest.h>

namespace {

// A 24-bit image whose pixel (x, y) encodes its own position, so crops can be checked exactly.
ImageBitmap Numbered(int w, int h)
{
    ImageBitmap image = ImageBitmap::Create(w, h, 24, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = image.Row(y) + 3 * x;
            // After Numbered, MakeRgbQuad(7, y, x) reads pixel (x, y). So once crops total (13,
            // 9), pixel (0, 0) reads MakeRgbQuad(7, 9, 13). Positions are stored as bytes, so
            // widths stay below 256.
            p[0] = static_cast<uint8_t>(x); p[1] = static_cast<uint8_t>(y); p[2] = 7;
        }
    return image;
}

}  // namespace

TEST(DocumentPaths, DocumentExtensionRule)
{
    // The extension check ignores case. A name that is only ".kpd", a bare "kpd", a ".kpdx" and a
    // suffix after ".zip" are all refused.
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"Graph.KPD", true}, {L"old.ZIP", true}, {L"a.kpd", true}, {L".kpd", false}, {L"scan.zip.png", false},
        {L"/home/u/x.Kpd", true}, {L"kpd", false}, {L"", false}, {L"file.kpdx", false},
    };
    for (auto [path, expected] : cases) EXPECT_EQ(HasDocumentExtension(path), expected) << path;
}

// A copy a save left opens as what it is a copy of.
TEST(DocumentPaths, ASavesCopyOpensAsWhatItIsACopyOf)
{
    // A ".bkN" suffix is looked through only on a document name: ".bk1" and ".bk3" pass, ".bk1000"
    // and a backup of a ".png" do not, and a plain document name still passes.
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"/d/dmg.kpd.bk3", true}, {L"/d/OLD.ZIP.bk1", true}, {L"/d/plot.png.bk1", false},
        {L"/d/dmg.kpd.bk1000", false}, {L".kpd.bk1", false}, {L"/d/dmg.kpd", true},
    };
    for (auto [path, expected] : cases) EXPECT_EQ(OpensAsDocument(path), expected) << path;
}

TEST(ImageCrop, RectangleFromAnyCornerOrderClampedIntoTheImage)
{
    // Corners are inclusive and the expected rectangle is x, y, width, height. For example (10,5)
    // and (2,1) give width 10-2+1 = 9 and height 5, and a rectangle wholly right of a 100-wide
    // image collapses to column 99, width 1.
    struct Case { PixelPoint a, b; PixelRect expected; };
    const Case cases[] = {
        {{10, 5}, {2, 1}, {2, 1, 9, 5}},           // bottom right to top left
        {{2, 1}, {10, 5}, {2, 1, 9, 5}},
        {{120, 5}, {150, 9}, {99, 5, 1, 5}},       // wholly right of the image: the last column
        {{-20, -3}, {4, 200}, {0, 0, 5, 50}},      // partly outside: cut at the edges
        {{7, 7}, {7, 7}, {7, 7, 1, 1}},            // one pixel
    };
    for (const Case& c : cases) EXPECT_EQ(CropRectangle(c.a, c.b, 100, 50), c.expected);
}

TEST(ImageCrop, KeepsDepthTableAndPixelsAtEveryDepth)
{
    // Depths up to 8 get a full table of 2^depth entries. The crop starts at x = 3, which for 1-
    // and 4-bit pixels is not on a byte boundary, so the crop must move bits within bytes.
    for (int depth : {1, 4, 8, 16, 24, 32}) {
        std::vector<RgbQuad> table;
        if (depth <= 8) for (int i = 0; i < (1 << depth); ++i) table.push_back(MakeRgbQuad(i, 255 - i, i / 2));
        ImageBitmap image = ImageBitmap::Create(37, 11, depth, depth == 8, table);
        for (size_t i = 0; i < image.ImageSize(); ++i) image.Bits()[i] = static_cast<uint8_t>(i * 37 + 11);
        const PixelRect rect{3, 2, 29, 7};
        ImageBitmap cropped = CropBitmap(image, rect);
        ASSERT_EQ(cropped.BitCount(), depth);
        EXPECT_EQ(cropped.ColorTable(), image.ColorTable());
        EXPECT_EQ(cropped.IsTopDown(), image.IsTopDown());
        for (int y = 0; y < rect.height; ++y)
            for (int x = 0; x < rect.width; ++x)
                ASSERT_EQ(GetPixelColor(cropped, x, y), GetPixelColor(image, x + 3, y + 2)) << depth << " bits at " << x << "," << y;
    }
}

TEST(ImageInfo, Texts)
{
    const std::vector<RgbQuad> greys = [] { std::vector<RgbQuad> t; for (int i = 0; i < 256; ++i) t.push_back(MakeRgbQuad(i, i, i)); return t; }();
    struct Case { int w, h, depth; std::vector<RgbQuad> table; const wchar_t* expected; };
    // The size counts only pixel rows padded to 4 bytes, not the colour table: 1x1 at 1 bit is 4
    // bytes, and 16x16 at 8 bits is 256. 5120 bytes is still shown in bytes, while 5124 is shown
    // as 6 kB, and 300x200x24 = 180000 bytes as 176 kB, so kB and MB are rounded up.
    const Case cases[] = {
        {300, 200, 24, {}, L"Width: 300 pixels\r\nHeight 200 pixels\r\nFormat: 24 bit color\r\nSize: 176 kB\r\n"},
        {16, 16, 8, greys, L"Width: 16 pixels\r\nHeight 16 pixels\r\nFormat: 256 gray scales\r\nSize: 256 bytes\r\n"},
        {16, 2, 4, {MakeRgbQuad(1, 2, 3)}, L"Width: 16 pixels\r\nHeight 2 pixels\r\nFormat: 16 colors\r\nSize: 16 bytes\r\n"},
        {1, 1, 1, {}, L"Width: 1 pixels\r\nHeight 1 pixels\r\nFormat: monochrome\r\nSize: 4 bytes\r\n"},
        {1280, 1, 32, {}, L"Width: 1280 pixels\r\nHeight 1 pixels\r\nFormat: 32 bit color\r\nSize: 5120 bytes\r\n"},
        {1281, 1, 32, {}, L"Width: 1281 pixels\r\nHeight 1 pixels\r\nFormat: 32 bit color\r\nSize: 6 kB\r\n"},
        {2000, 1000, 24, {}, L"Width: 2000 pixels\r\nHeight 1000 pixels\r\nFormat: 24 bit color\r\nSize: 6 MB\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(ImageInfoText(ImageBitmap::Create(c.w, c.h, c.depth, false, c.table)), c.expected);
}

TEST(DocumentModel, CropTwiceThenUndoRestoresTheFirstCropAndShiftsBack)
{
    // Offsets add up across crops, so (10,5) then (3,4) gives cropW 13 and cropH 9. Undo reverses
    // only the last crop, shifting by (-3,-4), and consumes the only record.
    DocumentModel doc;
    doc.SetImage(Numbered(100, 80));
    PixelShift shift;
    ASSERT_TRUE(doc.Crop({10, 5, 50, 40}, false, shift));
    EXPECT_EQ(shift.dx, 10); EXPECT_EQ(shift.dy, 5);
    ASSERT_TRUE(doc.Crop({3, 4, 20, 10}, false, shift));
    EXPECT_EQ(doc.width, 20); EXPECT_EQ(doc.height, 10);
    EXPECT_EQ(doc.cropW, 13); EXPECT_EQ(doc.cropH, 9);
    EXPECT_EQ(GetPixelColor(doc.Image(), 0, 0), MakeRgbQuad(7, 9, 13));
    ASSERT_TRUE(doc.HasImageUndo());
    EXPECT_EQ(doc.undo->name, L"crop");

    const auto outcome = doc.UndoImageChange();
    EXPECT_TRUE(outcome.restored);
    EXPECT_EQ(outcome.shift.dx, -3); EXPECT_EQ(outcome.shift.dy, -4);
    EXPECT_EQ(doc.width, 50); EXPECT_EQ(doc.cropW, 10); EXPECT_EQ(doc.cropH, 5);
    EXPECT_FALSE(doc.undo);
}

TEST(DocumentModel, CropOutOfMemoryKeepsTheImageAndTheEarlierRecord)
{
    DocumentModel doc;
    doc.SetImage(Numbered(100, 80));
    PixelShift shift;
    ASSERT_TRUE(doc.Crop({10, 5, 50, 40}, false, shift));
    doc.undo->name = L"earlier";
    // A crop function that returns an empty bitmap stands for running out of memory. Crop must
    // then fail without touching the image, the offsets, the shift or the earlier record, and that
    // record must still undo back to the full 100-pixel width.
    doc.cropBitmap = [](const ImageBitmap&, const PixelRect&) { return ImageBitmap(); };
    shift = {};
    EXPECT_FALSE(doc.Crop({3, 4, 20, 10}, false, shift));
    EXPECT_TRUE(shift.IsZero());
    EXPECT_EQ(doc.width, 50); EXPECT_EQ(doc.cropW, 10);
    EXPECT_EQ(GetPixelColor(doc.Image(), 0, 0), MakeRgbQuad(7, 5, 10));
    ASSERT_TRUE(doc.HasImageUndo());
    EXPECT_EQ(doc.undo->name, L"earlier");
    EXPECT_EQ(doc.UndoImageChange().restored, true);
    EXPECT_EQ(doc.width, 100);
}

TEST(DocumentModel, ReloadAfterTwoCropsThenUndo)
{
    DocumentModel doc;
    doc.SetImage(Numbered(100, 80));
    PixelShift shift;
    doc.Crop({10, 5, 50, 40}, false, shift);
    doc.Crop({3, 4, 20, 10}, false, shift);
    // Reload drops all accumulated offsets, so its shift is the negated total (-13,-9). Undoing it
    // gives back (13,9) and the 20-wide cropped image.
    const PixelShift back = doc.Reload(Numbered(100, 80), false);
    EXPECT_EQ(back.dx, -13); EXPECT_EQ(back.dy, -9);
    EXPECT_EQ(doc.cropW, 0); EXPECT_EQ(doc.width, 100);
    EXPECT_EQ(doc.undo->name, L"reload image");

    const auto outcome = doc.UndoImageChange();
    EXPECT_EQ(outcome.shift.dx, 13); EXPECT_EQ(outcome.shift.dy, 9);
    EXPECT_EQ(doc.width, 20); EXPECT_EQ(doc.cropW, 13);
}

TEST(DocumentModel, ImageRecordWithoutBitmapRestoresNothing)
{
    DocumentModel doc;
    doc.SetImage(Numbered(10, 10));
    doc.bgColor = 0x123456;
    // This record carries no bitmap. Undo consumes it but restores none of its width, cropW or
    // bgColor.
    auto record = std::make_unique<ImageSnapshot>(L"crop", 1);
    record->width = 99; record->cropW = 40; record->bgColor = 0;
    doc.undo = std::move(record);
    const auto outcome = doc.UndoImageChange();
    EXPECT_FALSE(outcome.restored);
    EXPECT_EQ(doc.width, 10); EXPECT_EQ(doc.cropW, 0); EXPECT_EQ(doc.bgColor, 0x123456u);
    EXPECT_TRUE(doc.HasImage());
    EXPECT_FALSE(doc.undo);
}

TEST(DocumentModel, FilterRecordsDoNotShiftPoints)
{
    DocumentModel doc;
    doc.SetImage(Numbered(10, 10));
    doc.cropW = 4;
    // Although cropW moves from 4 to 6 after this record is saved, undoing it reports no shift.
    doc.SaveImageUndo(L"invert", 0);
    doc.cropW = 6;
    EXPECT_TRUE(doc.UndoImageChange().shift.IsZero());
}

TEST(DocumentModel, EveryImageChangeMovesTheContentVersion)
{
    DocumentModel doc;
    unsigned version = doc.ImageVersion();
    // Reports whether the version grew since the last call and then re-bases, so each check covers
    // only the step just before it.
    auto moved = [&] {
        const bool grew = doc.ImageVersion() > version;
        version = doc.ImageVersion();
        return grew;
    };
    doc.SetImage(Numbered(40, 30));
    EXPECT_TRUE(moved()) << "a new image";
    const ImageBitmap saved = doc.Image().Clone();
    // Passing a saved copy makes this a preview, which must still raise the version.
    ASSERT_EQ(doc.ApplyFilter(kInvertColors, 0, 0, false, &saved), DocumentModel::FilterOutcome::Applied);
    EXPECT_TRUE(moved()) << "a filter preview";
    ASSERT_EQ(doc.ApplyFilter(kInvertColors, 0, 0, false), DocumentModel::FilterOutcome::Applied);
    EXPECT_TRUE(moved()) << "a filter";
    PixelShift shift;
    ASSERT_TRUE(doc.Crop({2, 2, 20, 10}, false, shift));
    EXPECT_TRUE(moved()) << "a crop";
    ASSERT_TRUE(doc.UndoImageChange().restored);
    EXPECT_TRUE(moved()) << "an undo";
    doc.Reload(Numbered(40, 30), false);
    EXPECT_TRUE(moved()) << "a reload";
    doc.EditImage([](ImageBitmap& image) { image = Numbered(12, 8); });
    EXPECT_TRUE(moved()) << "an edit in place";
    EXPECT_EQ(doc.width, 12);
    // This call is refused, and the version must stay where it was.
    EXPECT_EQ(doc.ApplyFilter(kBlackAndWhite, 9999, 0, false), DocumentModel::FilterOutcome::Refused);
    EXPECT_FALSE(moved()) << "a refused filter changes nothing";
}

TEST(DocumentModel, TheAutomaticWindowSizeIsAlwaysAScanWindowSize)
{
    // The constructor's default size is clamped into [kMinScanWindow, kMaxScanWindow].
    EXPECT_EQ(DocumentModel(1000).autoWinSize, kMaxScanWindow) << "a default option beyond the limit";
    EXPECT_EQ(DocumentModel(0).autoWinSize, kMinScanWindow);

    // An image without a window size of its own keeps the size it had, within the limit.
    DocumentModel model;
    model.SetImage(ImageBitmap::Create(200, 200, 24, false));  // all foreground
    model.autoWinSize = 80;
    model.AnalyseImage(false);
    EXPECT_EQ(model.autoWinSize, kMaxScanWindow);

    struct Case {
        const char* what;
        bool hasDocInfo;
        int stored, defaultSize, expected;
    };
    const Case cases[] = {
        {"a file's size beyond the limit", true, 5000, 10, kMaxScanWindow},
        {"a file's size within it", true, 7, 10, 7},
        {"no size in the file: from the default", false, 0, 1000, kMaxScanWindow},
    };
    // The stored size is used only when hasDocInfo is set; otherwise the default passed to
    // TakeDocumentContent is used. Either way the result is clamped.
    for (const Case& c : cases) {
        DocumentContent content;
        content.image = ImageBitmap::Create(200, 200, 24, false);
        content.hasDocInfo = c.hasDocInfo;
        content.info.autoWinSize = c.stored;
        DocumentModel taken;
        taken.TakeDocumentContent(std::move(content), c.defaultSize);
        EXPECT_EQ(taken.autoWinSize, c.expected) << c.what;
    }
}
