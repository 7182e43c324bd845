/*
 * Keeps the distinct match scores sorted ascending and a current threshold. The slider works on
 * the threshold shifted right by `shift_`. Slider moves shift back up, AddNext and RemoveNext step
 * to the neighbouring distinct score, and StatusText reports current as a percentage of the
 * maximum.
 */
#include "appcore/scanning/tolerance_model.h"

#include <algorithm>

ToleranceModel::ToleranceModel(const std::vector<SymbolMatch>& matches, int maximum, int start)
    : maximum_(std::max(maximum, 0)), current_(start), shift_(ShiftFor(maximum))
{
    scores_.reserve(matches.size());
    for (const SymbolMatch& m : matches) scores_.push_back(m.score);
    std::sort(scores_.begin(), scores_.end());
    scores_.erase(std::unique(scores_.begin(), scores_.end()), scores_.end());
}

int ToleranceModel::ShiftFor(int maximum)
{
    int shift = 0;
    while ((maximum >> shift) > 32000) ++shift;
    return shift;
}

std::vector<int> ToleranceModel::TickPositions() const
{
    std::vector<int> ticks;
    for (int score : scores_) {
        const int t = score >> shift_;
        // With shift 2, a score of 3 lands on position 0 and gets no tick.
        if (t == 0 || (!ticks.empty() && ticks.back() == t)) continue;
        ticks.push_back(t);
    }
    return ticks;
}

bool ToleranceModel::SliderMoved(int position)
{
    const int value = static_cast<int>(std::min<long long>(static_cast<long long>(position) << shift_, 0x7FFFFFFF));
    if (value == current_) return false;
    current_ = value;
    return true;
}

void ToleranceModel::AddNext()
{
    // upper_bound finds the first score strictly above current, so a current equal to a score
    // moves on to the next one.
    const auto next = std::upper_bound(scores_.begin(), scores_.end(), current_);
    current_ = next == scores_.end() ? maximum_ : *next;
}

void ToleranceModel::RemoveNext()
{
    const auto below = std::lower_bound(scores_.begin(), scores_.end(), current_);
    current_ = below == scores_.begin() ? 0 : *(below - 1);
}

std::wstring ToleranceModel::StatusText() const
{
    // A maximum of 0 (a template of the symbol colour only) accepts everything there is.
    const long long percent = maximum_ > 0 ? static_cast<long long>(current_) * 100 / maximum_ : 100;
    return L"Tolerance: " + std::to_wstring(percent) + L"%";
}
