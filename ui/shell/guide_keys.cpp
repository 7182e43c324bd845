/*
 * Builds the guide's keys page from the command table: the document menus are walked depth-first
 * into rows of menu path, keys and status prompt, the key-only commands follow with empty paths,
 * and all rows are escaped and written as HTML table rows. Each public call walks the menus again,
 * so the page follows the current table with nothing cached.
 */
#include "ui/shell/guide_keys.h"

#include "ui/shell/commands.h"
#include "appcore/settings/option_commands.h"
#include "base/utf8.h"

#include <span>

namespace {

// Linear search of the table: the first row with the id wins, and an id without a row gives null,
// which every caller skips.
const CommandInfo* Find(int id)
{
    for (const CommandInfo& info : KoptraCommands())
        if (info.id == id) return &info;
    return nullptr;
}

// "&Open Image...\tCtrl+O" as the menu shows it: "Open Image...".
std::string MenuLabel(const char* text)
{
    std::string out;
    for (const char* p = text; *p && *p != '\t'; ++p) {
        // A lone '&' only marks the mnemonic and is dropped; "&&" keeps one '&', so "Save &&
        // Close" gives "Save & Close".
        if (*p == '&') {
            if (p[1] != '&') continue;
            ++p;
        }
        out.push_back(*p);
    }
    return out;
}

// Options items whose text shows a value ("Color tolerance: 10%") go by the part before it.
std::string ItemLabel(const CommandInfo& info)
{
    // Default settings suffice, as only the text before the colon is kept; an id without option
    // text gives an empty string, and the table's menu text is used instead.
    const std::wstring live = OptionMenuText(info.id, AppSettings{});
    if (live.empty()) return MenuLabel(info.menuText);
    // Without a colon, find gives npos and the whole live text is kept.
    const std::wstring fixed = live.substr(0, live.find(L':'));
    return WideToUtf8(fixed);
}

std::string Prompt(const CommandInfo& info)
{
    const std::string prompt = info.prompt;
    // Only the part before the first newline goes on the page; a prompt without a newline is kept
    // whole.
    return prompt.substr(0, prompt.find('\n'));
}

void Walk(std::span<const MenuItem> items, const std::string& path, std::vector<GuideCommand>& commands,
          std::vector<std::string>& titles)
{
    for (const MenuItem& item : items) {
        // A submenu adds its title to the path and is listed among the titles before its own
        // items, as "File > Options", so the titles come out in menu order.
        if (item.id == kSubmenu) {
            const std::string sub = path + " > " + MenuLabel(item.title);
            titles.push_back(sub);
            Walk(item.items, sub, commands, titles);
        } else if (const CommandInfo* info = item.id > 0 ? Find(item.id) : nullptr) {
            commands.push_back({path + " > " + ItemLabel(*info), info->shortcuts, Prompt(*info)});
        }
    }
}

struct Menus {
    std::vector<GuideCommand> commands;
    std::vector<std::string> titles;
};

// The document's menus hold every item of the short menus.
Menus WalkMenus()
{
    Menus menus;
    for (const MenuLayout& menu : DocumentMenus()) {
        const std::string title = MenuLabel(menu.title);
        menus.titles.push_back(title);
        Walk(menu.items, title, menus.commands, menus.titles);
    }
    // Key-only commands get an empty path, which GuideKeysPage uses to move them into their own
    // table.
    for (int id : KeyOnlyCommands())
        if (const CommandInfo* info = Find(id)) menus.commands.push_back({"", info->shortcuts, Prompt(*info)});
    return menus;
}

// Escapes the three characters that would break HTML text, so an '&' in a menu path or prompt
// shows as itself.
std::string Html(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out.push_back(c);
    }
    return out;
}

std::string Keys(const std::string& keys)
{
    std::string out;
    size_t start = 0;
    // Splits on "; ": "Ctrl+C; Ctrl+Ins" gives "<kbd>Ctrl+C</kbd> or <kbd>Ctrl+Ins</kbd>", and an
    // empty key string gives no <kbd> at all.
    while (start < keys.size()) {
        size_t end = keys.find("; ", start);
        if (end == std::string::npos) end = keys.size();
        if (!out.empty()) out += " or ";
        out += "<kbd>" + Html(keys.substr(start, end - start)) + "</kbd>";
        // Steps past the two-character separator; after the last key, end is the size, so start
        // passes it and the loop ends.
        start = end + 2;
    }
    return out;
}

void Row(std::string& page, const std::string& first, const std::string& second, const std::string& third)
{
    page += "<tr><td>" + first + "</td><td>" + second + "</td><td>" + third + "</td></tr>\n";
}

}  // namespace

// Each call walks all the menus again; GuideMenuTitles does the same.
std::vector<GuideCommand> GuideCommands() { return WalkMenus().commands; }

std::vector<std::string> GuideMenuTitles() { return WalkMenus().titles; }

const std::vector<HandKey>& HandListedKeys()
{
    static const std::vector<HandKey> keys = {
        {"Ctrl+F4", "Close the active document window"},
        {"Ctrl+Z", "In the symbol editor: undo the last change to the symbol"},
        {"Shift", "Held when the left button goes down in a data mode: drag a rectangle to select"},
        {"Ctrl", "Held while selecting: add to the selection instead of replacing it"},
    };
    return keys;
}

std::string GuideKeysPage()
{
    std::string page =
        "<html><head><title>Keys and menus</title><link rel=\"stylesheet\" type=\"text/css\" href=\"guide.css\"></head><body>\n"
        "<p class=\"nav\"><a href=\"index.html\">Contents</a></p>\n"
        "<h1>Keys and menus</h1>\n"
        "<p>Every command with its menu path and its keys. Most menus appear once a picture is "
        "open; without one only File, View and Help are there. A command that does not apply at the "
        "moment is greyed out and its keys do nothing: Clear All Axis Information (Ctrl+Q), for one, "
        "works only in Set axes.</p>\n"
        "<p>Copy All Data Sets As Table copies the numbers of its table only: one line per row, the X "
        "and then each set's value separated by tabs, without the column heads its preview shows.</p>\n"
        "<table class=\"keys\">\n<tr><th>Menu</th><th>Keys</th><th>What it does</th></tr>\n";
    // Key-only rows are gathered apart and appended after the main table under their own heading,
    // ahead of the hand-listed keys.
    std::string keyOnly;
    for (const GuideCommand& command : GuideCommands()) {
        if (command.menuPath.empty()) {
            Row(keyOnly, "", Keys(command.keys), Html(command.what));
            continue;
        }
        // The menu path goes in a span of class menu; the texts are escaped here, while Keys
        // escapes each key and adds its own markup.
        Row(page, "<span class=\"menu\">" + Html(command.menuPath) + "</span>", Keys(command.keys), Html(command.what));
    }
    page += "</table>\n<h2>Keys without a menu item</h2>\n<table class=\"keys\">\n"
            "<tr><th></th><th>Keys</th><th>What it does</th></tr>\n" + keyOnly;
    for (const HandKey& key : HandListedKeys()) Row(page, "", Keys(key.keys), Html(key.what));
    page += "</table>\n</body></html>\n";
    return page;
}
