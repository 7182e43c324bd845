#pragma once
// The signature families of the codec entry points and the adapters that bring every form to
// the one the dispatchers call.
//
// Readers read a file their caller opened and keeps: Read<Fmt>ImageFrom(int fd, const wchar_t*
// path, ...) reads the open `fd` from its start at offsets of its own (pread, or a stream on a
// duplicate), never maps it and never closes it; `path` only names the file in messages. A
// negative `fd` is an open that failed (FailedOpenDescriptor): the reader answers with its own
// message for a failed open. Each format's path entry, Read<Fmt>Image(const wchar_t* path, ...),
// opens the file once and reads it so (picture_read.h). They come in three forms:
//   plain        int Read<Fmt>ImageFrom(int fd, const wchar_t* path, ImageBitmap& image,
//                                       ErrorText& error)
//   with mask    int Read<Fmt>ImageFrom(int fd, const wchar_t* path, ImageBitmap& image,
//                                       MaskBitmap& mask, ErrorText& error)
//   with choice  int Read<Fmt>ImageFrom(ImageChooser* chooser, int fd, const wchar_t* path,
//                                       ImageBitmap& image, MaskBitmap& mask, ErrorText& error,
//                                       int chooseAutomatically)
// A reader returns 0 on failure and non-zero on success. On failure both bitmaps are empty and
// the error text holds the reader's message. With chooseAutomatically non-zero the chooser may
// be null and is never touched.
//
// Writers write into a descriptor their caller opened and keeps: `fd` is open read-write on the
// file to write (a regular file is emptied as the writer starts it), and the writer neither
// closes nor syncs it; `path` only names the file in messages, nothing opens it. A negative `fd` is an open that failed
// (FailedOpenDescriptor in base/file_bytes.h): the writer answers it with its own message for a
// failed open. Writers come in four forms: plain (fd, path, image, error), plain with extra
// (fd, path, image, error, extra), with mask (fd, path, image, mask, error) and with mask and
// extra (fd, path, image, mask, error, extra), where extra is a comment or image name that the
// dispatcher passes as null. A writer only reads the bitmaps and returns non-zero on success. An
// empty mask means none. A picture reaches a file by one road, the image save
// (SaveImageFile, imagelayer/image_file.h), which opens it and hands the writer its descriptor.
//
// Describers: std::wstring Describe<Fmt>FileFrom(int fd, const wchar_t* path), lines ended by
// "\r\n", read the open `fd` as readers do; they never fail (problems become text). Each has its
// path entry Describe<Fmt>File(const wchar_t* path).

#include "imagelayer/bitmap.h"
#include "imagelayer/image_chooser.h"

#include <string>
#include <type_traits>

using PlainImageReader = int (*)(int fd, const wchar_t* path, ImageBitmap& image, ErrorText& error);
using MaskImageReader = int (*)(int fd, const wchar_t* path, ImageBitmap& image, MaskBitmap& mask,
                                ErrorText& error);
using ChoiceImageReader = int (*)(ImageChooser* chooser, int fd, const wchar_t* path, ImageBitmap& image,
                                  MaskBitmap& mask, ErrorText& error, int chooseAutomatically);
// The form the dispatcher calls: the choice form.
using ImageReader = ChoiceImageReader;

using PlainImageWriter = int (*)(int fd, const wchar_t* path, const ImageBitmap& image, ErrorText& error);
using PlainExtraImageWriter = int (*)(int fd, const wchar_t* path, const ImageBitmap& image, ErrorText& error,
                                      const wchar_t* extra);
using MaskImageWriter = int (*)(int fd, const wchar_t* path, const ImageBitmap& image, const MaskBitmap& mask,
                                ErrorText& error);
using MaskExtraImageWriter = int (*)(int fd, const wchar_t* path, const ImageBitmap& image,
                                     const MaskBitmap& mask, ErrorText& error, const wchar_t* extra);
// The form the dispatcher calls: the form with mask.
using ImageWriter = MaskImageWriter;

using ImageDescriber = std::wstring (*)(int fd, const wchar_t* path);

// Adapters: ReaderOf<ReadXxxImageFrom>() and WriterOf<WriteXxxImageTo>() turn any form into the
// dispatcher's form. A plain reader's mask stays empty; an extra argument is passed as null; a
// plain writer never sees the mask (the save dispatcher refuses masks for those formats).
namespace codec_adapters {

template <PlainImageReader read>
int Plain(ImageChooser*, int fd, const wchar_t* path, ImageBitmap& image, MaskBitmap&, ErrorText& error,
          int)
{
    return read(fd, path, image, error);
}

template <MaskImageReader read>
int WithMask(ImageChooser*, int fd, const wchar_t* path, ImageBitmap& image, MaskBitmap& mask,
             ErrorText& error, int)
{
    return read(fd, path, image, mask, error);
}

template <PlainImageWriter write>
int Plain(int fd, const wchar_t* path, const ImageBitmap& image, const MaskBitmap&, ErrorText& error)
{
    return write(fd, path, image, error);
}

template <PlainExtraImageWriter write>
int PlainExtra(int fd, const wchar_t* path, const ImageBitmap& image, const MaskBitmap&, ErrorText& error)
{
    return write(fd, path, image, error, nullptr);
}

template <MaskExtraImageWriter write>
int MaskExtra(int fd, const wchar_t* path, const ImageBitmap& image, const MaskBitmap& mask, ErrorText& error)
{
    return write(fd, path, image, mask, error, nullptr);
}

}  // namespace codec_adapters

template <auto read>
constexpr ImageReader ReaderOf()
{
    using Form = decltype(read);
    if constexpr (std::is_same_v<Form, ChoiceImageReader>) return read;
    else if constexpr (std::is_same_v<Form, MaskImageReader>) return &codec_adapters::WithMask<read>;
    else {
        static_assert(std::is_same_v<Form, PlainImageReader>, "not a reader signature");
        return &codec_adapters::Plain<read>;
    }
}

template <auto write>
constexpr ImageWriter WriterOf()
{
    using Form = decltype(write);
    if constexpr (std::is_same_v<Form, MaskImageWriter>) return write;
    else if constexpr (std::is_same_v<Form, MaskExtraImageWriter>)
        return &codec_adapters::MaskExtra<write>;
    else if constexpr (std::is_same_v<Form, PlainExtraImageWriter>)
        return &codec_adapters::PlainExtra<write>;
    else {
        static_assert(std::is_same_v<Form, PlainImageWriter>, "not a writer signature");
        return &codec_adapters::Plain<write>;
    }
}
