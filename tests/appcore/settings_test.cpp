#include "app/core/recent_file_list.h"
#include "app/core/settings.h"
#include "memory_profile.h"

#include <gtest/gtest.h>

TEST(AppSettings, DefaultsWithoutAProfile)
{
    MemoryProfile empty;
    AppSettings s;
    s.Load(empty);
    EXPECT_EQ(s.Scroll, 25);
    EXPECT_EQ(s.Markcolor, 0x0000FFu) << "red as 0x00BBGGRR";
    EXPECT_EQ(s.Selectedcolor, 0x00C000u);
    EXPECT_EQ(s.Symbolsize, 3);
    EXPECT_EQ(s.Symbolthickness, 2);
    EXPECT_EQ(s.DefaultWindowsize, 10);
    EXPECT_EQ(s.SnapDefault, 1);
    EXPECT_EQ(s.AutoBgColor, 1);
    EXPECT_EQ(s.ColorTolerance, 77);
    EXPECT_EQ(s.TracerRecursion, 3);
    EXPECT_EQ(s.ClipFormatString, L"\\X\\t\\Y");
    EXPECT_EQ(s.FormatString, L"\\x, \\y");
    EXPECT_EQ(s.ConnectLines, 0);
    EXPECT_EQ(s.useSpline, 0);
    EXPECT_EQ(s.ZoomW, 230);
    EXPECT_EQ(s.ZoomH, 230);
    EXPECT_EQ(s.ZoomX, -1);
    EXPECT_EQ(s.ZoomY, 0);
    EXPECT_EQ(s.ZoomLevel, 5);
}

TEST(AppSettings, RoundTripAndOutOfRangeValuesKept)
{
    AppSettings written;
    written.ColorTolerance = 1000;
    written.Symbolsize = -2;
    written.Markcolor = 0x123456;
    written.FormatString = L"\\X;\\Y";
    written.ZoomLevel = 17;
    written.ZoomX = 40;
    MemoryProfile profile;
    written.Save(profile);
    EXPECT_EQ(profile.ints.at("Settings/Markcolor"), 0x123456);

    AppSettings read;
    read.Load(profile);
    EXPECT_EQ(read.ColorTolerance, 1000);
    EXPECT_EQ(read.Symbolsize, -2);
    EXPECT_EQ(read.Markcolor, 0x123456u);
    EXPECT_EQ(read.FormatString, L"\\X;\\Y");
    EXPECT_EQ(read.ZoomLevel, 17);
    EXPECT_EQ(read.ZoomX, 40);
}

TEST(AppSettings, ResetDefaultsLeavesTheMagnifierAlone)
{
    AppSettings s;
    s.Scroll = 3;
    s.useSpline = 1;
    s.ZoomW = 300;
    s.ZoomH = 280;
    s.ZoomLevel = 11;
    s.ZoomX = 7;
    s.ResetDefaults();
    EXPECT_EQ(s.Scroll, 25);
    EXPECT_EQ(s.useSpline, 0);
    EXPECT_EQ(s.ZoomW, 300);
    EXPECT_EQ(s.ZoomH, 280);
    EXPECT_EQ(s.ZoomLevel, 11);
    EXPECT_EQ(s.ZoomX, 7);
}

TEST(RecentFileList, NewestFirstNoDuplicatesAtMostEight)
{
    RecentFileList list(8);
    for (int i = 0; i < 10; ++i) list.Add(L"/f" + std::to_wstring(i));
    ASSERT_EQ(list.Entries().size(), 8u);
    EXPECT_EQ(list.Entries().front(), L"/f9");
    EXPECT_EQ(list.Entries().back(), L"/f2");
    list.Add(L"/f5");
    EXPECT_EQ(list.Entries().front(), L"/f5");
    EXPECT_EQ(list.Entries().size(), 8u);
    EXPECT_EQ(std::count(list.Entries().begin(), list.Entries().end(), L"/f5"), 1);

    MemoryProfile profile;
    list.Save(profile);
    RecentFileList again(8);
    again.Load(profile);
    EXPECT_EQ(again.Entries(), list.Entries());

    again.Remove(0);
    again.Remove(42);
    EXPECT_EQ(again.Entries().size(), 7u);
    again.Save(profile);
    EXPECT_EQ(profile.strings.at("Recent File List/File8"), L"") << "a shorter list clears the old tail";
}
