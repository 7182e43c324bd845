/*
 * Drives one symbol scan through the host. It checks the window against the image, counts the
 * foreground, picks the symbol colour, and loops map building and the editor until OK or a new
 * colour pixel. It then weights the template and matches and merges inside a long step. Finally it
 * asks for a tolerance and adds the kept points under an undo record that is cleared when nothing
 * is added.
 */
#include "appcore/scanning/symbol_scan_flow.h"

#include "appcore/commands/message_box.h"
#include "appcore/model/document_limits.h"
#include "appcore/scanning/scan_window.h"

#include <algorithm>
#include <new>
#include <string>

namespace {

const wchar_t* const kCanceled = L"Scan for symbols was canceled by user";
const wchar_t* const kNotFound = L"Unable to scan for symbols: symbol not found in selection";

SymbolScanOutcome OutOfMemory(SymbolScanHost& host)
{
    host.WaitCursor(false);
    host.MessageBox(L"Out of memory...", L"Error:", MB_OK | MB_ICONERROR);
    return SymbolScanOutcome::OutOfMemory;
}

// The matches scoring at most `threshold`: those the tolerance keeps.
size_t MatchesWithin(const std::vector<SymbolMatch>& matches, int threshold)
{
    return static_cast<size_t>(
        std::count_if(matches.begin(), matches.end(), [threshold](const SymbolMatch& m) { return m.score <= threshold; }));
}

// Runs `step` as the host's long step; false when it ran out of memory.
template <typename Step>
bool RunLongStepWithin(SymbolScanHost& host, Step step)
{
    try {
        host.RunLongStep(step);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::wstring FewForegroundText(int count, int total)
{
    return L"Only " + std::to_wstring(count) + L" out of the " + std::to_wstring(total) +
           L" pixels in the window are not background color. Are you sure you want to continue?";
}

}  // namespace

SymbolScanOutcome RunSymbolScan(SymbolScanHost& host, const SymbolScanInput& input)
{
    const int w = ClampScanWindow(input.w);
    const int n = 2 * w + 1;
    // A null image falls back to an empty bitmap, whose zero size fails the window test below.
    static const ImageBitmap kNoImage;
    const ImageBitmap& image = input.image ? *input.image : kNoImage;
    if (!WindowInsideImage(image.Width(), image.Height(), input.x, input.y, w)) {
        host.WaitCursor(false);
        host.MessageBox(L"Part of the window is outside of the image", L"Error:", MB_OK | MB_ICONERROR);
        return SymbolScanOutcome::OutsideImage;
    }
    const int left = input.x - w, top = input.y - w;
    const ForegroundCount foreground = CountForeground(image, left, top, n, input.background, input.tolerance);
    if (foreground.count == 0) {
        host.WaitCursor(false);
        host.MessageBox(L"Within the selection, not a single pixel was found that is not the background color. "
                        L"Unable to scan for symbols. Either increase the window size or pick another point and "
                        L"try again...",
                        L"Scan symbols:", MB_OK | MB_ICONERROR);
        host.SetStatus(kNotFound);
        return SymbolScanOutcome::NoForeground;
    }
    // Example: n 21 has 441 pixels and 441 >> 10 is 0, so no warning. n 33 has 1089 pixels and
    // warns at one foreground pixel.
    if (FewForeground(foreground.count, n)) {
        host.WaitCursor(false);
        if (host.MessageBox(FewForegroundText(foreground.count, n * n), L"Warning:",
                            MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) {
            host.SetStatus(kCanceled);
            return SymbolScanOutcome::FewForegroundCanceled;
        }
    }

    uint32_t symbol = MostFrequentColor(foreground);
    DistanceMap map;
    std::vector<int16_t> templ;
    int contrast = 0;
    // Each pass rebuilds the map with the current colour's contrast and cuts a fresh template, so
    // edits made before choosing a new colour pixel are dropped.
    for (;;) {
        contrast = SymbolContrast(input.background, symbol);
        host.WaitCursor(true);
        bool built = false;
        if (!RunLongStepWithin(host, [&] { built = map.Build(image, symbol, contrast); }) || !built)
            return OutOfMemory(host);
        templ = CutTemplate(map, left, top, n);
        host.WaitCursor(false);
        int contextPixel = 0;
        const int result = host.RunSymbolEditor(contrast, templ, n, contextPixel);
        if (result == IDOK) break;
        // An index outside the n x n template would point outside the window, so it is treated as
        // a cancel.
        if (result != kSymbolColorCommand || contextPixel < 0 || contextPixel >= n * n) {
            host.SetStatus(kCanceled);
            return SymbolScanOutcome::EditorCanceled;
        }
        map.Release();
        host.SetStatus(L"Re-evaluating with user supplied symbol color location...");
        // Example: n 21 and index 44 give column 44 % 21 = 2 and row 44 / 21 = 2, that is the
        // image pixel (left + 2, top + 2).
        symbol = ScanPixel(image, left + contextPixel % n, top + contextPixel / n);
    }
    host.WaitCursor(true);

    SymbolWeights weights;
    if (!ComputeWeights(templ, n, contrast, weights)) {
        host.WaitCursor(false);
        host.MessageBox(L"No pixel of the template is close enough to the symbol color. Unable to scan for "
                        L"symbols. Pick another reference pixel or another symbol and try again...",
                        L"Scan symbols:", MB_OK | MB_ICONERROR);
        host.SetStatus(kNotFound);
        return SymbolScanOutcome::NoInsidePixel;
    }
    const int threshold = ComputeThreshold(templ, weights.weights, contrast).threshold;
    std::vector<SymbolMatch> matches;
    // Releasing the map right after matching frees it before the merge. A bad_alloc anywhere in
    // this step becomes the out-of-memory outcome.
    if (!RunLongStepWithin(host, [&] {
            matches = MatchSymbols(map, templ, weights.weights, n, threshold);
            map.Release();
            MergeMatches(matches, n);
        }))
        return OutOfMemory(host);

    // The record is pushed before the dialog and cleared below on cancel or overflow, so it stays
    // only when points were added.
    host.PushUndo(L"scan for symbols");
    host.DeselectAll();
    host.ShowMatches(matches, threshold / 2);
    host.WaitCursor(false);
    int chosen = threshold / 2;
    const bool accepted = host.RunTolerance(matches, threshold, threshold / 2, chosen);
    // The chosen matches must fit beside the points the document holds.
    const size_t points = accepted ? host.DocumentPoints() + MatchesWithin(matches, chosen) : 0;
    const bool fits = points <= kMostDocumentPoints;
    if (accepted && fits) {
        host.WaitCursor(true);  // up to a document's worth of points join the set and its list
        host.AddPoints(matches, chosen);
        host.WaitCursor(false);
    } else
        host.ClearUndo();
    // The preview comes down on every path from here, before the final box or status.
    host.ShowMatches({}, -1);
    if (!fits) {
        host.MessageBox(TooManyPointsText(points), L"Scan symbols:", MB_OK | MB_ICONERROR);
        host.SetStatus(kTooManyPointsStatus);
        return SymbolScanOutcome::TooManyPoints;
    }
    if (accepted) {
        host.SetStatus(L"Done scanning for symbols");
        host.Sound(MB_ICONINFORMATION);
        return SymbolScanOutcome::Done;
    }
    host.SetStatus(L"Scanning symbols was aborted by user");
    host.Sound(MB_ICONERROR);
    return SymbolScanOutcome::ToleranceCanceled;
}
