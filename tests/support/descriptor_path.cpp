/*
 * Reads the descriptor's /proc/self/fd link into a zeroed buffer, one byte spared so the result
 * stays terminated.
 */
#include "tests/support/descriptor_path.h"

#include <unistd.h>

#include <cstdio>

std::string PathOf(int fd)
{
    char link[64], target[4096] = {};
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    return readlink(link, target, sizeof target - 1) > 0 ? target : "";
}
