#pragma once
// The whole road of one symbol scan, from the click to the points, with everything that waits
// for the user or touches the window behind a host. The window is the program's host; tests
// script one.

#include "appcore/values/colorref.h"
#include "appcore/scanning/symbol_scan.h"

#include <functional>
#include <string>
#include <vector>

// The symbol editor's answer that the chosen pixel defines the symbol colour.
constexpr int kSymbolColorCommand = 32832;

class SymbolScanHost {
public:
    virtual ~SymbolScanHost() = default;
    // `type` is a message-box style word; returns the pressed button.
    virtual int MessageBox(const std::wstring& text, const std::wstring& caption, int type) = 0;
    virtual void SetStatus(const std::wstring& text) = 0;
    // Shows or takes down the wait cursor (idempotent).
    virtual void WaitCursor(bool on) = 0;
    // The editor on the template (edited in place). Returns 1 (OK), 2 (Cancel) or
    // kSymbolColorCommand with the chosen template index in `contextPixel`.
    virtual int RunSymbolEditor(int contrast, std::vector<int16_t>& templ, int n, int& contextPixel) = 0;
    virtual void PushUndo(const std::wstring& name) = 0;
    virtual void ClearUndo() = 0;
    virtual void DeselectAll() = 0;
    // The matches the window shows, and the score up to which it draws them (-1: none).
    virtual void ShowMatches(const std::vector<SymbolMatch>& matches, int displayThreshold) = 0;
    // The tolerance dialog; true on OK with the chosen threshold in `chosen`.
    virtual bool RunTolerance(const std::vector<SymbolMatch>& matches, int maximum, int start, int& chosen) = 0;
    // Adds every match scoring at most `threshold` to the current set, in list order.
    virtual void AddPoints(const std::vector<SymbolMatch>& matches, int threshold) = 0;
    // The points the document holds, in every set of every window.
    virtual size_t DocumentPoints() const = 0;
    // A system sound by message-box icon (MB_ICONINFORMATION, MB_ICONERROR).
    virtual void Sound(int icon) = 0;
    // Runs a long computation under the wait cursor. An exception of the step reaches the caller.
    virtual void RunLongStep(const std::function<void()>& step) { step(); }
};

struct SymbolScanInput {
    const ImageBitmap* image = nullptr;
    Colorref background = kWhite;
    int tolerance = 77;  // ColorTolerance
    int x = 0;           // the clicked image pixel
    int y = 0;
    int w = 10;          // the scan window size (half-width), clamped to 1..50
};

enum class SymbolScanOutcome {
    OutOfMemory,
    OutsideImage,
    NoForeground,
    FewForegroundCanceled,
    EditorCanceled,
    NoInsidePixel,
    ToleranceCanceled,
    TooManyPoints,  // the chosen matches would take the document past its points
    Done,
};

// Runs the scan with its boxes, dialogs, undo record and points.
SymbolScanOutcome RunSymbolScan(SymbolScanHost& host, const SymbolScanInput& input);
