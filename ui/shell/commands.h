#pragma once
// The program's command table and its menu layout.

#include "ui/framework/command_info.h"

#include <span>

std::span<const CommandInfo> KoptraCommands();

// The menus without a document and with one.
std::span<const MenuLayout> ShortMenus();
std::span<const MenuLayout> DocumentMenus();
// Commands reachable only by their keys.
std::span<const int> KeyOnlyCommands();

// Toolbar buttons (0 a separator).
std::span<const int> GeneralToolBarButtons();
std::span<const int> DataToolBarButtons();
std::span<const int> ImageToolBarButtons();
