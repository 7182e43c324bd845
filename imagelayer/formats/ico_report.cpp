/*
 * Builds a line-per-image text report of an icon file: a bad reserved word is noted and reading
 * goes on, while a short read, a type other than 1 or zero images ends the report with what was
 * gathered so far. DescribeIcoFile passes the path through DescribePictureFile, which supplies the
 * descriptor.
 */
#include "imagelayer/formats/ico.h"
#include "imagelayer/formats/picture_read.h"

#include "base/file_bytes.h"

#include <cwchar>

std::wstring DescribeIcoFileFrom(int fd, const wchar_t* path)
{
    const std::wstring name = path ? path : L"";
    CheckedFileReader file(fd);
    if (!file.IsOpen()) return L"failed to open " + name + L" for reading\r\n";
    std::wstring text;
    const std::wstring shortRead = L"unexpected end of file\r\n";
    uint16_t reserved, type, count;
    if (!file.U16LE(reserved)) return text + shortRead;
    if (reserved != 0) text += L"invalid reserved word at start of file\r\n";
    if (!file.U16LE(type)) return text + shortRead;
    if (type != 1) return text + L"this is not an icon file\r\n";
    if (!file.U16LE(count)) return text + shortRead;
    if (count == 0) return text + name + L" does not contain any images\r\n";
    // All 16-byte directory entries must fit in the bytes left, e.g. 3 images need 48.
    if (16ull * count > file.Remaining()) return text + shortRead;
    for (int i = 0; i < count; ++i) {
        uint8_t entry[16];
        if (!file.Read(entry, 16)) return text + shortRead;
        wchar_t line[512];
        std::swprintf(line, 512, L"image %i: %i x %i, %i bpp\r\n", i + 1, entry[0], entry[1],
                      entry[6] | entry[7] << 8);
        text += line;
    }
    return text;
}

std::wstring DescribeIcoFile(const wchar_t* path)
{
    return DescribePictureFile(path, [path](int fd) { return DescribeIcoFileFrom(fd, path); });
}
