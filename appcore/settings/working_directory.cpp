/*
 * Reads and sets the process's current directory as wide strings, reporting failure by an empty
 * result or false instead of an exception.
 */
#include "appcore/settings/working_directory.h"

#include "base/utf8.h"

#include <filesystem>
#include <system_error>

std::wstring GetWorkingDirectory()
{
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (error) return {};
    std::wstring text = Utf8ToWide(current.string());
    if (text.empty()) return {};
    // Appends '/' unless it is already there, e.g. /home/x becomes /home/x/.
    if (text.back() != L'/') text += L'/';
    return text;
}

bool SetWorkingDirectory(const std::wstring& path)
{
    if (path.empty()) return false;
    std::error_code error;
    std::filesystem::current_path(std::filesystem::path(WideToUtf8(path)), error);
    return !error;
}
