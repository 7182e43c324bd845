#pragma once
// What an open descriptor names, as the kernel tells it: for tests that must recognise a file
// they did not open (an interposed call gets only its descriptor).

#include <string>

// The path of what the open descriptor `fd` names, or "" when it cannot be told.
std::string PathOf(int fd);
