#pragma once
// The one home of the codec tests' helpers: byte files, small images and pixel checks, hostile
// file sweeps, a full disk, the outside tools that cross-check our files, fixtures written with
// libpng and libjpeg themselves, and the round trip through the codec table. Folders come from
// temp_folder.h.

#include "imagelayer/bitdepth.h"
#include "imagelayer/bitmap.h"
#include "imagelayer/codec_table.h"
#include "tests/support/image_path_writers.h"
#include "imagelayer/formats/picture_read.h"
#include "base/utf8.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/pixel_fixtures.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

// Byte files: see temp_folder.h (Bytes, ReadBytes, WriteBytes).

inline void PutLe16(Bytes& b, unsigned v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); }
inline void PutLe32(Bytes& b, uint32_t v) { PutLe16(b, v & 0xFFFF); PutLe16(b, v >> 16); }
inline void PutBe16(Bytes& b, unsigned v) { b.push_back(uint8_t(v >> 8)); b.push_back(uint8_t(v)); }
inline void PutBe32(Bytes& b, uint32_t v) { PutBe16(b, v >> 16); PutBe16(b, v & 0xFFFF); }
inline void Append(Bytes& b, std::initializer_list<int> values) { for (int v : values) b.push_back(uint8_t(v)); }

// A PNG chunk: its length, type and data, and their checksum.
inline Bytes PngChunk(const char* type, const Bytes& data)
{
    Bytes chunk;
    PutBe32(chunk, static_cast<uint32_t>(data.size()));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    PutBe32(chunk, static_cast<uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4))));
    return chunk;
}

// A chunk's length and type with no data or checksum behind them, as a hostile file starts one.
inline Bytes PngChunkStart(uint32_t length, const char* type)
{
    Bytes bytes;
    PutBe32(bytes, length);
    bytes.insert(bytes.end(), type, type + 4);
    return bytes;
}

// The PNG signature and an IHDR chunk (compression and filter method 0).
inline Bytes PngSignatureAndHeader(uint32_t width, uint32_t height, uint8_t depth = 8, uint8_t colorType = 2, uint8_t interlace = 0)
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, ihdr;
    PutBe32(ihdr, width);
    PutBe32(ihdr, height);
    Append(ihdr, {depth, colorType, 0, 0, interlace});
    const Bytes chunk = PngChunk("IHDR", ihdr);
    png.insert(png.end(), chunk.begin(), chunk.end());
    return png;
}

// `rows` rows of `rowBytes` bytes, each behind a filter byte 0.
inline Bytes FilteredRows(size_t rows, size_t rowBytes, const std::function<uint8_t()>& next)
{
    Bytes bytes;
    bytes.reserve(rows * (1 + rowBytes));
    for (size_t r = 0; r < rows; ++r) {
        bytes.push_back(0);
        for (size_t i = 0; i < rowBytes; ++i) bytes.push_back(next());
    }
    return bytes;
}

// How a zlib stream is made: a sync flush after every `flushEvery` bytes; unfinished, it ends
// in a flush, as a stream that goes on. Fixed codes in a window of 512 bytes never fall back on
// stored blocks: 9 bits for a byte of 144 or more.
struct DeflateWay {
    int level = 6;
    int strategy = Z_DEFAULT_STRATEGY;
    int windowBits = 15;
    size_t flushEvery = 0;
    bool finish = true;
};

// The zlib stream in the pieces deflate wrote: one for every `flushEvery` bytes, or one.
inline std::vector<Bytes> DeflatedPieces(const Bytes& raw, const DeflateWay& way = {})
{
    z_stream stream {};
    EXPECT_EQ(deflateInit2(&stream, way.level, Z_DEFLATED, way.windowBits, 9, way.strategy), Z_OK);
    Bytes out(deflateBound(&stream, raw.size()) + raw.size() / 8 + 16 * (way.flushEvery ? raw.size() / way.flushEvery + 1 : 0));
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    std::vector<Bytes> pieces;
    const size_t step = way.flushEvery ? way.flushEvery : raw.size();
    for (size_t at = 0; at < raw.size(); at += step) {
        stream.next_in = const_cast<uint8_t*>(raw.data() + at);
        stream.avail_in = static_cast<uInt>(std::min(step, raw.size() - at));
        const bool last = at + step >= raw.size();
        const size_t before = stream.total_out;
        EXPECT_NE(deflate(&stream, last && way.finish ? Z_FINISH : Z_SYNC_FLUSH), Z_STREAM_ERROR);
        pieces.emplace_back(out.begin() + static_cast<long>(before), out.begin() + static_cast<long>(stream.total_out));
    }
    deflateEnd(&stream);
    return pieces;
}

inline Bytes Deflated(const Bytes& raw, const DeflateWay& way = {})
{
    Bytes out;
    for (const Bytes& piece : DeflatedPieces(raw, way)) out.insert(out.end(), piece.begin(), piece.end());
    return out;
}

// Empty stored blocks of at least `size` bytes: deflate data that never yields a byte.
inline Bytes EmptyStoredBlocks(size_t size)
{
    Bytes blocks;
    while (blocks.size() < size) Append(blocks, {0, 0, 0, 0xFF, 0xFF});
    return blocks;
}

// A whole PNG: the header, an IDAT chunk for each piece of image data, IEND.
inline Bytes PngFileOfChunks(const Bytes& header, const std::vector<Bytes>& imageData)
{
    Bytes png = header;
    auto append = [&png](const Bytes& chunk) { png.insert(png.end(), chunk.begin(), chunk.end()); };
    for (const Bytes& piece : imageData) append(PngChunk("IDAT", piece));
    append(PngChunk("IEND", {}));
    return png;
}

// A whole PNG: the header, the image data in IDAT chunks of 8 KiB, IEND.
inline Bytes PngFile(const Bytes& header, const Bytes& imageData)
{
    std::vector<Bytes> pieces;
    for (size_t at = 0; at < imageData.size(); at += 8192)
        pieces.emplace_back(imageData.begin() + static_cast<long>(at),
                            imageData.begin() + static_cast<long>(std::min(at + 8192, imageData.size())));
    return PngFileOfChunks(header, pieces);
}

// Runs a shell command line; its exit status (-1 when it did not end normally) and standard
// output, with standard error too when asked. A missing tool fails the test through RequireTool.
struct ToolResult {
    int status = -1;
    std::string output;
};

enum class ToolErrors { Discard, Capture };

inline ToolResult RunTool(const std::string& command, ToolErrors errors = ToolErrors::Discard)
{
    ToolResult result;
    const char* redirect = errors == ToolErrors::Capture ? " ) 2>&1" : " ) 2>/dev/null";
    FILE* pipe = popen(("( " + command + redirect).c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline void RequireTool(const std::string& tool)
{
    ASSERT_EQ(RunTool("command -v " + tool).status, 0) << tool << " is missing: run scripts/setup";
}

// Debian's own interpreter, which python3-pil belongs to.
inline const char* const kPython = "/usr/bin/python3";

inline std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Every pixel as 0xRRGGBB, top row first.
inline std::vector<uint32_t> Pixels(const ImageBitmap& bitmap)
{
    std::vector<uint32_t> out;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) out.push_back(GetPixelColor(bitmap, x, y) & 0xFFFFFF);
    return out;
}

// A 24-bit top-down bitmap from 0xRRGGBB values.
inline ImageBitmap MakeRgb(int width, int height, const std::vector<uint32_t>& pixels)
{
    return MakeTrueColor(width, height, [&](int x, int y) { return RgbQuad(pixels[size_t(y * width + x)]); }, true);
}

// Seeded pseudo-random numbers that do not depend on the standard library's distributions.
class Random {
public:
    explicit Random(uint32_t seed) : state_(seed * 2654435761u + 1) {}
    uint32_t Next() { state_ ^= state_ << 13; state_ ^= state_ >> 17; state_ ^= state_ << 5; return state_; }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }

private:
    uint32_t state_;
};

// A bottom-up image whose pixel (x, y), y from the top, is colour(x, y).
template <typename Colour>
ImageBitmap MakeImage(int width, int height, Colour colour, int bitCount = 24)
{
    return MakeTrueColor(width, height, colour, false, bitCount);
}

// The image at the smallest depth that keeps its colours.
inline ImageBitmap Reduced(ImageBitmap image)
{
    MinimizeBitDepth(image);
    return image;
}

// A seeded picture with a few dozen colours: enough to test every byte of a codec.
inline ImageBitmap MakeNoisyImage(int width, int height, uint32_t seed = 7)
{
    std::mt19937 random(seed);
    return MakeImage(width, height, [&](int, int) { return static_cast<RgbQuad>(random() & 0xFFFFFF); });
}

// Every pixel of both images equal as colours (y from the top).
inline ::testing::AssertionResult SamePixels(const ImageBitmap& a, const ImageBitmap& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return ::testing::AssertionFailure() << "size " << a.Width() << "x" << a.Height() << " vs " << b.Width()
                                             << "x" << b.Height();
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if ((GetPixelColor(a, x, y) & 0xFFFFFF) != (GetPixelColor(b, x, y) & 0xFFFFFF))
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << ": " << std::hex << GetPixelColor(a, x, y) << " vs "
                       << GetPixelColor(b, x, y);
    return ::testing::AssertionSuccess();
}

// Feeds truncations and flipped bytes at up to 256 evenly spread positions of `bytes` to `read`, which
// returns whether it gave an image. A read that fails must say why; the sanitizers watch the rest.
inline void HostileSweep(const TempFolder& folder, const std::vector<uint8_t>& bytes,
                         const std::function<bool(const std::wstring& path, ErrorText& error)>& read)
{
    const std::wstring path = folder.WidePath("hostile");
    auto attempt = [&](const std::vector<uint8_t>& data, const char* what, size_t at) {
        folder.Write("hostile", data);
        ErrorText error;
        if (!read(path, error)) {
            EXPECT_FALSE(error.empty()) << what << " at " << at;
        }
    };
    const size_t step = (bytes.size() + 255) / 256;
    for (size_t len = 0; len < bytes.size(); len += step)
        attempt(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(len)), "cut", len);
    for (size_t i = 0; i < bytes.size(); i += step) {
        std::vector<uint8_t> data = bytes;
        data[i] ^= 0xFF;
        attempt(data, "flip", i);
    }
}

// Runs `write` while files may not grow beyond `limit` bytes, as on a full disk.
inline int WithFileSizeLimit(rlim_t limit, const std::function<int()>& write)
{
    const FileSizeLimit full(limit);
    return write();
}

// Calls `check` on every prefix of `bytes` and on copies with each byte flipped: the reader
// under test must survive them all (ASan and UBSan watch).
template <typename Check>
void TruncateAndFlip(const std::string& path, const Bytes& bytes, Check check)
{
    for (size_t n = 0; n < bytes.size(); ++n) {
        WriteBytes(path, Bytes(bytes.begin(), bytes.begin() + static_cast<long>(n)));
        check();
    }
    for (size_t i = 0; i < bytes.size(); ++i) {
        for (uint8_t flip : {uint8_t(0xFF), uint8_t(0x80), uint8_t(0x01)}) {
            Bytes copy = bytes;
            copy[i] ^= flip;
            WriteBytes(path, copy);
            check();
        }
    }
}

// A netpbm file (P5, P6 or P7) as bytes per sample; empty on anything unexpected.
struct Pnm {
    int width = 0, height = 0, depth = 0;
    Bytes samples;
};

inline Pnm ReadPnm(const std::string& path)
{
    const Bytes b = ReadBytes(path);
    Pnm pnm;
    size_t at = 0;
    auto token = [&]() {
        std::string t;
        while (at < b.size()) {
            if (b[at] == '#') { while (at < b.size() && b[at] != '\n') ++at; }
            else if (isspace(b[at])) { if (!t.empty()) break; ++at; }
            else t += char(b[at++]);
        }
        return t;
    };
    const std::string magic = token();
    if (magic == "P7") {
        for (std::string key = token(); key != "ENDHDR" && at < b.size(); key = token()) {
            if (key == "WIDTH") pnm.width = std::stoi(token());
            else if (key == "HEIGHT") pnm.height = std::stoi(token());
            else if (key == "DEPTH") pnm.depth = std::stoi(token());
            else if (key == "MAXVAL" || key == "TUPLTYPE") token();
        }
    } else if (magic == "P6" || magic == "P5" || magic == "P4") {
        pnm.width = std::stoi(token());
        pnm.height = std::stoi(token());
        if (magic != "P4") token();
        pnm.depth = magic == "P6" ? 3 : 1;
    } else {
        return {};
    }
    ++at;
    if (magic == "P4") {  // bits, 1 black, rows padded to bytes; as grey samples
        const size_t rowBytes = (size_t(pnm.width) + 7) / 8;
        if (at + rowBytes * size_t(pnm.height) > b.size()) return {};
        for (int y = 0; y < pnm.height; ++y)
            for (int x = 0; x < pnm.width; ++x)
                pnm.samples.push_back(b[at + size_t(y) * rowBytes + size_t(x / 8)] & (0x80 >> (x % 8)) ? 0 : 255);
        return pnm;
    }
    const size_t size = size_t(pnm.width) * size_t(pnm.height) * size_t(pnm.depth);
    if (at + size > b.size()) return {};
    pnm.samples.assign(b.begin() + long(at), b.begin() + long(at + size));
    return pnm;
}

inline void WritePpm(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels)
{
    std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    Bytes b(head.begin(), head.end());
    for (uint32_t p : pixels) Append(b, {int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)});
    WriteBytes(path, b);
}

// 0xRRGGBB values from interleaved samples of `depth` bytes (the first three are red, green, blue;
// a single grey sample stands for all three).
inline std::vector<uint32_t> RgbOf(const Bytes& samples, int depth)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i + size_t(depth) <= samples.size(); i += size_t(depth)) {
        const uint32_t r = samples[i], g = depth >= 3 ? samples[i + 1] : r, b = depth >= 3 ? samples[i + 2] : r;
        out.push_back(r << 16 | g << 8 | b);
    }
    return out;
}

// A seeded picture of `colours` colours (every one used), each channel a 5-bit value widened as
// GIF tables and 5-5-5 pixels widen them, so every codec keeps it exactly.
inline std::vector<uint32_t> SeededPicture(uint32_t seed, int colours, int width, int height)
{
    Random random(seed);
    std::vector<uint32_t> palette;
    while (int(palette.size()) < colours) {
        auto channel = [&] { return uint32_t(random.Below(32) * 255 / 31); };
        const uint32_t c = channel() << 16 | channel() << 8 | channel();
        if (std::find(palette.begin(), palette.end(), c) == palette.end()) palette.push_back(c);
    }
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = palette[i < palette.size() ? i : size_t(random.Below(colours))];
    return pixels;
}

// Redirects file descriptor 2 into a temporary file until Stop(), which returns what arrived.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    std::string Stop();

private:
    int saved_ = -1;
    FILE* sink_ = nullptr;
};

// A PNG exactly as described, written with libpng. `rows` are the file's packed rows.
struct PngFixture {
    int width = 1, height = 1;
    int colorType = 0, depth = 8;
    bool interlaced = false;
    std::vector<Bytes> rows;
    std::vector<uint32_t> palette;        // 0xRRGGBB
    std::vector<uint8_t> trnsAlpha;       // palette files
    bool hasTrnsColor = false;
    uint16_t trnsRed = 0, trnsGreen = 0, trnsBlue = 0, trnsGrey = 0;
    std::vector<std::pair<std::string, std::string>> texts;
};
void WritePngFixture(const std::wstring& path, const PngFixture& fixture);

// An image of the given depth whose every pixel differs from its neighbours: a gradient with
// a little noise at 24 bits, cycling indices over the whole table at 1, 4 and 8 bits.
ImageBitmap MakeTestImage(int width, int height, int bitCount);

// An 8-bit grey mask with fully transparent, fully opaque and graded pixels.
MaskBitmap MakeTestMask(int width, int height);

// A JPEG written with libjpeg from interleaved samples: 1 component grey, 3 RGB, 4 CMYK (stored
// as the library gets them, with its Adobe marker). Returns the file's bytes.
Bytes WriteJpegFixture(const std::wstring& path, int width, int height, int components, const Bytes& samples,
                       bool progressive = false);

// Interleaved samples of a smooth test picture.
Bytes SmoothSamples(int width, int height, int components);

// What bare libjpeg decodes from a file: interleaved RGB (or grey) samples.
Bytes DecodeJpegSamples(const Bytes& jpeg);

// Writes through the codec table's row into `path`, opened as the path-taking writers open it.
inline int WriteWithCodec(const ImageCodec& codec, const std::wstring& path, const ImageBitmap& image,
                          const MaskBitmap& mask, ErrorText& error)
{
    return WriteImageFile(path.c_str(), FailedFile::Remove, error,
                          [&](int fd) { return codec.write(fd, path.c_str(), image, mask, error); });
}

// Dates the file an hour back, as a file written before a read began: a change during the read
// then shows in its times whatever their granularity.
inline void WrittenAnHourAgo(const std::string& path)
{
    const timespec hourAgo = {time(nullptr) - 3600, 0};
    const timespec times[2] = {hourAgo, hourAgo};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Reads `path` through the codec table's row (automatic choice) and describes it, each through
// one open as the path entries open it.
inline int ReadWithCodec(const ImageCodec& codec, const std::wstring& path, ImageBitmap& image, MaskBitmap& mask,
                         ErrorText& error)
{
    return ReadPictureFile(path.c_str(), image, &mask, error,
                           [&](int fd) { return codec.read(nullptr, fd, path.c_str(), image, mask, error, 1); });
}
inline std::wstring DescribeWithCodec(const ImageCodec& codec, const std::wstring& path)
{
    return DescribePictureFile(path.c_str(), [&](int fd) { return codec.describe(fd, path.c_str()); });
}

// What came back of an image written and read through one row of the codec table.
struct CodecRoundTrip {
    ImageBitmap image;
    MaskBitmap mask;
    std::wstring report;  // the row's describer on the written file
};

// Writes `image` and `mask` through the codec table's row for `type` to `name` in a fresh
// folder, reads the file back through the same row (automatic choice) and describes it. The
// row must have all three functions, and the write and the read must succeed.
inline void RoundTripThroughCodecTable(ImageType type, const std::string& name, const ImageBitmap& image,
                                       const MaskBitmap& mask, CodecRoundTrip& back)
{
    const ImageCodec& codec = CodecFor(type);
    ASSERT_TRUE(codec.read && codec.write && codec.describe);
    TempFolder folder;
    const std::wstring path = folder.WidePath(name);
    ErrorText error;
    ASSERT_EQ(WriteWithCodec(codec, path, image, mask, error), 1) << WideToUtf8(error);
    ASSERT_EQ(ReadWithCodec(codec, path, back.image, back.mask, error), 1) << WideToUtf8(error);
    back.report = DescribeWithCodec(codec, path);
}
