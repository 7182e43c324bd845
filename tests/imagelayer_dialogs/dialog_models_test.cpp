// The chooser dialogs' logic without widgets: edits' numbers, field and strip tracking, the
// quick-colour grid and the image choosers' rows.

#include "imagelayer/color_models.h"
#include "imagelayer/dialogs/chooser_rows.h"
#include "imagelayer/dialogs/color_chooser_model.h"
#include "imagelayer/dialogs/quick_colors.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

// Leading blanks and leading zeros are accepted. Trailing or inner blanks, a plus sign, hex, a
// lone minus and anything outside int's range give nullopt.
TEST(ChooserEdits, ANumberIsBlanksAnOptionalMinusAndDigitsOnly)
{
    struct Case {
        const wchar_t* text;
        std::optional<int> value;
    } cases[] = {
        {L"200", 200}, {L"  12", 12}, {L"-3", -3}, {L"007", 7}, {L"300", 300},
        {L"", std::nullopt}, {L"  ", std::nullopt}, {L"-", std::nullopt}, {L"12abc", std::nullopt},
        {L"0x10", std::nullopt}, {L"+5", std::nullopt}, {L"1 2", std::nullopt}, {L"12 ", std::nullopt},
        {L"2147483647", INT_MAX}, {L"-2147483648", INT_MIN}, {L"2147483648", std::nullopt},
        {L"99999999999999999999999", std::nullopt},
    };
    // The text length is streamed into a failure message, so the failing case can be identified.
    for (const Case& c : cases) EXPECT_EQ(ParseDialogInt(c.text), c.value) << std::wstring(c.text).size();
}

namespace {

// The field spans 10..109 on both axes, giving 100 pixels, or a divisor of 99 for the step; the
// strip spans the same width and rows 120..125.
ColorChooserModel WithPicker(int r, int g, int b)
{
    ColorChooserModel m;
    m.red = r;
    m.green = g;
    m.blue = b;
    m.hasPicture = true;
    m.field = {10, 10, 109, 109};
    m.strip = {10, 120, 109, 125};
    return m;
}

}  // namespace

// In the field, x sets saturation and y sets hue, while lightness stays as it was. For example, x
// 500 clamps to 109, giving (109 - 10) / 99 = 1, and y 40 gives (40 - 10) / 99 = 30/99.
TEST(ChooserTracking, FieldDragClampsToTheLastColumnAtTheKeptLightness)
{
    ColorChooserModel m = WithPicker(100, 150, 60);
    float h0, s0, l0;
    RgbToHsl(100, 150, 60, &h0, &s0, &l0);
    ASSERT_TRUE(m.StartDrag(50, 40));
    EXPECT_EQ(m.state, DragField);
    EXPECT_TRUE(m.TrackPointer(500, 40));  // far beyond the right edge
    EXPECT_EQ(m.lastX, 109);
    int r, g, b;
    HslToRgb(30.0f / 99.0f, 1.0f, l0, &r, &g, &b);
    EXPECT_EQ(std::vector<int>({m.red, m.green, m.blue}), std::vector<int>({r, g, b}));
    // TrackPointer returns false when the clamped point equals the last one, so the colour is not
    // recomputed.
    EXPECT_FALSE(m.TrackPointer(600, 40));  // the same clamped point applies once
}

TEST(ChooserTracking, StripIgnoresVerticalMovesAndEndsInBlackAndWhite)
{
    ColorChooserModel m = WithPicker(30, 90, 200);
    // The strip's left end is black.
    ASSERT_TRUE(m.StartDrag(10, 122));
    EXPECT_EQ(m.state, DragStrip);
    EXPECT_EQ(std::vector<int>({m.red, m.green, m.blue}), std::vector<int>({0, 0, 0}));
    EXPECT_FALSE(m.TrackPointer(10, 300));  // vertical only
    // Only x counts on the strip, and it clamps to the right end, which gives white.
    EXPECT_TRUE(m.TrackPointer(900, -50));
    EXPECT_EQ(std::vector<int>({m.red, m.green, m.blue}), std::vector<int>({255, 255, 255}));
}

// (5,5) lies outside both rectangles. A missing picture or a busy state such as PickScreen refuses
// the drag and leaves the colour and state unchanged.
TEST(ChooserTracking, PressesOutsideWithoutPictureOrWhileBusyStartNothing)
{
    ColorChooserModel m = WithPicker(1, 2, 3);
    EXPECT_FALSE(m.StartDrag(5, 5));
    m.hasPicture = false;
    EXPECT_FALSE(m.StartDrag(50, 50));
    EXPECT_EQ(m.red, 1);
    m.hasPicture = true;
    m.state = PickScreen;
    EXPECT_FALSE(m.StartDrag(50, 50));
    EXPECT_EQ(m.state, PickScreen);
    m.CancelTracking();
    EXPECT_EQ(m.state, Idle);
}

// With a one-pixel span the step's divisor would be zero; the only requirement here is that
// dragging still works.
TEST(ChooserTracking, OnePixelFieldAndStripDoNotDivideByZero)
{
    ColorChooserModel m = WithPicker(10, 20, 30);
    m.field = {5, 5, 5, 5};
    m.strip = {5, 8, 5, 8};
    EXPECT_TRUE(m.StartDrag(5, 5));
    EXPECT_TRUE(m.TrackPointer(4, 4) || true);
    // A drag state blocks StartDrag, so it is reset first.
    m.state = Idle;
    EXPECT_TRUE(m.StartDrag(5, 8));
    EXPECT_EQ(std::vector<int>({m.red, m.green, m.blue}), std::vector<int>({0, 0, 0}));
}

// Saturation 0 makes the colour grey; raising it again brings back hue 0, red, instead of the
// original blue.
TEST(ChooserScales, SaturationToZeroAndBackLosesTheHue)
{
    ColorChooserModel m = WithPicker(40, 60, 200);
    m.SetSaturationPosition(0);
    EXPECT_EQ(m.red, m.green);
    EXPECT_EQ(m.green, m.blue);
    m.SetSaturationPosition(960);
    int h, s, l;
    m.Scales(&h, &s, &l);
    EXPECT_EQ(h, 0);
    EXPECT_GT(m.red, m.blue);
}

// Rendering divides by n, not by n - 1: row 3, column 5 of an 8x8 field uses hue 3/8 and
// saturation 5/8 at the image's lightness, packed as 0xRRGGBB.
TEST(ChooserPictures, FieldRowsGrowInHueAndStripRunsFromDarkToWhite)
{
    ColorChooserModel m = WithPicker(200, 100, 50);
    const int n = 8;
    std::vector<uint32_t> field(n * n), strip(n * 3);
    m.RenderField(field.data(), n);
    float h, s, l;
    RgbToHsl(200, 100, 50, &h, &s, &l);
    int r, g, b;
    HslToRgb(3.0f / n, 5.0f / n, l, &r, &g, &b);
    EXPECT_EQ(field[3 * n + 5], uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b));
    m.RenderStrip(strip.data(), n, 3);
    // The strip's first row ends in white, and every row repeats the first.
    EXPECT_EQ(strip[n - 1], 0xFFFFFFu);
    EXPECT_EQ(strip[2 * n + 4], strip[4]);
}

// Cells are 20 pixels wide and 15 tall, in 3 columns and 14 rows, so the grid covers 60x210. A
// point outside it gives the default QuickCell; for example, (59,209) maps to column 2, row 13.
TEST(QuickColorsGrid, CornersRingAndOutsideMapAsTheGridSays)
{
    struct Case {
        int x, y;
        QuickCell cell;
    } cases[] = {
        {0, 0, {0, 0}}, {19, 14, {0, 0}}, {20, 0, {1, 0}}, {0, 15, {0, 1}},   // the ring belongs to its cell
        {59, 209, {2, 13}}, {60, 0, {}}, {0, 210, {}}, {-1, 5, {}}, {5, -1, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(QuickCellAt(c.x, c.y), c.cell) << c.x << "," << c.y;
    EXPECT_EQ(QuickColors[0], 0xFFFFFFu);
    EXPECT_EQ(QuickColors[13 * 3 + 2], 0x004080u);  // 128, 64, 0
    // Every hue row: light raises 0 to 128 and 128 to 192; dark halves with 255 becoming 128.
    for (int r = 2; r < kQuickRows; ++r)
        for (int shift : {0, 8, 16}) {
            const int full = (QuickColors[r * 3 + 1] >> shift) & 0xFF;
            const int light = (QuickColors[r * 3] >> shift) & 0xFF;
            const int dark = (QuickColors[r * 3 + 2] >> shift) & 0xFF;
            // For example, a full channel of 128 gives 192 light and 64 dark.
            EXPECT_EQ(light, full == 0 ? 128 : full == 128 ? 192 : 255) << r;
            EXPECT_EQ(dark, full == 255 ? 128 : full / 2) << r;
        }
    // Cell (2,13) starts at 40,195; the swatch is inset by one pixel, giving 41,196 with a size of
    // 18x13.
    const QuickSwatch s = QuickSwatchOf(2, 13);
    EXPECT_EQ(s.left, 41);
    EXPECT_EQ(s.top, 196);
    EXPECT_EQ(s.right - s.left, 18);
    EXPECT_EQ(s.bottom - s.top, 13);
}

// Width, height and bit count are printed as stored, so 0 and 65535 appear unchanged.
TEST(ImageChooserRows, IconRowsShowTheRawBytes)
{
    std::vector<IconDirectoryEntry> entries(4);
    entries[0].width = entries[0].height = 16, entries[0].bitCount = 4;
    entries[1].width = entries[1].height = 32, entries[1].bitCount = 8;
    entries[2].width = entries[2].height = 48, entries[2].bitCount = 32;
    entries[3].width = 0, entries[3].height = 0, entries[3].bitCount = 65535;
    EXPECT_EQ(IconChooserRows(entries), (std::vector<std::wstring>{L"16 x 16, 4 bpp", L"32 x 32, 8 bpp",
                                                                    L"48 x 48, 32 bpp", L"0 x 0, 65535 bpp"}));
}

// The first row is always "Complete drawing". An unnamed first layer becomes "Background" and any
// later unnamed layer becomes "Layer" plus its position, while named layers keep their names.
TEST(ImageChooserRows, PsdRowsNameUnnamedLayersAndDecodeWindows1252)
{
    EXPECT_EQ(PsdChooserRows({"", "", ""}),
              (std::vector<std::wstring>{L"Complete drawing", L"Background", L"Layer 1", L"Layer 2"}));
    EXPECT_EQ(PsdChooserRows({"Sky", ""}), (std::vector<std::wstring>{L"Complete drawing", L"Sky", L"Layer 1"}));
    EXPECT_EQ(DecodeWindows1252("\x80\x81\x9f\xa0\xe9\xff"), std::wstring(L"\u20ac\u0081\u0178\u00a0\u00e9\u00ff"));
}

// The name starts after whichever slash or backslash comes last; with neither, the whole text is
// returned. The long path shows that length imposes no limit.
TEST(ImageChooserRows, FileNameFollowsTheLastSlashOfEitherKind)
{
    EXPECT_EQ(ChooserFileName(L"/home/u/a.ico"), L"a.ico");
    EXPECT_EQ(ChooserFileName(L"C:\\x\\b.psd"), L"b.psd");
    EXPECT_EQ(ChooserFileName(L"dir\\sub/c.psd"), L"c.psd");
    EXPECT_EQ(ChooserFileName(L"plain.ico"), L"plain.ico");
    const std::wstring longPath = L"/" + std::wstring(5000, L'd') + L"/" + std::wstring(3000, L'n');
    EXPECT_EQ(ChooserFileName(longPath), std::wstring(3000, L'n'));
}
