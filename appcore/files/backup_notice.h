#pragma once
// A file that fails to open may have been damaged by a save killed while it wrote in place; the
// old content is then whole in the copy that save kept. The failure's box names the copies,
// newest first, each with when its content was saved, so the user knows which one to take.

#include <ctime>
#include <string>
#include <vector>

// A copy as the box names it: its path and the local time its content was saved.
struct NamedCopy {
    std::wstring path;
    std::tm saved {};
};

// When a copy's content was saved, said from `now` (local times): "14:02 today", on another day
// "3 December 2026, 14:02".
std::wstring SavedWhen(const std::tm& saved, const std::tm& now);

// The paragraph for `copies` (newest first, not empty): the newest with its time, then the older
// ones as older.
std::wstring CopiesParagraph(const std::vector<NamedCopy>& copies, const std::tm& now);

// `message` for the file `path` that failed to open, with the paragraph naming the copies of its
// old content that a killed save left (BackupsOf); `message` itself when there are none.
std::wstring WithBackupsNamed(const std::wstring& message, const std::wstring& path);
