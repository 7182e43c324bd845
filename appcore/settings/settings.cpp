/*
 * Defines the option defaults and moves every setting to and from the profile's Settings section.
 * Load reads each value with the current one as its fallback and forces it into range. Numbers are
 * clamped, flags become 0 or 1, colours stay within 24 bits, and the zoom level must be one of the
 * menu's levels. Save writes the stored values back without checks.
 */
#include "appcore/settings/settings.h"

#include "appcore/settings/profile.h"

#include <algorithm>
#include <iterator>
#include <limits>

// The Zoom fields are left alone, so resetting the options keeps the magnifier where it was.
void AppSettings::ResetDefaults()
{
    Scroll = 25;
    Markcolor = MakeColorref(255, 0, 0);
    Selectedcolor = MakeColorref(0, 192, 0);
    Symbolsize = 3;
    Symbolthickness = 2;
    DefaultWindowsize = 10;
    SnapDefault = 1;
    AutoBgColor = 1;
    ColorTolerance = 77;
    TracerRecursion = 3;
    ClipFormatString = L"\\X\\t\\Y";
    FormatString = L"\\x, \\y";
    ConnectLines = 0;
    useSpline = 0;
}

namespace {

constexpr int kMaxInt = std::numeric_limits<int>::max();

void ReadInt(const Profile& profile, const char* key, int& value, int low = std::numeric_limits<int>::min(),
             int high = kMaxInt)
{
    // The stored value is the fallback, so a missing key keeps it before clamping.
    value = std::clamp(profile.GetInt(kSettingsSection, key, value), low, high);
}

void ReadFlag(const Profile& profile, const char* key, int& value)
{
    // Any non-zero value reads as 1, e.g. 5 becomes 1.
    value = profile.GetInt(kSettingsSection, key, value) != 0 ? 1 : 0;
}

void ReadColor(const Profile& profile, const char* key, Colorref& value)
{
    const int read = profile.GetInt(kSettingsSection, key, static_cast<int>(value));
    // Negative values clamp to 0 and anything above 0xFFFFFF to 0xFFFFFF.
    value = static_cast<Colorref>(std::clamp(read, 0, 0xFFFFFF));
}

// Anything but a level of the menu is the small one.
void ReadZoomLevel(const Profile& profile, int& value)
{
    const int read = profile.GetInt(kSettingsSection, "ZoomLevel", value);
    // A read of 11 stays 11; a value such as 8 falls back to 5.
    value = std::ranges::find(kZoomLevels, read) != std::end(kZoomLevels) ? read : kZoomLevels[0];
}

}  // namespace

void AppSettings::Load(const Profile& profile)
{
    ClipFormatString = profile.GetString(kSettingsSection, "ClipFormatString", ClipFormatString);
    FormatString = profile.GetString(kSettingsSection, "FormatString", FormatString);
    ReadInt(profile, "Scroll", Scroll, kMinScroll);
    // The bounds 0 and INT_MAX / 2 keep the shown size 2 * Symbolsize + 1 within int: 2 * (INT_MAX
    // / 2) + 1 is INT_MAX.
    ReadInt(profile, "Symbolsize", Symbolsize, kMinMarkerSize / 2, kMaxInt / 2);
    ReadInt(profile, "Symbolthickness", Symbolthickness, kMinSymbolthickness);
    ReadColor(profile, "Markcolor", Markcolor);
    ReadColor(profile, "Selectedcolor", Selectedcolor);
    ReadInt(profile, "DefaultWindowsize", DefaultWindowsize, kMinDefaultWindowsize);
    ReadFlag(profile, "AutoBgColor", AutoBgColor);
    // Clamped to 7..384, the stored form of 1 to 50 percent, matching the tolerance prompt's
    // limits.
    ReadInt(profile, "ColorTolerance", ColorTolerance, ToleranceFromPercent(kMinTolerancePercent),
            ToleranceFromPercent(kMaxTolerancePercent));
    ReadFlag(profile, "SnapDefault", SnapDefault);
    // TracerRecursion and the zoom position take no bounds.
    ReadInt(profile, "TracerRecursion", TracerRecursion);
    ReadFlag(profile, "ConnectLines", ConnectLines);
    ReadFlag(profile, "useSpline", useSpline);
    ReadInt(profile, "ZoomX", ZoomX);
    ReadInt(profile, "ZoomY", ZoomY);
    // The pane's size; the frame keeps it inside its own.
    ReadInt(profile, "ZoomW", ZoomW, 1);
    ReadInt(profile, "ZoomH", ZoomH, 1);
    ReadZoomLevel(profile, ZoomLevel);
}

void AppSettings::Save(Profile& profile) const
{
    // Values go out as stored; every range check happens on Load.
    const auto write = [&profile](const char* key, int value) {
        profile.WriteInt(kSettingsSection, key, value);
    };
    write("Scroll", Scroll);
    write("Symbolsize", Symbolsize);
    write("Symbolthickness", Symbolthickness);
    write("Markcolor", static_cast<int>(Markcolor));
    write("Selectedcolor", static_cast<int>(Selectedcolor));
    write("DefaultWindowsize", DefaultWindowsize);
    write("AutoBgColor", AutoBgColor);
    write("ColorTolerance", ColorTolerance);
    write("SnapDefault", SnapDefault);
    profile.WriteString(kSettingsSection, "ClipFormatString", ClipFormatString);
    profile.WriteString(kSettingsSection, "FormatString", FormatString);
    write("TracerRecursion", TracerRecursion);
    write("ConnectLines", ConnectLines);
    write("useSpline", useSpline);
    write("ZoomX", ZoomX);
    write("ZoomY", ZoomY);
    write("ZoomW", ZoomW);
    write("ZoomH", ZoomH);
    write("ZoomLevel", ZoomLevel);
}
