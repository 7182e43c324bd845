// TIFF decode and encode of a large photo-like picture, against bare libtiff on the same file;
// and the picture stored as one Deflate strip, against the PNG reader on the same picture and
// against zlib inflating each file's pixels alone.

#include "bench/deflate_rows.h"
#include "bench/photo_image.h"
#include "bench/ratio_reporter.h"
#include "imagelayer/formats/png_codec.h"
#include "imagelayer/formats/tiff_codec.h"
#include "base/utf8.h"
#include "tests/support/image_path_writers.h"

#include <tiffio.h>

namespace {

// The photo as the codec writes it: uncompressed RGB in the library's default strips.
const std::string& PhotoFile()
{
    // These function-local statics write the file on the first call only; later calls return the
    // same path without writing again.
    static const ScratchFile file("photo.tif");
    static const std::string& path = WritePhoto(file, WriteTiffImage);
    return path;
}

void BM_TiffDecode(benchmark::State& state)
{
    // PhotoFile() is evaluated as an argument before MeasurePhotoRead starts, so the one-time
    // write is never inside the measurement.
    MeasurePhotoRead(state, PhotoFile(), ReadTiffImage);
}

// The photo as many writers store it: one strip for the whole picture, here deflated as a PNG is.
const std::string& OneStripFile()
{
    static const ScratchFile file("one-strip.tif");
    // The lambda runs once, during the static's initialisation; a failed write leaves the file
    // unwritten, but the path is still returned.
    static const bool written = [] {
        TIFF* tif = TIFFOpen(file.path.c_str(), "w");
        if (!tif) return false;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t{kPhotoWidth});
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t{kPhotoHeight});
        TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t{COMPRESSION_ADOBE_DEFLATE});
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t{PLANARCONFIG_CONTIG});
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t{PHOTOMETRIC_RGB});
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t{3});
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t{8});
        // Rows per strip equals the height, so the file holds a single strip 0 and the one call
        // below writes every row.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t{kPhotoHeight});
        // TIFFWriteEncodedStrip takes a non-const buffer, so the shared photo's bytes are passed
        // through a const_cast.
        std::vector<uint8_t>& rgb = const_cast<std::vector<uint8_t>&>(TestPhoto().rgb);
        // libtiff returns −1 on failure, so any count of zero or more counts as success.
        const bool ok = TIFFWriteEncodedStrip(tif, 0, rgb.data(), static_cast<tmsize_t>(rgb.size())) >= 0;
        // Closing writes the directory; the file cannot be read before this.
        TIFFClose(tif);
        return ok;
    }();
    (void)written;
    return file.path;
}

const std::string& PngFile()
{
    static const ScratchFile file("photo.png");
    static const std::string& path = WritePhoto(file, WritePngImage);
    return path;
}

void BM_TiffDecodeOneStrip(benchmark::State& state)
{
    MeasurePhotoRead(state, OneStripFile(), ReadTiffImage);
}

void BM_PngDecodeSamePicture(benchmark::State& state)
{
    MeasurePhotoRead(state, PngFile(), ReadPngImage);
}

// The one-strip TIFF's strip as stored.
const std::vector<uint8_t>& OneStripStream()
{
    static const std::vector<uint8_t> stream = FirstStripBytes(OneStripFile());
    return stream;
}

// The PNG's image data: its IDAT chunks' contents, joined.
const std::vector<uint8_t>& PngStream()
{
    static const std::vector<uint8_t> stream = [] {
        const std::vector<uint8_t> bytes = FileBytes(PngFile());
        std::vector<uint8_t> data;
        // Skips the 8-byte PNG signature. Each chunk is a 4-byte length, a 4-byte type, the data
        // and a 4-byte CRC, so 12 bytes must remain before a length can be read. Example: IHDR at
        // 8 with length 13 puts the next chunk at 33.
        for (size_t at = 8; at + 12 <= bytes.size();) {
            // Chunk lengths are stored big-endian.
            const size_t length = size_t{bytes[at]} << 24 | size_t{bytes[at + 1]} << 16 | size_t{bytes[at + 2]} << 8 | bytes[at + 3];
            // Compares only the four type bytes with the first four characters of "IDAT".
            if (std::equal(bytes.begin() + static_cast<long>(at) + 4, bytes.begin() + static_cast<long>(at) + 8, "IDAT"))
                data.insert(data.end(), bytes.begin() + static_cast<long>(at) + 8, bytes.begin() + static_cast<long>(at + 8 + length));
            // Steps over the data and the CRC to the next chunk.
            at += 12 + length;
        }
        return data;
    }();
    return stream;
}

void BM_InflateOneStrip(benchmark::State& state)
{
    const std::vector<uint8_t>& stream = OneStripStream();
    // One-strip rows are exactly width·3 bytes of RGB.
    Measure(state, [&] { benchmark::DoNotOptimize(InflateInRows(stream, size_t{kPhotoWidth} * 3)); });
}

void BM_InflatePngData(benchmark::State& state)
{
    const std::vector<uint8_t>& stream = PngStream();
    // Each PNG row carries one extra leading byte for its filter type, hence the +1.
    Measure(state, [&] { benchmark::DoNotOptimize(InflateInRows(stream, size_t{kPhotoWidth} * 3 + 1)); });
}

void BM_TiffDecodeReference(benchmark::State& state)
{
    // The open and the close sit inside the measured lambda, so the reference pays for parsing the
    // file, as the codec's read of a path does.
    Measure(state, [&] {
        TIFF* tif = TIFFOpen(PhotoFile().c_str(), "r");
        uint32_t width = 0, height = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        // One 32-bit RGBA word per pixel; the width is widened to size_t before multiplying so the
        // product does not wrap in 32 bits.
        std::vector<uint32_t> raster(static_cast<size_t>(width) * height);
        // The final 1 asks libtiff to stop at the first error.
        TIFFReadRGBAImage(tif, width, height, raster.data(), 1);
        TIFFClose(tif);
        benchmark::DoNotOptimize(raster.data());
    });
}

void BM_TiffEncode(benchmark::State& state)
{
    // The file is made outside the measurement, and every iteration overwrites the same path.
    const ScratchFile out("out.tif");
    const std::wstring path = Utf8ToWide(out.path);
    const Photo& photo = TestPhoto();  // made before the clock runs
    Measure(state, [&] {
        ErrorText error;
        // An empty MaskBitmap is passed, so only the RGB picture is written.
        if (!WriteTiffImage(path.c_str(), photo.bitmap, MaskBitmap(), error)) state.SkipWithError("write failed");
    });
}

void BM_TiffEncodeReference(benchmark::State& state)
{
    const ScratchFile out("reference.tif");
    const Photo& photo = TestPhoto();
    const size_t rowBytes = static_cast<size_t>(kPhotoWidth) * 3;
    Measure(state, [&] {
        TIFF* tif = TIFFOpen(out.path.c_str(), "w");
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t{kPhotoWidth});
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t{kPhotoHeight});
        TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t{COMPRESSION_NONE});
        TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t{ORIENTATION_TOPLEFT});
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t{PLANARCONFIG_CONTIG});
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t{PHOTOMETRIC_RGB});
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t{3});
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t{8});
        // Passing −1 asks libtiff for its own default rows per strip, which matches the codec's
        // default strips.
        const uint32_t rowsPerStrip = TIFFDefaultStripSize(tif, uint32_t(-1));
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
        // The last strip may be short: with 3 rows per strip and a height of 10, the strips take
        // 3, 3, 3 and 1 rows.
        for (uint32_t first = 0, strip = 0; first < kPhotoHeight; first += rowsPerStrip, ++strip) {
            const uint32_t rows = std::min<uint32_t>(rowsPerStrip, kPhotoHeight - first);
            // The offset is first·rowBytes, computed in size_t since rowBytes is size_t.
            TIFFWriteEncodedStrip(tif, strip, const_cast<uint8_t*>(photo.rgb.data()) + first * rowBytes,
                                  static_cast<tmsize_t>(rows * rowBytes));
        }
        TIFFClose(tif);
    });
}

}  // namespace

// Each benchmark is reported in milliseconds, with Repeated applied to all of them.
BENCHMARK(BM_TiffDecode)->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK(BM_TiffDecodeReference)->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK(BM_TiffDecodeOneStrip)->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK(BM_PngDecodeSamePicture)->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK(BM_InflateOneStrip)->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK(BM_InflatePngData)->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK(BM_TiffEncode)->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK(BM_TiffEncodeReference)->Unit(benchmark::kMillisecond)->Apply(Repeated);

// Each entry pairs a benchmark with the one it is compared against; where a third number is given,
// it stands where the memory bench passes its goal to FormatRatioLine.
KOPTRA_BENCH_MAIN({{"BM_TiffDecode", "BM_TiffDecodeReference"},
                   {"BM_TiffDecodeOneStrip", "BM_PngDecodeSamePicture", 1.2},
                   {"BM_InflateOneStrip", "BM_PngDecodeSamePicture"},
                   {"BM_InflateOneStrip", "BM_InflatePngData"},
                   {"BM_TiffDecodeOneStrip", "BM_InflateOneStrip", 1.3},
                   {"BM_TiffEncode", "BM_TiffEncodeReference"}})
