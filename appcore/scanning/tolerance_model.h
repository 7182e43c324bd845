#pragma once
// The tolerance dialog's model: the distinct scores of the matches, the chosen threshold, the
// slider's scale (the maximum shifted down to at most 32000 steps), stepping match by match and
// the status text.

#include "appcore/scanning/symbol_scan.h"

#include <string>
#include <vector>

class ToleranceModel {
public:
    ToleranceModel(const std::vector<SymbolMatch>& matches, int maximum, int start);

    // The fewest bits that bring the maximum down to 32000 or less.
    static int ShiftFor(int maximum);

    int Maximum() const { return maximum_; }
    int Current() const { return current_; }
    int Shift() const { return shift_; }
    const std::vector<int>& Scores() const { return scores_; }

    int SliderMaximum() const { return (maximum_ >> shift_) + 1; }
    int SliderPosition() const { return current_ >> shift_; }
    // Tick marks: each score on the slider's scale, ascending, without 0 and repeats.
    std::vector<int> TickPositions() const;

    // The slider moved: current = position << shift. True when current changed.
    bool SliderMoved(int position);
    // The next distinct score above current (else the maximum), or below it (else 0).
    void AddNext();
    void RemoveNext();

    // "Tolerance: %i%%" with current * 100 / maximum (100 for a maximum of 0).
    std::wstring StatusText() const;

private:
    std::vector<int> scores_;
    int maximum_;
    int current_;
    int shift_;
};
