#pragma once
// The option settings of the program, kept in the profile section "Settings". Values read from
// the profile are used as they are; only the option commands enforce limits.

#include "app/document/colorref.h"

#include <cstdint>
#include <string>

class Profile;

inline constexpr const char* kSettingsSection = "Settings";

struct AppSettings {
    int Scroll = 0;
    Colorref Markcolor = 0;
    Colorref Selectedcolor = 0;
    int Symbolsize = 0;
    int Symbolthickness = 0;
    int DefaultWindowsize = 0;
    int SnapDefault = 0;
    int AutoBgColor = 0;
    int ColorTolerance = 0;
    int TracerRecursion = 0;
    std::wstring ClipFormatString;
    std::wstring FormatString;
    int ConnectLines = 0;
    int useSpline = 0;
    // The magnifier values: set once here, left alone by ResetDefaults.
    int ZoomW = 230;
    int ZoomH = 230;
    int ZoomX = -1;
    int ZoomY = 0;
    int ZoomLevel = 5;

    AppSettings() { ResetDefaults(); }

    // Every option back to its default; the magnifier values stay.
    void ResetDefaults();
    // Reads every setting with its current value as the fallback.
    void Load(const Profile& profile);
    void Save(Profile& profile) const;
};
