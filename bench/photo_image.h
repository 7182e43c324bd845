#pragma once
// The photo-like test picture of the codec benchmarks: smooth gradients with a little noise,
// the same pixels as a top-down 24-bit bitmap and as a plain RGB buffer for the bare libraries.

#include "base/utf8.h"
#include "bench/bench_folder.h"
#include "imagelayer/bitmap.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

constexpr int kPhotoWidth = 8000;
constexpr int kPhotoHeight = 6000;

struct Photo {
    ImageBitmap bitmap;        // blue, green, red
    std::vector<uint8_t> rgb;  // red, green, blue, rows packed
};

// Smooth gradients with a little noise, top-down 24 bits.
inline ImageBitmap MakePhotoBitmap(int width, int height)
{
    ImageBitmap bitmap = ImageBitmap::Create(width, height, 24, true);
    if (!bitmap) return bitmap;
    uint32_t noise = 2463534242u;
    for (int y = 0; y < height; ++y) {
        uint8_t* out = bitmap.Row(y);
        for (int x = 0; x < width; ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const int n = static_cast<int>(noise & 15) - 8;
            auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
            out[3 * x] = clamp(128 + (x - y) * 100 / width + n);
            out[3 * x + 1] = clamp(y * 255 / height + n);
            out[3 * x + 2] = clamp(x * 255 / width + n);
        }
    }
    return bitmap;
}

inline const Photo& TestPhoto()
{
    static const Photo photo = [] {
        Photo p;
        p.bitmap = MakePhotoBitmap(kPhotoWidth, kPhotoHeight);
        p.rgb.resize(static_cast<size_t>(kPhotoWidth) * kPhotoHeight * 3);
        for (int y = 0; y < kPhotoHeight; ++y) {
            const uint8_t* bgr = p.bitmap.Row(y);
            uint8_t* rgb = p.rgb.data() + static_cast<size_t>(y) * kPhotoWidth * 3;
            for (int x = 0; x < 3 * kPhotoWidth; x += 3) {
                rgb[x] = bgr[x + 2];
                rgb[x + 1] = bgr[x + 1];
                rgb[x + 2] = bgr[x];
            }
        }
        return p;
    }();
    return photo;
}

// A file in the benchmark's own folder, removed when the object goes (the folder at exit).
struct ScratchFile {
    explicit ScratchFile(const char* name) : path(BenchFolder("scratch") + "/" + name) {}
    ~ScratchFile() { std::remove(path.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    std::string path;
};

// Runs `operation` once before the clock starts, so first-touch costs (a new file, fresh pages)
// fall on neither side of a ratio, then once per timed iteration.
template <typename Operation>
void Measure(benchmark::State& state, Operation&& operation)
{
    operation();
    for (auto _ : state) operation();
}

using PhotoReader = int (*)(const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error);
using PhotoWriter = int (*)(const wchar_t* path, const ImageBitmap& image, const MaskBitmap& mask, ErrorText& error);

// The test photo as the codec's `write` stores it in `file`; the file's path.
inline const std::string& WritePhoto(const ScratchFile& file, PhotoWriter write)
{
    ErrorText error;
    write(Utf8ToWide(file.path).c_str(), TestPhoto().bitmap, MaskBitmap(), error);
    return file.path;
}

// Times the codec's `read` of the file at `path`; a failed read fails the benchmark.
inline void MeasurePhotoRead(benchmark::State& state, const std::string& path, PhotoReader read)
{
    const std::wstring wide = Utf8ToWide(path);
    Measure(state, [&] {
        ImageBitmap image;
        MaskBitmap mask;
        ErrorText error;
        if (!read(wide.c_str(), image, mask, error)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(image.Bits());
    });
}
