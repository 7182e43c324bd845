#include "base/files/temporary_folder.h"

#include <cstdlib>

std::string UsersTemporaryFolder()
{
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

std::string InTemporaryFolder(const std::string& folder, const std::string& reason)
{
    return "in the temporary folder \"" + folder + "\": " + reason;
}
