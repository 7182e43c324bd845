// GIF decode and encode of a photo-like 4000 x 3000 picture of 256 colours, against giflib on
// the same file and the same indices.

#include "bench/photo_image.h"
#include "bench/ratio_reporter.h"
#include "imagelayer/formats/gif.h"
#include "base/utf8.h"
#include "tests/support/image_path_writers.h"

#include <gif_lib.h>

namespace {

// Both the encoders use these sizes: ours through the bitmap, and giflib through the screen and
// image descriptors and kHeight lines of kWidth bytes each.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Holds one picture in two forms. The bitmap feeds our writer; the packed indices and the colour
// list feed giflib. Both encoders therefore write the same pixels with the same colours.
struct IndexedPhoto {
    ImageBitmap bitmap;            // 8 bits with the 256-entry table
    std::vector<uint8_t> indices;  // rows packed
    std::vector<GifColorType> colours;
};

// Smooth gradients over a 256-entry palette of 5-bit colours, with a little seeded noise.
const IndexedPhoto& Picture()
{
    // The static lambda runs once, on the first call, and every later call returns the same
    // picture.
    static const IndexedPhoto photo = [] {
        IndexedPhoto p;
        std::vector<RgbQuad> table;
        for (int i = 0; i < 256; ++i) {
            // Each level is scaled to 0..255, cut to 5 bits and scaled back. For example, red
            // level 3 gives 3*255/7 = 109, then 109*31/255 = 13, then 13*255/31 = 106. Blue level
            // 1 gives 85, then 10, then 82.
            const int r = (i & 7) * 255 / 7 * 31 / 255 * 255 / 31, g = (i >> 3 & 7) * 255 / 7 * 31 / 255 * 255 / 31,
                      b = (i >> 6) * 255 / 3 * 31 / 255 * 255 / 31;
            table.push_back(MakeRgbQuad(r, g, b));
            // The same three values go into the giflib colour, so entry i matches bitmap table
            // entry i.
            p.colours.push_back({static_cast<GifByteType>(r), static_cast<GifByteType>(g), static_cast<GifByteType>(b)});
        }
        p.bitmap = ImageBitmap::Create(kWidth, kHeight, 8, true, table);
        p.indices.resize(static_cast<size_t>(kWidth) * kHeight);
        // This is a xorshift generator with shifts 13, 17 and 5. Its seed must not be zero,
        // because a zero state stays zero.
        uint32_t noise = 2463534242u;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                // About one pixel in four has its red level raised by one. The & 7 wraps level 7
                // to 0.
                const int jitter = (noise & 3) == 0 ? 1 : 0;
                // At x = 3999, red is 3999*8/4000 = 7. Blue tops out at (3999+2999)*4/7000 = 3, so
                // it stays within its 2 bits.
                const int r = (x * 8 / kWidth + jitter) & 7, g = (y * 8 / kHeight) & 7, b = ((x + y) * 4 / (kWidth + kHeight)) & 3;
                const uint8_t index = static_cast<uint8_t>(r | g << 3 | b << 6);
                p.bitmap.Row(y)[x] = index;
                // The indices have a row step of exactly kWidth, which is what EGifPutLine reads
                // for each line.
                p.indices[static_cast<size_t>(y) * kWidth + x] = index;
            }
        return p;
    }();
    return photo;
}

const std::string& PictureFile()
{
    static const ScratchFile file("photo.gif");
    // Tying the write to a static's initialisation makes the file get written once, on the first
    // call. The result is kept only so that it can be cast to void.
    static const int written = [] {
        ErrorText error;
        return WriteGifImage(Utf8ToWide(file.path).c_str(), Picture().bitmap, MaskBitmap(), error);
    }();
    (void)written;
    return file.path;
}

void BM_GifDecode(benchmark::State& state)
{
    const std::wstring path = Utf8ToWide(PictureFile());
    Measure(state, [&] {
        ImageBitmap image;
        MaskBitmap mask;
        ErrorText error;
        if (!ReadGifImage(path.c_str(), image, mask, error)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(image.Bits());
    });
}

void BM_GifDecodeReference(benchmark::State& state)
{
    Measure(state, [&] {
        int status = 0;
        // DGifSlurp decodes the whole file into SavedImages, which compares with our reader
        // returning a full bitmap.
        GifFileType* gif = DGifOpenFileName(PictureFile().c_str(), &status);
        if (!gif || DGifSlurp(gif) != GIF_OK) state.SkipWithError("giflib failed");
        // The handle is null when the open fails, so every later use is guarded.
        if (gif) benchmark::DoNotOptimize(gif->SavedImages);
        if (gif) DGifCloseFile(gif, &status);
    });
}

void BM_GifEncode(benchmark::State& state)
{
    const ScratchFile out("out.gif");
    const std::wstring path = Utf8ToWide(out.path);
    const IndexedPhoto& photo = Picture();
    // Every round rewrites the same scratch file.
    for (auto _ : state) {
        ErrorText error;
        if (!WriteGifImage(path.c_str(), photo.bitmap, MaskBitmap(), error)) state.SkipWithError("write failed");
    }
}

void BM_GifEncodeReference(benchmark::State& state)
{
    const ScratchFile out("reference.gif");
    const IndexedPhoto& photo = Picture();
    for (auto _ : state) {
        int status = 0;
        GifFileType* gif = EGifOpenFileName(out.path.c_str(), false, &status);
        // A fresh colour map is made each round and freed at the end of that round.
        ColorMapObject* map = GifMakeMapObject(256, photo.colours.data());
        // The && chain stops at the first failing step. The image has no interlace and no local
        // map, so the screen's 256-entry map applies.
        bool ok = gif && map && EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map) == GIF_OK &&
                  EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr) == GIF_OK;
        // Writing stops at the first line that fails, and ok stays false.
        for (int y = 0; ok && y < kHeight; ++y)
            ok = EGifPutLine(gif, const_cast<GifPixelType*>(photo.indices.data()) + static_cast<size_t>(y) * kWidth,
                             kWidth) == GIF_OK;
        if (!ok) state.SkipWithError("giflib failed");
        GifFreeMapObject(map);
        // Closing flushes the encoder and frees the handle. This runs even when a step failed.
        if (gif) EGifCloseFile(gif, &status);
    }
}

}  // namespace

BENCHMARK(BM_GifDecode)->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK(BM_GifDecodeReference)->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK(BM_GifEncode)->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK(BM_GifEncodeReference)->Unit(benchmark::kMillisecond)->Apply(Repeated);

// Decoding may take up to 1.5 times giflib's time. The encode pair is given no third value.
KOPTRA_BENCH_MAIN({{"BM_GifDecode", "BM_GifDecodeReference", 1.5}, {"BM_GifEncode", "BM_GifEncodeReference"}})
