#pragma once
// What the status bar says after a filter preview.

#include <string>

// "Threshold: %i%%", "Background threshold: %i%%", "Color resolution: %i bits" or
// "Contrast: %i%% Brightness: %i%%"; empty for kinds without a preview.
std::wstring PreviewStatusText(int kind, int p1, int p2);
