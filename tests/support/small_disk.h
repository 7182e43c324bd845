#pragma once
// A disk that fills up: a tmpfs of a given size mounted on a folder of its own (every user may
// make files there, as in /tmp), unmounted when it goes. Mounting needs root; where it is
// refused, Mounted() is false and the caller skips its rows.

#include "tests/support/temp_folder.h"

#include <sys/mount.h>

#include <filesystem>
#include <string>

class SmallDisk {
public:
    explicit SmallDisk(size_t bytes)
    {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=1777";
        mounted_ = mount("tmpfs", folder_.Root().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (mounted_) umount2(folder_.Root().c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return mounted_; }
    const std::filesystem::path& Path() const { return folder_.Root(); }

private:
    TempFolder folder_;
    bool mounted_ = false;
};
