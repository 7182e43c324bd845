#include "imagelayer/image_type.h"

#include "base/files/file_access.h"
#include "base/files/sibling_name.h"
#include "base/utf8.h"

#include <string>

namespace {

struct MagicRow {
    const char* prefix;
    ImageType type;
};

// Tested in this order; the first match wins.
constexpr MagicRow kMagicPrefixes[] = {
    {"BM", ImageType::Bmp},
    {"GIF8", ImageType::Gif},
    {"\xFF\xD8\xFF", ImageType::Jpeg},
    {"P3", ImageType::Ppm},
    {"P6", ImageType::Ppm},
    {"\x89PNG", ImageType::Png},
    {"II", ImageType::Tiff},
    {"MM", ImageType::Tiff},
    {"8BPS", ImageType::Psd},
};

struct ExtensionRow {
    const wchar_t* extension;
    ImageType type;
};

constexpr ExtensionRow kExtensions[] = {
    {L"bmp", ImageType::Bmp}, {L"rle", ImageType::Bmp},   {L"gif", ImageType::Gif},
    {L"jpg", ImageType::Jpeg}, {L"jpeg", ImageType::Jpeg}, {L"ppm", ImageType::Ppm},
    {L"tga", ImageType::Tga}, {L"png", ImageType::Png},   {L"tiff", ImageType::Tiff},
    {L"tif", ImageType::Tiff}, {L"psd", ImageType::Psd},  {L"xbm", ImageType::Xbm},
    {L"xpm", ImageType::Xpm}, {L"rgb", ImageType::Sgi},   {L"sgi", ImageType::Sgi},
    {L"rgba", ImageType::Sgi}, {L"bw", ImageType::Sgi},   {L"pcx", ImageType::Pcx},
    {L"ico", ImageType::Ico},
};

// Read at offset 0 (pread), so the descriptor's own offset stays where the reader will start.
ImageType TypeFromMagic(int fd)
{
    unsigned char magic[4];
    size_t got = 0;
    if (fd < 0 || !ReadAllAt(fd, magic, sizeof magic, 0, got) || got != sizeof magic) return ImageType::Unknown;
    for (const MagicRow& row : kMagicPrefixes)
        if (MatchBytePrefix(magic, row.prefix)) return row.type;
    if (magic[0] == 0x01 && magic[1] == 0xDA) return ImageType::Sgi;
    if (magic[0] == 0x0A && magic[2] == 0x01) return ImageType::Pcx;
    return ImageType::Unknown;
}

// The text after the last '.', lower-cased; empty when there is no dot or the last dot lies in
// a folder name.
std::wstring LowerCaseExtension(std::wstring_view path)
{
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring_view::npos) return {};
    const size_t separator = path.find_last_of(L"/\\");
    if (separator != std::wstring_view::npos && separator > dot) return {};
    std::wstring extension(path.substr(dot + 1));
    // A-Z only, whatever the locale: Turkish rules would lower "TIF" to a dotless "tif".
    for (wchar_t& c : extension)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return extension;
}

ImageType TypeFromExtension(const std::wstring& extension)
{
    for (const ExtensionRow& row : kExtensions)
        if (extension == row.extension) return row.type;
    return ImageType::Unknown;
}

}  // namespace

int MatchBytePrefix(const unsigned char* data, const char* prefix)
{
    for (size_t i = 0; prefix[i] != '\0'; ++i)
        if (data[i] != static_cast<unsigned char>(prefix[i])) return 0;
    return 1;
}

ImageType DetectImageType(const wchar_t* path)
{
    if (!path) return ImageType::Unknown;
    const FileDescriptor file(OpenDescriptorToRead(WideToUtf8(path)));
    return DetectImageType(file.Get(), path);
}

ImageType DetectImageType(int fd, const wchar_t* path)
{
    if (!path) return ImageType::Unknown;
    // A copy a save left ("a.tga.bk1") is typed as the file it is a copy of.
    const std::wstring extension = LowerCaseExtension(WithoutBackupEnding(path));
    const ImageType magic = TypeFromMagic(fd);
    if (magic != ImageType::Unknown)
        // Files named .mpg or .obj are never images, whatever their first bytes say.
        return extension == L"mpg" || extension == L"obj" ? ImageType::Unknown : magic;
    return TypeFromExtension(extension);
}

ImageType GetImageTypeFromExtension(const wchar_t* path)
{
    return path ? TypeFromExtension(LowerCaseExtension(path)) : ImageType::Unknown;
}
