#pragma once
// The readers take paths: each fuzz input goes to a file of this process's own.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Writes the input to a per-process file in memory-backed storage and returns its wide path.
std::wstring WriteFuzzInput(const uint8_t* data, size_t size, const char* extension);

// The bytes of a file the target wrote itself (empty when it cannot be read).
std::vector<uint8_t> ReadFuzzFile(const std::wstring& path);
