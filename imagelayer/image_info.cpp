#include "imagelayer/image_info.h"

#include "imagelayer/codec_table.h"
#include "base/files/file_access.h"
#include "imagelayer/formats/picture_read.h"
#include "base/system_reason.h"
#include "base/utf8.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <cwchar>

namespace {

const wchar_t* TypeLine(ImageType type)
{
    switch (type) {
    case ImageType::Bmp: return L"Windows Bitmap\r\n";
    case ImageType::Gif: return L"Compuserve GIF\r\n";
    case ImageType::Jpeg: return L"JPEG\r\n";
    case ImageType::Pcx: return L"ZSoft PCX\r\n";
    case ImageType::Png: return L"Portable Network Graphic (PNG)\r\n";
    case ImageType::Ppm: return L"Portable Pixmap (PPM)\r\n";
    case ImageType::Psd: return L"Adobe Photoshop Document (PSD)\r\n";
    case ImageType::Sgi: return L"SGI image\r\n";
    case ImageType::Tga: return L"Truevision Targa (TGA)\r\n";
    case ImageType::Tiff: return L"Tagged Image File Format (TIFF)\r\n";
    case ImageType::Xbm: return L"X bitmap\r\n";
    case ImageType::Xpm: return L"X pixmap\r\n";
    case ImageType::Ico: return L"Windows icon\r\n";
    case ImageType::Unknown: break;
    }
    return L"unknown\r\n";
}

// 1234567 -> "1.234.567"
std::wstring GroupDigits(uint64_t value)
{
    const std::wstring digits = std::to_wstring(value);
    std::wstring grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += L'.';
        grouped += digits[i];
    }
    return grouped;
}

// " (%.1f kb)" with the quotient formed in single precision, always with a decimal point.
std::wstring Quotient(float value, const wchar_t* unit)
{
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, static_cast<double>(value), std::chars_format::fixed, 1).ptr;
    return L" (" + Utf8ToWide(std::string_view(text, static_cast<size_t>(end - text))) + L" " + unit + L")";
}

std::chrono::system_clock::time_point TimePoint(const statx_timestamp& t)
{
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec)));
}

}  // namespace

std::wstring FormatFileSizeLine(uint64_t size)
{
    if (size >> 32) return L"very large file\r\n";
    std::wstring line = L"file size: " + GroupDigits(size) + L" bytes";
    const float asFloat = static_cast<float>(size);
    if (size > 800000) line += Quotient(asFloat * (1.0f / 1048576.0f), L"Mb");
    else if (size > 800) line += Quotient(asFloat * (1.0f / 1024.0f), L"kb");
    return line + L"\r\n";
}

std::wstring FormatFileTime(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local {};
    if (!localtime_r(&seconds, &local)) return {};
    wchar_t buffer[255];
    std::wstring text;
    if (std::wcsftime(buffer, 255, L"%x", &local)) text = buffer;
    text += L' ';
    if (std::wcsftime(buffer, 255, L"%X", &local)) text += buffer;
    return text;
}

std::wstring DescribeImageFile(const wchar_t* path)
{
    return DescribeImageFile(path, CodecFor);
}

std::wstring DescribeImageFile(const wchar_t* path, const ImageCodec& (*codecFor)(ImageType))
{
    const std::wstring name = path ? path : L"";
    std::wstring report = L"file name: " + name + L"\r\n";

    // One open describes one file: size, times, type and the describer's lines all come from
    // this descriptor. A file that cannot be opened to read (a folder, a FIFO, a file the user
    // may not read) still has its size and times, through a descriptor for queries only; nothing
    // reads it then.
    const OpenedPicture picture(path);
    const FileDescriptor query(picture.IsOpen() ? -1 : OpenToQuery(WideToUtf8(name)));
    const int fd = picture.IsOpen() ? picture.Descriptor() : query.Get();
    struct statx info {};
    const unsigned wanted = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME;
    const int failure = fd < 0 || statx(fd, "", AT_EMPTY_PATH, wanted, &info) != 0 ? errno : 0;
    if (failure) return report + Utf8ToWide(SystemReason(failure)) + L"\r\n";
    // A folder is refused as the file that it is not.
    if (S_ISDIR(info.stx_mode)) return report + Utf8ToWide(SystemReason(EISDIR)) + L"\r\n";
    // A FIFO or a device is never read for its magic.
    if (!S_ISREG(info.stx_mode)) return report + L"Not a regular file\r\n";

    report += FormatFileSizeLine(info.stx_size);
    // Where the file system keeps no birth time, the modification time stands in.
    const statx_timestamp& created = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
    report += L"creation time: " + FormatFileTime(TimePoint(created)) + L"\r\nlast modification time: " +
              FormatFileTime(TimePoint(info.stx_mtime)) + L"\r\n";

    const ImageType type = DetectImageType(picture.Descriptor(), path);
    report += L"image type: ";
    report += TypeLine(type);
    if (type == ImageType::Unknown) return report;
    const ImageCodec& codec = codecFor(type);
    return report + (codec.describe ? codec.describe(picture.Descriptor(), path) : L"no details available for this type\r\n");
}
