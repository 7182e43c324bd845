#pragma once
// Helpers shared by the codec tests: a scratch folder, byte files, a full disk, outside tools.

#include "imagelayer/bitmap.h"
#include "file_size_limit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace testutil {

using Bytes = std::vector<uint8_t>;

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "koptra-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string Path(const std::string& name) const { return (path_ / name).string(); }
    std::wstring WPath(const std::string& name) const { return (path_ / name).wstring(); }

private:
    std::filesystem::path path_;
};

inline void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

inline void PutLe16(Bytes& b, unsigned v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); }
inline void PutLe32(Bytes& b, uint32_t v) { PutLe16(b, v & 0xFFFF); PutLe16(b, v >> 16); }
inline void PutBe16(Bytes& b, unsigned v) { b.push_back(uint8_t(v >> 8)); b.push_back(uint8_t(v)); }
inline void PutBe32(Bytes& b, uint32_t v) { PutBe16(b, v >> 16); PutBe16(b, v & 0xFFFF); }
inline void Append(Bytes& b, std::initializer_list<int> values) { for (int v : values) b.push_back(uint8_t(v)); }

// Runs a shell command; its status and standard output. A missing tool fails the test.
struct ToolResult {
    int status = -1;
    std::string output;
};

inline ToolResult RunTool(const std::string& command)
{
    ToolResult result;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    result.status = pclose(pipe);
    return result;
}

inline void RequireTool(const std::string& tool)
{
    ASSERT_EQ(RunTool("command -v " + tool).status, 0) << tool << " is missing: run scripts/setup";
}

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
    ImageBitmap b = ImageBitmap::Create(width, height, 24, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = pixels[size_t(y * width + x)];
            uint8_t* p = b.Row(y) + 3 * x;
            p[0] = uint8_t(c); p[1] = uint8_t(c >> 8); p[2] = uint8_t(c >> 16);
        }
    return b;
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

}  // namespace testutil
