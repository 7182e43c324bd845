// PNG decode and encode of a large photo-like picture, against bare libpng on the same file.

#include "bench/photo_image.h"
#include "bench/ratio_reporter.h"
#include "imagelayer/formats/png_codec.h"
#include "base/utf8.h"
#include "tests/support/image_path_writers.h"

#include <png.h>

#include <cstdio>

namespace {

// The photo as the codec writes it: 8-bit RGB.
const std::string& PhotoFile()
{
    static const ScratchFile file("photo.png");
    // Writes the photo on the first call only; the path refers into the static file, which is
    // constructed first and lives until exit.
    static const std::string& path = WritePhoto(file, WritePngImage);
    return path;
}

void BM_PngDecode(benchmark::State& state)
{
    MeasurePhotoRead(state, PhotoFile(), ReadPngImage);
}

void BM_PngDecodeReference(benchmark::State& state)
{
    // The decode includes opening and closing the file, as the codec's read of a path does.
    Measure(state, [&] {
        FILE* file = std::fopen(PhotoFile().c_str(), "rb");
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        std::vector<uint8_t> pixels;
        std::vector<png_bytep> rows;
        // A libpng error jumps back here; the struct is still destroyed and the file closed below.
        if (setjmp(png_jmpbuf(png))) state.SkipWithError("libpng failed");
        else {
            png_init_io(png, file);
            png_read_info(png, info);
            // No transforms are requested, so rows come out as stored: 8-bit RGB, three bytes a
            // pixel.
            png_read_update_info(png, info);
            const size_t stride = png_get_rowbytes(png, info);
            pixels.resize(stride * png_get_image_height(png, info));
            // Row pointers into one contiguous buffer, one row per stride.
            for (size_t y = 0; y < png_get_image_height(png, info); ++y) rows.push_back(pixels.data() + y * stride);
            png_read_image(png, rows.data());
            png_read_end(png, nullptr);
        }
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        benchmark::DoNotOptimize(pixels.data());
    });
}

void BM_PngEncode(benchmark::State& state)
{
    // The output file is removed when the benchmark returns.
    const ScratchFile out("out.png");
    const std::wstring path = Utf8ToWide(out.path);
    const Photo& photo = TestPhoto();  // made before the clock runs
    for (auto _ : state) {
        ErrorText error;
        if (!WritePngImage(path.c_str(), photo.bitmap, MaskBitmap(), error)) state.SkipWithError("write failed");
    }
}

void BM_PngEncodeReference(benchmark::State& state)
{
    const ScratchFile out("reference.png");
    const std::string& path = out.path;
    const Photo& photo = TestPhoto();
    // Row pointers into the packed RGB copy are built once, so the loop times only the encode.
    std::vector<png_bytep> rows;
    for (int y = 0; y < kPhotoHeight; ++y)
        rows.push_back(const_cast<png_bytep>(photo.rgb.data()) + static_cast<size_t>(y) * kPhotoWidth * 3);
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) state.SkipWithError("libpng failed");
        else {
            png_init_io(png, file);
            // The same 8-bit RGB, non-interlaced layout that the codec writes.
            png_set_IHDR(png, info, kPhotoWidth, kPhotoHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_set_rows(png, info, rows.data());
            png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        }
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
    }
}

}  // namespace

BENCHMARK(BM_PngDecode)->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK(BM_PngDecodeReference)->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK(BM_PngEncode)->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK(BM_PngEncodeReference)->Unit(benchmark::kMillisecond)->Apply(Repeated);

// Each pair sets the codec's time against libpng's on the same pixels.
KOPTRA_BENCH_MAIN({{"BM_PngDecode", "BM_PngDecodeReference"}, {"BM_PngEncode", "BM_PngEncodeReference"}})
