/*
 * Tests the marker-editing helpers with tables: how a typed coordinate is read, and how the
 * coordinate dialog sets up its boxes and reads them. It also covers which markers may be deleted
 * or edited, how markers are added, hit, deleted and labelled, and which help text each mode
 * shows.
 */
#include "appcore/axes/marker_editing.h"
#include "appcore/data/view_data.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

namespace {

TEST(MarkerEditingTest, TypedCoordinates)
{
    struct Case {
        const wchar_t* text;
        bool ok;
        double value;
    };
    // Reading stops at the first character that isn't part of the number, so 1,5 reads 1 and ,5
    // reads nothing. The value keeps only float precision, so 0.1 reads as the float nearest it.
    // Anything not finite as a float is refused, 1e39 among them.
    const Case cases[] = {
        {L"12.5", true, 12.5},
        {L"  12.5abc", true, 12.5},
        {L"1,5", true, 1},
        {L"-3e2", true, -300},
        {L"0.1", true, static_cast<double>(0.1f)},
        {L"3.4e38", true, static_cast<double>(3.4e38f)},  // the float's range still reads
        // Not finite as a float: refused like text without a number.
        {L"inf", false, 0},
        {L"-INFINITY", false, 0},
        {L"nan", false, 0},
        {L"1e999", false, 0},
        {L"1e39", false, 0},
        {L"-1e300", false, 0},
        {L"", false, 0},
        {L"   ", false, 0},
        {L"abc", false, 0},
        {L",5", false, 0},
    };
    for (const Case& c : cases) {
        // 42 marks the untouched value: a refusal must leave v as it was.
        double v = 42;
        EXPECT_EQ(ScanTypedCoordinate(c.text, v), c.ok) << std::wstring(c.text).c_str();
        EXPECT_EQ(v, c.ok ? c.value : 42) << std::wstring(c.text).c_str();
    }
    EXPECT_NE(static_cast<double>(0.1f), 0.1);  // only about seven digits survive
    double v = 42;
    // A hundred thousand nines lie far past a float's range and are refused.
    EXPECT_FALSE(ScanTypedCoordinate(std::wstring(100000, L'9'), v));
    EXPECT_EQ(v, 42);
}

TEST(MarkerEditingTest, DecimalPointWhateverTheLocale)
{
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // The German locale writes a decimal comma, yet reading and labels must still use the point.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 not installed";
    double v;
    EXPECT_TRUE(ScanTypedCoordinate(L"1,5", v));
    EXPECT_EQ(v, 1.0);
    EXPECT_TRUE(ScanTypedCoordinate(L"2.5", v));
    EXPECT_EQ(v, 2.5);
    AxisMarkers m;
    m.axisCount = 1;
    m.valX[0] = 1.5;
    m.valY[0] = -0.25;
    EXPECT_EQ(MarkerLabel(m, 0), L"(1.5, -0.25)");
    std::setlocale(LC_ALL, saved.c_str());
}

// The coordinate dialog: which boxes it offers, what it reads and how it refuses.
TEST(MarkerEditingTest, EnterCoordinatesTable)
{
    struct Case {
        const char* what;
        int markerCount, sepBefore;
        const wchar_t *x, *y;
        bool ok;
        int sepAfter;
        double X, Y;
        const wchar_t* message;
    };
    const wchar_t* badX = L"Invalid value: X-coordinate must be a number.";
    // X and Y start as 6 and 7, so a row that keeps them shows nothing was stored. On the first
    // marker, an empty or blank Y switches sep to 1 and stores X only, even when X then fails.
    // With sep already 1, marker 1 reads only X and marker 2 only Y, and the other box is not
    // read.
    const Case cases[] = {
        {"first marker, both values", 0, 1, L"1", L"2", true, 0, 1, 2, L""},
        {"first marker, empty Y chooses separate axes", 0, 0, L"3", L"", true, 1, 3, 7, L""},
        {"first marker, blank Y", 0, 0, L"3", L" \t ", true, 1, 3, 7, L""},
        {"first marker, letters in Y", 0, 0, L"3", L"abc", false, 0, 6, 7,
         L"Invalid value: Y-coordinate must be a number, or must be left empty to only specify X."},
        {"later marker, letters in Y", 1, 0, L"3", L"abc", false, 0, 6, 7,
         L"Invalid value: Y-coordinate must be a number."},
        {"later marker, empty Y", 2, 0, L"3", L"", false, 0, 6, 7, L"Invalid value: Y-coordinate must be a number."},
        {"letters in X", 1, 0, L"x", L"1", false, 0, 6, 7, badX},
        {"first marker, 1e999 in Y", 0, 0, L"3", L"1e999", false, 0, 6, 7,
         L"Invalid value: Y-coordinate must be a number, or must be left empty to only specify X."},
        {"later marker, nan in X", 1, 0, L"nan", L"1", false, 0, 6, 7, badX},
        {"first marker, bad X with empty Y: style still chosen", 0, 0, L"", L"", false, 1, 6, 7, badX},
        {"second X marker reads X only", 1, 1, L"12.5 apples", L"junk", true, 1, 12.5, 7, L""},
        {"Y marker reads Y only", 2, 1, L"junk", L"1,5", true, 1, 6, 1, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int sep = c.sepBefore;
        double X = 6, Y = 7;
        const EnterCoordsOutcome out = EnterCoordsRead(c.markerCount, sep, c.x, c.y, X, Y);
        EXPECT_EQ(out.ok, c.ok);
        EXPECT_EQ(sep, c.sepAfter);
        EXPECT_EQ(X, c.X);
        EXPECT_EQ(Y, c.Y);
        EXPECT_EQ(out.message, c.message);
        if (!c.ok) {
            // badY is set exactly when the refusal is about Y.
            EXPECT_EQ(out.badY, std::wstring(c.message) != badX);
        }
    }
}

TEST(MarkerEditingTest, EnterCoordinatesBoxes)
{
    EnterCoordsFields f = EnterCoordsSetup(0, 0, 0, 0);
    EXPECT_TRUE(f.xEnabled && f.yEnabled);
    EXPECT_EQ(f.xText, L"0");
    EXPECT_EQ(f.yText, L"0");
    // With separate axes the second marker offers X only and the third Y only, the other box left
    // empty; 1e20 prints as 1e+20.
    f = EnterCoordsSetup(1, 1, 2.5, 0);
    EXPECT_TRUE(f.xEnabled);
    EXPECT_FALSE(f.yEnabled);
    EXPECT_EQ(f.xText, L"2.5");
    EXPECT_EQ(f.yText, L"");
    f = EnterCoordsSetup(2, 1, 0, 1e20);
    EXPECT_FALSE(f.xEnabled);
    EXPECT_EQ(f.xText, L"");
    EXPECT_EQ(f.yText, L"1e+20");
}

TEST(MarkerEditingTest, ModifyRulesAndReading)
{
    // three holds three markers on shared axes; sep holds three on separate axes.
    AxisMarkers three;
    three.axisCount = 3;
    AxisMarkers sep;
    sep.useSepAxes = 1;
    sep.axisCount = 3;
    struct Case {
        const AxisMarkers* m;
        int index;
        bool del, x, y;
    };
    // On shared axes every marker may be deleted and both values edited. On separate axes, markers
    // 0 and 1 edit X only and can't be deleted, while marker 2 edits Y only and can be.
    const Case cases[] = {
        {&three, 0, true, true, true}, {&three, 1, true, true, true}, {&sep, 0, false, true, false},
        {&sep, 1, false, true, false}, {&sep, 2, true, false, true},
    };
    for (const Case& c : cases) {
        const MarkerEditRules r = ModifyRules(*c.m, c.index);
        EXPECT_EQ(r.deleteAllowed, c.del) << c.index;
        EXPECT_EQ(r.xEditable, c.x) << c.index;
        EXPECT_EQ(r.yEditable, c.y) << c.index;
    }
    double X = 1, Y = 2;
    // The rules of a Y-only marker ignore the bad X text and store only Y.
    EXPECT_TRUE(ModifyMarkerRead(ModifyRules(sep, 2), L"bad", L"4", X, Y).ok);
    EXPECT_EQ(X, 1);
    EXPECT_EQ(Y, 4);
    // On shared axes an empty Y is refused, and X stays 1.
    const EnterCoordsOutcome bad = ModifyMarkerRead(ModifyRules(three, 0), L"5", L"", X, Y);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.message, L"Invalid value: Y-coordinate must be a number.");
    EXPECT_EQ(X, 1);  // nothing stored on failure
}

TEST(MarkerEditingTest, AddHitDeleteAndLabels)
{
    AxisMarkers m;
    // The arguments are pixel x and y, then value x and y, as the checks after DeleteMarker show.
    AddMarker(m, 10, 10, 1, 2);
    AddMarker(m, 50, 10, 3, 4);
    AddMarker(m, 10, 50, 5, 6);
    EXPECT_TRUE(AllMarkersSet(m));
    // (14, 6) is 4 off on each axis from (10, 10), so it hits, although its straight distance of
    // about 5.7 passes the size of 5. (15, 10) is 5 off, the size itself, and misses.
    EXPECT_EQ(HitMarker(m, 14, 6, 5), 0);
    EXPECT_EQ(HitMarker(m, 15, 10, 5), -1);  // exactly the size away is no hit
    EXPECT_EQ(HitMarker(m, 50, 14, 5), 1);
    EXPECT_EQ(MarkerLabel(m, 1), L"(3, 4)");
    // The third marker moves into slot 1.
    DeleteMarker(m, 1);
    EXPECT_EQ(m.axisCount, 2);
    EXPECT_EQ(m.pixY[1], 50);
    EXPECT_EQ(m.valX[1], 5);
    // An index past the count changes nothing.
    DeleteMarker(m, 7);
    EXPECT_EQ(m.axisCount, 2);

    AxisMarkers sep;
    sep.useSepAxes = 1;
    // Separate axes keep four markers, so the fifth add is ignored.
    for (int i = 0; i < 5; ++i) AddMarker(sep, i, i, i + 0.5, i + 10);
    EXPECT_EQ(sep.axisCount, 4);
    EXPECT_EQ(MarkerLabel(sep, 1), L"X = 1.5");
    EXPECT_EQ(MarkerLabel(sep, 2), L"Y = 12");
    sep.axisCount = 9;  // a wild count never indexes past the slots
    EXPECT_EQ(HitMarker(sep, 100, 100, 5), -1);
}

TEST(MarkerEditingTest, HelpTexts)
{
    AxisMarkers m;
    // The text depends on the mode, the second argument (with 1 the axes count as accepted), the
    // marker count and whether the axes are separate. A count of 5, and the two modes without a
    // text, give no text at all.
    EXPECT_EQ(std::wstring(ModeHelpText(SetAxes, 0, m)),
              L"Zero point have been set. Three linearly independent points are required. Click in the plot to set known "
              L"coordinates. Alternatively, start with only one X-value.");
    m.axisCount = 3;
    EXPECT_EQ(std::wstring(ModeHelpText(SetAxes, 0, m)),
              L"All point have been set. Click in the plot to accept. Click in a present marker to delete or modify it.");
    m.useSepAxes = 1;
    EXPECT_EQ(std::wstring(ModeHelpText(SetAxes, 0, m)),
              L"First Y-coordinate has been set. Proceed with last Y-coordinate at same X-coord (hold Ctrl to align). "
              L"Click in a present marker to delete or modify it.");
    EXPECT_EQ(std::wstring(ModeHelpText(SetAxes, 1, m)),
              L"The axes have been accepted. Click in the image to clear the current axes.");
    m.axisCount = 5;
    EXPECT_EQ(ModeHelpText(SetAxes, 0, m), nullptr);
    EXPECT_EQ(ModeHelpText(PickBackgroundColor, 1, m), nullptr);
    EXPECT_EQ(ModeHelpText(TraceCurve, 1, m), nullptr);
    EXPECT_EQ(std::wstring(ModeHelpText(ScanForSymbols, 1, m)), L"Click on a symbol to start scanning.");
}

}  // namespace
