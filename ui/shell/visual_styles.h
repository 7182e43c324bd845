#pragma once
// The Window Style presets: each id is a Qt style with a palette, and gives the background
// colour of the program's own dialogs and panes.

#include "appcore/settings/settings.h"

constexpr int kDefaultApplicationLook = 216;

// Applies preset `id` to the whole application and returns the dialog colour it gives;
// `current` when the preset keeps the colour it finds. An unknown id takes the classic preset.
Colorref ApplyVisualStyle(int id, Colorref current);

// The colour before any style has set one (only a stored id that no menu item offers sees it).
constexpr Colorref kInitialDialogColor = MakeColorref(0xF0, 0xF0, 0xF0);
