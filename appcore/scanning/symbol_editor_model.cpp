/*
 * Edits a caller-owned template of distances in place, setting single pixels or 4-connected
 * regions to the erase value after copying the whole template for a one-level undo. A vector too
 * short for width x height zeroes both sizes, so Contains rejects every index and each edit does
 * nothing.
 */
#include "appcore/scanning/symbol_editor_model.h"

#include <algorithm>

SymbolEditorModel::SymbolEditorModel(std::vector<int16_t>& templ, int width, int height, int contrast)
    : templ_(templ), width_(width), height_(height),
      eraseValue_(static_cast<int16_t>(contrast < 2 ? 1 : std::min(contrast, 32767)))
{
    if (templ_.size() < static_cast<size_t>(std::max(width_, 0)) * static_cast<size_t>(std::max(height_, 0)))
        width_ = height_ = 0;
}

int SymbolEditorModel::ZoomShiftFor(int height)
{
    // Example: height 31 gives 31 * 16 = 496, so the shift stays 4; height 40 gives 640 > 500, so
    // the shift drops to 3 (320).
    int shift = 4;
    while (shift > 0 && static_cast<long long>(height) * (1 << shift) > 500) --shift;
    return shift;
}

void SymbolEditorModel::SaveUndo(const wchar_t* name)
{
    // A new action replaces the older copy, so Undo only goes back one action.
    undoCopy_ = templ_;
    undoName_ = name;
}

void SymbolEditorModel::BeginStroke(int index)
{
    SaveUndo(L"erase pixels");
    ErasePixelOnly(index);
}

bool SymbolEditorModel::ErasePixelOnly(int index)
{
    if (!Contains(index) || Value(index) == eraseValue_) return false;
    templ_[static_cast<size_t>(index)] = eraseValue_;
    return true;
}

void SymbolEditorModel::ErasePixel(int index)
{
    SaveUndo(L"erase pixel");
    ErasePixelOnly(index);
}

void SymbolEditorModel::EraseConnected(int index)
{
    SaveUndo(L"erase connected pixels");
    if (!Contains(index)) return;
    templ_[static_cast<size_t>(index)] = eraseValue_;
    std::vector<int> stack{index};
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        const int x = i % width_, y = i / width_;
        auto visit = [&](int nx, int ny) {
            if (nx < 0 || ny < 0 || nx >= width_ || ny >= height_) return;
            int16_t& v = templ_[static_cast<size_t>(ny) * width_ + nx];
            // Values at or above the erase value stop the fill. Setting a pixel before pushing it
            // keeps it from being pushed twice.
            if (v >= eraseValue_) return;
            v = eraseValue_;
            stack.push_back(ny * width_ + nx);
        };
        visit(x - 1, y);
        visit(x + 1, y);
        visit(x, y - 1);
        visit(x, y + 1);
    }
}

bool SymbolEditorModel::Undo()
{
    if (undoCopy_.empty()) return false;
    templ_ = std::move(undoCopy_);
    // Clearing after the move leaves the copy empty, so CanUndo turns false and a second Undo
    // returns false.
    undoCopy_.clear();
    return true;
}

std::wstring SymbolEditorModel::UndoMenuText() const
{
    return CanUndo() ? L"&Undo " + undoName_ + L"\tCtrl+Z" : std::wstring(L"&Undo\tCtrl+Z");
}

uint8_t SymbolEditorModel::Grey(int16_t value) const
{
    if (value == eraseValue_) return 255;
    // Example: with erase value 300, value 150 gives 100, and 400 gives 266, which clamps to 255.
    return static_cast<uint8_t>(std::clamp(value * 200 / eraseValue_, 0, 255));
}
