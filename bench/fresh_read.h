#pragma once
// The reference of every reader: fread into fresh memory obtained the way bitmap pixels are, of
// the size the reader must fill. Nothing that returns a new bitmap can be faster, because the
// kernel has to map and zero those pages either way.

#include "imagelayer/pixel_memory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

// The number of bytes the reference moves: the file's, or the bitmap's pixel bytes when the
// file is packed smaller than them.
inline size_t ReferenceBytes(const std::string& file, size_t pixelBytes)
{
    return std::max(static_cast<size_t>(std::filesystem::file_size(file)), pixelBytes);
}

// A file of `bytes` bytes to read from, made once per size and removed at exit.
inline const std::string& ReferenceFile(size_t bytes)
{
    struct Files {
        std::map<size_t, std::string> paths;
        ~Files()
        {
            for (const auto& [size, path] : paths) std::remove(path.c_str());
        }
    };
    static Files files;
    auto it = files.paths.find(bytes);
    if (it != files.paths.end()) return it->second;
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("koptra-bench-" + std::to_string(getpid()) + "-reference-" + std::to_string(bytes)))
                                 .string();
    const std::vector<char> content(bytes, 'x');
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    return files.paths.emplace(bytes, path).first->second;
}

// One untimed round first, so a new file's first read falls on neither side of a ratio.
inline void FreadIntoFreshPixels(benchmark::State& state, size_t bytes)
{
    const std::string& path = ReferenceFile(bytes);
    auto once = [&] {
        PixelMemory fresh = AllocatePixelMemory(bytes);
        FILE* f = std::fopen(path.c_str(), "rb");
        const size_t got = f ? std::fread(fresh.get(), 1, bytes, f) : 0;
        if (f) std::fclose(f);
        if (got != bytes) state.SkipWithError("fread failed");
        benchmark::DoNotOptimize(fresh.get());
    };
    once();
    for (auto _ : state) once();
}
