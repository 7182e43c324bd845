#include "app/files/work_folder.h"

#include <cstdlib>
#include <filesystem>

WorkFolder::WorkFolder()
{
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) return;
    std::string pattern = (base / "koptra-kpd-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = std::move(pattern);
}

WorkFolder::~WorkFolder()
{
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
