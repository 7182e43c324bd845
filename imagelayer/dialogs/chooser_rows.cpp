/*
 * Builds the rows that the icon and PSD choosers list, and the file name they show, without any
 * toolkit calls.
 */
#include "imagelayer/dialogs/chooser_rows.h"

// One row per directory entry, in entry order, for example "32 x 32, 8 bpp".
std::vector<std::wstring> IconChooserRows(const std::vector<IconDirectoryEntry>& entries)
{
    std::vector<std::wstring> rows;
    rows.reserve(entries.size());
    for (const IconDirectoryEntry& e : entries)
        rows.push_back(std::to_wstring(e.width) + L" x " + std::to_wstring(e.height) + L", " +
                       std::to_wstring(e.bitCount) + L" bpp");
    return rows;
}

std::vector<std::wstring> PsdChooserRows(const std::vector<std::string>& layerNames)
{
    // Row 0 is the composite, so record i lands on row i + 1. An unnamed record after the first is
    // labelled with i itself, so the second record becomes "Layer 1".
    std::vector<std::wstring> rows{L"Complete drawing"};
    for (size_t i = 0; i < layerNames.size(); ++i) {
        if (!layerNames[i].empty()) rows.push_back(DecodeWindows1252(layerNames[i]));
        else if (i == 0) rows.push_back(L"Background");
        else rows.push_back(L"Layer " + std::to_wstring(i));
    }
    return rows;
}

std::wstring DecodeWindows1252(std::string_view bytes)
{
    // 0x80..0x9F differ from Latin-1; the five unassigned codes keep their value.
    static const char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::wstring text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        // Bytes outside 0x80..0x9F map to the code point of the same value.
        text.push_back(b >= 0x80 && b < 0xA0 ? wchar_t(kHigh[b - 0x80]) : wchar_t(b));
    }
    return text;
}

std::wstring ChooserFileName(std::wstring_view path)
{
    // The last separator of either kind wins: a/b\c.png gives c.png, and a path that ends in a
    // separator gives an empty name.
    const size_t cut = path.find_last_of(L"/\\");
    return std::wstring(cut == std::wstring_view::npos ? path : path.substr(cut + 1));
}
