#pragma once
// The process's current directory as the file dialogs and the profile use it.

#include <string>

// The current directory ending in '/'; empty when it cannot be read.
std::wstring GetWorkingDirectory();
// Makes `path` the current directory; false (and nothing changed) when it is empty or gone.
bool SetWorkingDirectory(const std::wstring& path);
