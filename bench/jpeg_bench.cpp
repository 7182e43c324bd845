// JPEG decode and encode of a large photo-like picture, against bare libjpeg on the same file.

#include "bench/photo_image.h"
#include "bench/ratio_reporter.h"
#include "imagelayer/formats/jpeg_codec.h"
#include "base/utf8.h"
#include "tests/support/image_path_writers.h"

#include <cstdio>
#include <jpeglib.h>

namespace {

// The photo as the codec writes it: baseline at the library's default quality.
const std::string& PhotoFile()
{
    static const ScratchFile file("photo.jpg");
    // The photo is encoded once, on the first call. Later calls reuse the file, and the write's
    // result is only kept and cast to void.
    static const int written = [] {
        ErrorText error;
        return WriteJpegImage(Utf8ToWide(file.path).c_str(), TestPhoto().bitmap, error);
    }();
    (void)written;
    return file.path;
}

void BM_JpegDecode(benchmark::State& state)
{
    // The wide path is converted once, outside the timed rounds.
    const std::wstring path = Utf8ToWide(PhotoFile());
    Measure(state, [&] {
        ImageBitmap image;
        ErrorText error;
        if (!ReadJpegImage(path.c_str(), image, error)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(image.Bits());
    });
}

void BM_JpegDecodeReference(benchmark::State& state)
{
    Measure(state, [&] {
        // The reference opens the file by its narrow path on every round, just as the reader opens
        // it each time.
        FILE* file = std::fopen(PhotoFile().c_str(), "rb");
        jpeg_decompress_struct cinfo{};
        jpeg_error_mgr errors{};
        // libjpeg's standard error manager ends the process on a fatal error, so no error path
        // follows.
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&cinfo);
        jpeg_stdio_src(&cinfo, file);
        jpeg_read_header(&cinfo, TRUE);
        jpeg_start_decompress(&cinfo);
        // Three bytes per pixel matches the colour output this photo decodes to.
        const size_t stride = static_cast<size_t>(cinfo.output_width) * 3;
        // The rows sit in one buffer with a pointer to each row, so a single call can fill several
        // rows.
        std::vector<uint8_t> pixels(stride * cinfo.output_height);
        std::vector<JSAMPROW> rows;
        for (size_t y = 0; y < cinfo.output_height; ++y) rows.push_back(pixels.data() + y * stride);
        // jpeg_read_scanlines may return fewer rows than asked for. The loop resumes at
        // output_scanline until every row is read.
        while (cinfo.output_scanline < cinfo.output_height)
            jpeg_read_scanlines(&cinfo, rows.data() + cinfo.output_scanline, cinfo.output_height - cinfo.output_scanline);
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file);
        benchmark::DoNotOptimize(pixels.data());
    });
}

void BM_JpegEncode(benchmark::State& state)
{
    const ScratchFile out("out.jpg");
    const std::wstring path = Utf8ToWide(out.path);
    const Photo& photo = TestPhoto();  // made before the clock runs
    Measure(state, [&] {
        ErrorText error;
        if (!WriteJpegImage(path.c_str(), photo.bitmap, error)) state.SkipWithError("write failed");
    });
}

void BM_JpegEncodeReference(benchmark::State& state)
{
    const ScratchFile out("reference.jpg");
    const Photo& photo = TestPhoto();
    std::vector<JSAMPROW> rows;
    // The row pointers are built once, outside timing. The cast only satisfies JSAMPROW's
    // non-const type, because compression reads these rows.
    for (int y = 0; y < kPhotoHeight; ++y)
        rows.push_back(const_cast<JSAMPROW>(photo.rgb.data()) + static_cast<size_t>(y) * kPhotoWidth * 3);
    Measure(state, [&] {
        FILE* file = std::fopen(out.path.c_str(), "wb");
        jpeg_compress_struct cinfo{};
        jpeg_error_mgr errors{};
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_compress(&cinfo);
        jpeg_stdio_dest(&cinfo, file);
        cinfo.image_width = kPhotoWidth;
        cinfo.image_height = kPhotoHeight;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        // jpeg_set_defaults must come after in_color_space is set, because it chooses the file's
        // colour space from it.
        jpeg_set_defaults(&cinfo);
        jpeg_start_compress(&cinfo, TRUE);
        // All rows are passed in a single call.
        jpeg_write_scanlines(&cinfo, rows.data(), kPhotoHeight);
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        std::fclose(file);
    });
}

}  // namespace

BENCHMARK(BM_JpegDecode)->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK(BM_JpegDecodeReference)->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK(BM_JpegEncode)->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK(BM_JpegEncodeReference)->Unit(benchmark::kMillisecond)->Apply(Repeated);

// Neither pair has a third value, unlike the GIF decode pair's 1.5.
KOPTRA_BENCH_MAIN({{"BM_JpegDecode", "BM_JpegDecodeReference"}, {"BM_JpegEncode", "BM_JpegEncodeReference"}})
