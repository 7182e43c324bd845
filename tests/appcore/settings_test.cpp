/*
 * Checks AppSettings against an in-memory profile: the defaults an empty profile yields, a
 * save/load round trip, how out-of-range stored numbers are brought into range on Load, and that
 * ResetDefaults spares the magnifier fields. The RecentFileList test covers the newest-first,
 * duplicate-free list of eight and its save/load through the same profile.
 */
#include "appcore/settings/recent_file_list.h"
#include "appcore/settings/settings.h"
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

TEST(AppSettings, RoundTrip)
{
    AppSettings written;
    written.ColorTolerance = 300;
    // Zero and 300 must survive a reload as written.
    written.Symbolsize = 0;
    written.Markcolor = 0x123456;
    written.FormatString = L"\\X;\\Y";
    written.ZoomLevel = 17;
    written.ZoomX = 40;
    MemoryProfile profile;
    written.Save(profile);
    // Save keys values as section/name paths, so "Settings/Markcolor" holds the raw int.
    EXPECT_EQ(profile.ints.at("Settings/Markcolor"), 0x123456);

    AppSettings read;
    read.Load(profile);
    EXPECT_EQ(read.ColorTolerance, 300);
    EXPECT_EQ(read.Symbolsize, 0);
    EXPECT_EQ(read.Markcolor, 0x123456u);
    EXPECT_EQ(read.FormatString, L"\\X;\\Y");
    EXPECT_EQ(read.ZoomLevel, 17);
    EXPECT_EQ(read.ZoomX, 40);
}

// A hand-edited profile: every number comes into the range the option commands keep typed
// values in; the magnifier's place and the unused entry have none.
TEST(AppSettings, ValuesOutOfRangeComeIntoIt)
{
    // kMin is written as -2147483647 - 1 because the literal 2147483648 does not fit in int.
    constexpr int kMax = 2147483647, kMin = -2147483647 - 1;
    struct Case {
        const char* key;
        int stored;
        // A pointer to member lets one loop read whichever field the key feeds.
        int AppSettings::* member;
        int read;
    };
    // Two policies show here: most fields clamp to a bound (Symbolsize kMax to kMax / 2,
    // ColorTolerance 1000 to 384 and 0 to 7, flags to 0 or 1), while DefaultWindowsize below range
    // and ZoomLevel above 11 fall back to their defaults 10 and 5.
    const Case cases[] = {
        {"Scroll", 0, &AppSettings::Scroll, 1},
        {"Symbolsize", kMax, &AppSettings::Symbolsize, kMax / 2},
        {"Symbolsize", -2, &AppSettings::Symbolsize, 0},
        {"Symbolthickness", kMin, &AppSettings::Symbolthickness, 1},
        {"DefaultWindowsize", -5, &AppSettings::DefaultWindowsize, 10},
        {"DefaultWindowsize", kMax, &AppSettings::DefaultWindowsize, kMax},
        {"ColorTolerance", 1000, &AppSettings::ColorTolerance, 384},
        {"ColorTolerance", 0, &AppSettings::ColorTolerance, 7},
        {"AutoBgColor", -7, &AppSettings::AutoBgColor, 1},
        {"SnapDefault", 0, &AppSettings::SnapDefault, 0},
        {"ConnectLines", kMax, &AppSettings::ConnectLines, 1},
        {"useSpline", 2, &AppSettings::useSpline, 1},
        {"ZoomW", kMax, &AppSettings::ZoomW, kMax},
        {"ZoomW", -230, &AppSettings::ZoomW, 1},
        {"ZoomH", 0, &AppSettings::ZoomH, 1},
        {"ZoomLevel", kMax, &AppSettings::ZoomLevel, 5},
        {"ZoomLevel", 12, &AppSettings::ZoomLevel, 5},
        {"ZoomLevel", 11, &AppSettings::ZoomLevel, 11},
        {"ZoomX", kMin, &AppSettings::ZoomX, kMin},
        {"TracerRecursion", -9, &AppSettings::TracerRecursion, -9},
    };
    for (const Case& c : cases) {
        MemoryProfile profile;
        profile.WriteInt(kSettingsSection, c.key, c.stored);
        AppSettings read;
        read.Load(profile);
        EXPECT_EQ(read.*c.member, c.read) << c.key << " = " << c.stored;
    }
    // -1 and 0x1000000 lie just outside 24 bits; only the bound is required, not a particular
    // replacement.
    for (int stored : {-1, 0x1000000}) {
        MemoryProfile profile;
        profile.WriteInt(kSettingsSection, "Markcolor", stored);
        profile.WriteInt(kSettingsSection, "Selectedcolor", stored);
        AppSettings read;
        read.Load(profile);
        EXPECT_LE(read.Markcolor, 0xFFFFFFu) << stored;
        EXPECT_LE(read.Selectedcolor, 0xFFFFFFu) << stored;
    }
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
    // The four magnifier fields keep their values while the others return to the defaults checked
    // above.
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
    // Capacity 8: ten adds keep /f9 down to /f2, newest first.
    RecentFileList list(8);
    for (int i = 0; i < 10; ++i) list.Add(L"/f" + std::to_wstring(i));
    ASSERT_EQ(list.Entries().size(), 8u);
    EXPECT_EQ(list.Entries().front(), L"/f9");
    EXPECT_EQ(list.Entries().back(), L"/f2");
    // Re-adding an entry moves it to the front instead of adding a copy, so the size stays 8.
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
    // An index past the end removes nothing; only Remove(0) takes effect, leaving 7.
    again.Remove(42);
    EXPECT_EQ(again.Entries().size(), 7u);
    again.Save(profile);
    // File8 is the eighth slot, which the seven-entry save must blank.
    EXPECT_EQ(profile.strings.at("Recent File List/File8"), L"") << "a shorter list clears the old tail";
}
