#pragma once
// The dispatchers with their collaborators passed in, so tests can put fake codecs and failing
// reads in their place. Callers use image_file.h.

#include "imagelayer/codec_table.h"

#include <cstddef>

using CodecLookup = const ImageCodec& (*)(ImageType type);

// Reads up to `size` bytes from the descriptor's position; returns how many (0 at the end of the
// file), or -1 on a read error.
using BlockReader = long (*)(int fd, void* buffer, size_t size);
long ReadFileBlock(int fd, void* buffer, size_t size);

struct FileDispatch {
    CodecLookup codecFor = CodecFor;
    BlockReader readBlock = ReadFileBlock;
};

int LoadImageFileWith(const FileDispatch& dispatch, const wchar_t* path, ImageBitmap& image,
                      MaskBitmap& mask, ErrorText& error, ImageChooser* chooser,
                      int chooseAutomatically);

int SaveImageFileWith(const FileDispatch& dispatch, const wchar_t* path, ImageBitmap& image,
                      MaskBitmap& mask, ErrorText& error);
