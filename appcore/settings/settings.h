#pragma once
// The option settings of the program, kept in the profile section "Settings". Values read from
// the profile are brought into the ranges the option commands enforce on typed values, so a
// hand-edited or damaged profile cannot start a broken window.

#include "appcore/values/colorref.h"

#include <cstdint>
#include <string>

class Profile;

inline constexpr const char* kSettingsSection = "Settings";

// The smallest values the option commands take; the largest is INT_MAX unless named.
inline constexpr int kMinScroll = 1;
inline constexpr int kMinMarkerSize = 1;  // the full size typed; Symbolsize holds half of it
inline constexpr int kMinSymbolthickness = 1;
inline constexpr int kMinDefaultWindowsize = 10;
inline constexpr int kMinTolerancePercent = 1;
inline constexpr int kMaxTolerancePercent = 50;
// The stored tolerance of a percentage, on the 0..768 scale.
constexpr int ToleranceFromPercent(int percent) { return static_cast<int>(int64_t{percent} * 768 / 100); }
// The magnifier's zoom levels: small, medium and large.
inline constexpr int kZoomLevels[] = {5, 11, 17};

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
