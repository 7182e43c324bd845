// Peak resident memory of reading pictures, each in a fresh process (this program again):
// - one picture stored as a one-strip TIFF and as a 24-bit PNG, read by the codec, each against
//   the bitmap it is kept as: 24 bits for the TIFF, which is read as it is; the PNG's few colours
//   are reduced as its rows come (4 bits); and the TIFF read's time against zlib inflating its
//   strip alone (goal 1.3), each the minimum of 5;
// - the same plot in four greys as a 2-bit and as an 8-bit grey PNG, and an XBM of a few bytes
//   that declares the whole size, opened as the document opens them (the read, then the
//   document's passes), against the bitmap each is kept as (4 bits, 4 bits, 1 bit): a picture
//   of fewer colours is read straight at the depth it is kept at.
// The plot-like pictures are made row by row as the files are written, so writing needs no
// bitmap. 12000 x 9000 unless given: tiff_memory_bench [WIDTH HEIGHT [--keep]]; --keep leaves
// the files, so that `tiff_memory_bench --read FILE` can run under a tool;
// `tiff_memory_bench --xbm SIDE` opens only an XBM of SIDE x SIDE.

#include "appcore/model/document_model.h"
#include "bench/bench_folder.h"
#include "bench/deflate_rows.h"
#include "bench/ratio_reporter.h"
#include "bench/resident_memory.h"
#include "base/utf8.h"
#include "imagelayer/formats/png_codec.h"
#include "imagelayer/formats/tiff_codec.h"
#include "imagelayer/formats/xbm.h"

#include <png.h>
#include <tiffio.h>

#include <unistd.h>

#include <algorithm>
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

// The plot's row in four greys, one sample a pixel at `depth` bits (2 or 8), packed: paper,
// grid, axis and the three curves in one dark grey.
void GreyPlotRow(uint32_t y, uint32_t width, int depth, std::vector<uint8_t>& row)
{
    std::vector<uint8_t> rgb;
    PlotRow(y, width, rgb);
    const uint8_t levels2[] = {3, 2, 0, 1}, levels8[] = {255, 200, 0, 90};
    const uint8_t* levels = depth == 2 ? levels2 : levels8;
    const uint32_t perByte = depth == 2 ? 4 : 1;
    row.assign((width + perByte - 1) / perByte, 0);
    for (uint32_t x = 0; x < width; ++x) {
        const uint8_t red = rgb[3 * size_t{x}], green = rgb[3 * size_t{x} + 1];
        const int kind = red == 255 && green == 255 ? 0 : red == 0xC8 ? 1 : red == 0 ? 2 : 3;
        row[x / perByte] |= static_cast<uint8_t>(levels[kind] << (8 - depth * (1 + x % perByte)));
    }
}

// colorType PNG_COLOR_TYPE_RGB writes the plot in colour, PNG_COLOR_TYPE_GRAY in four greys at
// `depth` bits.
bool WritePng(const std::string& path, uint32_t width, uint32_t height, int colorType = PNG_COLOR_TYPE_RGB,
              int depth = 8)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> row;
    bool ok = false;
    if (!setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, depth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (uint32_t y = 0; y < height; ++y) {
            if (colorType == PNG_COLOR_TYPE_RGB) PlotRow(y, width, row);
            else GreyPlotRow(y, width, depth, row);
            png_write_row(png, row.data());
        }
        png_write_end(png, info);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 && ok;
}

// An XBM that declares the whole size and holds one value: the rest of the picture stays white.
bool WriteXbm(const std::string& path, uint32_t width, uint32_t height)
{
    std::ofstream out(path, std::ios::binary);
    out << "#define a_width " << width << "\n#define a_height " << height << "\nstatic char a_bits[] = {0x01};\n";
    return static_cast<bool>(out);
}

// The child: reads `path` with the codec its name ends in and, for --open, runs the document's
// open on the result; prints "peak seconds bitmap-bytes".
int ReadAndReport(const std::string& path, bool open)
{
    const std::wstring wide = Utf8ToWide(path);
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
    const auto start = std::chrono::steady_clock::now();
    const int ok = path.ends_with(".png")   ? ReadPngImage(wide.c_str(), image, mask, error)
                   : path.ends_with(".xbm") ? ReadXbmImage(wide.c_str(), image, error)
                                            : ReadTiffImage(wide.c_str(), image, mask, error);
    if (!ok) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), WideToUtf8(error).c_str());
        return 1;
    }
    const double bitmapBytes = static_cast<double>(image.ImageSize());
    DocumentModel model;
    if (open) model.TakeLoadedImage(std::move(image), wide, true);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.0f %.3f %.0f\n", StatusBytes("VmHWM"), seconds, bitmapBytes);
    return 0;
}

struct ChildRead {
    double peak = 0, seconds = 0, bitmapBytes = 0;
};

bool RunChild(const std::string& self, const std::string& path, ChildRead& read, const char* mode = "--read")
{
    FILE* pipe = popen(("'" + self + "' " + mode + " '" + path + "'").c_str(), "r");
    if (!pipe) return false;
    const bool parsed = std::fscanf(pipe, "%lf %lf %lf", &read.peak, &read.seconds, &read.bitmapBytes) == 3;
    return pclose(pipe) == 0 && parsed;
}

// The one-strip TIFF's read (in a child, the read alone) and its strip inflated alone here, in
// seconds, each the minimum of 5.
bool TimeOneStripRead(const std::string& self, const std::string& tiff, uint32_t width, double& read, double& inflate)
{
    read = inflate = 1e30;
    const std::vector<uint8_t> strip = FirstStripBytes(tiff);
    for (int i = 0; i < 5; ++i) {
        ChildRead child;
        if (!RunChild(self, tiff, child)) return false;
        read = std::min(read, child.seconds);
        const auto start = std::chrono::steady_clock::now();
        if (InflateInRows(strip, size_t{width} * 3) == 0) return false;
        inflate = std::min(inflate, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return true;
}

// Opens `path` in a child and prints its peak against the bitmap it is kept as (goal 1.5).
bool ReportOpen(const std::string& self, const std::string& path, const char* what)
{
    ChildRead open;
    if (!RunChild(self, path, open, "--open")) {
        std::printf("tiff_memory_bench: opening the %s failed\n", what);
        return false;
    }
    std::printf("%s: open peak %.0f MB in %.2f s; kept bitmap %.0f MB\n", what, open.peak / 1e6, open.seconds,
                open.bitmapBytes / 1e6);
    std::printf("%s\n", FormatRatioLine({std::string(what) + " open peak", "kept bitmap bytes", 1.5}, open.peak,
                                        open.bitmapBytes).c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--read") return ReadAndReport(argv[2], false);
    if (argc == 3 && std::string(argv[1]) == "--open") return ReadAndReport(argv[2], true);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string folder = BenchFolder("memory");
    if (argc == 3 && std::string(argv[1]) == "--xbm") {
        const uint32_t side = static_cast<uint32_t>(std::atoi(argv[2]));
        const std::string xbm = folder + "/declared.xbm";
        return WriteXbm(xbm, side, side) && ReportOpen(self, xbm, "XBM of a few bytes") ? 0 : 1;
    }
    uint32_t width = 12000, height = 9000;
    const bool keep = argc == 4 && std::string(argv[3]) == "--keep";
    if ((argc == 3 || keep) && std::atoi(argv[1]) > 0 && std::atoi(argv[2]) > 0) {
        width = static_cast<uint32_t>(std::atoi(argv[1]));
        height = static_cast<uint32_t>(std::atoi(argv[2]));
    }
    // Kept files go to the temporary folder itself: the benchmark's own folder leaves with it.
    const std::string stem = keep ? (std::filesystem::temp_directory_path() / ("koptra-bench-" + std::to_string(getpid()))).string()
                                  : folder + "/plot";
    const std::string tiff = stem + ".tif", png = stem + ".png";
    ChildRead tiffRead, pngRead;
    double tiffSeconds = 0, inflateSeconds = 0;
    const bool ok = WriteOneStripTiff(tiff, width, height) && WritePng(png, width, height) &&
                    RunChild(self, tiff, tiffRead) && RunChild(self, png, pngRead) &&
                    TimeOneStripRead(self, tiff, width, tiffSeconds, inflateSeconds);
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
    std::printf("%u x %u: one-strip TIFF read peak %.0f MB in %.2f s (24-bit bitmap %.0f MB), PNG read peak %.0f MB in "
                "%.2f s (kept bitmap %.0f MB)\n",
                width, height, tiffRead.peak / 1e6, tiffRead.seconds, bitmapBytes / 1e6, pngRead.peak / 1e6,
                pngRead.seconds, pngRead.bitmapBytes / 1e6);
    std::printf("%s\n", FormatRatioLine({"one-strip TIFF read peak", "24-bit bitmap bytes", 1.5}, tiffRead.peak, bitmapBytes).c_str());
    std::printf("%s\n", FormatRatioLine({"24-bit PNG read peak", "kept bitmap bytes", 1.5}, pngRead.peak, pngRead.bitmapBytes).c_str());
    std::printf("one-strip TIFF read %.2f s, its strip inflated alone in rows %.2f s (minimum of 5 each)\n", tiffSeconds,
                inflateSeconds);
    std::printf("%s\n", FormatRatioLine({"one-strip TIFF read", "its strip inflated alone", 1.3}, tiffSeconds, inflateSeconds).c_str());

    const std::string grey2 = stem + "-grey2.png", grey8 = stem + "-grey8.png", xbm = stem + ".xbm";
    bool opened = WritePng(grey2, width, height, PNG_COLOR_TYPE_GRAY, 2) && ReportOpen(self, grey2, "2-bit grey PNG");
    opened = WritePng(grey8, width, height, PNG_COLOR_TYPE_GRAY, 8) && ReportOpen(self, grey8, "8-bit grey PNG") && opened;
    opened = WriteXbm(xbm, width, height) && ReportOpen(self, xbm, "XBM of a few bytes") && opened;
    if (!keep)
        for (const std::string& file : {grey2, grey8, xbm}) std::remove(file.c_str());
    return opened ? 0 : 1;
}
