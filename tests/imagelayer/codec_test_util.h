#pragma once
// Helpers shared by the codec tests: a scratch folder, byte files, a full disk, outside tools.

#include "imagelayer/bitmap.h"
#include "file_size_limit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cctype>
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

namespace testutil {

// Debian's own interpreter, which python3-pil belongs to.
inline const char* const kPython = "/usr/bin/python3";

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

}  // namespace testutil
