/*
 * Keeps a window's sets, its current set and the current set's selection flags, and stamps each
 * change of content with a revision from one counter shared by the whole process. Every writing
 * path renews the revision before it writes, so a cache keyed on Revision() is dropped before the
 * edit happens. Normalize restores the invariants after Assign and after raw edits made through
 * EditSets or EditCurrent.
 */
#include "appcore/data/data_sets.h"

#include <algorithm>
#include <atomic>
#include <cwctype>

DataSets::DataSets() : sets_{DataSet(1)} {}

uint64_t DataSets::NewRevision()
{
    // One counter for the whole process: a revision met anywhere names one content.
    static std::atomic<uint64_t> last{0};
    // Relaxed ordering is enough: only uniqueness matters, not ordering against other memory. The
    // +1 makes the first revision 1.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// revision_ is not copied; its member initializer gives the copy a fresh revision.
DataSets::DataSets(const DataSets& other)
    : sets_(other.sets_), currentSet_(other.currentSet_), selected_(other.selected_), nameCounter_(other.nameCounter_)
{
}

DataSets::DataSets(DataSets&& other) noexcept
    : sets_(std::move(other.sets_)), currentSet_(other.currentSet_), selected_(std::move(other.selected_)),
      nameCounter_(other.nameCounter_)
{
    // The moved-from object's vectors have been taken, so it gets a new revision as a changed
    // content.
    other.Renew();
}

DataSets& DataSets::operator=(const DataSets& other)
{
    // Self-assignment returns without renewing, since nothing changed.
    if (this == &other) return *this;
    sets_ = other.sets_;
    currentSet_ = other.currentSet_;
    selected_ = other.selected_;
    nameCounter_ = other.nameCounter_;
    Renew();
    return *this;
}

DataSets& DataSets::operator=(DataSets&& other) noexcept
{
    if (this == &other) return *this;
    sets_ = std::move(other.sets_);
    currentSet_ = other.currentSet_;
    selected_ = std::move(other.selected_);
    nameCounter_ = other.nameCounter_;
    Renew();
    other.Renew();
    return *this;
}

bool DataSets::operator==(const DataSets& other) const
{
    // revision_ is left out: equal contents may carry different revisions.
    return sets_ == other.sets_ && currentSet_ == other.currentSet_ && selected_ == other.selected_ &&
           nameCounter_ == other.nameCounter_;
}

std::vector<DataSet>& DataSets::EditSets()
{
    // The revision is renewed before the reference is handed out, because the caller's edit
    // follows unseen.
    Renew();
    return sets_;
}

DataSet& DataSets::EditCurrent()
{
    Renew();
    return sets_[static_cast<size_t>(currentSet_)];
}

void DataSets::SetCurrent(int index)
{
    // An index out of range returns before Renew, so the revision stays.
    if (index < 0 || index >= SetCount()) return;
    Renew();
    currentSet_ = index;
    // The flags take the new set's point count, all cleared.
    selected_.assign(Current().points.size(), 0);
}

void DataSets::Assign(std::vector<DataSet> sets, int current, std::vector<uint8_t> selected)
{
    Renew();
    sets_ = std::move(sets);
    currentSet_ = current;
    selected_ = std::move(selected);
    Normalize();
}

bool DataSets::IsSelected(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < selected_.size() && selected_[index] != 0;
}

void DataSets::Select(int index, bool on)
{
    if (index >= 0 && static_cast<size_t>(index) < selected_.size()) selected_[index] = on ? 1 : 0;
}

void DataSets::DeselectAll() { std::fill(selected_.begin(), selected_.end(), 0); }

// The command states ask for these many times after each change of a million flags. Blocks of
// a fixed length are what the compiler vectorises at the release build's level.
constexpr size_t kFlagBlock = 256;

// Counting in fixed blocks of 256 lets the inner loop vectorise; 1,000,000 flags make 3906 blocks
// and 64 tail flags.
int DataSets::SelectedCount() const
{
    const uint8_t* f = selected_.data();
    const size_t n = selected_.size();
    size_t i = 0, count = 0;
    for (; i + kFlagBlock <= n; i += kFlagBlock) {
        unsigned block = 0;
        for (size_t j = 0; j < kFlagBlock; ++j) block += f[i + j] != 0;
        count += block;
    }
    for (; i < n; ++i) count += f[i] != 0;
    return static_cast<int>(count);
}

bool DataSets::HasSelection() const
{
    const uint8_t* f = selected_.data();
    const size_t n = selected_.size();
    size_t i = 0;
    for (; i + kFlagBlock <= n; i += kFlagBlock) {
        uint8_t any = 0;
        // A block's OR is nonzero exactly when one of its flags is; the early exit is checked only
        // at block ends.
        for (size_t j = 0; j < kFlagBlock; ++j) any |= f[i + j];
        if (any != 0) return true;
    }
    for (; i < n; ++i)
        if (f[i] != 0) return true;
    return false;
}

int DataSets::AddPoint(int px, int py, double dx, double dy)
{
    // EditCurrent renews even when the pixel was held and the set did not change.
    const int index = EditCurrent().AddPoint(px, py, dx, dy);
    SelectOnly(index);
    return index;
}

int DataSets::AddPoints(const std::vector<DataPoint>& batch)
{
    const int index = EditCurrent().AddPoints(batch);
    // An empty batch leaves the selection alone, though EditCurrent has already renewed.
    if (index >= 0) SelectOnly(index);
    return index;
}

void DataSets::SelectOnly(int index)
{
    // Resizing to the new point count and clearing in one call: with 3 points and a new 4th, index
    // 3 is the only flag set among 4.
    selected_.assign(Current().points.size(), 0);
    selected_[static_cast<size_t>(index)] = 1;
}

namespace {

bool EqualNoCase(const std::wstring& a, const std::wstring& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return std::towlower(x) == std::towlower(y); });
}

}  // namespace

int DataSets::AddSet()
{
    // The counter keeps the number just used; the next new set finds that name taken.
    auto taken = [this](const std::wstring& candidate) {
        return std::any_of(sets_.begin(), sets_.end(), [&](const DataSet& s) { return EqualNoCase(s.name, candidate); });
    };
    while (taken(DataSetName(nameCounter_))) ++nameCounter_;
    EditSets().emplace_back(nameCounter_);
    // SetCurrent renews again and clears the selection for the new empty set.
    SetCurrent(SetCount() - 1);
    return currentSet_;
}

void DataSets::RecalculateValues(const AxisTransformation& t)
{
    for (DataSet& s : EditSets()) s.ApplyTransformation(t);
}

void DataSets::ShiftAllPoints(int dx, int dy)
{
    for (DataSet& s : EditSets()) s.ShiftPoints(dx, dy);
}

void DataSets::Normalize()
{
    if (sets_.empty()) {
        Renew();
        // An empty list gets "data set 1" so Current() always has a set.
        sets_.emplace_back(1);
    }
    if (currentSet_ < 0 || currentSet_ >= SetCount()) {
        Renew();
        currentSet_ = 0;
        // Flags cleared here belong to an invalid current set; the resize below then makes them
        // all unselected.
        selected_.clear();
    }
    // Missing flags are added unselected; surplus flags are cut.
    selected_.resize(Current().points.size(), 0);
}
