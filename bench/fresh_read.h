#pragma once
// The reference of every reader: fread into fresh memory obtained the way bitmap pixels are, of
// the size the reader must fill, through the open every reader pays (a regular file only, read-
// locked, a checked reader on its descriptor, asked afterwards whether it changed). Nothing that
// returns a new bitmap from a picture file can be faster: the kernel has to map and zero those
// pages either way, and a small picture's read is as much that open as its bytes.

#include "base/file_bytes.h"
#include "base/utf8.h"
#include "bench/bench_folder.h"
#include "imagelayer/formats/picture_read.h"
#include "imagelayer/pixel_memory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// The number of bytes the reference moves: the file's, or the bitmap's pixel bytes when the
// file is packed smaller than them.
inline size_t ReferenceBytes(const std::string& file, size_t pixelBytes)
{
    return std::max(static_cast<size_t>(std::filesystem::file_size(file)), pixelBytes);
}

// A file of `bytes` bytes to read from, made once per size in the benchmark's own folder.
inline const std::string& ReferenceFile(size_t bytes)
{
    static std::map<size_t, std::string> paths;
    auto it = paths.find(bytes);
    if (it != paths.end()) return it->second;
    const std::string path = BenchFolder("reference") + "/reference-" + std::to_string(bytes);
    const std::vector<char> content(bytes, 'x');
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    return paths.emplace(bytes, path).first->second;
}

// One untimed round first, so a new file's first read falls on neither side of a ratio.
inline void FreadIntoFreshPixels(benchmark::State& state, size_t bytes)
{
    const std::wstring path = Utf8ToWide(ReferenceFile(bytes));
    auto once = [&] {
        const OpenedPicture picture(path.c_str());
        PixelMemory fresh = AllocatePixelMemory(bytes);
        CheckedFileReader file(picture.Descriptor());
        if (!file.Read(fresh.get(), bytes) || picture.Changed()) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(fresh.get());
    };
    once();
    for (auto _ : state) once();
}
