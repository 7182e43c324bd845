#include "imagelayer/formats/xpm.h"

#include "imagelayer/bitdepth.h"
#include "imagelayer/formats/c_source.h"
#include "imagelayer/formats/codec_support.h"
#include "base/file_bytes.h"
#include "base/parallel_ranges.h"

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
// About how many bytes of row lines are formatted before they are written.
constexpr size_t kBatchBytes = size_t{1} << 21;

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

// 5 bits per channel: blue in bits 0-4.
uint16_t Color555(const uint8_t* bgr)
{
    return static_cast<uint16_t>((bgr[2] >> 3) << 10 | (bgr[1] >> 3) << 5 | bgr[0] >> 3);
}

constexpr size_t kColors555 = size_t{1} << 15;

// The 5-5-5 colours of the rows with their counts, in order of first appearance (rows from the
// top, pixels from the left). Bands of rows are counted in parallel, runs of one colour at a
// time; a colour is new to the image exactly in the first band that holds it, at its place there.
std::vector<ColorCount> CountColors(const BgrRows& rows, int width, int height)
{
    struct Tally {
        std::vector<uint32_t> counts = std::vector<uint32_t>(kColors555, 0);
        std::vector<uint32_t> band = std::vector<uint32_t>(kColors555, 0);  // 1 + the band last seen in
    };
    PerThread<Tally> tallies;
    const size_t bandRows = std::max<size_t>(1, kParallelPixels / static_cast<size_t>(width));
    std::vector<std::vector<uint16_t>> firstInBand((static_cast<size_t>(height) + bandRows - 1) / bandRows);
    ForEachRange(firstInBand.size(), bandRows * static_cast<size_t>(width), [&](size_t first, size_t end) {
        Tally& tally = tallies.local();
        for (size_t b = first; b < end; ++b) {
            const uint32_t id = static_cast<uint32_t>(b) + 1;
            std::vector<uint16_t>& seen = firstInBand[b];
            auto addRun = [&](uint16_t color, uint32_t run) {
                tally.counts[color] += run;
                if (tally.band[color] == id) return;
                tally.band[color] = id;
                seen.push_back(color);
            };
            const size_t rowEnd = std::min(static_cast<size_t>(height), (b + 1) * bandRows);
            for (size_t y = b * bandRows; y < rowEnd; ++y) {
                const uint8_t* p = rows.Rows()[y];
                uint16_t color = Color555(p);
                uint32_t run = 1;
                for (int x = 1; x < width; ++x) {
                    p += 3;
                    const uint16_t next = Color555(p);
                    if (next == color) {
                        ++run;
                        continue;
                    }
                    addRun(color, run);
                    color = next;
                    run = 1;
                }
                addRun(color, run);
            }
        }
    });
    std::vector<uint32_t> counts(kColors555, 0);
    tallies.combine_each([&](const Tally& tally) {
        for (size_t c = 0; c < kColors555; ++c) counts[c] += tally.counts[c];
    });
    std::vector<ColorCount> records;
    std::vector<bool> listed(kColors555, false);
    for (const std::vector<uint16_t>& band : firstInBand)
        for (uint16_t color : band) {
            if (listed[color]) continue;
            listed[color] = true;
            records.push_back({static_cast<int16_t>(color), counts[color]});
        }
    return records;
}

// One row line: ' ', '"', the codes, '"', ',' (' ' after the last row) and a line feed. Pixels
// under the mask (when `hidden` is given) take `noneCode`.
template <int Cpp, bool Masked>
void FormatRow(const uint8_t* bgr, const uint8_t* hidden, int width, bool last,
               const std::vector<std::array<char, 2>>& codeOf, const std::array<char, 2>& noneCode, char* p)
{
    *p++ = ' ';
    *p++ = '"';
    const std::array<char, 2>* codes = codeOf.data();
    for (int x = 0; x < width; ++x, bgr += 3) {
        const std::array<char, 2>& code = Masked && hidden[x] ? noneCode : codes[Color555(bgr)];
        *p++ = code[0];
        if constexpr (Cpp == 2) *p++ = code[1];
    }
    *p++ = '"';
    *p++ = last ? ' ' : ',';
    *p = '\n';
}

template <int Cpp>
void FormatRow(const uint8_t* bgr, const uint8_t* hidden, int width, bool last,
               const std::vector<std::array<char, 2>>& codeOf, const std::array<char, 2>& noneCode, char* p)
{
    if (hidden) FormatRow<Cpp, true>(bgr, hidden, width, last, codeOf, noneCode, p);
    else FormatRow<Cpp, false>(bgr, hidden, width, last, codeOf, noneCode, p);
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

int WriteXpmImageTo(int fd, const wchar_t* path, const ImageBitmap& image, const MaskBitmap& mask, ErrorText& error)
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
    std::vector<ColorCount> records = CountColors(rows, width, height);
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
    std::vector<uint16_t> indexOf(kColors555, 0);
    for (size_t i = 0; i < records.size(); ++i)
        indexOf[static_cast<size_t>(records[i].color)] = static_cast<uint16_t>(i + static_cast<size_t>(reserved));

    CheckedFileWriter out(fd, path);
    if (!out.IsOpen()) {
        error = out.Failure(L"failed to save " + where + L"s. Image is not saved");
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
    // Rows: codes looked up per pixel from a table by 5-5-5 colour, a batch of lines formatted in
    // parallel and then written.
    std::vector<std::array<char, 2>> codeOf(kColors555);
    for (size_t c = 0; c < codeOf.size(); ++c) {
        const std::string& code = codes[indexOf[c]];
        codeOf[c] = {code[0], cpp == 2 ? code[1] : '\0'};
    }
    const std::array<char, 2> noneCode = {codes[0][0], cpp == 2 ? codes[0][1] : '\0'};
    const size_t lineBytes = static_cast<size_t>(width) * static_cast<size_t>(cpp) + 5;
    const size_t batchRows = std::min(static_cast<size_t>(height), std::max<size_t>(1, kBatchBytes / lineBytes));
    auto format = [&](size_t y0, std::string& lines) {
        const size_t n = std::min(batchRows, static_cast<size_t>(height) - y0);
        lines.resize(n * lineBytes);
        ForEachRange(n, static_cast<size_t>(width), [&](size_t first, size_t end) {
            for (size_t i = first; i < end; ++i) {
                const size_t y = y0 + i;
                const uint8_t* hidden = transparent.empty() ? nullptr : transparent.data() + y * static_cast<size_t>(width);
                const bool last = y + 1 == static_cast<size_t>(height);
                char* p = lines.data() + i * lineBytes;
                if (cpp == 2) FormatRow<2>(rows.Rows()[y], hidden, width, last, codeOf, noneCode, p);
                else FormatRow<1>(rows.Rows()[y], hidden, width, last, codeOf, noneCode, p);
            }
        });
    };
    // The next batch is formatted while this one is written.
    std::string batches[2];
    format(0, batches[0]);
    for (size_t y0 = 0, k = 0; y0 < static_cast<size_t>(height); y0 += batchRows, k ^= 1) {
        const size_t next = y0 + batchRows;
        BackgroundTask formatting;
        if (next < static_cast<size_t>(height)) formatting.Run([&] { format(next, batches[k ^ 1]); });
        out.Write(batches[k]);
        formatting.Wait();
    }
    out.Write("};\n");
    if (!out.Commit()) {
        error = out.Failure(writeFailed);
        return 0;
    }
    return 1;
}
