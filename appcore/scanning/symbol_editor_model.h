#pragma once
// The symbol editor's model: the caller's template, erased pixels, connected erasing, the
// reference pixel's menu rules, a single-level undo, and how the enlarged picture looks.

#include <cstdint>
#include <string>
#include <vector>

class SymbolEditorModel {
public:
    // Edits `templ` (width x height values, owned by the caller) in place.
    SymbolEditorModel(std::vector<int16_t>& templ, int width, int height, int contrast);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // The value erased pixels take: the contrast, or 1 when the contrast is below 2.
    int16_t EraseValue() const { return eraseValue_; }
    int16_t Value(int index) const { return templ_[static_cast<size_t>(index)]; }
    bool Contains(int index) const { return index >= 0 && index < width_ * height_; }

    // Screen pixels per template pixel: 16, halved while height * zoom exceeds 500 (not below 1).
    static int ZoomShiftFor(int height);

    // An erase stroke: the undo copy is taken at its start, every pixel it passes is erased.
    void BeginStroke(int index);
    // Sets a pixel to the erase value; false when it had it already or lies outside.
    bool ErasePixelOnly(int index);
    // The context menu's actions, each with its own undo copy.
    void ErasePixel(int index);
    void EraseConnected(int index);
    bool Undo();

    bool CanUndo() const { return !undoCopy_.empty(); }
    const std::wstring& UndoName() const { return undoName_; }
    // "&Undo <name>\tCtrl+Z" while an undo copy exists, else "&Undo\tCtrl+Z".
    std::wstring UndoMenuText() const;

    // Context menu rules: erasing needs a pixel without the erase value; choosing the symbol
    // colour needs a pixel that is not the symbol colour already.
    bool EraseEnabled(int index) const { return Contains(index) && Value(index) != eraseValue_; }
    bool SymbolColorEnabled(int index) const { return Contains(index) && Value(index) != 0; }

    // The grey of a template value in the picture: white for erased pixels, else v * 200 / erase
    // value (the symbol colour black).
    uint8_t Grey(int16_t value) const;

private:
    void SaveUndo(const wchar_t* name);

    std::vector<int16_t>& templ_;
    int width_;
    int height_;
    int16_t eraseValue_;
    std::vector<int16_t> undoCopy_;
    std::wstring undoName_;
};
