#pragma once
// The colour chooser's state without its widgets: the colour, the HSL scales of its trackbars,
// the field and strip pictures and the tracking of the left mouse button.

#include <cstdint>
#include <optional>
#include <string_view>

enum ChooserState { Idle = 0, DragField = 1, DragStrip = 2, PickScreen = 3 };

// Inner pixels of a frame; right and bottom inclusive.
struct PickerRect {
    int left = 0, top = 0, right = -1, bottom = -1;
    bool Contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

// A number as the chooser's edits take it: optional blanks, an optional minus and decimal
// digits only; nothing else, and nothing beyond int.
std::optional<int> ParseDialogInt(std::wstring_view text);

class ColorChooserModel {
public:
    int red = 0, green = 0, blue = 0;
    ChooserState state = Idle;
    PickerRect field, strip;
    // The picture exists (field and strip can be drawn and clicked).
    bool hasPicture = false;
    int lastX = 0, lastY = 0;
    float hue = 0, saturation = 0, lightness = 0;

    // Chooser scales: hue 0..959, saturation and lightness 0..960.
    void Scales(int* h, int* s, int* l) const;
    void SetHuePosition(int position);
    void SetSaturationPosition(int position);
    void SetLightnessPosition(int position);

    // A press at (x, y): starts DragField or DragStrip when Idle with a picture and the point
    // lies in the field or strip, and applies the point. True when a drag started.
    bool StartDrag(int x, int y);
    // Applies a point of the current drag; true when the colour changed.
    bool TrackPointer(int x, int y);
    // Drag or pick ends without a release (lost mouse, deactivation).
    void CancelTracking() { state = Idle; }

    // The N x N field (hue down, saturation across, at the colour's lightness) and, in the first
    // `stripRows` rows, the strip (the colour's hue and saturation, lightness 1/N .. 1). 0x00RRGGBB,
    // rows top first.
    void RenderField(uint32_t* pixels, int n) const;
    void RenderStrip(uint32_t* pixels, int n, int stripRows) const;
};
