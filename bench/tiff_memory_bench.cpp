// Peak resident memory of reading one picture stored as a one-strip TIFF and as a PNG, each read
// by the codec in a fresh process (this program again), against the 24-bit bitmap's bytes and
// against each other. The plot-like picture is made row by row as the files are written, so
// writing needs no bitmap. 12000 x 9000 unless given: tiff_memory_bench [WIDTH HEIGHT [--keep]];
// --keep leaves the two files, so that `tiff_memory_bench --read FILE` can run under a tool.

#include "bench/ratio_reporter.h"
#include "base/utf8.h"
#include "imagelayer/formats/png_codec.h"
#include "imagelayer/formats/tiff_codec.h"

#include <png.h>
#include <tiffio.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One row of the picture, red-green-blue: white paper, a grey grid, a black axis and three
// curves whose height changes from row to row.
void PlotRow(uint32_t y, uint32_t width, std::vector<uint8_t>& row)
{
    row.assign(size_t{width} * 3, 255);
    auto put = [&](uint32_t x, uint32_t rgb) {
        if (x >= width) return;
        row[3 * size_t{x}] = uint8_t(rgb >> 16);
        row[3 * size_t{x} + 1] = uint8_t(rgb >> 8);
        row[3 * size_t{x} + 2] = uint8_t(rgb);
    };
    const bool gridRow = y % 600 == 0;
    for (uint32_t x = 0; x < width; ++x)
        if (gridRow || x % 600 == 0) put(x, 0xC8C8C8);
    for (uint32_t x = 450; x < 458; ++x) put(x, 0);
    const uint32_t colours[] = {0xE03030, 0x3050E0, 0x30A040};
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t d = 0; d < 9; ++d) put((y * (c + 1) + c * width / 3 + d) % width, colours[c]);
}

bool WriteOneStripTiff(const std::string& path, uint32_t width, uint32_t height)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w8");
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t{COMPRESSION_ADOBE_DEFLATE});
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t{PLANARCONFIG_CONTIG});
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t{PHOTOMETRIC_RGB});
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t{3});
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t{8});
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    std::vector<uint8_t> row;
    bool ok = true;
    for (uint32_t y = 0; ok && y < height; ++y) {
        PlotRow(y, width, row);
        ok = TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
    }
    TIFFClose(tif);
    return ok;
}

bool WritePng(const std::string& path, uint32_t width, uint32_t height)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> row;
    bool ok = false;
    if (!setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (uint32_t y = 0; y < height; ++y) {
            PlotRow(y, width, row);
            png_write_row(png, row.data());
        }
        png_write_end(png, info);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 && ok;
}

double PeakBytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) * 1024.0;
    return 0;
}

// The child: reads `path` with the codec its name ends in, prints "peak seconds".
int ReadAndReport(const std::string& path)
{
    const std::wstring wide = Utf8ToWide(path);
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
    const auto start = std::chrono::steady_clock::now();
    const int ok = path.ends_with(".png") ? ReadPngImage(wide.c_str(), image, mask, error)
                                          : ReadTiffImage(wide.c_str(), image, mask, error);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), WideToUtf8(error).c_str());
        return 1;
    }
    std::printf("%.0f %.3f\n", PeakBytes(), seconds);
    return 0;
}

struct ChildRead {
    double peak = 0, seconds = 0;
};

bool RunChild(const std::string& self, const std::string& path, ChildRead& read)
{
    FILE* pipe = popen(("'" + self + "' --read '" + path + "'").c_str(), "r");
    if (!pipe) return false;
    const bool parsed = std::fscanf(pipe, "%lf %lf", &read.peak, &read.seconds) == 2;
    return pclose(pipe) == 0 && parsed;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--read") return ReadAndReport(argv[2]);
    uint32_t width = 12000, height = 9000;
    const bool keep = argc == 4 && std::string(argv[3]) == "--keep";
    if ((argc == 3 || keep) && std::atoi(argv[1]) > 0 && std::atoi(argv[2]) > 0) {
        width = static_cast<uint32_t>(std::atoi(argv[1]));
        height = static_cast<uint32_t>(std::atoi(argv[2]));
    }
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    const std::string stem = (folder / ("koptra-bench-" + std::to_string(getpid()) + "-memory")).string();
    const std::string tiff = stem + ".tif", png = stem + ".png";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    ChildRead tiffRead, pngRead;
    const bool ok = WriteOneStripTiff(tiff, width, height) && WritePng(png, width, height) &&
                    RunChild(self, tiff, tiffRead) && RunChild(self, png, pngRead);
    if (keep) {
        std::printf("kept %s and %s\n", tiff.c_str(), png.c_str());
    } else {
        std::remove(tiff.c_str());
        std::remove(png.c_str());
    }
    if (!ok) {
        std::printf("tiff_memory_bench: writing or reading %u x %u failed\n", width, height);
        return 1;
    }
    const double bitmapBytes = 3.0 * width * height;
    std::printf("%u x %u: one-strip TIFF read peak %.0f MB in %.2f s, PNG read peak %.0f MB in %.2f s; bitmap %.0f MB\n",
                width, height, tiffRead.peak / 1e6, tiffRead.seconds, pngRead.peak / 1e6, pngRead.seconds,
                bitmapBytes / 1e6);
    std::printf("%s\n", FormatRatioLine({"one-strip TIFF read peak", "24-bit bitmap bytes"}, tiffRead.peak, bitmapBytes).c_str());
    std::printf("%s\n", FormatRatioLine({"one-strip TIFF read peak", "PNG read peak", 1.0}, tiffRead.peak, pngRead.peak).c_str());
    return 0;
}
