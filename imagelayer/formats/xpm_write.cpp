#include "imagelayer/formats/xpm.h"

#include "imagelayer/bitdepth.h"
#include "imagelayer/formats/c_source.h"
#include "imagelayer/output_file.h"

#include <algorithm>
#include <cstring>

namespace {

// Neither '"' nor '\\': codes never need escapes inside a C string.
constexpr char kAlphabet[] =
    " .<>~!@#$^&*()-_=+[]{}|/,?`0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ:;'";
constexpr int kAlphabetSize = sizeof kAlphabet - 1;
constexpr int kMaxColors = kAlphabetSize * kAlphabetSize;
static_assert(kAlphabetSize == 92);

std::wstring TooManyColors(const std::wstring& path)
{
    return L"too many colors for XPM (" + std::to_wstring(kMaxColors) + L" max, or " +
           std::to_wstring(kMaxColors - 1) + L" and transparent color). Image file " + path + L" not saved";
}

// "%02X" of a 5-bit channel widened as c * 255 / 31.
void WriteChannel(std::string& line, int c5)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const int v = c5 * 255 / 31;
    line.push_back(kDigits[v >> 4]);
    line.push_back(kDigits[v & 15]);
}

// Which pixels the mask makes transparent; empty when none is. False for a grey pixel.
bool ReadTransparency(const MaskBitmap& mask, std::vector<uint8_t>& transparent)
{
    const int width = mask.Width(), height = mask.Height();
    const std::vector<uint8_t> bits = GetDibBits(mask, 24, true);
    if (bits.empty()) return false;
    const size_t stride = bits.size() / static_cast<size_t>(height);
    bool any = false;
    transparent.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        const uint8_t* p = bits.data() + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x, p += 3) {
            const int sum = p[0] + p[1] + p[2];
            if (sum != 0 && sum != 765) return false;
            if (sum == 0) {
                transparent[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = 1;
                any = true;
            }
        }
    }
    if (!any) transparent.clear();
    return true;
}

}  // namespace

std::string XpmPixelCode(int charsPerPixel, int index)
{
    if (charsPerPixel == 2) {
        if (index < 0 || index >= kMaxColors) return {};
        return {kAlphabet[index / kAlphabetSize], kAlphabet[index % kAlphabetSize]};
    }
    if (index < 0 || index >= kAlphabetSize) return {};
    return std::string(1, kAlphabet[index]);
}

int WriteXpmImage(const wchar_t* path, const ImageBitmap& image, const MaskBitmap& mask, ErrorText& error)
{
    error.clear();
    const std::wstring where = path ? path : L"";
    const std::wstring writeFailed = L"an error occurred while writing to " + where + L". Image is not saved";
    const int width = image.Width(), height = image.Height();

    // 5 bits per channel, rows top-down; each pixel a little-endian 16-bit word.
    const std::vector<uint8_t> pixels = GetDibBits(image, 16, true);
    if (pixels.empty()) {
        error = writeFailed;
        return 0;
    }
    const size_t stride = pixels.size() / static_cast<size_t>(height);
    auto colorAt = [&](int x, int y) {
        const uint8_t* p = pixels.data() + static_cast<size_t>(y) * stride + 2 * static_cast<size_t>(x);
        return (p[0] | p[1] << 8) & 0x7FFF;
    };

    std::vector<uint8_t> transparent;
    if (!mask.IsEmpty()) {
        if (mask.Width() != width || mask.Height() != height) {
            error = L"the mask does not have the size of the image. Cannot save " + where;
            return 0;
        }
        if (!ReadTransparency(mask, transparent)) {
            error = L"the XPM file format supports transparency, but not partial transparency. Cannot save " + where;
            return 0;
        }
    }
    const int reserved = transparent.empty() ? 0 : 1;  // index 0 is "None"

    // Count at 5 bits per channel; transparent pixels count with their image colour. Equal
    // counts keep the order of first appearance, so the same image always gives the same file.
    std::vector<uint32_t> counts(1 << 15, 0);
    std::vector<ColorCount> records;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int c = colorAt(x, y);
            if (counts[static_cast<size_t>(c)]++ == 0) records.push_back({static_cast<int16_t>(c), 0});
        }
    for (ColorCount& r : records) r.count = counts[static_cast<size_t>(r.color)];
    std::stable_sort(records.begin(), records.end(),
                     [](const ColorCount& a, const ColorCount& b) { return CompareColorCounts(&a, &b) < 0; });

    const int colors = static_cast<int>(records.size()) + reserved;
    if (colors > kMaxColors) {
        error = TooManyColors(where);
        return 0;
    }
    const int cpp = colors <= kAlphabetSize ? 1 : 2;
    std::vector<std::string> codes(static_cast<size_t>(colors));
    for (int i = 0; i < colors; ++i) codes[static_cast<size_t>(i)] = XpmPixelCode(cpp, i);
    std::vector<uint16_t> indexOf(1 << 15, 0);
    for (size_t i = 0; i < records.size(); ++i)
        indexOf[static_cast<size_t>(records[i].color)] = static_cast<uint16_t>(i + static_cast<size_t>(reserved));

    OutputFile out;
    if (!out.Open(path)) {
        error = L"failed to save " + where + L"s. Image is not saved";
        return 0;
    }
    const std::wstring wideName = MakeArrayName(path, ArrayNameFormat::Xpm);
    const std::string name(wideName.begin(), wideName.end());  // ASCII by construction
    // Programs built on the reference XPM library refuse a file without this first line.
    out.Write("/* XPM */\nstatic char *");
    out.Write(name);
    out.Write("_data[] = {\n \"" + std::to_string(width) + " " + std::to_string(height) + " " +
              std::to_string(colors) + " " + std::to_string(cpp) + "\",\n");
    if (reserved) out.Write(" \"" + codes[0] + " c None\",\n");
    std::string line;
    for (size_t i = 0; i < records.size(); ++i) {
        const int c = records[i].color;
        line = " \"" + codes[i + static_cast<size_t>(reserved)] + " c #";
        WriteChannel(line, (c >> 10) & 31);
        WriteChannel(line, (c >> 5) & 31);
        WriteChannel(line, c & 31);
        line += "\",\n";
        out.Write(line);
    }
    for (int y = 0; y < height; ++y) {
        line.assign(" \"");
        for (int x = 0; x < width; ++x) {
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
            const int index = !transparent.empty() && transparent[at] ? 0 : indexOf[static_cast<size_t>(colorAt(x, y))];
            line += codes[static_cast<size_t>(index)];
        }
        line += y + 1 < height ? "\",\n" : "\" \n";
        out.Write(line);
    }
    out.Write("};\n");
    if (!out.Commit()) {
        error = writeFailed;
        return 0;
    }
    return 1;
}
