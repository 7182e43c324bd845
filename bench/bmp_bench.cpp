// ReadBmpImage and WriteBmpImage of an 8000 x 6000 24-bit picture (144 MB) against plain
// fread (into fresh pixel memory) and fwrite of the same bytes, in the same folder.
#include "bench/ratio_reporter.h"

#include "imagelayer/formats/bmp_codec.h"
#include "imagelayer/pixel_memory.h"
#include "base/utf8.h"
#include "tests/support/image_path_writers.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 8000;
constexpr int kHeight = 6000;

// Built once by Shared(). It holds a temporary folder with input.bmp written from a patterned
// 24-bit picture, and a buffer the size of that file for the plain stdio benchmarks. Its
// destructor removes the folder when the static is destroyed at exit.
struct Fixture {
    std::filesystem::path folder;
    std::wstring input;
    std::wstring output;
    ImageBitmap image;
    std::vector<uint8_t> fileBytes;

    Fixture()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "koptra-bench-XXXXXX").string();
        // mkdtemp fills in the XXXXXX and creates the folder, so runs at the same time get
        // separate folders.
        folder = mkdtemp(pattern.data());
        input = Utf8ToWide((folder / "input.bmp").string());
        output = Utf8ToWide((folder / "output.bmp").string());
        image = ImageBitmap::Create(kWidth, kHeight, 24, false);
        // Keeps bits 24 to 31 of the index times a large odd constant, so the bytes vary instead
        // of being one constant fill.
        for (size_t i = 0; i < image.ImageSize(); ++i) image.Bits()[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
        ErrorText error;
        // Every read benchmark needs this file, so setup ends the process if writing it fails.
        if (!WriteBmpImage(input.c_str(), image, error)) std::abort();
        // Sized to the whole written file, header included, so fread and fwrite move the same byte
        // count as the BMP reader and writer. The contents stay zero.
        fileBytes.resize(std::filesystem::file_size(folder / "input.bmp"));
    }
    ~Fixture() { std::filesystem::remove_all(folder); }
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

void BM_ReadBmpImage(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        // A new image in each round, so every read fills fresh memory and the previous image is
        // released between rounds.
        ImageBitmap image;
        ErrorText error;
        if (!ReadBmpImage(f.input.c_str(), image, error)) state.SkipWithError("read failed");
        // Keeps the result in use so the read cannot be optimised away.
        benchmark::DoNotOptimize(image.Bits());
    }
}

// The floor for any reader that returns new pixels: the same fread into fresh memory, which the
// kernel must first map and zero.
void BM_FreadIntoFreshMemory(benchmark::State& state)
{
    Fixture& f = Shared();
    const std::string path = WideToUtf8(f.input);
    for (auto _ : state) {
        // Allocated and freed inside the loop, so every round pays the fresh-page cost again
        // instead of reusing warm memory.
        PixelMemory fresh = AllocatePixelMemory(f.fileBytes.size());
        FILE* file = std::fopen(path.c_str(), "rb");
        const size_t got = std::fread(fresh.get(), 1, f.fileBytes.size(), file);
        std::fclose(file);
        if (got != f.fileBytes.size()) state.SkipWithError("fread failed");
        benchmark::DoNotOptimize(fresh.get());
    }
}

void BM_WriteBmpImage(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        ErrorText error;
        // Each round overwrites output.bmp from the same fixture image.
        if (!WriteBmpImage(f.output.c_str(), f.image, error)) state.SkipWithError("write failed");
    }
}

void BM_FwriteReference(benchmark::State& state)
{
    Fixture& f = Shared();
    const std::string path = WideToUtf8(f.output);
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "wb");
        // Writes the same number of bytes as the BMP file, so the pair compares the writer against
        // raw output of equal size.
        const size_t put = std::fwrite(f.fileBytes.data(), 1, f.fileBytes.size(), file);
        std::fclose(file);
        if (put != f.fileBytes.size()) state.SkipWithError("fwrite failed");
    }
}

BENCHMARK(BM_ReadBmpImage)->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK(BM_FreadIntoFreshMemory)->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK(BM_WriteBmpImage)->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK(BM_FwriteReference)->Unit(benchmark::kMillisecond)->Apply(Repeated);

}  // namespace

// Reading may take at most 1.5 times the fresh-memory fread. The write pair gives no factor of its
// own.
KOPTRA_BENCH_MAIN({{"BM_ReadBmpImage", "BM_FreadIntoFreshMemory", 1.5}, {"BM_WriteBmpImage", "BM_FwriteReference"}})
