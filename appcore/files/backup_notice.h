#pragma once
// A file that fails to open may have been damaged by a save killed while it wrote in place; the
// old content is then whole in the copy that save kept. The failure's box names that copy.

#include <string>

// `message` for the file `path` that failed to open, with a paragraph naming the copies of its
// old content that a killed save left (BackupsOf); `message` itself when there are none.
std::wstring WithBackupsNamed(const std::wstring& message, const std::wstring& path);
