// Reading and writing 8000 x 6000 XBM and XPM files against plain fread/fwrite of the same
// number of bytes (reads into fresh pixel memory); and reading twins of the same size written
// as other programs do: XBMs with decimal values, unsigned and as signed char data prints them
// (bytes of 0x80 and above negative), an XPM with a comment before every row.
// (Twins of the same size, because fread of a file of a few megabytes runs from the caches at
// a speed that a larger file does not keep, which would skew their ratios.)

#include "bench/bench_folder.h"
#include "bench/fresh_read.h"
#include "bench/ratio_reporter.h"
#include "imagelayer/formats/xbm.h"
#include "imagelayer/formats/xpm.h"
#include "tests/support/image_path_writers.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// 8000 is a multiple of 8, so each 1-bit row is 1000 whole bytes of pixels.
constexpr int kWidth = 8000;
constexpr int kHeight = 6000;

std::string BenchPath(const std::string& name) { return BenchFolder("xbm-xpm") + "/" + name; }

// Copies each char into one wchar_t with no UTF-8 decoding, so a path carries over unchanged only
// when its bytes are ASCII.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A 1-bit image of diagonal stripes.
ImageBitmap BlackAndWhite()
{
    // Palette index 0 is white and index 1 is black.
    ImageBitmap b = ImageBitmap::Create(kWidth, kHeight, 1, true, {0xFFFFFF, 0});
    for (int y = 0; y < kHeight; ++y)
        for (size_t x = 0; x < b.Stride(); ++x) b.Row(y)[x] = static_cast<uint8_t>((x + static_cast<size_t>(y)) * 37);
    return b;
}

// A 24-bit image of `colors` distinct colours (distinct at 5 bits per channel) in bands.
ImageBitmap Colourful(int colors)
{
    ImageBitmap b = ImageBitmap::Create(kWidth, kHeight, 24, false);
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* p = b.Row(y);
        for (int x = 0; x < kWidth; ++x, p += 3) {
            // The colour index steps every 7 columns and every 5 rows and wraps at colors: x = 14,
            // y = 10 gives (2 + 2) % 92 = 4.
            const int i = (x / 7 + y / 5) % colors;
            // The index is split into three 5-bit fields, each moved to the top of its byte: i =
            // 999 gives 7 << 3 = 56, 31 << 3 = 248 and 0.
            p[0] = static_cast<uint8_t>((i & 31) << 3);
            p[1] = static_cast<uint8_t>(((i >> 5) & 31) << 3);
            p[2] = static_cast<uint8_t>(((i >> 10) & 31) << 3);
        }
    }
    return b;
}

std::string ReadText(const std::string& path)
{
    // Sized from the file's length, then cut to what fread returned; if fopen fails the string
    // keeps that length, all NUL bytes.
    std::string text(std::filesystem::file_size(path), '\0');
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f) {
        text.resize(std::fread(text.data(), 1, text.size(), f));
        std::fclose(f);
    }
    return text;
}

void WriteText(const std::string& path, const std::string& text)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// The XBM file of `image` with every "0x.." value written in decimal, as a signed byte when
// `asSigned`.
std::string DecimalXbm(const std::string& path, const ImageBitmap& image, bool asSigned)
{
    ErrorText error;
    // Writes the normal hex XBM to the same path and reads it back; Get then overwrites that path
    // with the converted text.
    WriteXbmImage(Wide(path).c_str(), image, error);
    const std::string hex = ReadText(path);
    std::string text;
    text.reserve(hex.size());
    for (size_t i = 0; i < hex.size();) {
        // Takes "0x" plus the next two characters as one hex byte, provided four characters
        // remain: "0xA5" becomes 165, or -91 when asSigned.
        if (hex.compare(i, 2, "0x") == 0 && i + 4 <= hex.size()) {
            const int value = std::stoi(hex.substr(i + 2, 2), nullptr, 16);
            text += std::to_string(asSigned && value >= 128 ? value - 256 : value);
            i += 4;
        } else {
            text += hex[i++];
        }
    }
    return text;
}

// The XPM file of `image` with a comment before each of its last `rows` lines of pixels.
std::string CommentedXpm(const std::string& path, const ImageBitmap& image, int rows)
{
    ErrorText error;
    WriteXpmImage(Wide(path).c_str(), image, MaskBitmap(), error);
    std::string text = ReadText(path);
    // Walks back from the closing "};", one newline per row, inserting after each newline; an
    // insertion only moves text after the search point, so the positions still to search stay
    // valid.
    size_t at = text.rfind("};");
    // The at > 0 test keeps at - 1 from wrapping round as a size_t.
    for (int row = 0; row < rows && at != std::string::npos && at > 0; ++row) {
        at = text.rfind('\n', at - 1);
        if (at == std::string::npos) break;
        text.insert(at + 1, "/* row */ ");
    }
    return text;
}

// image is kept for the write benchmarks; bytes is the file's size on disk, the count BM_Fwrite
// writes.
struct Sample {
    ImageBitmap image;
    std::string path;
    size_t bytes = 0;
};

// The images and their files, made once.
Sample& Get(const std::string& name)
{
    // Lives for the process, so each sample file is written once for all benchmarks of that name;
    // std::map nodes do not move, so returned references stay valid as more samples are added.
    static std::map<std::string, Sample> samples;
    auto it = samples.find(name);
    if (it != samples.end()) return it->second;
    Sample s;
    s.path = BenchPath(name);
    ErrorText error;
    if (name == "xbm") {
        s.image = BlackAndWhite();
        WriteXbmImage(Wide(s.path).c_str(), s.image, error);
    } else if (name == "xbmdecimal" || name == "xbmsigned") {
        s.image = BlackAndWhite();
        // Both decimal twins come from the stripe image; the signed one turns bytes 128 to 255
        // into -128 to -1.
        WriteText(s.path, DecimalXbm(s.path, s.image, name == "xbmsigned"));
    } else if (name == "xpmcommented") {
        s.image = Colourful(92);
        WriteText(s.path, CommentedXpm(s.path, s.image, kHeight));
    } else {
        // Any other name is a plain XPM: "xpm92" gets 92 colours and every other name 1000.
        s.image = Colourful(name == "xpm92" ? 92 : 1000);
        WriteXpmImage(Wide(s.path).c_str(), s.image, MaskBitmap(), error);
    }
    s.bytes = std::filesystem::file_size(s.path);
    return samples.emplace(name, std::move(s)).first->second;
}

// rfind from position 0 can match only at the start, so this is true exactly for names beginning
// "xbm".
bool IsXbm(const std::string& name) { return name.rfind("xbm", 0) == 0; }

void BM_Read(benchmark::State& state, const std::string& name)
{
    Sample& s = Get(name);
    const std::wstring path = Wide(s.path);
    for (auto _ : state) {
        ImageBitmap image;
        MaskBitmap mask;
        ErrorText error;
        const int ok = IsXbm(name) ? ReadXbmImage(path.c_str(), image, error) : ReadXpmImage(path.c_str(), image, mask, error);
        if (!ok) state.SkipWithError("read failed");
    }
}

void BM_Write(benchmark::State& state, const std::string& name)
{
    Sample& s = Get(name);
    // Writes to a separate ".out" file so the sample the read benchmarks use is left as it was.
    const std::wstring path = Wide(s.path + ".out");
    for (auto _ : state) {
        ErrorText error;
        // Only "xbm" goes to the XBM writer; every other name is written as XPM.
        const int ok = name == "xbm" ? WriteXbmImage(path.c_str(), s.image, error)
                                     : WriteXpmImage(path.c_str(), s.image, MaskBitmap(), error);
        if (!ok) state.SkipWithError("write failed");
    }
}

void BM_Fread(benchmark::State& state, const std::string& name)
{
    Sample& s = Get(name);
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
    const std::wstring path = Wide(s.path);
    // The untimed read gives the decoded image whose ImageSize() is passed to ReferenceBytes.
    if (IsXbm(name)) ReadXbmImage(path.c_str(), image, error);
    else ReadXpmImage(path.c_str(), image, mask, error);
    FreadIntoFreshPixels(state, ReferenceBytes(s.path, image.ImageSize()));
}

void BM_Fwrite(benchmark::State& state, const std::string& name)
{
    Sample& s = Get(name);
    // The content is filler: only the count of bytes, the sample file's size, matters.
    const std::vector<char> buffer(s.bytes, 'x');
    // ".ref" keeps the reference output apart from the sample and from the ".out" that BM_Write
    // makes.
    const std::string path = s.path + ".ref";
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "wb");
        benchmark::DoNotOptimize(std::fwrite(buffer.data(), 1, buffer.size(), f));
        std::fclose(f);
    }
}

}  // namespace

// Every format benchmark is listed next to its plain-I/O reference with the same capture name, so
// both use the same cached sample.
BENCHMARK_CAPTURE(BM_Read, Xbm, std::string("xbm"))->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK_CAPTURE(BM_Fread, Xbm, std::string("xbm"))->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK_CAPTURE(BM_Write, Xbm, std::string("xbm"))->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK_CAPTURE(BM_Fwrite, Xbm, std::string("xbm"))->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK_CAPTURE(BM_Read, Xpm92, std::string("xpm92"))->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK_CAPTURE(BM_Fread, Xpm92, std::string("xpm92"))->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK_CAPTURE(BM_Write, Xpm92, std::string("xpm92"))->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK_CAPTURE(BM_Fwrite, Xpm92, std::string("xpm92"))->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK_CAPTURE(BM_Read, Xpm1000, std::string("xpm1000"))->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK_CAPTURE(BM_Fread, Xpm1000, std::string("xpm1000"))->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK_CAPTURE(BM_Write, Xpm1000, std::string("xpm1000"))->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK_CAPTURE(BM_Fwrite, Xpm1000, std::string("xpm1000"))->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK_CAPTURE(BM_Read, XbmDecimal, std::string("xbmdecimal"))->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK_CAPTURE(BM_Fread, XbmDecimal, std::string("xbmdecimal"))->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK_CAPTURE(BM_Read, XbmSigned, std::string("xbmsigned"))->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK_CAPTURE(BM_Fread, XbmSigned, std::string("xbmsigned"))->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK_CAPTURE(BM_Read, XpmCommented, std::string("xpmcommented"))->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK_CAPTURE(BM_Fread, XpmCommented, std::string("xpmcommented"))->Unit(benchmark::kMillisecond)->Apply(Repeated);

KOPTRA_BENCH_MAIN({{"BM_Read/Xbm", "BM_Fread/Xbm", 3.0}, {"BM_Write/Xbm", "BM_Fwrite/Xbm"},
                   {"BM_Read/Xpm92", "BM_Fread/Xpm92", 3.0}, {"BM_Write/Xpm92", "BM_Fwrite/Xpm92", 3.0},
                   {"BM_Read/Xpm1000", "BM_Fread/Xpm1000", 3.0}, {"BM_Write/Xpm1000", "BM_Fwrite/Xpm1000"},
                   {"BM_Read/XbmDecimal", "BM_Fread/XbmDecimal", 3.0},
                   {"BM_Read/XbmSigned", "BM_Fread/XbmSigned", 5.0},
                   {"BM_Read/XpmCommented", "BM_Fread/XpmCommented", 3.0}})
