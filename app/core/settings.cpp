/*
 * Fills AppSettings with its defaults and moves it to and from the profile's "Settings" section.
 * ResetDefaults gives every option its value, and the constructor calls it before anything is
 * loaded. Load then passes each field's current value as the fallback, so a key missing from the
 * profile keeps the default, or the magnifier value set in the header. Save writes every key Load
 * reads, colours as plain ints, so one Save followed by a Load restores the same values.
 */
#include "app/core/settings.h"

#include "app/core/profile.h"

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

void ReadInt(const Profile& profile, const char* key, int& value)
{
    // A key absent from the profile leaves `value` as it was: after ResetDefaults, a profile
    // without "Scroll" keeps 25.
    value = profile.GetInt(kSettingsSection, key, value);
}

void ReadColor(const Profile& profile, const char* key, Colorref& value)
{
    // The colour goes through int both ways, and Save casts the same way, so the stored number
    // reads back to the same Colorref.
    value = static_cast<Colorref>(profile.GetInt(kSettingsSection, key, static_cast<int>(value)));
}

}  // namespace

void AppSettings::Load(const Profile& profile)
{
    ClipFormatString = profile.GetString(kSettingsSection, "ClipFormatString", ClipFormatString);
    FormatString = profile.GetString(kSettingsSection, "FormatString", FormatString);
    ReadInt(profile, "Scroll", Scroll);
    ReadInt(profile, "Symbolsize", Symbolsize);
    ReadInt(profile, "Symbolthickness", Symbolthickness);
    ReadColor(profile, "Markcolor", Markcolor);
    ReadColor(profile, "Selectedcolor", Selectedcolor);
    ReadInt(profile, "DefaultWindowsize", DefaultWindowsize);
    ReadInt(profile, "AutoBgColor", AutoBgColor);
    ReadInt(profile, "ColorTolerance", ColorTolerance);
    ReadInt(profile, "SnapDefault", SnapDefault);
    ReadInt(profile, "TracerRecursion", TracerRecursion);
    ReadInt(profile, "ConnectLines", ConnectLines);
    ReadInt(profile, "useSpline", useSpline);
    // The zoom keys are read and saved like the rest, but ResetDefaults skips them, so a reset
    // keeps the last loaded magnifier.
    ReadInt(profile, "ZoomX", ZoomX);
    ReadInt(profile, "ZoomY", ZoomY);
    ReadInt(profile, "ZoomW", ZoomW);
    ReadInt(profile, "ZoomH", ZoomH);
    ReadInt(profile, "ZoomLevel", ZoomLevel);
}

void AppSettings::Save(Profile& profile) const
{
    // Binds the profile and section once, so each integer key below is one short call; the two
    // strings go through WriteString instead.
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
