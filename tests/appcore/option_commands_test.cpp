// The Options menu over a recording host: prompts, limits, refusal order, toggles, formats,
// colours, Reset defaults and the live menu texts.

#include "appcore/commands/command_ids.h"
#include "appcore/settings/option_commands.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace {

// Stands in for the dialogs and status bar: each call appends a tagged line to log, so a test can
// compare the exact order of prompts, errors, statuses and redraws. answer and colourAnswer script
// the text and colour dialogs, and an empty optional makes that dialog report Cancel.
class RecordingHost : public OptionHost {
public:
    std::optional<std::wstring> answer;        // nullopt: Cancel
    std::vector<std::wstring> log;             // in order: "ask:", "error:", "status:", ...
    std::optional<Colorref> colourAnswer;      // nullopt: Cancel
    bool formatValid = true;

    bool AskText(const std::wstring& caption, const std::wstring& prompt, std::wstring& text) override
    {
        // The text is logged before it is overwritten, so the log shows the current value the
        // command put into the prompt.
        log.push_back(L"ask:" + caption + L"|" + prompt + L"|" + text);
        if (!answer) return false;
        text = *answer;
        return true;
    }
    void Error(const std::wstring& text) override { log.push_back(L"error:" + text); }
    void Information(const std::wstring& text, const std::wstring& caption) override
    {
        // Only the first 20 characters of the text are kept, so tests match a short stable prefix
        // such as "New default format w".
        log.push_back(L"info:" + caption + L"|" + text.substr(0, 20));
    }
    void Status(const std::wstring& text) override { log.push_back(L"status:" + text); }
    bool ChooseColor(Colorref& colour) override
    {
        // Logs the colour passed in, which is the current setting; the default marker colour shows
        // as 255.
        log.push_back(L"colour:" + std::to_wstring(colour));
        if (!colourAnswer) return false;
        colour = *colourAnswer;
        return true;
    }
    void RedrawAllViews() override { log.push_back(L"redraw"); }
    bool ValidateFormat(const std::wstring& format, int check) override
    {
        log.push_back(L"validate:" + std::to_wstring(check) + L":" + format);
        // A zero check fails here whatever formatValid says, so the formats test sees its check-0
        // call return false.
        return check && formatValid;
    }
};

}  // namespace

TEST(OptionCommands, PromptsStoreAcceptedAnswersAsTheTableSays)
{
    // field points at the setting the command writes, and stored is its expected value after the
    // answer. status is the expected status line, and redraw says whether a redraw entry must
    // follow it.
    struct Case {
        int id;
        const wchar_t* answer;
        int AppSettings::*field;
        int stored;
        const wchar_t* status;
        bool redraw;
    } cases[] = {
        {ID_OPTIONS_SCROLL, L"0x10", &AppSettings::Scroll, 16, L"New scroll value set", false},
        {ID_OPTIONS_SCROLL, L"12abc", &AppSettings::Scroll, 12, L"New scroll value set", false},
        {ID_OPTIONS_SCROLL, L"  010", &AppSettings::Scroll, 8, L"New scroll value set", false},
        {ID_OPTIONS_MARKER_SIZE, L"4", &AppSettings::Symbolsize, 2, L"New marker size set", true},
        {ID_OPTIONS_MARKER_SIZE, L"1", &AppSettings::Symbolsize, 0, L"New marker size set", true},
        {ID_OPTIONS_MARKER_THICKNESS, L"+3", &AppSettings::Symbolthickness, 3, L"New marker line thickness set", true},
        {ID_OPTIONS_DEFAULT_WINDOW_SIZE, L"10", &AppSettings::DefaultWindowsize, 10, L"New default window size set", false},
        {ID_OPTIONS_COLOR_TOLERANCE, L"50", &AppSettings::ColorTolerance, 384, L"New color tolerance set", false},
        {ID_OPTIONS_COLOR_TOLERANCE, L"10", &AppSettings::ColorTolerance, 76, L"New color tolerance set", false},
        {ID_OPTIONS_COLOR_TOLERANCE, L"1", &AppSettings::ColorTolerance, 7, L"New color tolerance set", false},
    };
    // The stored values show the parsing and scaling. "0x10" reads as hex 16, "  010" skips the
    // spaces and reads as octal 8, and "12abc" stops at the first non-digit. Marker size stores
    // half the answer, so 4 gives 2 and 1 gives 0. Tolerance stores percent * 768 / 100 truncated,
    // so 50 gives 384, 10 gives 76 and 1 gives 7.
    for (const Case& c : cases) {
        AppSettings s;
        RecordingHost host;
        host.answer = c.answer;
        ASSERT_TRUE(RunOptionCommand(c.id, s, host));
        EXPECT_EQ(s.*c.field, c.stored) << c.id << " " << std::wstring(c.answer).size();
        // The first log entry is the prompt, which the next test checks; only what follows it is
        // compared here.
        std::vector<std::wstring> tail(host.log.begin() + 1, host.log.end());
        std::vector<std::wstring> expected{std::wstring(L"status:") + c.status};
        if (c.redraw) expected.push_back(L"redraw");
        EXPECT_EQ(tail, expected) << c.id;
    }
}

TEST(OptionCommands, PromptsShowCaptionPromptAndTheCurrentValue)
{
    AppSettings s;  // defaults: scroll 25, size 3 (shows 7), thickness 2, window 10, tolerance 77 (shows 10)
    const std::vector<std::pair<int, std::wstring>> asks = {
        {ID_OPTIONS_SCROLL, L"ask:Scroll per:|Enter the new amount of pixels:|25"},
        {ID_OPTIONS_MARKER_SIZE, L"ask:Marker size:|Enter the new symbol size:|7"},
        {ID_OPTIONS_MARKER_THICKNESS, L"ask:Marker line thickness:|Enter the new line thickness:|2"},
        {ID_OPTIONS_DEFAULT_WINDOW_SIZE, L"ask:Default scan window size:|Enter the new default size for the scan window:|10"},
        {ID_OPTIONS_COLOR_TOLERANCE, L"ask:Color tolerance:|Set a new percentage for color tolerance:|10"},
    };
    for (const auto& [id, ask] : asks) {
        RecordingHost host;  // Cancel: nothing changes, nothing shows
        const AppSettings before = s;
        RunOptionCommand(id, s, host);
        // The number after the last bar is the current value as displayed: marker size shows 2 * 3
        // + 1 = 7, and tolerance shows 77 * 100 / 768 = 10.
        EXPECT_EQ(host.log, std::vector<std::wstring>{ask});
        EXPECT_EQ(s.Scroll, before.Scroll);
    }
    // Profile extremes print in 64 bits.
    s.Symbolsize = INT_MAX;
    s.ColorTolerance = INT_MAX;
    RecordingHost host;
    RunOptionCommand(ID_OPTIONS_MARKER_SIZE, s, host);
    RunOptionCommand(ID_OPTIONS_COLOR_TOLERANCE, s, host);
    // Both displayed values overflow 32-bit arithmetic: 2 * INT_MAX + 1 = 4294967295, and INT_MAX
    // * 100 exceeds int before the division by 768 gives 279620266.
    EXPECT_EQ(host.log[0], L"ask:Marker size:|Enter the new symbol size:|4294967295");
    EXPECT_EQ(host.log[1], L"ask:Color tolerance:|Set a new percentage for color tolerance:|279620266");
    // The menu text uses the same 64-bit display value as the prompt.
    EXPECT_EQ(OptionMenuText(ID_OPTIONS_MARKER_SIZE, s), L"Marker size: 4294967295 pixels...");
}

TEST(OptionCommands, RefusalsKeepTheValueAndReportInTheirOrder)
{
    struct Case {
        int id;
        const wchar_t* answer;
        const wchar_t* message;
        // Colour tolerance logs the status before the error; the other prompts listed here log the
        // error first.
        bool statusFirst;
    } cases[] = {
        {ID_OPTIONS_SCROLL, L"abc", L"Number of pixels for scrolling must be a positive integer.", false},
        {ID_OPTIONS_SCROLL, L"0", L"Number of pixels for scrolling must be a positive integer.", false},
        {ID_OPTIONS_SCROLL, L"", L"Number of pixels for scrolling must be a positive integer.", false},
        {ID_OPTIONS_SCROLL, L"   ", L"Number of pixels for scrolling must be a positive integer.", false},
        {ID_OPTIONS_SCROLL, L"99999999999", L"Number of pixels for scrolling must be a positive integer.", false},
        {ID_OPTIONS_MARKER_SIZE, L"-4", L"Marker size must be a positive integer.", false},
        {ID_OPTIONS_MARKER_THICKNESS, L"0", L"Marker line thickness must be a positive integer.", false},
        {ID_OPTIONS_DEFAULT_WINDOW_SIZE, L"9", L"Default scan window size  must be an integer of at least 10.", false},
        {ID_OPTIONS_COLOR_TOLERANCE, L"51", L"Color tolerance must be between 1 and 50 percent.", true},
        {ID_OPTIONS_COLOR_TOLERANCE, L"0", L"Color tolerance must be between 1 and 50 percent.", true},
        {ID_OPTIONS_COLOR_TOLERANCE, L"-", L"Color tolerance must be between 1 and 50 percent.", true},
    };
    // Refused answers include text without digits, zero, empty and blank answers, a number too
    // large for an int, a negative size, a window size below 10 and a lone minus sign.
    for (const Case& c : cases) {
        AppSettings s;
        const AppSettings before = s;
        RecordingHost host;
        host.answer = c.answer;
        RunOptionCommand(c.id, s, host);
        const std::wstring error = std::wstring(L"error:") + c.message;
        const std::vector<std::wstring> expected = c.statusFirst
                                                       ? std::vector<std::wstring>{L"status:Illegal value", error}
                                                       : std::vector<std::wstring>{error, L"status:Illegal value"};
        EXPECT_EQ(std::vector<std::wstring>(host.log.begin() + 1, host.log.end()), expected) << c.id;
        // Every setting is compared, not only the one the command targets, so a refusal must leave
        // all five untouched.
        EXPECT_EQ(s.Scroll, before.Scroll);
        EXPECT_EQ(s.Symbolsize, before.Symbolsize);
        EXPECT_EQ(s.Symbolthickness, before.Symbolthickness);
        EXPECT_EQ(s.DefaultWindowsize, before.DefaultWindowsize);
        EXPECT_EQ(s.ColorTolerance, before.ColorTolerance);
    }
}

TEST(OptionCommands, TogglesInvertAndSayTheNewState)
{
    struct Case {
        int id;
        int AppSettings::*field;
        const wchar_t* on;
        const wchar_t* off;
        const wchar_t* menuOn;
        const wchar_t* menuOff;
    } cases[] = {
        {ID_OPTIONS_AUTO_BG_COLOR, &AppSettings::AutoBgColor, L"Auto-set background color on",
         L"Auto-set background color off", L"Auto-set background color: yes", L"Auto-set background color: no"},
        {ID_OPTIONS_CONNECT_LINES, &AppSettings::ConnectLines, L"Connect lines by default on",
         L"Connect lines by default off", L"Connect lines by default: yes", L"Connect lines by default: no"},
        {ID_OPTIONS_SNAP_DEFAULT, &AppSettings::SnapDefault, L"Snap by default enabled", L"Snap by default disabled",
         L"Snap enabled by default: yes", L"Snap enabled by default: no"},
        {ID_OPTIONS_RESAMPLE_METHOD, &AppSettings::useSpline, L"Resampling now uses cubic spline interpolation",
         L"Resampling now uses linear interpolation", L"Resample: use cubic spline interpolation",
         L"Resample: use linear interpolation"},
    };
    for (const Case& c : cases) {
        AppSettings s;
        // Starting from 0 makes the first run switch the option on and the second switch it back
        // off.
        s.*c.field = 0;
        RecordingHost host;
        RunOptionCommand(c.id, s, host);
        EXPECT_EQ(s.*c.field, 1);
        EXPECT_EQ(OptionMenuText(c.id, s), c.menuOn);
        // The resample item shows its state in the text only; OptionChecked reports it unchecked
        // even when the flag is 1.
        EXPECT_EQ(OptionChecked(c.id, s), c.id != ID_OPTIONS_RESAMPLE_METHOD);
        RunOptionCommand(c.id, s, host);
        EXPECT_EQ(s.*c.field, 0);
        EXPECT_EQ(OptionMenuText(c.id, s), c.menuOff);
        EXPECT_FALSE(OptionChecked(c.id, s));
        // Toggles log only their two status lines, with no prompt and no redraw.
        EXPECT_EQ(host.log, (std::vector<std::wstring>{std::wstring(L"status:") + c.on, std::wstring(L"status:") + c.off}));
    }
}

TEST(OptionCommands, MenuTextsFollowTheSettings)
{
    AppSettings s;
    s.Scroll = 40;
    s.Symbolsize = 2;
    s.Symbolthickness = 3;
    s.DefaultWindowsize = 14;
    s.ColorTolerance = 384;
    EXPECT_EQ(OptionMenuText(ID_OPTIONS_SCROLL, s), L"Scroll: per 40 pixels...");
    // Marker size 2 shows 2 * 2 + 1 = 5, and tolerance 384 shows 384 * 100 / 768 = 50, the
    // inverses of the stored scaling.
    EXPECT_EQ(OptionMenuText(ID_OPTIONS_MARKER_SIZE, s), L"Marker size: 5 pixels...");
    EXPECT_EQ(OptionMenuText(ID_OPTIONS_MARKER_THICKNESS, s), L"Marker line thickness: 3 pixels...");
    EXPECT_EQ(OptionMenuText(ID_OPTIONS_DEFAULT_WINDOW_SIZE, s), L"Default scan window size: 14 pixels...");
    EXPECT_EQ(OptionMenuText(ID_OPTIONS_COLOR_TOLERANCE, s), L"Color tolerance: 50%");
    // Marker colour has no text of its own, so the call returns an empty string.
    EXPECT_EQ(OptionMenuText(ID_OPTIONS_MARKER_COLOR, s), L"");
}

TEST(OptionCommands, ColoursGoThroughTheChooser)
{
    AppSettings s;
    RecordingHost host;
    host.colourAnswer = 0x123456;
    RunOptionCommand(ID_OPTIONS_MARKER_COLOR, s, host);
    EXPECT_EQ(s.Markcolor, 0x123456u);
    // A chosen colour logs the chooser call, a status and a redraw, in that order.
    EXPECT_EQ(host.log, (std::vector<std::wstring>{L"colour:255", L"status:New color set", L"redraw"}));

    host.log.clear();
    // With colourAnswer reset the chooser cancels, so the colour stays and only the chooser call
    // is logged.
    host.colourAnswer.reset();
    const Colorref selected = s.Selectedcolor;
    RunOptionCommand(ID_OPTIONS_SELECTED_COLOR, s, host);
    EXPECT_EQ(s.Selectedcolor, selected);
    EXPECT_EQ(host.log.size(), 1u);
}

TEST(OptionCommands, FormatsShowTheInstructionsThenCheckTheAnswer)
{
    AppSettings s;
    RecordingHost host;
    host.answer = L"\\x; \\y";
    RunOptionCommand(ID_OPTIONS_SCREEN_FORMAT, s, host);
    EXPECT_EQ(s.FormatString, L"\\x; \\y");
    // The command first validates with check 0 and an empty format, whose reply here is false. It
    // then prompts with the current format and validates the answer with check 1 before storing it
    // and reporting.
    EXPECT_EQ(host.log, (std::vector<std::wstring>{
                            L"validate:0:",
                            L"ask:Default numeric format for screen:|Enter new default string format:|\\x, \\y",
                            L"validate:1:\\x; \\y", L"status:New format set",
                            L"info:New format accepted:|New default format w"}));

    host.log.clear();
    host.formatValid = false;
    host.answer = L"bad";
    RunOptionCommand(ID_OPTIONS_OUTPUT_FORMAT, s, host);
    EXPECT_EQ(s.ClipFormatString, L"\\X\\t\\Y");
    // When the answer fails validation, the log stops after validate, prompt and validate, and the
    // clipboard format keeps its default.
    EXPECT_EQ(host.log.size(), 3u);
    EXPECT_EQ(host.log[1], L"ask:Default numeric format for clipboard and file:|Enter new default string format:|\\X\\t\\Y");
}

TEST(OptionCommands, ResetDefaultsRestoresOptionsButNotTheMagnifier)
{
    AppSettings s;
    s.Scroll = 99;
    s.useSpline = 1;
    s.FormatString = L"x";
    s.ZoomLevel = 17;
    s.ZoomW = 400;
    RecordingHost host;
    RunOptionCommand(ID_OPTIONS_RESET_DEFAULTS, s, host);
    EXPECT_EQ(s.Scroll, 25);
    EXPECT_EQ(s.useSpline, 0);
    EXPECT_EQ(s.FormatString, L"\\x, \\y");
    // The magnifier settings keep their values while the option settings return to defaults, and
    // the reset makes no host call.
    EXPECT_EQ(s.ZoomLevel, 17);
    EXPECT_EQ(s.ZoomW, 400);
    EXPECT_TRUE(host.log.empty());
    // An id that is not an option command makes RunOptionCommand return false.
    EXPECT_FALSE(RunOptionCommand(ID_HELP, s, host));
}

TEST(AboutTexts, QuickReferenceEndsAtTheMarkerAndTheVersionHasFourParts)
{
    // The body ends just before the marker line and keeps the newline in front of it; without a
    // marker the text comes back whole.
    EXPECT_EQ(QuickReferenceBody("Hello\nWorld\n<<<END>>>\nhidden"), "Hello\nWorld\n");
    EXPECT_EQ(QuickReferenceBody("no marker"), "no marker");
    EXPECT_EQ(VersionLabel(0, 1, 0, 0), L"Koptra Version 0.1.0.0");
}
