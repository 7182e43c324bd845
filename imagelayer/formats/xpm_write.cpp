#include "imagelayer/formats/xpm.h"

#include "imagelayer/bitdepth.h"
#include "imagelayer/formats/c_source.h"
#include "imagelayer/formats/codec_support.h"
#include "imagelayer/formats/file_bytes.h"

#include <algorithm>
#include <array>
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

    const BgrRows rows(image);
    if (rows.IsEmpty()) {
        error = writeFailed;
        return 0;
    }
    std::vector<uint16_t> row555(static_cast<size_t>(width));
    auto colorsOfRow = [&](int y) {  // 5 bits per channel: blue in bits 0-4
        const uint8_t* p = rows.Rows()[static_cast<size_t>(y)];
        for (size_t x = 0; x < row555.size(); ++x, p += 3)
            row555[x] = static_cast<uint16_t>((p[2] >> 3) << 10 | (p[1] >> 3) << 5 | p[0] >> 3);
        return row555.data();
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
    for (int y = 0; y < height; ++y) {
        const uint16_t* colors = colorsOfRow(y);
        for (int x = 0; x < width; ++x)
            if (counts[colors[x]]++ == 0) records.push_back({static_cast<int16_t>(colors[x]), 0});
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

    CheckedFileWriter out(path);
    if (!out.IsOpen()) {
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
    // Rows: codes looked up per pixel from a table by 5-5-5 colour, written a row at a time.
    std::vector<std::array<char, 2>> codeOf(1 << 15);
    for (size_t c = 0; c < codeOf.size(); ++c) {
        const std::string& code = codes[indexOf[c]];
        codeOf[c] = {code[0], cpp == 2 ? code[1] : '\0'};
    }
    const std::array<char, 2> noneCode = {codes[0][0], cpp == 2 ? codes[0][1] : '\0'};
    line.resize(static_cast<size_t>(width) * static_cast<size_t>(cpp) + 5);
    for (int y = 0; y < height; ++y) {
        char* p = line.data();
        *p++ = ' ';
        *p++ = '"';
        const uint16_t* colors = colorsOfRow(y);
        const uint8_t* hidden = transparent.empty() ? nullptr : transparent.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x) {
            const auto& code = hidden && hidden[x] ? noneCode : codeOf[colors[x]];
            *p++ = code[0];
            if (cpp == 2) *p++ = code[1];
        }
        *p++ = '"';
        *p++ = y + 1 < height ? ',' : ' ';
        *p++ = '\n';
        out.Write(std::string_view(line.data(), static_cast<size_t>(p - line.data())));
    }
    out.Write("};\n");
    if (!out.Commit()) {
        error = writeFailed;
        return 0;
    }
    return 1;
}
