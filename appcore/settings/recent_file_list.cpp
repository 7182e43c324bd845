/*
 * Keeps recent paths newest first, without duplicates and trimmed to the capacity, and mirrors
 * them to numbered keys of one profile section.
 */
#include "appcore/settings/recent_file_list.h"

#include "appcore/settings/profile.h"

#include <algorithm>
#include <string>

namespace {
constexpr const char* kSection = "Recent File List";
// Index 0 maps to key File1.
std::string KeyFor(int index) { return "File" + std::to_string(index + 1); }
}  // namespace

void RecentFileList::Add(const std::wstring& path)
{
    if (path.empty()) return;
    std::erase(entries_, path);
    entries_.insert(entries_.begin(), path);
    // With capacity 4 and [a,b,c,d], adding e gives [e,a,b,c,d], trimmed to [e,a,b,c]; adding c
    // instead gives [c,a,b,d].
    if (static_cast<int>(entries_.size()) > capacity_) entries_.resize(capacity_);
}

void RecentFileList::Remove(int index)
{
    if (index >= 0 && index < static_cast<int>(entries_.size())) entries_.erase(entries_.begin() + index);
}

void RecentFileList::Load(const Profile& profile)
{
    entries_.clear();
    for (int i = 0; i < capacity_; ++i) {
        std::wstring path = profile.GetString(kSection, KeyFor(i), L"");
        // Empty and repeated entries are dropped, so later entries move up.
        if (!path.empty() && std::find(entries_.begin(), entries_.end(), path) == entries_.end())
            entries_.push_back(std::move(path));
    }
}

void RecentFileList::Save(Profile& profile) const
{
    // Unused keys are written empty, clearing entries left over from a longer list.
    for (int i = 0; i < capacity_; ++i)
        profile.WriteString(kSection, KeyFor(i), i < static_cast<int>(entries_.size()) ? entries_[i] : L"");
}
