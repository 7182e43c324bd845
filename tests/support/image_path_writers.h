#pragma once
// Each format's writer by a path, for tests and benchmarks: the file opened and written as it
// is, through links and in place, without the save's copy or temporary file (the program
// writes a picture only through SaveImageFile, imagelayer/image_file.h). Each writes into the
// descriptor WriteImageFile opens, so a test sees the format writer's own failures and messages.

#include "base/file_bytes.h"
#include "base/files/file_access.h"
#include "base/system_reason.h"
#include "base/utf8.h"
#include "imagelayer/bitmap.h"
#include "imagelayer/formats/bmp_codec.h"
#include "imagelayer/formats/codec_support.h"
#include "imagelayer/formats/gif.h"
#include "imagelayer/formats/ico.h"
#include "imagelayer/formats/jpeg_codec.h"
#include "imagelayer/formats/pcx.h"
#include "imagelayer/formats/png_codec.h"
#include "imagelayer/formats/ppm.h"
#include "imagelayer/formats/psd.h"
#include "imagelayer/formats/sgi.h"
#include "imagelayer/formats/tga.h"
#include "imagelayer/formats/tiff_codec.h"
#include "imagelayer/formats/xbm.h"
#include "imagelayer/formats/xpm.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>

// What becomes of a file WriteImageFile created when the write fails. The formats whose part
// written stays keep it, unless nothing was written at all (a refusal before the file).
enum class FailedFile { Remove, KeepWritten };

// Opens `path` for `write`: an existing file to be written over (the writer empties it when it
// starts the file, so a writer that refuses first leaves it as it was), else a new one made. A
// FIFO is refused, as one without a reader is. `write` gets the descriptor, or the failed open
// (FailedOpenDescriptor) to word as its own; the file is closed afterwards, and a failed close
// fails the write. A file made here and left by a failed write goes as `failed` says; a file
// that was there, a link, a device such as /dev/full stay.
inline int WriteImageFile(const wchar_t* path, FailedFile failed, ErrorText& error, const std::function<int(int fd)>& write)
{
    const auto statOf = [](int fd) {
        struct stat info {};
        if (fstat(fd, &info) != 0) info = {};
        return info;
    };
    // Not truncated by the open: the writer empties the file once it gets as far as writing.
    bool created = false;
    FilePtr file = OpenToWrite(path, "r+b");
    if (!file && errno == ENOENT) file = OpenToWrite(path, "w+b", &created);
    // A read-write open of a FIFO never waits and never fails, and a writer that fills it would
    // wait for ever for a reader.
    const mode_t kind = file ? statOf(fileno(file.get())).st_mode & S_IFMT : 0;
    if (kind == S_IFIFO || kind == S_IFSOCK) {
        file.reset();
        errno = ENXIO;
    }
    const int fd = file ? fileno(file.get()) : FailedOpenDescriptor(FailureErrno());
    const FileIdentity made = created ? IdentityOf(fd) : FileIdentity {};
    int result = write(fd);
    if (!file) return result;
    bool remove = false;
    if (result) {
        errno = 0;
        // Closed here rather than by the pointer: a failed close is a failed write.
        if (std::fclose(file.release()) != 0) {
            error = WriteFailureText(path, Utf8ToWide(SystemReason(FailureErrno())));
            result = 0;
            remove = failed == FailedFile::Remove;
        }
    } else {
        remove = failed == FailedFile::Remove || statOf(fd).st_size == 0;
        file.reset();
    }
    if (remove && made.known) RemoveCreatedFile(WideToUtf8(path), made);
    return result;
}

inline int WriteBmpImage(const wchar_t* path, const ImageBitmap& image, ErrorText& error)
{
    return WriteImageFile(path, FailedFile::Remove, error, [&](int fd) { return WriteBmpImageTo(fd, path, image, error); });
}

inline int WriteGifImage(const wchar_t* path, const ImageBitmap& image, const MaskBitmap& mask, ErrorText& error,
                         const wchar_t* comment = nullptr)
{
    return WriteImageFile(path, FailedFile::Remove, error,
                          [&](int fd) { return WriteGifImageTo(fd, path, image, mask, error, comment); });
}

inline int WriteIcoImage(const wchar_t* path, const ImageBitmap& image, const MaskBitmap& mask, ErrorText& error)
{
    return WriteImageFile(path, FailedFile::KeepWritten, error,
                          [&](int fd) { return WriteIcoImageTo(fd, path, image, mask, error); });
}

inline int WriteIcoImages(const wchar_t* path, int count, ImageBitmap* images, MaskBitmap* masks, ErrorText& error)
{
    return WriteImageFile(path, FailedFile::KeepWritten, error,
                          [&](int fd) { return WriteIcoImagesTo(fd, path, count, images, masks, error); });
}

inline int WriteJpegImage(const wchar_t* path, const ImageBitmap& image, ErrorText& error)
{
    return WriteImageFile(path, FailedFile::KeepWritten, error,
                          [&](int fd) { return WriteJpegImageTo(fd, path, image, error); });
}

inline int WritePcxImage(const wchar_t* path, const ImageBitmap& image, ErrorText& error)
{
    return WriteImageFile(path, FailedFile::Remove, error, [&](int fd) { return WritePcxImageTo(fd, path, image, error); });
}

inline int WritePngImage(const wchar_t* path, const ImageBitmap& image, const MaskBitmap& mask, ErrorText& error)
{
    return WriteImageFile(path, FailedFile::KeepWritten, error,
                          [&](int fd) { return WritePngImageTo(fd, path, image, mask, error); });
}

inline int WritePpmImage(const wchar_t* path, const ImageBitmap& image, ErrorText& error, const wchar_t* comment = nullptr)
{
    return WriteImageFile(path, FailedFile::KeepWritten, error,
                          [&](int fd) { return WritePpmImageTo(fd, path, image, error, comment); });
}

inline int WritePsdImage(const wchar_t* path, const ImageBitmap& image, ErrorText& error)
{
    return WriteImageFile(path, FailedFile::Remove, error, [&](int fd) { return WritePsdImageTo(fd, path, image, error); });
}

inline int WriteSgiImage(const wchar_t* path, const ImageBitmap& image, const MaskBitmap& mask, ErrorText& error,
                         const wchar_t* imageName = nullptr)
{
    return WriteImageFile(path, FailedFile::Remove, error,
                          [&](int fd) { return WriteSgiImageTo(fd, path, image, mask, error, imageName); });
}

inline int WriteSgiImageWithin(const wchar_t* path, const ImageBitmap& image, const MaskBitmap& mask, ErrorText& error,
                               const wchar_t* imageName, uint64_t lastRowOffset)
{
    return WriteImageFile(path, FailedFile::Remove, error, [&](int fd) {
        return WriteSgiImageWithinTo(fd, path, image, mask, error, imageName, lastRowOffset);
    });
}

inline int WriteTgaImage(const wchar_t* path, const ImageBitmap& image, const MaskBitmap& mask, ErrorText& error)
{
    return WriteImageFile(path, FailedFile::Remove, error,
                          [&](int fd) { return WriteTgaImageTo(fd, path, image, mask, error); });
}

inline int WriteTiffImage(const wchar_t* path, const ImageBitmap& image, const MaskBitmap& mask, ErrorText& error)
{
    return WriteImageFile(path, FailedFile::KeepWritten, error,
                          [&](int fd) { return WriteTiffImageTo(fd, path, image, mask, error); });
}

inline int WriteXbmImage(const wchar_t* path, const ImageBitmap& image, ErrorText& error)
{
    return WriteImageFile(path, FailedFile::Remove, error, [&](int fd) { return WriteXbmImageTo(fd, path, image, error); });
}

inline int WriteXpmImage(const wchar_t* path, const ImageBitmap& image, const MaskBitmap& mask, ErrorText& error)
{
    return WriteImageFile(path, FailedFile::Remove, error,
                          [&](int fd) { return WriteXpmImageTo(fd, path, image, mask, error); });
}
