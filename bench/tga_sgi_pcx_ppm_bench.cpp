// Reading and writing an 8000 x 6000 plot-like picture as PPM, TGA, SGI and PCX, at 24 bits and
// in its reduced (8-bit) form, against plain fread (into fresh pixel memory) and fwrite of the same number of bytes: the file's,
// or the raw pixel bytes of the form when the file is packed smaller than them.

#include "bench/bench_folder.h"
#include "bench/fresh_read.h"
#include "bench/ratio_reporter.h"
#include "imagelayer/bitdepth.h"
#include "imagelayer/formats/pcx.h"
#include "imagelayer/formats/ppm.h"
#include "imagelayer/formats/sgi.h"
#include "imagelayer/formats/tga.h"
#include "tests/support/image_path_writers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// 48 million pixels: 144,000,000 bytes at 24 bits and 48,000,000 in the 8-bit form.
constexpr int kWidth = 8000;
constexpr int kHeight = 6000;

// White paper, a grey grid, black axes, coloured curves with shaded edges and seeded specks:
// some 40 colours, so its reduced form is 8 bits deep.
ImageBitmap PlotImage()
{
    ImageBitmap b = ImageBitmap::Create(kWidth, kHeight, 24, false);
    auto put = [&](int x, int y, uint32_t rgb) {
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
        uint8_t* p = b.Row(y) + 3 * x;
        // The low byte goes first, so 0xE03030 is stored as 0x30, 0x30, 0xE0.
        p[0] = static_cast<uint8_t>(rgb);
        p[1] = static_cast<uint8_t>(rgb >> 8);
        p[2] = static_cast<uint8_t>(rgb >> 16);
    };
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) put(x, y, x % 400 == 0 || y % 400 == 0 ? 0xC8C8C8 : 0xFFFFFF);
    for (int t = 0; t < 6; ++t) {
        // Two six-pixel-thick axes. The second one walks y = x * kHeight / kWidth, which covers
        // rows 0 to 5999 as x runs across the width.
        for (int x = 0; x < kWidth; ++x) put(x, kHeight - 300 - t, 0), put(300 + t, x * kHeight / kWidth, 0);
    }
    const uint32_t colours[] = {0xE03030, 0x3050E0, 0x30A040, 0xA030C0, 0xE09020};
    for (int c = 0; c < 5; ++c)
        for (int x = 0; x < kWidth; ++x) {
            // Centred on 3000 with an amplitude of 2000, so curves stay within rows 1000 to 5000
            // and the ±4 band never clips.
            const int y = static_cast<int>(kHeight / 2 + (kHeight / 3) * std::sin(x / (600.0 + 150 * c) + c));
            for (int d = -4; d <= 4; ++d) {
                // The edge rows at d = ±4 take shade 112; a channel of 0x30 then becomes 48 + 207
                // * 112 / 255 = 138.
                const int shade = std::abs(d) * 28;  // lighter towards the edges
                const uint32_t rgb = colours[c];
                auto mix = [&](int v) { return static_cast<uint32_t>(v + (255 - v) * shade / 255); };
                put(x, y + d, mix(rgb >> 16 & 0xFF) << 16 | mix(rgb >> 8 & 0xFF) << 8 | mix(rgb & 0xFF));
            }
        }
    std::mt19937 random(11);
    for (int i = 0; i < 200000; ++i) put(static_cast<int>(random() % kWidth), static_cast<int>(random() % kHeight), 0x202020);
    return b;
}

const ImageBitmap& Plot(bool reduced)
{
    // Both images are made once. The reduced one is a clone passed through MinimizeBitDepth,
    // leaving the 24-bit image untouched.
    static const ImageBitmap full = PlotImage();
    static const ImageBitmap small = [] {
        ImageBitmap b = full.Clone();
        MinimizeBitDepth(b);
        return b;
    }();
    return reduced ? small : full;
}

enum class Format { Ppm, Tga, Sgi, Pcx };

struct Case {
    Format format;
    bool reduced;
};

// Each char becomes one wide char of the same value.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::string CasePath(const std::string& name)
{
    return BenchFolder("formats") + "/" + name;
}

// Returns the writer's result, which BM_Write treats as failure when 0; an unlisted format also
// gives 0.
int Write(Format format, const std::wstring& path, const ImageBitmap& image)
{
    ErrorText error;
    switch (format) {
    case Format::Ppm: return WritePpmImage(path.c_str(), image, error);
    case Format::Tga: return WriteTgaImage(path.c_str(), image, MaskBitmap(), error);
    case Format::Sgi: return WriteSgiImage(path.c_str(), image, MaskBitmap(), error);
    case Format::Pcx: return WritePcxImage(path.c_str(), image, error);
    }
    return 0;
}

// A new bitmap per call, so each timed read includes building it.
int Read(Format format, const std::wstring& path)
{
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
    switch (format) {
    case Format::Ppm: return ReadPpmImage(path.c_str(), image, error);
    case Format::Tga: return ReadTgaImage(path.c_str(), image, mask, error);
    case Format::Sgi: return ReadSgiImage(path.c_str(), image, mask, error);
    case Format::Pcx: return ReadPcxImage(path.c_str(), image, error);
    }
    return 0;
}

// The file of each case, written once, and the byte count the references move.
uintmax_t FileOf(const std::string& name, Case c)
{
    // Cached by case name; the registration macro gives every case its own name.
    static std::map<std::string, uintmax_t> sizes;
    auto it = sizes.find(name);
    if (it != sizes.end()) return it->second;
    // Written on the first call only.
    Write(c.format, Wide(CasePath(name)).c_str(), Plot(c.reduced));
    const uintmax_t raw = static_cast<uintmax_t>(kWidth) * kHeight * (c.reduced ? 1 : 3);
    // Takes the larger of the file size and the raw pixel bytes. A 5 MB Tga8Rle file is charged
    // 48,000,000 bytes, while a PPM, whose header makes it a little larger than 144,000,000 bytes,
    // is charged its file size.
    return sizes[name] = std::max<uintmax_t>(std::filesystem::file_size(CasePath(name)), raw);
}

void BM_Read(benchmark::State& state, std::string name, Case c)
{
    // Makes sure the file exists before the timed reads start.
    FileOf(name, c);
    const std::wstring path = Wide(CasePath(name));
    for (auto _ : state)
        if (!Read(c.format, path)) state.SkipWithError("read failed");
}

void BM_Write(benchmark::State& state, std::string name, Case c)
{
    const ImageBitmap& image = Plot(c.reduced);
    // Writes go to a ".out" file, so the file that BM_Read reads stays as FileOf wrote it.
    const std::wstring path = Wide(CasePath(name + ".out"));
    for (auto _ : state)
        if (!Write(c.format, path, image)) state.SkipWithError("write failed");
}

void BM_Fread(benchmark::State& state, std::string name, Case c)
{
    // A reader makes its bitmap anew each time; so does the reference its memory.
    FreadIntoFreshPixels(state, static_cast<size_t>(FileOf(name, c)));
}

void BM_Fwrite(benchmark::State& state, std::string name, Case c)
{
    // Only the byte count matters; each iteration reopens the file with "wb", truncating it.
    const std::vector<char> buffer(FileOf(name, c), 'x');
    const std::string path = CasePath(name + ".ref");
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "wb");
        benchmark::DoNotOptimize(std::fwrite(buffer.data(), 1, buffer.size(), f));
        std::fclose(f);
    }
}

// Four benchmarks per case, named BM_Read/Name, BM_Fread/Name, BM_Write/Name and BM_Fwrite/Name,
// which are the names Pairs looks up.
#define KOPTRA_FORMAT_BENCH(Name, format, reduced)                                                     \
    BENCHMARK_CAPTURE(BM_Read, Name, std::string(#Name), Case{format, reduced})->Unit(benchmark::kMillisecond)->Apply(Repeated);   \
    BENCHMARK_CAPTURE(BM_Fread, Name, std::string(#Name), Case{format, reduced})->Unit(benchmark::kMillisecond)->Apply(Repeated);  \
    BENCHMARK_CAPTURE(BM_Write, Name, std::string(#Name), Case{format, reduced})->Unit(benchmark::kMillisecond)->Apply(Repeated);  \
    BENCHMARK_CAPTURE(BM_Fwrite, Name, std::string(#Name), Case{format, reduced})->Unit(benchmark::kMillisecond)->Apply(Repeated)

KOPTRA_FORMAT_BENCH(PpmP6, Format::Ppm, false);
KOPTRA_FORMAT_BENCH(Tga24, Format::Tga, false);
KOPTRA_FORMAT_BENCH(Tga8Rle, Format::Tga, true);
KOPTRA_FORMAT_BENCH(SgiVerbatim24, Format::Sgi, false);
KOPTRA_FORMAT_BENCH(SgiRle8, Format::Sgi, true);
KOPTRA_FORMAT_BENCH(Pcx24, Format::Pcx, false);
KOPTRA_FORMAT_BENCH(Pcx8, Format::Pcx, true);

std::vector<RatioPair> Pairs()
{
    struct Goals {
        const char* name;
        double read, write;  // 0: none set
    };
    // A goal of 0 prints "no goal"; 3 allows three times the plain fread or fwrite.
    const Goals goals[] = {{"PpmP6", 0, 0}, {"Tga24", 0, 0},  {"Tga8Rle", 0, 0}, {"SgiVerbatim24", 3, 0},
                           {"SgiRle8", 3, 3}, {"Pcx24", 3, 0}, {"Pcx8", 3, 0}};
    std::vector<RatioPair> pairs;
    for (const Goals& g : goals) {
        const std::string n = g.name;
        pairs.push_back({"BM_Read/" + n, "BM_Fread/" + n, g.read});
        pairs.push_back({"BM_Write/" + n, "BM_Fwrite/" + n, g.write});
    }
    return pairs;
}

}  // namespace

// The pairs are built when main runs, one read pair and one write pair for each of the seven
// cases.
KOPTRA_BENCH_MAIN(Pairs())
