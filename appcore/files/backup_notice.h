#pragma once
// A file that fails to open may have been damaged by a save killed while it wrote in place; the
// old content is then whole in the copy that save kept. The failure's box names first the newest
// copy that opens (a copy may itself be damaged: a restore cut off keeps a copy of the damaged
// file), each with when its content was saved, so the user knows which one to take.

#include <ctime>
#include <functional>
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

// The paragraph for `copies` (newest first, not empty) of which the first that opens is the one
// at `opens` (copies.size() when none does): that one with its time, the newer ones as copies
// that do not open, the older ones as older.
std::wstring CopiesParagraph(const std::vector<NamedCopy>& copies, size_t opens, const std::tm& now);

// Whether the copy at the path reads as the file it copies (a picture, a document).
using CopyReads = std::function<bool(const std::wstring& copy)>;

// `message` for the file `path` that failed to open, with the paragraph naming the copies of its
// old content that a killed save left (BackupsOf); `message` itself when there are none. The
// copies are tried with `reads` newest first, up to the first that reads.
std::wstring WithBackupsNamed(const std::wstring& message, const std::wstring& path, const CopyReads& reads);
