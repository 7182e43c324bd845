#pragma once
// Shared helpers of the codec tests: small images, hostile-file sweeps, a full disk, and the
// external tools that cross-check our files.

#include "imagelayer/bitmap.h"
#include "file_size_limit.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

// A 24-bit image whose pixel (x, y), y from the top, is colour(x, y).
template <typename Colour>
ImageBitmap MakeImage(int width, int height, Colour colour, int bitCount = 24)
{
    ImageBitmap image = ImageBitmap::Create(width, height, bitCount, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const RgbQuad c = colour(x, y);
            uint8_t* p = image.Row(y) + x * (bitCount / 8);
            p[0] = static_cast<uint8_t>(QuadBlue(c));
            p[1] = static_cast<uint8_t>(QuadGreen(c));
            p[2] = static_cast<uint8_t>(QuadRed(c));
        }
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

// Runs a shell command line and returns its exit status; a tool that is missing fails the test.
inline int RunTool(const std::string& command)
{
    const int status = std::system((command + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline void RequireTool(const char* tool)
{
    ASSERT_EQ(RunTool(std::string("command -v ") + tool + " >/dev/null"), 0)
        << tool << " is missing: run scripts/setup";
}

// Debian's own interpreter, which python3-pil belongs to.
inline const char* kSystemPython = "/usr/bin/python3";

inline std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }
