#pragma once
// The image file types the layer knows, and how a file is typed: by its first four bytes
// (magic) and by the extension of its name.

// The values are fixed: the codec table is indexed by them and the save dispatcher returns them.
enum class ImageType : int {
    Unknown = 0,
    Bmp = 1,
    Gif = 2,
    Jpeg = 3,
    Pcx = 4,
    Png = 5,
    Ppm = 6,
    Psd = 7,
    Sgi = 8,
    Tga = 9,
    Tiff = 10,
    Xbm = 11,
    Xpm = 12,
    Ico = 13,
};

inline constexpr int kImageTypeCount = 14;

// Magic first, the extension as the fallback. A magic match is cancelled by the extensions
// "mpg" and "obj". The extension of a save's copy "<name>.bk<n>" is that of <name>. Never
// fails: anything not recognised is Unknown.
ImageType DetectImageType(const wchar_t* path);
// The same for the file open at `fd` (read at offset 0, the offset left as it was), named
// `path`; a negative `fd` (a failed open) is typed by the extension alone.
ImageType DetectImageType(int fd, const wchar_t* path);

// The extension alone; the file is not opened. '/' and '\' both separate folders, so a dot in a
// folder name gives no extension.
ImageType GetImageTypeFromExtension(const wchar_t* path);

// 1 when `data` begins with the bytes of the NUL-terminated `prefix` (an empty prefix matches),
// else 0. The caller guarantees `data` holds at least strlen(prefix) bytes.
int MatchBytePrefix(const unsigned char* data, const char* prefix);
