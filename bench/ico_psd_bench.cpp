// ICO (255 x 255, the format's limit) and PSD (8000 x 6000 RGB) reading and writing, each
// against fread (into fresh pixel memory) and fwrite of the same number of bytes.

#include "bench/fresh_read.h"
#include "bench/photo_image.h"
#include "bench/ratio_reporter.h"
#include "imagelayer/formats/ico.h"
#include "imagelayer/formats/psd.h"
#include "base/utf8.h"
#include "tests/support/image_path_writers.h"

#include <map>
#include <memory>

#include <sys/stat.h>

namespace {

// Full-colour icon: more than 256 colours, so it is written at 32 bits per pixel.
const ImageBitmap& IconPicture()
{
    static const ImageBitmap icon = [] {
        // The three channels are x, y and x ^ y. Since every (x, y) pair is distinct, the pixels
        // have many different values.
        ImageBitmap b = ImageBitmap::Create(255, 255, 24, true);
        for (int y = 0; y < 255; ++y)
            for (int x = 0; x < 255; ++x) {
                uint8_t* p = b.Row(y) + 3 * x;
                p[0] = static_cast<uint8_t>(x);
                p[1] = static_cast<uint8_t>(y);
                p[2] = static_cast<uint8_t>(x ^ y);
            }
        return b;
    }();
    return icon;
}

// Caches one scratch file per name and runs `write` only when that name is first asked for. Each
// caller's lambda is its own type, so each caller gets its own static map.
template <typename Write>
const std::string& Written(const char* name, Write write)
{
    static std::map<std::string, std::unique_ptr<ScratchFile>> files;
    // operator[] inserts an empty pointer on the first lookup, and the !file test turns that into
    // a new file.
    auto& file = files[name];
    if (!file) {
        file = std::make_unique<ScratchFile>(name);
        // The write's result is ignored here. A bad file shows up later as a reader skipping with
        // an error.
        write(Utf8ToWide(file->path));
    }
    return file->path;
}

size_t FileSize(const std::string& path)
{
    // st_size is the file's length in bytes. It sets the size of the fwrite reference's buffer.
    struct stat info {};
    stat(path.c_str(), &info);
    return static_cast<size_t>(info.st_size);
}

const std::string& IconFile()
{
    return Written("icon.ico", [](const std::wstring& path) {
        ErrorText error;
        WriteIcoImage(path.c_str(), IconPicture(), MaskBitmap(), error);
    });
}

const std::string& PsdFile()
{
    return Written("photo.psd", [](const std::wstring& path) {
        ErrorText error;
        WritePsdImage(path.c_str(), TestPhoto().bitmap, error);
    });
}

// The pixel bytes of the bitmap `read` returns from the file.
template <typename Read>
size_t PixelBytes(Read read)
{
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
    // This single read is untimed and only learns how many pixel bytes the reader fills.
    read(image, mask, error);
    return image.ImageSize();
}

void WriteBytesOf(benchmark::State& state, const std::string& like, const char* name)
{
    // The buffer is the same size as the file our writer produced, so the reference moves the same
    // number of bytes.
    const std::vector<uint8_t> buffer(FileSize(like), 7);
    const ScratchFile out(name);
    Measure(state, [&] {
        // Each round reopens with "wb", which truncates the file. The reference therefore pays for
        // an open, a write and a close, just as a writer does.
        FILE* f = std::fopen(out.path.c_str(), "wb");
        if (!f || std::fwrite(buffer.data(), 1, buffer.size(), f) != buffer.size()) state.SkipWithError("fwrite");
        // The file is closed only when fopen succeeded, whether or not the write was short.
        if (f) std::fclose(f);
    });
}

void BM_IcoRead(benchmark::State& state)
{
    const std::wstring path = Utf8ToWide(IconFile());
    Measure(state, [&] {
        ImageBitmap image;
        MaskBitmap mask;
        ErrorText error;
        if (!ReadIcoImage(nullptr, path.c_str(), image, mask, error, 1)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(image.Bits());
    });
}
void BM_IcoReadReference(benchmark::State& state)
{
    const std::wstring path = Utf8ToWide(IconFile());
    // The size is learned before timing starts. The reference then reads whichever is larger, the
    // file or those pixel bytes.
    const size_t pixels = PixelBytes([&](ImageBitmap& image, MaskBitmap& mask, ErrorText& error) {
        ReadIcoImage(nullptr, path.c_str(), image, mask, error, 1);
    });
    FreadIntoFreshPixels(state, ReferenceBytes(IconFile(), pixels));
}

void BM_IcoWrite(benchmark::State& state)
{
    const ScratchFile out("out.ico");
    const std::wstring path = Utf8ToWide(out.path);
    const ImageBitmap& icon = IconPicture();
    Measure(state, [&] {
        ErrorText error;
        if (!WriteIcoImage(path.c_str(), icon, MaskBitmap(), error)) state.SkipWithError("write failed");
    });
}
// The reference writes a file of its own, so it never overwrites out.ico.
void BM_IcoWriteReference(benchmark::State& state) { WriteBytesOf(state, IconFile(), "reference.ico"); }

void BM_PsdRead(benchmark::State& state)
{
    const std::wstring path = Utf8ToWide(PsdFile());
    Measure(state, [&] {
        ImageBitmap image;
        MaskBitmap mask;
        ErrorText error;
        if (!ReadPsdImage(nullptr, path.c_str(), image, mask, error, 1)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(image.Bits());
    });
}
void BM_PsdReadReference(benchmark::State& state)
{
    const std::wstring path = Utf8ToWide(PsdFile());
    const size_t pixels = PixelBytes([&](ImageBitmap& image, MaskBitmap& mask, ErrorText& error) {
        ReadPsdImage(nullptr, path.c_str(), image, mask, error, 1);
    });
    FreadIntoFreshPixels(state, ReferenceBytes(PsdFile(), pixels));
}

void BM_PsdWrite(benchmark::State& state)
{
    const ScratchFile out("out.psd");
    const std::wstring path = Utf8ToWide(out.path);
    // The photo is fetched before Measure, so making it is not timed.
    const Photo& photo = TestPhoto();
    Measure(state, [&] {
        ErrorText error;
        if (!WritePsdImage(path.c_str(), photo.bitmap, error)) state.SkipWithError("write failed");
    });
}
void BM_PsdWriteReference(benchmark::State& state) { WriteBytesOf(state, PsdFile(), "reference.psd"); }

}  // namespace

// Icons are small enough to report in microseconds, while the 8000 x 6000 PSD cases use
// milliseconds.
BENCHMARK(BM_IcoRead)->Unit(benchmark::kMicrosecond)->Apply(Repeated);
BENCHMARK(BM_IcoReadReference)->Unit(benchmark::kMicrosecond)->Apply(Repeated);
BENCHMARK(BM_IcoWrite)->Unit(benchmark::kMicrosecond)->Apply(Repeated);
BENCHMARK(BM_IcoWriteReference)->Unit(benchmark::kMicrosecond)->Apply(Repeated);
BENCHMARK(BM_PsdRead)->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK(BM_PsdReadReference)->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK(BM_PsdWrite)->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK(BM_PsdWriteReference)->Unit(benchmark::kMillisecond)->Apply(Repeated);

// Reads may take up to 3 times fread into fresh pixels. The write pairs have no third value.
KOPTRA_BENCH_MAIN({{"BM_IcoRead", "BM_IcoReadReference", 3.0},
                   {"BM_IcoWrite", "BM_IcoWriteReference"},
                   {"BM_PsdRead", "BM_PsdReadReference", 3.0},
                   {"BM_PsdWrite", "BM_PsdWriteReference"}})
