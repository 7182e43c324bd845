#pragma once
// A disk that fills up: a tmpfs of a given size mounted on a folder of its own (every user may
// make files there, as in /tmp), in the test program's own mount namespace, unmounted when it
// goes. Mounting needs root and that namespace; where either is refused, Mounted() is false,
// Refusal() says why and the caller skips its rows.

#include "tests/support/own_mount_namespace.h"
#include "tests/support/temp_folder.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

class SmallDisk {
public:
    explicit SmallDisk(size_t bytes)
    {
        refusal_ = MountRefusal();
        if (!refusal_.empty()) return;
        const std::string options = "size=" + std::to_string(bytes) + ",mode=1777";
        mounted_ = mount("tmpfs", folder_.Root().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
        if (!mounted_) refusal_ = std::string("no small disk here: mount: ") + std::strerror(errno);
    }
    ~SmallDisk()
    {
        if (mounted_) umount2(folder_.Root().c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Refusal() const { return refusal_; }
    const std::filesystem::path& Path() const { return folder_.Root(); }

private:
    TempFolder folder_;
    bool mounted_ = false;
    std::string refusal_;
};
