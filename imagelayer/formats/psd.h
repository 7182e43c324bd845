#pragma once
// PSD (version 1) files: the reader gives the merged image or, through a chooser, one layer
// placed on the document canvas; the writer stores any image as flat 8-bit RGB.

#include "imagelayer/bitmap.h"
#include "imagelayer/image_chooser.h"

#include <cstdint>
#include <memory>
#include <string>

class CheckedFileReader;
class CheckedFileWriter;

int ReadPsdImage(ImageChooser* chooser, const wchar_t* path, ImageBitmap& image, MaskBitmap& mask,
                 ErrorText& error, int chooseAutomatically);
int ReadPsdImageFrom(ImageChooser* chooser, int fd, const wchar_t* path, ImageBitmap& image, MaskBitmap& mask,
                     ErrorText& error, int chooseAutomatically);

int WritePsdImageTo(int fd, const wchar_t* path, const ImageBitmap& image, ErrorText& error);

std::wstring DescribePsdFile(const wchar_t* path);
std::wstring DescribePsdFileFrom(int fd, const wchar_t* path);

// Big-endian numbers, most significant byte first; 0 when the file ends early or a write fails.
int ReadBigEndian16(CheckedFileReader& file, uint16_t* out);
int ReadBigEndian32(CheckedFileReader& file, uint32_t* out);
int WriteBigEndian16(CheckedFileWriter& file, uint16_t value);
int WriteBigEndian32(CheckedFileWriter& file, uint32_t value);

// 1 when the four bytes equal the four characters of `signature`.
int MatchSignature(const uint8_t* bytes, const char* signature);

// A layer name: a length byte and that many characters, padded to an even total, which goes to
// *length. False when the file ends early.
bool ReadPascalName(CheckedFileReader& file, std::string& name, uint32_t* length);

// One channel of width x height samples, raw (compression 0) or PackBits rows (1, with the row
// table already passed). Null on failure; "out of memory" goes to error.
std::unique_ptr<uint8_t[]> ReadPsdChannel(CheckedFileReader& file, int compression, int width, int height,
                                    ErrorText& error);

// Decodes PackBits until exactly `count` bytes came out; 0 when a run overshoots or the data end.
int UnpackBits(CheckedFileReader& file, uint8_t* out, size_t count);
