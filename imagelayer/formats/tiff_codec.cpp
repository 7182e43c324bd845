#include "imagelayer/formats/tiff_codec.h"

#include "base/checked_size.h"
#include "base/files/file_access.h"
#include "imagelayer/formats/codec_support.h"
#include "imagelayer/formats/picture_read.h"
#include "imagelayer/formats/row_kernels.h"
#include "imagelayer/pixel_memory.h"
#include "base/parallel_ranges.h"
#include "base/system_reason.h"
#include "base/utf8.h"

#include <tiffio.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

// Every operation gets the library's messages through handlers given to its own handle, so
// operations on different threads never mix their texts. The few messages the library raises
// without a handle go to the process-wide handler, which passes them to the operation running
// on the same thread. Warnings are dropped.

namespace {

// What one TIFF operation shares with the library: its message text and the file under the handle.
struct TiffOperation {
    explicit TiffOperation(ErrorText& text);
    ~TiffOperation();
    TiffOperation(const TiffOperation&) = delete;
    TiffOperation& operator=(const TiffOperation&) = delete;

    ErrorText* error;
    TiffOperation* outer;  // the operation this one interrupted on this thread, if any
    int fd = -1;  // borrowed: whoever opened the file closes it
    off_t offset = 0;  // the library's position, kept here so the descriptor's own stays as it is
    int systemError = 0;  // errno of the first failed open or write

    void KeepSystemError() { if (!systemError) systemError = FailureErrno(); }
};

thread_local TiffOperation* runningOperation = nullptr;

std::function<void(int)> tiffReadHook;  // for tests: runs once a read's first handle is open, and after each band

// True when the format's one conversion is a plain %s.
bool HasOneStringConversion(const char* format)
{
    int conversions = 0;
    bool string = false;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        ++conversions;
        string = p[1] == 's';
    }
    return conversions == 1 && string;
}

// A message whose one placeholder is a string reads "TIFF error" there (the file's name would
// tell the user nothing new); every other message is formatted from the library's arguments.
// A bare "%s" is the library handing over a whole reason, which passes through. Each message is
// a sentence of its own.
void AppendTiffMessage(ErrorText& error, const char* format, va_list args) noexcept
{
    if (!format) return;
    char message[512];
    if (std::strcmp(format, "%s") != 0 && HasOneStringConversion(format))
        std::snprintf(message, sizeof message, format, "TIFF error");
    else
        std::vsnprintf(message, sizeof message, format, args);
    if (!*message) return;
    try {
        if (!error.empty()) error += error.back() == L'.' ? L" " : L". ";
        error += Utf8ToWide(message);
    } catch (const std::bad_alloc&) {
    }
}

void ReportTiffError(TiffOperation& op, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AppendTiffMessage(*op.error, format, args);
    va_end(args);
}

int HandleTiffError(TIFF*, void* user, const char*, const char* format, va_list args)
{
    AppendTiffMessage(*static_cast<TiffOperation*>(user)->error, format, args);
    return 1;  // handled: the process-wide handler stays silent
}

int DropTiffWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// The process-wide handler, for messages raised without a handle.
void TiffErrorHandler(const char*, const char* format, va_list args)
{
    if (runningOperation) AppendTiffMessage(*runningOperation->error, format, args);
}

TiffOperation::TiffOperation(ErrorText& text) : error(&text), outer(runningOperation)
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        TIFFSetErrorHandler(TiffErrorHandler);
        TIFFSetWarningHandler(nullptr);
    });
    runningOperation = this;
}

TiffOperation::~TiffOperation()
{
    runningOperation = outer;
}

// The file procedures the library works through.

tmsize_t ReadFile(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* op = static_cast<TiffOperation*>(handle);
    size_t done = 0;
    if (size < 0 || !ReadAllAt(op->fd, buffer, static_cast<size_t>(size), op->offset, done)) return -1;
    op->offset += static_cast<off_t>(done);
    return static_cast<tmsize_t>(done);
}

tmsize_t WriteFile(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* op = static_cast<TiffOperation*>(handle);
    if (size < 0 || !WriteAllAt(op->fd, buffer, static_cast<size_t>(size), op->offset)) {
        op->KeepSystemError();
        return -1;
    }
    op->offset += static_cast<off_t>(size);
    return size;
}

toff_t FileSize(thandle_t handle)
{
    struct stat info {};
    return fstat(static_cast<TiffOperation*>(handle)->fd, &info) == 0 ? static_cast<toff_t>(info.st_size) : 0;
}

toff_t SeekFile(thandle_t handle, toff_t offset, int whence)
{
    auto* op = static_cast<TiffOperation*>(handle);
    const auto base = whence == SEEK_SET ? toff_t{0} : whence == SEEK_CUR ? static_cast<toff_t>(op->offset) : FileSize(handle);
    const toff_t target = base + offset;
    if ((whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) || target > static_cast<toff_t>(INT64_MAX)) {
        errno = EINVAL;
        return static_cast<toff_t>(-1);
    }
    op->offset = static_cast<off_t>(target);
    return target;
}

int CloseFile(thandle_t handle)
{
    static_cast<TiffOperation*>(handle)->fd = -1;  // the descriptor stays open for its owner
    return 0;
}

// No file is mapped: a mapped file cut by another program while it is read raises SIGBUS on the
// next page past its new end. Every read goes through ReadFile, which meets the cut as a short
// read the library reports.
int NoMapping(thandle_t, void**, toff_t*)
{
    return 0;
}

void NoUnmapping(thandle_t, void*, toff_t) {}

// Bounds on what the library may take in one piece, so a small hostile file cannot make it
// allocate gigabytes: a read needs at most twice the largest bitmap, a report only the header.
constexpr tmsize_t kSlackBytes = tmsize_t{64} << 20;
constexpr tmsize_t kReadAllocLimit = 2 * static_cast<tmsize_t>(checked::kMaxBitmapBytes) + kSlackBytes;
constexpr tmsize_t kReportAllocLimit = kSlackBytes;

// The library cannot have the file: "<name>: Cannot open" with the system's reason kept.
TIFF* CannotOpen(TiffOperation& op, const char* name)
{
    op.KeepSystemError();
    ReportTiffError(op, "%s: Cannot open", name);
    return nullptr;
}

// Hands the operation's descriptor to the library under `name`, with the library's mode
// letters: 'r' reads, 'w' writes a new file ('m', never map it, is added). Failures reach the
// operation's text.
TIFF* OpenTiffOn(const char* name, const char* access, TiffOperation& op, tmsize_t maxSingleAlloc)
{
    const std::string mode = std::string(access) + "m";
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, HandleTiffError, &op);
    TIFFOpenOptionsSetWarningHandlerExtR(options, DropTiffWarning, &op);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, maxSingleAlloc);
    TIFF* tif = TIFFClientOpenExt(name, mode.c_str(), &op, ReadFile, WriteFile, SeekFile, CloseFile, FileSize,
                                  NoMapping, NoUnmapping, options);
    TIFFOpenOptionsFree(options);
    return tif;  // on failure the operation still holds the file
}

// A read-only handle on the descriptor `fd` the caller opened (never the path again: it could
// name another file by then). The handle borrows the descriptor and reads it at an offset of its
// own, so another handle's place stays where it is. A negative `fd` is an open that failed
// (FailedOpenDescriptor), reported as the library's own failed open.
TIFF* OpenSharedTiff(int fd, const char* name, TiffOperation& op, tmsize_t maxSingleAlloc)
{
    if (fd < 0) {
        errno = -fd;
        return CannotOpen(op, name);
    }
    op.fd = fd;
    return OpenTiffOn(name, "r", op, maxSingleAlloc);
}

// Hands the library `fd` to write a new file into, emptied first; a negative `fd` is an open
// that failed (FailedOpenDescriptor).
TIFF* StartTiffFile(int fd, const char* name, TiffOperation& op)
{
    if (fd < 0) errno = -fd;
    if (fd < 0 || (KindOfDescriptor(fd) == FileKind::Regular && ftruncate(fd, 0) != 0)) return CannotOpen(op, name);
    op.fd = fd;
    return OpenTiffOn(name, "w", op, kReadAllocLimit);
}

// True when one strip or tile, as the library will allocate it to decode, stays within twice
// the bitmap and mask the picture makes: many samples per pixel can claim far more.
bool StripFitsPicture(TIFF* tif, uint32_t width, uint32_t height)
{
    const uint64_t unit = TIFFIsTiled(tif) ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
    const uint64_t pixels = uint64_t{width} * height;
    return unit != 0 && unit <= 2 * 4 * pixels + static_cast<uint64_t>(kSlackBytes);
}

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

struct TiffFree {
    void operator()(void* block) const { _TIFFfree(block); }
};

// ---------------------------------------------------------------------------------------------
// Reading

// Where a band of the RGBA raster goes: `rows` rows of `width` pixels (lowest row first, red in
// the low byte), the lowest at memory row `bottom` of the bottom-up bitmap, from column `left`.
struct BandPlace {
    uint32_t rows;
    size_t width, bottom, left;
};

// Returns whether any pixel of the band is less than opaque.
bool CopyBand(const uint32_t* raster, const BandPlace& place, ImageBitmap& image)
{
    std::atomic<bool> translucent = false;
    ParallelFor(place.rows, [&](size_t row) {
        const uint32_t* in = raster + row * place.width;
        uint8_t* out = image.Bits() + (place.bottom + row) * image.Stride() + place.left * 3;
        uint32_t alphaAll = 0xFF;
        for (size_t x = 0; x < place.width; ++x, out += 3) {
            const uint32_t p = in[x];
            out[0] = static_cast<uint8_t>(TIFFGetB(p));
            out[1] = static_cast<uint8_t>(TIFFGetG(p));
            out[2] = static_cast<uint8_t>(TIFFGetR(p));
            alphaAll &= TIFFGetA(p);
        }
        if (alphaAll != 0xFF) translucent = true;
    });
    return translucent;
}

void CopyAlphaBand(const uint32_t* raster, const BandPlace& place, MaskBitmap& mask)
{
    ParallelFor(place.rows, [&](size_t row) {
        const uint32_t* in = raster + row * place.width;
        uint8_t* out = mask.Bits() + (place.bottom + row) * mask.Stride() + place.left;
        for (size_t x = 0; x < place.width; ++x) out[x] = static_cast<uint8_t>(TIFFGetA(in[x]));
    });
}

// Copies a band of the raster into the image and, once any pixel is less than opaque, into the
// mask, made then with the bands before it opaque. False when the mask cannot be made.
bool PlaceBand(const uint32_t* raster, const BandPlace& place, ImageBitmap& image, MaskBitmap& mask, ErrorText& error)
{
    if (CopyBand(raster, place, image) && !mask) {
        mask = CreateGreyMask(image.Width(), image.Height(), false);
        if (!mask) {
            error = L"failed to create transparency bitmap";
            return false;
        }
        std::memset(mask.Bits(), 255, mask.ImageSize());
    }
    if (mask) CopyAlphaBand(raster, place, mask);
    return true;
}

// Copies a band of `rows` interleaved 8-bit RGB rows, `rowBytes` apart and in file order, into
// the bottom-up image from memory row `bottom`, upwards when `downwards` is false.
void CopyRgbBand(const uint8_t* samples, size_t rowBytes, uint32_t rows, ImageBitmap& image, size_t bottom, bool downwards)
{
    const size_t width = static_cast<size_t>(image.Width());
    ConvertBand(rows, width, [&](size_t row) {
        const size_t memoryRow = downwards ? bottom + rows - 1 - row : bottom + row;
        SwapRedBlue(samples + row * rowBytes, image.Bits() + memoryRow * image.Stride(), width);
    });
}

// 8-bit RGB without alpha, all samples of a pixel together: what the RGBA conversion would do
// to it is a plain reordering of bytes.
bool IsPlainRgb(const TIFFRGBAImage& rgba)
{
    return rgba.isContig && rgba.photometric == PHOTOMETRIC_RGB && rgba.bitspersample == 8 && rgba.samplesperpixel == 3 &&
           !rgba.alpha;
}

// How the library's whole-image read (bottom row first) flips what a file stores.
constexpr int kFlipVertically = 1;
constexpr int kFlipHorizontally = 2;

int Flips(uint16_t orientation)
{
    switch (orientation) {
    case ORIENTATION_TOPLEFT:
    case ORIENTATION_LEFTTOP: return kFlipVertically;
    case ORIENTATION_TOPRIGHT:
    case ORIENTATION_RIGHTTOP: return kFlipVertically | kFlipHorizontally;
    case ORIENTATION_BOTRIGHT:
    case ORIENTATION_RIGHTBOT: return kFlipHorizontally;
    default: return 0;
    }
}

// Subsampled YCbCr keeps its rows in blocks this many rows high (its vertical subsampling);
// every other picture, as the RGBA conversion sees it, keeps rows one by one.
uint32_t RowsPerBlock(TIFF* tif, const TIFFRGBAImage& rgba)
{
    if (rgba.photometric != PHOTOMETRIC_YCBCR || !rgba.isContig) return 1;
    uint16_t horizontal = 1, vertical = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &horizontal, &vertical);
    return std::max<uint32_t>(vertical, 1);
}

// Strips are decoded row by row, each plane carrying on where the last band stopped; tiles only
// through the library's own reads. YCbCr that the library leaves in blocks (all but JPEG, which
// it turns into RGB) goes row by row too when its decoder yields a plain stream of bytes and
// every strip but the last holds whole blocks.
bool ReadsByRows(TIFF* tif, const TIFFRGBAImage& rgba)
{
    if (TIFFIsTiled(tif)) return false;
    if (rgba.photometric != PHOTOMETRIC_YCBCR) return true;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_PACKBITS: break;
    default: return false;
    }
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    return TIFFNumberOfStrips(tif) == 1 || rowsPerStrip % RowsPerBlock(tif, rgba) == 0;
}

// The samples the RGBA conversion takes, as the library's own strip reads pick them: all
// interleaved as sample 0, or the planes of red, green, blue (one grey or palette plane) and alpha.
std::vector<uint16_t> PlanesRead(const TIFFRGBAImage& rgba)
{
    if (rgba.isContig) return {0};
    const uint16_t colours = rgba.photometric == PHOTOMETRIC_MINISWHITE || rgba.photometric == PHOTOMETRIC_MINISBLACK ||
                                     rgba.photometric == PHOTOMETRIC_PALETTE
                                 ? 1
                                 : 3;
    std::vector<uint16_t> planes = {0};
    if (colours == 3) planes.insert(planes.end(), {1, 2});
    if (rgba.alpha) planes.push_back(colours);
    return planes;
}

// Rows decoded at a time, as many as `bandBytes` holds at `rowBytes` a row, in whole units of
// `unit` rows (at least one unit), at most the image.
uint32_t BandRows(size_t rowBytes, uint32_t unit, uint32_t height, size_t bandBytes)
{
    if (unit == 0 || unit > height) unit = height;
    const size_t units = std::max<size_t>(1, bandBytes / rowBytes / unit);
    return static_cast<uint32_t>(std::min<size_t>(height, units * unit));
}

// The rows the library's own reads decode at once: a row of tiles or a strip.
uint32_t LibraryReadRows(TIFF* tif)
{
    uint32_t rows = 1;
    if (TIFFIsTiled(tif)) TIFFGetField(tif, TIFFTAG_TILELENGTH, &rows);
    else TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
    return rows;
}

// Columns of a tiled band decoded at a time: whole tiles, as many as `bandBytes` holds in
// `rows` rows of RGBA (at least one tile), at most the image.
uint32_t TileColumns(TIFF* tif, uint32_t rows, uint32_t width, size_t bandBytes)
{
    uint32_t tileWidth = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    if (tileWidth == 0 || tileWidth > width) return width;
    const size_t tiles = std::max<size_t>(1, bandBytes / (size_t{rows} * 4) / tileWidth);
    return static_cast<uint32_t>(std::min<size_t>(width, tiles * tileWidth));
}

uint32_t RoundUp(uint32_t rows, uint32_t unit)
{
    return (rows + unit - 1) / unit * unit;
}

// One more handle on the file being read, for a plane of its own.
struct PlaneHandle {
    PlaneHandle(ErrorText& error, int fd, const char* name) : op(error), tif(OpenSharedTiff(fd, name, op, kReadAllocLimit))
    {
    }
    TiffOperation op;
    TiffPtr tif;
};

// The rows of a picture in strips, in file order, through the scanline interface: it goes on in
// a strip from where the previous band stopped, so a band may start inside a compressed strip
// without decoding it again from its start. Each plane but the first has a handle of its own on
// the same descriptor, since reading another plane would restart a handle's strip. The rows are
// converted with the RGBA image's own routine, flipped as its whole-image read flips them.
class StripRows {
public:
    StripRows(const TIFFRGBAImage& rgba, ErrorText& error, int fd, const char* name)
        : planes_(PlanesRead(rgba)), block_(RowsPerBlock(rgba.tif, rgba)), scanline_(TIFFScanlineSize(rgba.tif))
    {
        handles_[0] = rgba.tif;
        for (size_t i = 1; i < planes_.size(); ++i) {
            extra_[i - 1] = std::make_unique<PlaneHandle>(error, fd, name);
            handles_[i] = extra_[i - 1]->tif.get();
        }
    }
    StripRows(const StripRows&) = delete;
    StripRows& operator=(const StripRows&) = delete;

    // The samples of one picture row over all planes, and the rows a band holds whole units of.
    size_t RowBytes() const { return planes_.size() * static_cast<size_t>(std::max<tmsize_t>(scanline_, 0)); }
    uint32_t RowUnit() const { return block_; }

    // Makes the buffers for bands of `rows` of a picture `height` rows high; false when a handle
    // or a buffer is missing, or a plane's handle finds rows of another length than the first.
    bool Prepare(uint32_t rows, uint32_t height, size_t& held)
    {
        if (scanline_ <= 0 || !ReachLastBlock(height)) return false;
        for (size_t i = 0; i < planes_.size(); ++i) {
            if (!handles_[i]) return false;
            const tmsize_t scanline = TIFFScanlineSize(handles_[i]);
            if (scanline != scanline_) return false;
            const size_t bytes = size_t{RoundUp(rows, block_)} * static_cast<size_t>(scanline);
            samples_[i].reset(static_cast<uint8_t*>(_TIFFmalloc(static_cast<tmsize_t>(bytes))));
            if (!samples_[i] || !GiveStripBuffer(handles_[i], stored_[i])) return false;
            held += bytes;
        }
        return true;
    }

    // Decodes the band of `rows` from row `first` into the planes' buffers.
    bool Read(uint32_t first, uint32_t rows)
    {
        const uint32_t read = RoundUp(rows, block_);
        for (size_t i = 0; i < planes_.size(); ++i)
            for (uint32_t row = 0; row < read; ++row)
                if (TIFFReadScanline(handles_[i], samples_[i].get() + size_t{row} * static_cast<size_t>(scanline_), first + row,
                                     planes_[i]) < 0)
                    return false;
        return true;
    }

    // The samples of the band just read, interleaved, one row every RowBytes().
    const uint8_t* Samples() const { return samples_[0].get(); }

    // Reads a band and converts it into `raster`.
    bool Get(TIFFRGBAImage& rgba, uint32_t* raster, uint32_t first, uint32_t rows, int flips)
    {
        if (!Read(first, rows)) return false;
        const uint32_t width = rgba.width;
        const bool flip = flips & kFlipVertically;
        uint32_t* start = flip ? raster + size_t{rows - 1} * width : raster;
        const uint32_t y = flip ? rows - 1 : 0;
        const int32_t toskew = flip ? -static_cast<int32_t>(2 * int64_t{width}) : 0;
        if (rgba.isContig) {
            rgba.put.contig(&rgba, start, 0, y, width, rows, 0, toskew, samples_[0].get());
        } else {
            uint8_t* grey = samples_[0].get();
            const bool colour = planes_.size() >= 3;
            rgba.put.separate(&rgba, start, 0, y, width, rows, 0, toskew, grey, colour ? samples_[1].get() : grey,
                              colour ? samples_[2].get() : grey, rgba.alpha ? samples_[planes_.size() - 1].get() : nullptr);
        }
        if (flips & kFlipHorizontally)
            for (uint32_t row = 0; row < rows; ++row) std::reverse(raster + size_t{row} * width, raster + size_t{row + 1} * width);
        return true;
    }

private:
    // The library reads a strip's stored bytes whole (the file is not mapped) into a buffer of
    // its own; large strips get one made once as pixel memory (huge pages), for the largest strip
    // the file holds: inflating a large strip out of ordinary 4 KiB pages took more than twice
    // as long (tiff_bench). A strip claiming more than the file holds gets no more than the
    // file's size, and its read fails as a short read would.
    static bool GiveStripBuffer(TIFF* tif, PixelMemory& buffer)
    {
        uint64_t largest = 0;
        for (uint32_t strip = 0; strip < TIFFNumberOfStrips(tif); ++strip)
            largest = std::max(largest, TIFFGetStrileByteCount(tif, strip));
        largest = std::min(largest, static_cast<uint64_t>(FileSize(TIFFClientdata(tif))));
        if (largest <= static_cast<uint64_t>(1) << 20) return true;
        buffer = AllocatePixelMemory(static_cast<size_t>(largest));
        return buffer && TIFFReadBufferSetup(tif, buffer.get(), static_cast<tmsize_t>(largest)) != 0;
    }

    // A picture whose height is no whole number of blocks still stores its last block whole,
    // but the scanline interface stops at the last row: the handle is told of the block's rows
    // (and a lone strip of holding them), so the last band reads the block to its end.
    bool ReachLastBlock(uint32_t height) const
    {
        const uint32_t rows = RoundUp(height, block_);
        if (rows == height) return true;
        TIFF* tif = handles_[0];
        uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        if (TIFFNumberOfStrips(tif) == 1 && rowsPerStrip < rows && !TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows)) return false;
        return TIFFSetField(tif, TIFFTAG_IMAGELENGTH, rows) != 0;
    }

    std::vector<uint16_t> planes_;
    uint32_t block_;
    tmsize_t scanline_;
    std::array<TIFF*, 4> handles_ {};
    std::array<PixelMemory, 4> stored_;  // the strips' stored bytes, where the library reads them into ours
    std::array<std::unique_ptr<PlaneHandle>, 3> extra_;  // made in order, so their operations end in reverse
    std::array<std::unique_ptr<uint8_t, TiffFree>, 4> samples_;
};

// The library reads a tile's stored bytes into a buffer it rounds up to whole KiB, and then
// refuses an uncompressed tile whose size the buffer does not match exactly (a mapped file went
// around that). An uncompressed tiled picture gets a buffer of exactly one tile, kept in `buffer`
// for as long as the handle reads. False when it cannot be had.
bool KeepUncompressedTilesExact(TIFF* tif, std::unique_ptr<uint8_t, TiffFree>& buffer)
{
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFIsTiled(tif) || compression != COMPRESSION_NONE) return true;
    const tmsize_t size = TIFFTileSize(tif);
    if (size <= 0) return false;
    buffer.reset(static_cast<uint8_t*>(_TIFFmalloc(size)));
    return buffer && TIFFReadBufferSetup(tif, buffer.get(), size);
}

// Decodes the first image through the library's RGBA conversion, band by band into the bitmap,
// so no raster of the whole picture is needed. A mask appears with the first band that holds a
// pixel less than opaque; the bands before it were all opaque. `held` gets the bytes of the
// band buffers.
int ReadFirstImage(TIFF* tif, TiffOperation& op, const char* name, ImageBitmap& image, MaskBitmap& mask,
                   size_t bandBytes, size_t& held)
{
    ErrorText& error = *op.error;
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    // A picture whose 32-bit pixels cannot even be counted fails with the general message.
    size_t pixelBytes;
    if (!checked::Mul3(width, height, 4, pixelBytes)) return 0;
    if (width > INT_MAX || height > INT_MAX) {
        error = L"failed to create bitmap";
        return 0;
    }
    if (!StripFitsPicture(tif, width, height)) return 0;
    image = ImageBitmap::Create(static_cast<int>(width), static_cast<int>(height), 24, false);
    if (!image) {
        error = L"failed to create bitmap";
        return 0;
    }

    // Stop on error: a strip that fails to decode fails the read rather than leaving part of
    // the picture black. The refusal is reported as the library's whole-image read reports it.
    char message[1024] = {};
    TIFFRGBAImage rgba{};
    if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&rgba, tif, 1, message)) {
        ReportTiffError(op, "%s", message);
        return 0;
    }
    std::unique_ptr<uint8_t, TiffFree> tileBuffer;
    if (!KeepUncompressedTilesExact(tif, tileBuffer)) {
        TIFFRGBAImageEnd(&rgba);
        return 0;
    }
    std::unique_ptr<StripRows> strips;
    if (ReadsByRows(tif, rgba)) strips = std::make_unique<StripRows>(rgba, error, op.fd, name);
    const int flips = Flips(rgba.orientation);
    const bool direct = strips && IsPlainRgb(rgba) && !(flips & kFlipHorizontally);
    const size_t rasterRowBytes = direct ? 0 : size_t{width} * 4;
    const uint32_t bandRows = strips ? BandRows(rasterRowBytes + strips->RowBytes(), strips->RowUnit(), height, bandBytes)
                                     : BandRows(rasterRowBytes, LibraryReadRows(tif), height, bandBytes);
    const uint32_t columns = !strips && TIFFIsTiled(tif) ? TileColumns(tif, bandRows, width, bandBytes) : width;
    const size_t rasterBytes = direct ? 0 : size_t{bandRows} * columns * 4;
    std::unique_ptr<uint32_t, TiffFree> raster(
        direct ? nullptr : static_cast<uint32_t*>(_TIFFmalloc(static_cast<tmsize_t>(rasterBytes))));
    held = rasterBytes;
    bool ok = (direct || raster) && (!strips || strips->Prepare(bandRows, height, held));
    for (uint32_t first = 0; ok && first < height; first += bandRows) {
        const uint32_t rows = std::min(bandRows, height - first);
        // Memory row of the band's lowest row: bands advance downwards through a file stored
        // top row first, upwards through one stored bottom row first.
        const size_t bottom = (flips & kFlipVertically) ? height - first - rows : first;
        if (direct) {
            ok = strips->Read(first, rows);
            if (ok) CopyRgbBand(strips->Samples(), strips->RowBytes(), rows, image, bottom, flips & kFlipVertically);
        } else if (strips) {
            ok = strips->Get(rgba, raster.get(), first, rows, flips) &&
                 PlaceBand(raster.get(), {rows, width, bottom, 0}, image, mask, error);
        } else {
            // Tiles go a few at a time across the band; a picture flipped across fills its
            // columns from the right.
            for (uint32_t column = 0; ok && column < width; column += columns) {
                const uint32_t count = std::min(columns, width - column);
                rgba.row_offset = static_cast<int>(first);
                rgba.col_offset = static_cast<int>(column);
                const size_t left = (flips & kFlipHorizontally) ? width - column - count : column;
                ok = TIFFRGBAImageGet(&rgba, raster.get(), count, rows) &&
                     PlaceBand(raster.get(), {rows, count, bottom, left}, image, mask, error);
            }
        }
        if (!ok) break;
        if (tiffReadHook) tiffReadHook(static_cast<int>(first / bandRows) + 1);
    }
    strips.reset();
    TIFFRGBAImageEnd(&rgba);
    return ok ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Writing

void SetCommonTags(TIFF* tif, uint32_t width, uint32_t height)
{
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t{COMPRESSION_NONE});
    TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t{ORIENTATION_TOPLEFT});
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t{PLANARCONFIG_CONTIG});
}

void SetSampleTags(TIFF* tif, uint16_t photometric, uint16_t samples, uint16_t bits)
{
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
}

uint32_t SetRowsPerStrip(TIFF* tif)
{
    const uint32_t rows = TIFFDefaultStripSize(tif, static_cast<uint32_t>(-1));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
    return rows;
}

bool WritePalette(TIFF* tif, const ImageBitmap& image)
{
    const int depth = image.BitCount();
    const uint16_t entries = static_cast<uint16_t>(1u << depth);
    SetSampleTags(tif, PHOTOMETRIC_PALETTE, 1, static_cast<uint16_t>(depth));
    SetRowsPerStrip(tif);
    std::vector<RgbQuad> table;
    std::vector<uint8_t> rows = GetDibBits(image, depth, true, &table);
    if (rows.empty()) return false;
    std::vector<uint16_t> map(3u * entries, 0);  // all reds, then all greens, then all blues
    for (size_t i = 0; i < table.size() && i < entries; ++i) {
        map[i] = static_cast<uint16_t>(QuadRed(table[i]) * 257);
        map[entries + i] = static_cast<uint16_t>(QuadGreen(table[i]) * 257);
        map[2u * entries + i] = static_cast<uint16_t>(QuadBlue(table[i]) * 257);
    }
    TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + entries, map.data() + 2 * entries);
    const size_t stride = rows.size() / static_cast<size_t>(image.Height());
    for (int y = 0; y < image.Height(); ++y)
        if (TIFFWriteScanline(tif, rows.data() + static_cast<size_t>(y) * stride, static_cast<uint32_t>(y), 0) < 0)
            return false;
    return true;
}

// Hands `rows` packed rows of `rowBytes`, starting at image row `first` (a strip boundary), to
// the library strip by strip.
bool WritePackedStrips(TIFF* tif, uint8_t* data, uint32_t first, uint32_t rows, size_t rowBytes, uint32_t rowsPerStrip)
{
    for (uint32_t done = 0; done < rows; done += rowsPerStrip) {
        const uint32_t count = std::min(rowsPerStrip, rows - done);
        if (TIFFWriteEncodedStrip(tif, (first + done) / rowsPerStrip, data + done * rowBytes,
                                  static_cast<tmsize_t>(count * rowBytes)) < 0)
            return false;
    }
    return true;
}

// RGB leaves in batches of whole strips, each converted from blue-green-red on all cores.
bool WriteRgb(TIFF* tif, const ImageBitmap& image)
{
    SetSampleTags(tif, PHOTOMETRIC_RGB, 3, 8);
    const uint32_t rowsPerStrip = SetRowsPerStrip(tif);
    const BgrRows source(image);
    if (source.IsEmpty() || rowsPerStrip == 0) return false;
    const size_t width = static_cast<size_t>(image.Width());
    const size_t rowBytes = width * 3;
    const uint32_t height = static_cast<uint32_t>(image.Height());
    const size_t stripsPerBatch = std::max<size_t>(1, (size_t{4} << 20) / (rowsPerStrip * rowBytes));
    const uint32_t batchRows = static_cast<uint32_t>(std::min<size_t>(height, stripsPerBatch * rowsPerStrip));
    std::vector<uint8_t> batch(batchRows * rowBytes);
    for (uint32_t first = 0; first < height; first += batchRows) {
        const uint32_t count = std::min(batchRows, height - first);
        ParallelFor(count, [&](size_t row) {
            const uint8_t* in = source.Rows()[first + row];
            uint8_t* out = batch.data() + row * rowBytes;
            for (size_t x = 0; x < width; ++x, in += 3, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        });
        if (!WritePackedStrips(tif, batch.data(), first, count, rowBytes, rowsPerStrip)) return false;
    }
    return true;
}

bool WriteRgba(TIFF* tif, const ImageBitmap& image, const MaskBitmap& mask)
{
    SetSampleTags(tif, PHOTOMETRIC_RGB, 4, 8);
    const uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t{1}, &alpha);
    const uint32_t rowsPerStrip = SetRowsPerStrip(tif);
    std::vector<uint8_t> pixels = RgbaPixels(image, mask);
    if (pixels.empty() || rowsPerStrip == 0) return false;
    return WritePackedStrips(tif, pixels.data(), 0, static_cast<uint32_t>(image.Height()),
                             static_cast<size_t>(image.Width()) * 4, rowsPerStrip);
}

bool WritePixels(TIFF* tif, const ImageBitmap& image, const MaskBitmap& mask)
{
    if (image.IsEmpty()) return false;
    SetCommonTags(tif, static_cast<uint32_t>(image.Width()), static_cast<uint32_t>(image.Height()));
    if (mask) return WriteRgba(tif, image, mask);
    if (image.BitCount() <= 8) return WritePalette(tif, image);
    return WriteRgb(tif, image);
}

// ---------------------------------------------------------------------------------------------
// The report

const wchar_t* CompressionName(uint16_t code)
{
    switch (code) {
    case 1: return L"none";
    case 2: return L"CCITTRLE";
    case 3: return L"CCITTFAX3";
    case 4: return L"CCITTFAX4";
    case 5: return L"LZW";
    case 6: return L"JPEG 6.0";
    case 7: return L"JPEG DCT";
    case 8: return L"Deflate compression, as recognized by Adobe";
    case 32766: return L"NeXT 2bit RLE";
    case 32771: return L"CCITTRLE with word alignment";
    case 32773: return L"Apple RLE";
    case 32809: return L"Thunderscan RLE";
    case 32895: return L"IT8 CT w/padding";
    case 32896: return L"IT8 Linework RLE";
    case 32897: return L"IT8 Monochrome picture";
    case 32898: return L"IT8 Binary line art";
    case 32908: return L"Pixar companded 10bit LZW";
    case 32909: return L"Pixar companded 11bit ZIP";
    case 32946: return L"Deflate compression";
    case 32947: return L"Kodak DCS encoding";
    case 34661: return L"ISO JBIG";
    case 34676: return L"SGI Log Luminance RLE";
    case 34677: return L"SGI Log 24-bit packed";
    default: return L"unknown";
    }
}

void AppendTextTag(std::wstring& report, TIFF* tif, uint32_t tag, const wchar_t* label)
{
    const char* text = nullptr;
    if (TIFFGetField(tif, tag, &text) && text && *text) report += label + Utf8ToWide(text) + L"\r\n";
}

std::wstring ExtraSamplesLine(uint16_t count, const uint16_t* values)
{
    std::wstring line = L"extra samples: ";
    if (count == 0) line += L"none";
    for (uint16_t i = 0; i < count && values; ++i) {
        line += std::to_wstring(i + 1) + L"=";
        line += values[i] == EXTRASAMPLE_ASSOCALPHA   ? L"associated alpha"
                : values[i] == EXTRASAMPLE_UNASSALPHA ? L"unassociated alpha"
                                                      : L"unknown";
    }
    return line + L"\r\n";
}

std::wstring DescribeOpenFile(TIFF* tif)
{
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    std::wstring report = SizeLine(width, height);
    AppendTextTag(report, tif, TIFFTAG_ARTIST, L"author: ");
    uint16_t value = 0, other = 0;
    if (TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &value))
        report += L"bits per sample: " + std::to_wstring(value) + L"\r\n";
    if (TIFFGetField(tif, TIFFTAG_COMPRESSION, &value))
        report += L"compression: " + std::wstring(CompressionName(value)) + L"\r\n";
    AppendTextTag(report, tif, TIFFTAG_DOCUMENTNAME, L"document name: ");
    uint16_t* values = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &value, &values)) report += ExtraSamplesLine(value, values);
    AppendTextTag(report, tif, TIFFTAG_HOSTCOMPUTER, L"created on host: ");
    AppendTextTag(report, tif, TIFFTAG_IMAGEDESCRIPTION, L"comment: ");
    AppendTextTag(report, tif, TIFFTAG_PAGENAME, L"page name: ");
    if (TIFFGetField(tif, TIFFTAG_PAGENUMBER, &value, &other))
        report += L"page number: " + std::to_wstring(value) + L"/" + std::to_wstring(other) + L"\r\n";
    return report;
}

}  // namespace

void SetTiffReadHook(std::function<void(int band)> hook)
{
    tiffReadHook = std::move(hook);
}

int ReadTiffImageInBandsFrom(int fd, const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error,
                             size_t bandBytes, size_t& held)
{
    image.Reset();
    mask.Reset();
    error.clear();
    held = 0;
    int result = 0;
    const std::wstring shown = path ? path : L"";
    try {
        TiffOperation op(error);
        const std::string name = WideToUtf8(shown);
        TiffPtr tif(OpenSharedTiff(fd, name.c_str(), op, kReadAllocLimit));
        if (tif && tiffReadHook) tiffReadHook(0);
        if (tif) result = ReadFirstImage(tif.get(), op, name.c_str(), image, mask, bandBytes, held);
    } catch (const std::bad_alloc&) {
        result = 0;
    }
    if (!result) {
        image.Reset();
        mask.Reset();
        if (error.empty()) error = L"an error occurred while loading " + shown;
    }
    return result;
}

int ReadTiffImageInBands(const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error, size_t bandBytes,
                         size_t& held)
{
    held = 0;
    return ReadPictureFile(path, image, &mask, error,
                           [&](int fd) { return ReadTiffImageInBandsFrom(fd, path, image, mask, error, bandBytes, held); });
}

int ReadTiffImageFrom(int fd, const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error)
{
    size_t held = 0;
    return ReadTiffImageInBandsFrom(fd, path, image, mask, error, kTiffBandBytes, held);
}

int ReadTiffImage(const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error)
{
    size_t held = 0;
    return ReadTiffImageInBands(path, image, mask, error, kTiffBandBytes, held);
}

int WriteTiffImageTo(int fd, const wchar_t* path, const ImageBitmap& image, const MaskBitmap& mask, ErrorText& error)
{
    error.clear();
    if (mask && (mask.Width() != image.Width() || mask.Height() != image.Height())) {
        error = L"the mask does not have the size of the image. Cannot save " + std::wstring(path);
        return 0;
    }
    bool written = false;
    std::wstring reason;
    try {
        TiffOperation op(error);
        const std::string name = WideToUtf8(path);
        if (TIFF* tif = StartTiffFile(fd, name.c_str(), op)) {
            written = WritePixels(tif, image, mask) && TIFFFlush(tif);
            TIFFClose(tif);
        }
        if (op.systemError) reason = Utf8ToWide(SystemReason(op.systemError));
    } catch (const std::bad_alloc&) {
        written = false;
    }
    if (written) return 1;
    if (error.empty()) error = L"an error occurred while saving " + std::wstring(path);
    error = WithSystemReason(error, path, reason);
    return 0;
}

std::wstring DescribeTiffFileFrom(int fd, const wchar_t* path)
{
    ErrorText messages;
    std::wstring report;
    try {
        TiffOperation op(messages);
        const std::string name = WideToUtf8(path ? path : L"");
        TiffPtr tif(OpenSharedTiff(fd, name.c_str(), op, kReportAllocLimit));
        report = tif ? DescribeOpenFile(tif.get()) : L"failed to open file\r\n";
    } catch (const std::bad_alloc&) {
        report = L"failed to open file\r\n";
    }
    if (!messages.empty()) report += L"error: " + messages + L"\r\n";
    return report;
}

std::wstring DescribeTiffFile(const wchar_t* path)
{
    return DescribePictureFile(path, [path](int fd) { return DescribeTiffFileFrom(fd, path); });
}
