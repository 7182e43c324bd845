#pragma once
#include <span>

// How a command presents itself: declared once per program, turned into one action each.

struct CommandInfo {
    int id;
    const char* menuText;   // "&Save\tCtrl+S": the part after the tab is only shown
    const char* shortcuts;  // "Ctrl+C; Ctrl+Ins" (portable key-sequence text) or ""
    const char* prompt;     // "status text\ntool tip" or ""
    const char* icon;       // resource path or ""
};

// A menu layout entry: a command id, a separator, a submenu with its title and items, or a slot
// the frame fills at run time (recent files, window list).
constexpr int kSeparator = 0;
constexpr int kSubmenu = -1;
constexpr int kRecentFilesSlot = -3;
constexpr int kWindowListSlot = -4;

struct MenuItem {
    int id;
    const char* title = nullptr;
    std::span<const MenuItem> items = {};
};

struct MenuLayout {
    const char* title;
    std::span<const MenuItem> items;
};
