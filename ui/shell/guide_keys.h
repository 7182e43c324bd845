#pragma once
// The guide's page of keys and menu paths, made from the command table when the help window
// asks for it, so that it always tells what the program does.

#include <string>
#include <vector>

struct GuideCommand {
    std::string menuPath;  // "Edit > Copy All Data", empty for a command on no menu
    std::string keys;      // "Ctrl+C; Ctrl+Ins", empty for none
    std::string what;      // the command's status prompt
};

// Every command of the table that has a menu path or keys: the menus in their order, then the
// commands reachable only by their keys. Options items that show a current value are named by
// their fixed part ("File > Options > Color tolerance").
std::vector<GuideCommand> GuideCommands();

// The menus and submenus themselves ("File", "File > Options").
std::vector<std::string> GuideMenuTitles();

// The keys outside the command table, listed on the page by hand.
struct HandKey {
    const char* keys;
    const char* what;
};
const std::vector<HandKey>& HandListedKeys();

// The page itself: HTML that marks each key with <kbd> and each menu path with the class "menu".
std::string GuideKeysPage();
