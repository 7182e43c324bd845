/*
 * Maps option command ids to their behaviour over AppSettings. Numeric options go through a table
 * of prompts: it shows the current value, parses the typed answer, checks it against the entry's
 * limits and stores it. Toggles flip a 0/1 field, and colour and format options go through the
 * host's chooser and format check. OptionMenuText and OptionChecked build menu labels and check
 * marks from the same fields. Every dialog, message and redraw goes through OptionHost, so this
 * logic runs without a window.
 */
#include "appcore/settings/option_commands.h"

#include "appcore/values/c_numbers.h"
#include "appcore/commands/command_ids.h"

#include <cstdint>

namespace {

std::wstring Num(int64_t value) { return std::to_wstring(value); }

// 64 bits, so that hand-edited profile extremes neither overflow nor wrap.
int64_t MarkerSizeShown(const AppSettings& s) { return 2 * int64_t(s.Symbolsize) + 1; }
// ColorTolerance is on a 0..768 scale; the default 77 shows as 7700 / 768 = 10 percent, truncated.
int64_t TolerancePercent(const AppSettings& s) { return int64_t(s.ColorTolerance) * 100 / 768; }

const wchar_t* YesNo(int value) { return value ? L"yes" : L"no"; }

// One numeric option: its command id, the dialog's texts, the inclusive range a typed value must
// fall in, and whether the status line is set before the error box rather than after it.
struct Prompt {
    int id;
    const wchar_t* caption;
    const wchar_t* prompt;
    const wchar_t* success;
    const wchar_t* refusal;
    int low, high;
    bool statusFirst;
};

// RunOptionCommand searches this table before its switch, so an id listed here never reaches the
// switch. Only the tolerance entry has an upper bound other than INT32_MAX, and only it sets
// statusFirst.
const Prompt kPrompts[] = {
    {ID_OPTIONS_SCROLL, L"Scroll per:", L"Enter the new amount of pixels:", L"New scroll value set",
     L"Number of pixels for scrolling must be a positive integer.", kMinScroll, INT32_MAX, false},
    {ID_OPTIONS_MARKER_SIZE, L"Marker size:", L"Enter the new symbol size:", L"New marker size set",
     L"Marker size must be a positive integer.", kMinMarkerSize, INT32_MAX, false},
    {ID_OPTIONS_MARKER_THICKNESS, L"Marker line thickness:", L"Enter the new line thickness:",
     L"New marker line thickness set", L"Marker line thickness must be a positive integer.", kMinSymbolthickness,
     INT32_MAX, false},
    {ID_OPTIONS_DEFAULT_WINDOW_SIZE, L"Default scan window size:", L"Enter the new default size for the scan window:",
     L"New default window size set", L"Default scan window size  must be an integer of at least 10.",
     kMinDefaultWindowsize, INT32_MAX, false},
    {ID_OPTIONS_COLOR_TOLERANCE, L"Color tolerance:", L"Set a new percentage for color tolerance:",
     L"New color tolerance set", L"Color tolerance must be between 1 and 50 percent.", kMinTolerancePercent,
     kMaxTolerancePercent, true},
};

// The default branch serves the tolerance entry, the one kPrompts id not named in the switch.
int64_t InitialValue(int id, const AppSettings& s)
{
    switch (id) {
    case ID_OPTIONS_SCROLL: return s.Scroll;
    case ID_OPTIONS_MARKER_SIZE: return MarkerSizeShown(s);
    case ID_OPTIONS_MARKER_THICKNESS: return s.Symbolthickness;
    case ID_OPTIONS_DEFAULT_WINDOW_SIZE: return s.DefaultWindowsize;
    default: return TolerancePercent(s);
    }
}

// The inverse of InitialValue, called only with a value already checked against the entry's range.
void Store(int id, int v, AppSettings& s)
{
    switch (id) {
    case ID_OPTIONS_SCROLL: s.Scroll = v; break;
    // Symbolsize holds half the full size: typed 7 stores 3, which shows again as 7; typed 8
    // stores 4, which shows as 9.
    case ID_OPTIONS_MARKER_SIZE: s.Symbolsize = v / 2; break;
    case ID_OPTIONS_MARKER_THICKNESS: s.Symbolthickness = v; break;
    case ID_OPTIONS_DEFAULT_WINDOW_SIZE: s.DefaultWindowsize = v; break;
    // ToleranceFromPercent maps the allowed 1..50 to 7..384, e.g. 10 percent to 76.
    default: s.ColorTolerance = ToleranceFromPercent(v); break;
    }
}

void RunPrompt(const Prompt& p, AppSettings& s, OptionHost& host)
{
    std::wstring answer = Num(InitialValue(p.id, s));
    // Cancel returns before anything is parsed or stored.
    if (!host.AskText(p.caption, p.prompt, answer)) return;
    int v = 0;
    // An answer that does not parse or falls outside [low, high] gets both an error box and the
    // status text, and nothing is stored.
    if (!ScanCInt(answer, v) || v < p.low || v > p.high) {
        if (p.statusFirst) host.Status(L"Illegal value");
        host.Error(p.refusal);
        if (!p.statusFirst) host.Status(L"Illegal value");
        return;
    }
    Store(p.id, v, s);
    host.Status(p.success);
    // Marker size and thickness change how existing marks are drawn, so every view redraws at
    // once.
    if (p.id == ID_OPTIONS_MARKER_SIZE || p.id == ID_OPTIONS_MARKER_THICKNESS) host.RedrawAllViews();
}

// Any non-zero value counts as on, so the result is 0 or 1.
void Toggle(int& value) { value = value ? 0 : 1; }

void RunFormat(bool screen, AppSettings& s, OptionHost& host)
{
    // Check 0 shows the format instructions before the input dialog opens.
    host.ValidateFormat(L"", 0);
    // `setting` refers to the field itself while the dialog edits a copy, so Cancel or a failed
    // check leaves the field unchanged.
    std::wstring& setting = screen ? s.FormatString : s.ClipFormatString;
    std::wstring answer = setting;
    if (!host.AskText(screen ? L"Default numeric format for screen:" : L"Default numeric format for clipboard and file:",
                      L"Enter new default string format:", answer))
        return;
    // Check 1 validates the answer; on failure nothing is stored and no status is set.
    if (!host.ValidateFormat(answer, 1)) return;
    setting = answer;
    host.Status(L"New format set");
    host.Information(L"New default format will apply to new document windows. You can update existing document "
                     L"windows by modifying the numeric precision for formatting or (re-)accept the axes.",
                     L"New format accepted:");
}

}  // namespace

// Labels are built from the live values, so the menu shows changes made by RunOptionCommand or a
// profile load.
std::wstring OptionMenuText(int id, const AppSettings& s)
{
    switch (id) {
    case ID_OPTIONS_SCROLL: return L"Scroll: per " + Num(s.Scroll) + L" pixels...";
    case ID_OPTIONS_MARKER_SIZE: return L"Marker size: " + Num(MarkerSizeShown(s)) + L" pixels...";
    case ID_OPTIONS_MARKER_THICKNESS: return L"Marker line thickness: " + Num(s.Symbolthickness) + L" pixels...";
    case ID_OPTIONS_DEFAULT_WINDOW_SIZE: return L"Default scan window size: " + Num(s.DefaultWindowsize) + L" pixels...";
    case ID_OPTIONS_COLOR_TOLERANCE: return L"Color tolerance: " + Num(TolerancePercent(s)) + L"%";
    case ID_OPTIONS_RESAMPLE_METHOD:
        return std::wstring(L"Resample: use ") + (s.useSpline ? L"cubic spline interpolation" : L"linear interpolation");
    case ID_OPTIONS_CONNECT_LINES: return std::wstring(L"Connect lines by default: ") + YesNo(s.ConnectLines);
    case ID_OPTIONS_SNAP_DEFAULT: return std::wstring(L"Snap enabled by default: ") + YesNo(s.SnapDefault);
    case ID_OPTIONS_AUTO_BG_COLOR: return std::wstring(L"Auto-set background color: ") + YesNo(s.AutoBgColor);
    default: return {};
    }
}

// Only the three yes/no toggles carry check marks; the resample choice shows through its menu text
// instead.
bool OptionChecked(int id, const AppSettings& s)
{
    switch (id) {
    case ID_OPTIONS_CONNECT_LINES: return s.ConnectLines != 0;
    case ID_OPTIONS_SNAP_DEFAULT: return s.SnapDefault != 0;
    case ID_OPTIONS_AUTO_BG_COLOR: return s.AutoBgColor != 0;
    default: return false;
    }
}

bool RunOptionCommand(int id, AppSettings& s, OptionHost& host)
{
    // Numeric options are handled by the prompt table; the switch below handles the rest.
    for (const Prompt& p : kPrompts)
        if (p.id == id) {
            RunPrompt(p, s, host);
            return true;
        }
    switch (id) {
    case ID_OPTIONS_MARKER_COLOR:
    case ID_OPTIONS_SELECTED_COLOR: {
        // `colour` refers to the setting itself, and ChooseColor edits it in place; a false return
        // skips the status and redraw but still counts as handled.
        Colorref& colour = id == ID_OPTIONS_MARKER_COLOR ? s.Markcolor : s.Selectedcolor;
        if (!host.ChooseColor(colour)) return true;
        host.Status(L"New color set");
        host.RedrawAllViews();
        return true;
    }
    case ID_OPTIONS_AUTO_BG_COLOR:
        Toggle(s.AutoBgColor);
        host.Status(std::wstring(L"Auto-set background color ") + (s.AutoBgColor ? L"on" : L"off"));
        return true;
    case ID_OPTIONS_CONNECT_LINES:
        Toggle(s.ConnectLines);
        host.Status(std::wstring(L"Connect lines by default ") + (s.ConnectLines ? L"on" : L"off"));
        return true;
    case ID_OPTIONS_SNAP_DEFAULT:
        Toggle(s.SnapDefault);
        host.Status(std::wstring(L"Snap by default ") + (s.SnapDefault ? L"enabled" : L"disabled"));
        return true;
    case ID_OPTIONS_RESAMPLE_METHOD:
        Toggle(s.useSpline);
        host.Status(std::wstring(L"Resampling now uses ") +
                    (s.useSpline ? L"cubic spline interpolation" : L"linear interpolation"));
        return true;
    case ID_OPTIONS_SCREEN_FORMAT:
    case ID_OPTIONS_OUTPUT_FORMAT:
        RunFormat(id == ID_OPTIONS_SCREEN_FORMAT, s, host);
        return true;
    case ID_OPTIONS_RESET_DEFAULTS:
        // No status or redraw follows, and the magnifier values are kept.
        s.ResetDefaults();
        return true;
    default:
        // false tells the caller the id is no option command.
        return false;
    }
}

std::string QuickReferenceBody(std::string_view resource)
{
    // Only the text before the first end marker is kept; a resource without the marker is kept
    // whole.
    const size_t end = resource.find("<<<END>>>");
    return std::string(end == std::string_view::npos ? resource : resource.substr(0, end));
}

std::wstring VersionLabel(int major, int minor, int patch, int tweak)
{
    // The four parts follow the label joined by dots, e.g. 1, 2, 3, 4 ends in 1.2.3.4.
    return L"Koptra Version " + Num(major) + L"." + Num(minor) + L"." + Num(patch) + L"." + Num(tweak);
}
