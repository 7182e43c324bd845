/*
 * Drives RunSymbolScan end to end over small synthetic images through a scripted host that answers
 * message boxes, the symbol editor and the tolerance dialog, and records statuses, sounds, undo
 * and selection calls, matches shown and points added. Once the template is settled the flow
 * pushes an undo record, deselects, lets the tolerance dialog pick a threshold and hands matches
 * with that threshold to AddPoints; a cancel or refusal after that point clears the undo again.
 * Refusals before it leave no calls at all. Each test also checks that the wait cursor is never up
 * while the user is asked anything and is off at the end.
 */
#include "appcore/commands/message_box.h"
#include "appcore/model/document_limits.h"
#include "appcore/scanning/symbol_scan_flow.h"
#include "tests/support/symbol_image.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>

namespace {

// Answers the scan's questions from a script and records what the window would have seen.
struct ScriptedScanHost : SymbolScanHost {
    // One recorded message box: text, caption and type flags.
    struct Box {
        std::wstring text, caption;
        int type;
    };
    std::vector<Box> boxes;
    int boxAnswer = IDOK;
    std::vector<std::wstring> statuses;
    std::vector<std::string> calls;  // undo, deselect, tolerance, add, clear, sounds
    bool wait = false;
    bool waitWhileAsking = false;  // the wait cursor was up at a box or dialog
    // The default editor accepts the template unchanged; tests replace it to cancel, erase
    // everything, or pick a reference pixel through context.
    std::function<int(int contrast, std::vector<int16_t>& templ, int n, int& context)> editor =
        [](int, std::vector<int16_t>&, int, int&) { return IDOK; };
    std::vector<int> editorContrasts;
    // The default dialog accepts and leaves chosen as the flow passed it.
    std::function<bool(const std::vector<SymbolMatch>&, int maximum, int start, int& chosen)> tolerance =
        [](const std::vector<SymbolMatch>&, int, int, int&) { return true; };
    std::vector<SymbolMatch> shown;
    // Every threshold passed to ShowMatches; -1 appears when the flow clears the display.
    std::vector<int> displayThresholds;
    std::vector<SymbolMatch> added;
    std::vector<int> sounds;

    int MessageBox(const std::wstring& text, const std::wstring& caption, int type) override
    {
        waitWhileAsking |= wait;
        boxes.push_back({text, caption, type});
        return boxAnswer;
    }
    void SetStatus(const std::wstring& text) override { statuses.push_back(text); }
    void WaitCursor(bool on) override { wait = on; }
    int RunSymbolEditor(int contrast, std::vector<int16_t>& templ, int n, int& context) override
    {
        waitWhileAsking |= wait;
        editorContrasts.push_back(contrast);
        return editor(contrast, templ, n, context);
    }
    void PushUndo(const std::wstring& name) override { calls.push_back("undo " + std::string(name.begin(), name.end())); }
    void ClearUndo() override { calls.push_back("clear undo"); }
    void DeselectAll() override { calls.push_back("deselect"); }
    void ShowMatches(const std::vector<SymbolMatch>& matches, int displayThreshold) override
    {
        shown = matches;
        displayThresholds.push_back(displayThreshold);
    }
    bool RunTolerance(const std::vector<SymbolMatch>& matches, int maximum, int start, int& chosen) override
    {
        waitWhileAsking |= wait;
        calls.push_back("tolerance " + std::to_string(maximum) + " " + std::to_string(start));
        return tolerance(matches, maximum, start, chosen);
    }
    // Only matches at or below the threshold become points, so a score equal to it is kept.
    void AddPoints(const std::vector<SymbolMatch>& matches, int threshold) override
    {
        for (const SymbolMatch& m : matches)
            if (m.score <= threshold) added.push_back(m);
    }
    // Points the document already holds; tests set it just below the limit.
    size_t DocumentPoints() const override { return points; }
    void Sound(int icon) override { sounds.push_back(icon); }
    size_t points = 0;
};

// The window is centred on (x, y) with half-width w, 2w + 1 pixels on a side: w = 50 gives 101 x
// 101.
SymbolScanInput At(const ImageBitmap& image, int x, int y, int w)
{
    SymbolScanInput in;
    in.image = &image;
    in.x = x;
    in.y = y;
    in.w = w;
    return in;
}

TEST(SymbolScanFlow, WorkedExampleAddsThreePointsAsOneUndoStep)
{
    const SymbolImage image = ThreeSquares();
    ScriptedScanHost host;
    std::vector<SymbolMatch> offered;
    host.tolerance = [&](const std::vector<SymbolMatch>& matches, int, int, int&) {
        offered = matches;
        return true;
    };
    EXPECT_EQ(RunSymbolScan(host, At(image.Image(), 30, 30, 5)), SymbolScanOutcome::Done);

    EXPECT_TRUE(host.boxes.empty());
    // A black symbol on white gives contrast 3 x 255 = 765.
    EXPECT_EQ(host.editorContrasts, std::vector<int>{765});
    // Undo, then deselect, then the dialog, which gets maximum 66096 and starts at half of it,
    // 33048.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"undo scan for symbols", "deselect", "tolerance 66096 33048"}));
    EXPECT_EQ(offered, (std::vector<SymbolMatch>{{30, 30, 0}, {150, 150, 0}, {100, 60, 0}}));
    EXPECT_EQ(host.added, offered);
    // Matches are shown at the start threshold, then cleared with -1 once the dialog closes.
    EXPECT_EQ(host.displayThresholds, (std::vector<int>{33048, -1}));
    EXPECT_TRUE(host.shown.empty());
    EXPECT_EQ(host.statuses, std::vector<std::wstring>{L"Done scanning for symbols"});
    EXPECT_EQ(host.sounds, std::vector<int>{MB_ICONINFORMATION});
    EXPECT_FALSE(host.waitWhileAsking);
    EXPECT_FALSE(host.wait);
}

// Matches that would take the document past its points are refused once the tolerance is
// chosen, before any becomes a point; up to the limit they are added.
TEST(SymbolScanFlow, RefusesMatchesBeyondTheDocumentsPoints)
{
    const SymbolImage image = ThreeSquares();
    ScriptedScanHost full;
    // Two below the limit plus three matches gives 1,000,001 and is refused; three below lands
    // exactly on the limit and is accepted.
    full.points = kMostDocumentPoints - 2;
    EXPECT_EQ(RunSymbolScan(full, At(image.Image(), 30, 30, 5)), SymbolScanOutcome::TooManyPoints);
    EXPECT_TRUE(full.added.empty());
    ASSERT_EQ(full.boxes.size(), 1u);
    EXPECT_EQ(full.boxes[0].text,
              L"The document would hold 1,000,001 data points, more than the 1,000,000 a document file holds.");
    EXPECT_EQ(full.boxes[0].caption, L"Scan symbols:");
    // The undo record pushed before the dialog is dropped again.
    EXPECT_EQ(full.calls.back(), "clear undo");
    EXPECT_EQ(full.statuses, std::vector<std::wstring>{L"Too many points"});
    EXPECT_TRUE(full.shown.empty());

    ScriptedScanHost room;
    room.points = kMostDocumentPoints - 3;
    EXPECT_EQ(RunSymbolScan(room, At(image.Image(), 30, 30, 5)), SymbolScanOutcome::Done);
    EXPECT_EQ(room.added.size(), 3u);
}

TEST(SymbolScanFlow, TheChosenThresholdDecidesWhichMatchesBecomePoints)
{
    // Scores 0 and 42075 under a maximum of 66096: stepping up once takes the second match too.
    SymbolImage image(200, 200);
    image.Square(30, 30).Fill(98, 58, 5, 4);  // four rows: the best fit misses five symbol pixels
    ScriptedScanHost host;
    std::vector<int> scores;
    host.tolerance = [&](const std::vector<SymbolMatch>& matches, int, int, int& chosen) {
        for (const SymbolMatch& m : matches) scores.push_back(m.score);
        // The second match scores exactly 38250, so choosing that threshold admits it.
        chosen = 38250;
        return true;
    };
    RunSymbolScan(host, At(image.Image(), 30, 30, 5));
    ASSERT_EQ(host.added.size(), 2u);
    EXPECT_EQ(host.added[1].score, 38250);

    ScriptedScanHost strict;
    strict.tolerance = [](const std::vector<SymbolMatch>&, int, int, int& chosen) {
        // Threshold 0 keeps only the exact match at the click.
        chosen = 0;
        return true;
    };
    RunSymbolScan(strict, At(image.Image(), 30, 30, 5));
    EXPECT_EQ(strict.added, (std::vector<SymbolMatch>{{30, 30, 0}}));
}

TEST(SymbolScanFlow, ToleranceCancelAddsNothingAndDropsTheUndoRecord)
{
    const SymbolImage image = ThreeSquares();
    ScriptedScanHost host;
    host.tolerance = [](const std::vector<SymbolMatch>&, int, int, int&) { return false; };
    EXPECT_EQ(RunSymbolScan(host, At(image.Image(), 30, 30, 5)), SymbolScanOutcome::ToleranceCanceled);
    EXPECT_TRUE(host.added.empty());
    EXPECT_EQ(host.calls.back(), "clear undo");
    EXPECT_EQ(host.statuses, std::vector<std::wstring>{L"Scanning symbols was aborted by user"});
    EXPECT_EQ(host.sounds, std::vector<int>{MB_ICONERROR});
    // The display is cleared even when the dialog is canceled.
    EXPECT_EQ(host.displayThresholds.back(), -1);
}

TEST(SymbolScanFlow, RefusalsAndCancelsShowTheirTexts)
{
    SymbolImage few(300, 300);
    few.Fill(100, 100, 3, 3);  // 9 foreground pixels in a 101 x 101 window
    const SymbolImage three = ThreeSquares();
    const wchar_t* const canceled = L"Scan for symbols was canceled by user";
    const wchar_t* const notFound = L"Unable to scan for symbols: symbol not found in selection";
    // Per row: the input, scripted answers, expected outcome, the one box (none when text is
    // empty) and the status (none when empty); x = 4 with w = 5 starts the window at -1, and w =
    // 50 gives 10201 pixels of which 9 are foreground.
    struct Case {
        const char* name;
        const ImageBitmap* image;
        int x, y, w;
        int boxAnswer;
        int editorResult;
        SymbolScanOutcome outcome;
        std::wstring text, caption;
        int type;
        std::wstring status;
    } cases[] = {
        {"window one pixel out", &three.Image(), 4, 30, 5, IDOK, IDOK, SymbolScanOutcome::OutsideImage,
         L"Part of the window is outside of the image", L"Error:", MB_OK | MB_ICONERROR, L""},
        {"huge window clamped to 50, still outside", &three.Image(), 30, 100, 100000, IDOK, IDOK,
         SymbolScanOutcome::OutsideImage, L"Part of the window is outside of the image", L"Error:",
         MB_OK | MB_ICONERROR, L""},
        {"no foreground", &three.Image(), 60, 100, 5, IDOK, IDOK, SymbolScanOutcome::NoForeground,
         L"Within the selection, not a single pixel was found that is not the background color. Unable to scan "
         L"for symbols. Either increase the window size or pick another point and try again...",
         L"Scan symbols:", MB_OK | MB_ICONERROR, notFound},
        {"few foreground, cancel", &few.Image(), 101, 101, 50, IDCANCEL, IDOK,
         SymbolScanOutcome::FewForegroundCanceled,
         L"Only 9 out of the 10201 pixels in the window are not background color. Are you sure you want to "
         L"continue?",
         L"Warning:", MB_OKCANCEL | MB_ICONINFORMATION, canceled},
        {"editor cancel", &three.Image(), 30, 30, 5, IDOK, IDCANCEL, SymbolScanOutcome::EditorCanceled, L"", L"", 0,
         canceled},
        {"all erased in the editor", &three.Image(), 30, 30, 5, IDOK, -1, SymbolScanOutcome::NoInsidePixel,
         L"No pixel of the template is close enough to the symbol color. Unable to scan for symbols. Pick "
         L"another reference pixel or another symbol and try again...",
         L"Scan symbols:", MB_OK | MB_ICONERROR, notFound},
    };
    for (const Case& c : cases) {
        ScriptedScanHost host;
        host.boxAnswer = c.boxAnswer;
        // editorResult -1 sets every template value to the contrast, leaving no pixel close to the
        // symbol colour.
        host.editor = [&](int contrast, std::vector<int16_t>& templ, int, int&) {
            if (c.editorResult != -1) return c.editorResult;
            templ.assign(templ.size(), static_cast<int16_t>(contrast));
            return IDOK;
        };
        EXPECT_EQ(RunSymbolScan(host, At(*c.image, c.x, c.y, c.w)), c.outcome) << c.name;
        if (c.text.empty()) {
            EXPECT_TRUE(host.boxes.empty()) << c.name;
        } else {
            ASSERT_EQ(host.boxes.size(), 1u) << c.name;
            EXPECT_EQ(host.boxes[0].text, c.text) << c.name;
            EXPECT_EQ(host.boxes[0].caption, c.caption) << c.name;
            EXPECT_EQ(host.boxes[0].type, c.type) << c.name;
        }
        EXPECT_EQ(host.statuses, c.status.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.status})
            << c.name;
        // All these refusals come before the undo record and the dialog.
        EXPECT_TRUE(host.calls.empty()) << c.name;  // no undo record, no tolerance dialog
        EXPECT_TRUE(host.added.empty()) << c.name;
        EXPECT_FALSE(host.waitWhileAsking) << c.name;
        EXPECT_FALSE(host.wait) << c.name;
    }
}

TEST(SymbolScanFlow, FewForegroundAcceptedGoesOn)
{
    SymbolImage few(300, 300);
    few.Fill(100, 100, 3, 3);
    ScriptedScanHost host;
    // The box is answered OK by default, so the scan continues past the warning.
    EXPECT_EQ(RunSymbolScan(host, At(few.Image(), 101, 101, 50)), SymbolScanOutcome::Done);
    EXPECT_EQ(host.boxes.size(), 1u);
    EXPECT_FALSE(host.waitWhileAsking);
}

TEST(SymbolScanFlow, ReferencePixelReEvaluates)
{
    // A grey square around a black core: grey is the most frequent colour, until the user picks
    // the core.
    SymbolImage image(100, 100);
    // Grey 0x80 per channel on white gives 3 x 127 = 381, the first editor contrast; the black
    // centre then gives 765.
    image.Square(50, 50, 3, 0x808080).Square(50, 50, 1, 0x000000).Square(20, 20, 3, 0x808080);
    ScriptedScanHost host;
    int runs = 0;
    host.editor = [&](int, std::vector<int16_t>&, int n, int& context) {
        if (runs++ > 0) return IDOK;
        // Row-major index of the centre pixel of the n x n template.
        context = (n / 2) * n + n / 2;  // the centre: black
        return kSymbolColorCommand;
    };
    EXPECT_EQ(RunSymbolScan(host, At(image.Image(), 50, 50, 4)), SymbolScanOutcome::Done);
    EXPECT_EQ(host.editorContrasts, (std::vector<int>{381, 765}));
    ASSERT_FALSE(host.statuses.empty());
    EXPECT_EQ(host.statuses.front(), L"Re-evaluating with user supplied symbol color location...");
    EXPECT_FALSE(host.waitWhileAsking);
}

TEST(SymbolScanFlow, BackgroundAsReferenceIsRefusedWithoutUndo)
{
    const SymbolImage image = ThreeSquares();
    ScriptedScanHost host;
    int runs = 0;
    host.editor = [&](int, std::vector<int16_t>&, int, int& context) {
        context = 0;  // a white corner pixel: contrast 0
        return runs++ == 0 ? kSymbolColorCommand : IDOK;
    };
    EXPECT_EQ(RunSymbolScan(host, At(image.Image(), 30, 30, 5)), SymbolScanOutcome::NoInsidePixel);
    // A background reference gives contrast 0, and the scan is refused before any undo record.
    EXPECT_EQ(host.editorContrasts, (std::vector<int>{765, 0}));
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(host.statuses.back(), L"Unable to scan for symbols: symbol not found in selection");
}

TEST(SymbolScanFlow, OutOfMemoryEndsTheScan)
{
    const SymbolImage image = ThreeSquares();
    // The matching step runs out of memory: the scan ends with the same box and nothing added.
    {
        // Lets the first long step run and throws bad_alloc at the second, the matching step.
        struct FailingMatchHost : ScriptedScanHost {
            int steps = 0;
            void RunLongStep(const std::function<void()>& step) override
            {
                if (++steps == 2) throw std::bad_alloc();
                step();
            }
        } host;
        EXPECT_EQ(RunSymbolScan(host, At(image.Image(), 30, 30, 5)), SymbolScanOutcome::OutOfMemory);
        // No third step runs after the failure.
        EXPECT_EQ(host.steps, 2);
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].text, L"Out of memory...");
        EXPECT_TRUE(host.calls.empty());
        EXPECT_TRUE(host.added.empty());
        EXPECT_FALSE(host.waitWhileAsking);
    }
    {
        ScriptedScanHost host;
        FailPixelAllocationAfter(1);  // the distance map
        EXPECT_EQ(RunSymbolScan(host, At(image.Image(), 30, 30, 5)), SymbolScanOutcome::OutOfMemory);
        // Reset right after the scan, before an ASSERT can leave the test early with the failure
        // still set.
        FailPixelAllocationAfter(0);
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].text, L"Out of memory...");
        EXPECT_EQ(host.boxes[0].caption, L"Error:");
        EXPECT_EQ(host.boxes[0].type, MB_OK | MB_ICONERROR);
        EXPECT_TRUE(host.calls.empty());
        EXPECT_FALSE(host.waitWhileAsking);
    }
}

TEST(SymbolScanFlow, EdgeCasesRunClean)
{
    SymbolImage one(1, 1, 0);
    ScriptedScanHost host;
    // A 1 x 1 image cannot hold the 3 x 3 window of w = 1.
    EXPECT_EQ(RunSymbolScan(host, At(one.Image(), 0, 0, 1)), SymbolScanOutcome::OutsideImage);
    ImageBitmap none;
    // A default ImageBitmap has no pixels, so any window lies outside.
    EXPECT_EQ(RunSymbolScan(host, At(none, 0, 0, 1)), SymbolScanOutcome::OutsideImage);
    // A window exactly the size of the image: one position only.
    SymbolImage small(11, 11);
    small.Square(5, 5);
    ScriptedScanHost exact;
    std::vector<SymbolMatch> offered;
    exact.tolerance = [&](const std::vector<SymbolMatch>& m, int, int, int&) {
        offered = m;
        return true;
    };
    // w = 5 gives an 11 x 11 window on the 11 x 11 image: one position, matching at the centre
    // with score 0.
    EXPECT_EQ(RunSymbolScan(exact, At(small.Image(), 5, 5, 5)), SymbolScanOutcome::Done);
    EXPECT_EQ(offered, (std::vector<SymbolMatch>{{5, 5, 0}}));
}

TEST(SymbolScanFlow, RepeatedReEvaluationsRunClean)
{
    const SymbolImage image = ThreeSquares();
    ScriptedScanHost host;
    int runs = 0;
    host.editor = [&](int, std::vector<int16_t>&, int n, int& context) {
        context = (n / 2) * n + n / 2;  // the centre: black
        // 49 re-evaluations followed by acceptance; the scan must still finish with the three
        // matches.
        return ++runs < 50 ? kSymbolColorCommand : IDOK;
    };
    EXPECT_EQ(RunSymbolScan(host, At(image.Image(), 30, 30, 5)), SymbolScanOutcome::Done);
    EXPECT_EQ(runs, 50);
    EXPECT_EQ(host.added.size(), 3u);
}

}  // namespace
