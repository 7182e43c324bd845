/*
 * Makes a private folder under the system temporary directory with mkdtemp, and removes it with
 * all its contents when the object is destroyed. On failure path_ stays empty and reason_ holds
 * the error text.
 */
#include "app/files/work_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

WorkFolder::WorkFolder()
{
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) {
        reason_ = ec.message();
        return;
    }
    parent_ = base.string();
    std::string pattern = (base / "koptra-kpd-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = std::move(pattern);
    else reason_ = std::strerror(errno);
}

WorkFolder::~WorkFolder()
{
    // With no folder made there is nothing to remove; removal errors are ignored.
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
