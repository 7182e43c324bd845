#pragma once
// The Options menu without its dialogs: prompts, limits, messages, toggles and live menu texts
// over the settings. The host asks, reports and redraws.

#include "appcore/settings/settings.h"

#include <string>
#include <string_view>

class OptionHost {
public:
    virtual ~OptionHost() = default;
    // An input dialog with `text` as the initial answer; false on Cancel.
    virtual bool AskText(const std::wstring& caption, const std::wstring& prompt, std::wstring& text) = 0;
    // A box on the main window captioned "Error:" with the error icon.
    virtual void Error(const std::wstring& text) = 0;
    // An information box on the main window.
    virtual void Information(const std::wstring& text, const std::wstring& caption) = 0;
    virtual void Status(const std::wstring& text) = 0;
    // The colour chooser on `colour`; true when the user chose one.
    virtual bool ChooseColor(Colorref& colour) = 0;
    // Every open document redraws all its views.
    virtual void RedrawAllViews() = 0;
    // The output-format check as the user meets it (check 0: the instructions alone).
    virtual bool ValidateFormat(const std::wstring& format, int check) = 0;
};

// The menu text of an option command with the settings' current values; empty for other ids.
std::wstring OptionMenuText(int id, const AppSettings& settings);
// Whether an option toggle shows a check mark.
bool OptionChecked(int id, const AppSettings& settings);
// Runs the option command `id`; false for an id that is no option command.
bool RunOptionCommand(int id, AppSettings& settings, OptionHost& host);

// The about box's texts: the quick reference before its end marker, and the version label.
std::string QuickReferenceBody(std::string_view resource);
std::wstring VersionLabel(int major, int minor, int patch, int tweak);
