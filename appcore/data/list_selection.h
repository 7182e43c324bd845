#pragma once
// Extended selection of a list whose selected lines live in a flags vector (one byte per line)
// rather than in the list widget, as the data-set pane's point list keeps them: a click selects
// one line, Ctrl toggles one, Shift extends from the anchor, a drag or Shift with the arrow keys
// stretches the range from the anchor. Only the lines a step touches are written, so a step on
// a list of a million lines costs its range, not the list.

#include <cstdint>
#include <vector>

class ListSelection {
public:
    // A press of the button on `line` (0 <= line < flags.size()).
    void Press(std::vector<uint8_t>& flags, int line, bool ctrl, bool shift);
    // The button held and moved onto `line`: the range from the anchor follows it. False when
    // nothing changed.
    bool DragTo(std::vector<uint8_t>& flags, int line);
    // The caret moved to `line` by a key: with Shift the range from the anchor follows it, else
    // `line` alone is selected.
    void KeyTo(std::vector<uint8_t>& flags, int line, bool shift);
    // The lines changed under the selection (a refill): the next Shift extends from `anchor`.
    void Reset(int anchor = 0);

    int Anchor() const { return anchor_; }

private:
    void SetRange(std::vector<uint8_t>& flags, int a, int b, bool fromBase);

    int anchor_ = 0;
    int last_ = -1;           // the other end of the range the last step set
    uint8_t anchorState_ = 1;  // what the range is set to
    bool keepOthers_ = false;  // Ctrl: lines outside the range keep the state of `base_`
    std::vector<uint8_t> base_;  // the flags before a Ctrl press, while it lasts
};
