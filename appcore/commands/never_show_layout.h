#pragma once
// The pure part of the never-show confirmation: which buttons a message-box type shows, which
// one is the default, how many lines the message needs and where everything goes.

#include "appcore/commands/message_box.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>

struct NeverShowButtons {
    int count = 1;
    std::array<int, 3> results{};
    std::array<const wchar_t*, 3> labels{};
    const wchar_t* checkText = L"";
};

NeverShowButtons ButtonsForType(int type);
inline int IconOfType(int type) { return type & 0xF0; }
// Index of the default button (0..count-1).
int DefaultButtonOfType(int type);

// Lines the message needs in a field `fieldWidth` wide: words (cut at spaces and tabs) fill a
// line while each is narrower than the room left; every line feed adds one more line.
int EstimateLineCount(std::wstring_view text, int fieldWidth,
                      const std::function<int(std::wstring_view)>& wordWidth);

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    int Right() const { return x + width; }
    int Bottom() const { return y + height; }
    bool operator==(const Box&) const = default;
};

struct NeverShowLayoutInput {
    int iconWidth = 0, iconHeight = 0;  // 0 when the box shows no icon
    int messageWidth = 0, messageHeight = 0;
    int buttonWidth = 0, buttonHeight = 0;
    int buttonCount = 1;
    int checkWidth = 0, checkHeight = 0;
};

struct NeverShowLayout {
    Box icon, message;
    std::array<Box, 3> buttons{};
    Box check;
    int clientWidth = 0, clientHeight = 0;
};

// Margins of 10: icon at the top left, the message to its right, the buttons centred below
// (never left of the icon's edge), the check box under them.
NeverShowLayout LayOutNeverShow(const NeverShowLayoutInput& in);
