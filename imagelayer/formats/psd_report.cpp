/*
 * Builds a text report of a PSD file's header: channel count, size, bits per channel, colour mode
 * and, when the file has a layer section, the layer count. Describe reads the fields in file order
 * and appends each line as soon as its field is read, so a truncated file still reports everything
 * before the break. DescribePsdFile passes DescribePictureFile a callback that takes a file
 * descriptor.
 */
#include "imagelayer/formats/psd.h"
#include "imagelayer/formats/picture_read.h"

#include "base/file_bytes.h"

#include <cwchar>

namespace {

const wchar_t* ModeName(int mode)
{
    static const wchar_t* const kNames[10] = {L"B&W",     L"gray scale", L"indexed",       L"RGB",
                                              L"CMYK",    L"unknown",    L"unknown",       L"multi-channel",
                                              L"Duotone", L"CIEL*a*b"};
    // Modes 5 and 6 map to "unknown", as do negative values, e.g. a stored 0xFFFF cast to int16_t
    // gives -1.
    return mode >= 0 && mode <= 9 ? kNames[mode] : L"unknown";
}

std::wstring Line(const wchar_t* format, int a, int b = 0)
{
    wchar_t text[512];
    // Formats with one placeholder ignore the extra argument b.
    std::swprintf(text, 512, format, a, b);
    return text;
}

// Adds the report's lines; false when the file ended or did not match.
bool Describe(CheckedFileReader& file, std::wstring& text)
{
    uint8_t signature[4], reserved[6];
    uint16_t version, channels, depth, mode, count;
    uint32_t height, width, length;
    if (!file.Read(signature, 4) || !ReadBigEndian16(file, &version) || !file.Read(reserved, 6) ||
        !MatchSignature(signature, "8BPS") || version != 1 || !ReadBigEndian16(file, &channels))
        return false;
    text += Line(L"number of channels: %i\r\n", static_cast<int16_t>(channels));
    if (!ReadBigEndian32(file, &height) || !ReadBigEndian32(file, &width)) return false;
    text += Line(L"width x height: %i x %i\r\n", static_cast<int>(width), static_cast<int>(height));
    if (!ReadBigEndian16(file, &depth)) return false;
    text += Line(L"bits per pixel per channel: %i\r\n", static_cast<int16_t>(depth));
    if (!ReadBigEndian16(file, &mode)) return false;
    text += std::wstring(L"color mode: ") + ModeName(static_cast<int16_t>(mode)) + L"\r\n";
    // Skips the colour mode data and the image resources by their stored lengths, then reads the
    // length of the layer and mask section.
    if (!ReadBigEndian32(file, &length) || !file.Skip(length) || !ReadBigEndian32(file, &length) ||
        !file.Skip(length) || !ReadBigEndian32(file, &length))
        return false;
    // A zero-length section means the file has no layers, so the report ends without a layer
    // count.
    if (length == 0) return true;
    // This length covers the layer information block that holds the layer count.
    if (!ReadBigEndian32(file, &length)) return false;
    if (length == 0) return true;
    if (!ReadBigEndian16(file, &count)) return false;
    text += Line(L"layer count: %i\r\n", static_cast<int16_t>(count));
    return true;
}

}  // namespace

std::wstring DescribePsdFileFrom(int fd, const wchar_t*)
{
    CheckedFileReader file(fd);
    if (!file.IsOpen()) return L"failed to open file\r\n";
    std::wstring text;
    // The lines already appended stay in the text, and the error line follows them.
    if (!Describe(file, text)) text += L"an error occurred while reading the file\r\n";
    return text;
}

std::wstring DescribePsdFile(const wchar_t* path)
{
    return DescribePictureFile(path, [path](int fd) { return DescribePsdFileFrom(fd, path); });
}
