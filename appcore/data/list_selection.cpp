/*
 * Keeps the extended-selection state between steps. Press starts a step, setting the anchor and
 * the state its range gets, and DragTo and KeyTo move the range's far end. Each step writes its
 * range through SetRange. Under Ctrl, a copy of the flags from before the press is kept, so lines
 * a shrinking range gives up get their earlier state back; without Ctrl those lines fall to 0.
 * Reset drops that state after the lines change.
 */
#include "appcore/data/list_selection.h"

#include <algorithm>

namespace {

bool InRange(const std::vector<uint8_t>& flags, int line) { return line >= 0 && static_cast<size_t>(line) < flags.size(); }

}  // namespace

void ListSelection::SetRange(std::vector<uint8_t>& flags, int a, int b, bool fromBase)
{
    // Both ends are clamped to the list, so a range reaching past either end only touches the
    // lines that exist.
    const int lo = std::max(std::min(a, b), 0);
    const int hi = std::min(std::max(a, b), static_cast<int>(flags.size()) - 1);
    for (int i = lo; i <= hi; ++i) {
        if (!fromBase)
            flags[i] = anchorState_;
        else
            flags[i] = keepOthers_ && static_cast<size_t>(i) < base_.size() ? base_[i] : 0;
    }
}

void ListSelection::Press(std::vector<uint8_t>& flags, int line, bool ctrl, bool shift)
{
    if (!InRange(flags, line)) return;
    if (!InRange(flags, anchor_)) anchor_ = 0;
    keepOthers_ = ctrl;
    if (ctrl) {
        // The copy is what SetRange restores from when a later drag shrinks the range.
        base_ = flags;
        if (!shift) {
            anchor_ = line;
            anchorState_ = flags[line] ? 0 : 1;  // Ctrl toggles the pressed line
        } else {
            anchorState_ = flags[anchor_] ? 1 : 0;  // Ctrl+Shift gives the range the anchor's state
        }
    } else {
        base_.clear();
        // A press without Ctrl drops every earlier selection before the range is set.
        std::fill(flags.begin(), flags.end(), 0);
        anchorState_ = 1;
        if (!shift) anchor_ = line;
    }
    SetRange(flags, anchor_, line, false);
    last_ = line;
}

bool ListSelection::DragTo(std::vector<uint8_t>& flags, int line)
{
    if (!InRange(flags, line) || !InRange(flags, anchor_) || line == last_) return false;
    // The last range is undone first. With anchor 5 and last 9, a drag to 7 restores 5..9 from
    // base_ (or clears them without Ctrl), then sets 5..7.
    if (last_ >= 0) SetRange(flags, anchor_, last_, true);
    SetRange(flags, anchor_, line, false);
    last_ = line;
    return true;
}

void ListSelection::KeyTo(std::vector<uint8_t>& flags, int line, bool shift)
{
    if (!InRange(flags, line)) return;
    if (!shift) {
        Press(flags, line, false, false);
        return;
    }
    // Shift after a Ctrl press keeps the lines outside the range, as a drag does.
    if (keepOthers_ && last_ >= 0) {
        DragTo(flags, line);
        return;
    }
    // Shift alone: the range from the anchor and nothing else.
    Press(flags, line, false, true);
}

void ListSelection::Reset(int anchor)
{
    anchor_ = std::max(anchor, 0);
    last_ = -1;
    keepOthers_ = false;
    base_.clear();
    anchorState_ = 1;
}
