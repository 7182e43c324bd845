#pragma once
// The most-recently-used file list: newest first, no duplicates, a fixed number of entries.

#include <string>
#include <vector>

class Profile;

class RecentFileList {
public:
    explicit RecentFileList(int capacity) : capacity_(capacity) {}

    // Puts `path` first, dropping an older copy of it and whatever falls off the end.
    void Add(const std::wstring& path);
    void Remove(int index);
    const std::vector<std::wstring>& Entries() const { return entries_; }
    int Capacity() const { return capacity_; }

    // Section "Recent File List", keys "File1".."FileN"; empty entries are skipped on reading.
    void Load(const Profile& profile);
    void Save(Profile& profile) const;

private:
    int capacity_;
    std::vector<std::wstring> entries_;
};
