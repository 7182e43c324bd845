#include "appcore/data/data_sets.h"

#include <algorithm>
#include <cwctype>

DataSets::DataSets() : sets{DataSet(1)} {}

void DataSets::SetCurrent(int index)
{
    if (index < 0 || index >= SetCount()) return;
    currentSet = index;
    selected.assign(Current().points.size(), 0);
}

bool DataSets::IsSelected(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < selected.size() && selected[index] != 0;
}

void DataSets::Select(int index, bool on)
{
    if (index >= 0 && static_cast<size_t>(index) < selected.size()) selected[index] = on ? 1 : 0;
}

void DataSets::DeselectAll() { std::fill(selected.begin(), selected.end(), 0); }

// The command states ask for these many times after each change of a million flags. Blocks of
// a fixed length are what the compiler vectorises at the release build's level.
constexpr size_t kFlagBlock = 256;

int DataSets::SelectedCount() const
{
    const uint8_t* f = selected.data();
    const size_t n = selected.size();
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
    const uint8_t* f = selected.data();
    const size_t n = selected.size();
    size_t i = 0;
    for (; i + kFlagBlock <= n; i += kFlagBlock) {
        uint8_t any = 0;
        for (size_t j = 0; j < kFlagBlock; ++j) any |= f[i + j];
        if (any != 0) return true;
    }
    for (; i < n; ++i)
        if (f[i] != 0) return true;
    return false;
}

int DataSets::AddPoint(int px, int py, double dx, double dy)
{
    const int index = Current().AddPoint(px, py, dx, dy);
    SelectOnly(index);
    return index;
}

int DataSets::AddPoints(const std::vector<DataPoint>& batch)
{
    const int index = Current().AddPoints(batch);
    if (index >= 0) SelectOnly(index);
    return index;
}

void DataSets::SelectOnly(int index)
{
    selected.assign(Current().points.size(), 0);
    selected[static_cast<size_t>(index)] = 1;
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
        return std::any_of(sets.begin(), sets.end(), [&](const DataSet& s) { return EqualNoCase(s.name, candidate); });
    };
    while (taken(DataSetName(nameCounter))) ++nameCounter;
    sets.emplace_back(nameCounter);
    SetCurrent(SetCount() - 1);
    return currentSet;
}

void DataSets::RecalculateValues(const AxisTransformation& t)
{
    for (DataSet& s : sets) s.ApplyTransformation(t);
}

void DataSets::ShiftAllPoints(int dx, int dy)
{
    for (DataSet& s : sets) s.ShiftPoints(dx, dy);
}

void DataSets::Normalize()
{
    if (sets.empty()) sets.emplace_back(1);
    if (currentSet < 0 || currentSet >= SetCount()) {
        currentSet = 0;
        selected.clear();
    }
    selected.resize(Current().points.size(), 0);
}
