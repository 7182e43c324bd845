#include "appcore/model/document_model.h"
#include "appcore/model/filter_session.h"
#include "appcore/filters/image_filter.h"
#include "imagelayer/pixel_memory.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Outcome = DocumentModel::FilterOutcome;

// A white 24-bit page with a dark stroke, some colour and an isolated speck.
ImageBitmap Page(int w = 40, int h = 30)
{
    ImageBitmap image = ImageBitmap::Create(w, h, 24, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = image.Row(y) + 3 * x;
            uint8_t v = 255;
            if (y == h / 2 || x == 7) v = 20;
            p[0] = v; p[1] = v; p[2] = static_cast<uint8_t>(x == 30 ? 200 : v);
        }
    if (w > 25 && h > 5) image.Row(5)[3 * 25] = 0;  // a speck of yellow
    return image;
}

// A 4-bit palettised top-down image: Cancel must give back exactly this form.
ImageBitmap Palettised()
{
    ImageBitmap image = ImageBitmap::Create(21, 9, 4, true, {MakeRgbQuad(255, 255, 255), MakeRgbQuad(0, 0, 0), MakeRgbQuad(200, 10, 10)});
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 21; x += 2) image.Row(y)[x / 2] = static_cast<uint8_t>(((x + y) % 3) << 4 | ((x * y) % 3));
    return image;
}

bool Same(const ImageBitmap& a, const ImageBitmap& b)
{
    return a.Width() == b.Width() && a.Height() == b.Height() && a.BitCount() == b.BitCount() &&
           a.ColorTable() == b.ColorTable() && a.IsTopDown() == b.IsTopDown() &&
           std::equal(a.Bits(), a.Bits() + a.ImageSize(), b.Bits());
}

bool SameColours(const ImageBitmap& a, const ImageBitmap& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (GetPixelColor(a, x, y) != GetPixelColor(b, x, y)) return false;
    return true;
}

// The filter run directly on the image, for comparing with what the document shows.
ImageBitmap Direct(const ImageBitmap& image, Colorref bg, int kind, int p1, int p2)
{
    return FilterImage(image, bg, kind, p1, p2).image;
}

}  // namespace

TEST(FilterDocument, OneStepFilterReducesDetectsAndUndoes)
{
    DocumentModel doc;
    doc.SetImage(Page());
    const ImageBitmap before = doc.Image().Clone();
    const uint8_t* beforeBits = doc.Image().Bits();
    ASSERT_EQ(doc.FilterWithUndo(L"invert", kInvertColors, true), Outcome::Applied);
    EXPECT_EQ(doc.Image().BitCount(), 4) << "a few colours reduce below 32 bits";
    EXPECT_EQ(GetPixelColor(doc.Image(), 0, 0), MakeRgbQuad(0, 0, 0));
    EXPECT_EQ(doc.bgColor, MakeColorref(0, 0, 0)) << "the inverted paper is the new background";
    ASSERT_TRUE(doc.HasImageUndo());
    EXPECT_EQ(doc.undo->name, L"invert");
    EXPECT_TRUE(doc.UndoImageChange().restored);
    EXPECT_TRUE(Same(doc.Image(), before));
    EXPECT_EQ(doc.Image().Bits(), beforeBits) << "the record keeps the image itself, not a copy";
    EXPECT_EQ(doc.bgColor, kWhite);

    // Without the flag the background stays; a 1-bit source filters like any other.
    DocumentModel mono;
    mono.SetImage(ImageBitmap::Create(16, 8, 1, false, {MakeRgbQuad(0, 0, 0), MakeRgbQuad(255, 0, 0)}));
    mono.EditImage([](ImageBitmap& image) { image.Row(2)[0] = 0x80; });
    ASSERT_EQ(mono.ApplyFilter(kGrayScale, 0, 0, false), Outcome::Applied);
    EXPECT_EQ(GetPixelColor(mono.Image(), 0, 2), MakeRgbQuad(85, 85, 85));
    EXPECT_EQ(GetPixelColor(mono.Image(), 1, 2), MakeRgbQuad(0, 0, 0));
    EXPECT_EQ(mono.bgColor, kWhite);
}

TEST(FilterDocument, SmallImagesAndBadParametersLeaveTheImage)
{
    DocumentModel doc;
    doc.SetImage(Page(3, 30));
    const ImageBitmap before = doc.Image().Clone();
    EXPECT_EQ(doc.ApplyFilter(kEdgeFilter, 0, 0, true), Outcome::Unchanged);
    EXPECT_EQ(doc.ApplyFilter(kBlackAndWhite, 70, 0, true), Outcome::Unchanged);
    EXPECT_EQ(doc.ApplyFilter(kFlatten, 8, 0, true), Outcome::Refused);
    EXPECT_TRUE(Same(doc.Image(), before));
    EXPECT_EQ(doc.ApplyFilter(kFlatten, 7, 0, false), Outcome::Applied);

    // A one-step filter that leaves the image alone still leaves its record, as it always did.
    DocumentModel narrow;
    narrow.SetImage(Page(3, 30));
    EXPECT_EQ(narrow.FilterWithUndo(L"edge filter", kEdgeFilter, true), Outcome::Unchanged);
    EXPECT_TRUE(Same(narrow.Image(), before));
    ASSERT_TRUE(narrow.HasImageUndo());
    EXPECT_TRUE(narrow.UndoImageChange().restored);
    EXPECT_TRUE(Same(narrow.Image(), before));

    DocumentModel empty;
    EXPECT_EQ(empty.ApplyFilter(kInvertColors, 0, 0, true), Outcome::Unchanged);
    EXPECT_EQ(empty.FilterWithUndo(L"invert", kInvertColors, true), Outcome::Unchanged);
    EXPECT_FALSE(empty.HasImage());
    EXPECT_FALSE(empty.undo);
}

TEST(FilterDocument, PreviewsStartFromTheSavedImageAndCancelRestoresItExactly)
{
    DocumentModel doc;
    doc.SetImage(Palettised());
    doc.SaveImageUndo(L"crop", 1);  // the earlier record is lost, as a filter run always did
    const ImageBitmap before = doc.Image().Clone();

    // The saved image is the one copy the dialog makes; the undo record is made from it at OK.
    FilterSession session(doc, kFlatten);
    FailPixelAllocationAfter(2);
    ASSERT_TRUE(session.Begin(L"flatten image"));
    EXPECT_EQ(PixelAllocationsUntilFailure(), 1);
    FailPixelAllocationAfter(0);
    EXPECT_FALSE(doc.undo);
    for (int bits : {4, 7, 1, 2}) ASSERT_EQ(session.Preview(bits, 0), Outcome::Applied);
    EXPECT_TRUE(SameColours(doc.Image(), Direct(before, doc.bgColor, kFlatten, 2, 0)));
    session.Cancel();
    EXPECT_TRUE(Same(doc.Image(), before));
    EXPECT_FALSE(doc.undo);
    EXPECT_FALSE(session.IsOpen());

    // OK keeps the last preview and its undo record, which restores the saved image.
    FilterSession ok(doc, kContrastBrightness);
    ASSERT_TRUE(ok.Begin(L"contrast/brightness"));
    ok.Preview(0, 50);
    ok.Accept();
    EXPECT_EQ(GetPixelColor(doc.Image(), 3, 3), MakeRgbQuad(128, 128, 128));
    ASSERT_TRUE(doc.HasImageUndo());
    EXPECT_EQ(doc.undo->name, L"contrast/brightness");
    EXPECT_TRUE(doc.UndoImageChange().restored);
    EXPECT_TRUE(Same(doc.Image(), before));
}

TEST(FilterDocument, ResultBeyondTheCapIsOutOfMemoryAndKeepsTheImage)
{
    // 16 bits per pixel fit the cap; the 24-bit result of more than 256 colours would not.
    DocumentModel doc;
    doc.SetImage(ImageBitmap::Create(28000, 28000, 16, false));
    ASSERT_TRUE(doc.HasImage());
    doc.EditImage([](ImageBitmap& image) {
        for (int x = 0; x < 300; ++x) reinterpret_cast<uint16_t*>(image.Bits())[x] = static_cast<uint16_t>(x);
    });
    for (bool oneStep : {false, true}) {
        doc.undo = std::make_unique<ImageSnapshot>(L"crop", 1);
        const Outcome outcome = oneStep ? doc.FilterWithUndo(L"invert", kInvertColors, true)
                                        : doc.ApplyFilter(kInvertColors, 0, 0, true);
        EXPECT_EQ(outcome, Outcome::OutOfMemory);
        EXPECT_EQ(doc.Image().BitCount(), 16);
        EXPECT_EQ(doc.width, 28000);
        EXPECT_FALSE(doc.undo);
    }
}

// Every allocation of each flow fails in turn. Whatever fails, the document holds a whole image
// (the old one or the new one) and an undo record, when there is one, restores the old image.
TEST(FilterDocument, AFailureAtEveryAllocationLeavesImageAndUndoConsistent)
{
    struct Flow {
        const char* name;
        std::function<void(DocumentModel&)> run;
        bool mayChange;
    };
    const Flow flows[] = {
        {"one step", [](DocumentModel& d) { d.FilterWithUndo(L"edge filter", kEdgeFilter, true); }, true},
        {"dialog, OK", [](DocumentModel& d) {
             FilterSession s(d, kRemoveNoise);
             if (!s.Begin(L"remove noise")) return;
             s.Preview(230, 0); s.Preview(100, 0);
             s.Accept();
         }, true},
        {"dialog, Cancel", [](DocumentModel& d) {
             FilterSession s(d, kBlackAndWhite);
             if (!s.Begin(L"black and white filter")) return;
             s.Preview(70, 0); s.Preview(167, 0);
             s.Cancel();
         }, false},
    };
    for (const Flow& flow : flows) {
        bool reachedTheEnd = false;
        for (int n = 1; n < 50 && !reachedTheEnd; ++n) {
            DocumentModel doc;
            doc.SetImage(Page());
            const ImageBitmap before = doc.Image().Clone();
            FailPixelAllocationAfter(n);
            flow.run(doc);
            reachedTheEnd = PixelAllocationsUntilFailure() > 0;
            FailPixelAllocationAfter(0);

            SCOPED_TRACE(testing::Message() << flow.name << ", allocation " << n);
            ASSERT_TRUE(doc.HasImage());
            EXPECT_EQ(doc.width, before.Width());
            EXPECT_EQ(doc.Image().Width(), doc.width);
            if (!flow.mayChange) {
                EXPECT_TRUE(Same(doc.Image(), before));
                EXPECT_FALSE(doc.undo);
            }
            if (doc.HasImageUndo()) {
                ASSERT_TRUE(doc.UndoImageChange().restored);
                EXPECT_TRUE(Same(doc.Image(), before));
            }
        }
        EXPECT_TRUE(reachedTheEnd) << flow.name;
    }
}
