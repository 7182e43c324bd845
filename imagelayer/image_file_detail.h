#pragma once
// The dispatchers with their collaborators passed in, so tests can put fake codecs and failing
// reads in their place. Callers use image_file.h.

#include "imagelayer/codec_table.h"
#include "base/files/file_backup.h"

using CodecLookup = const ImageCodec& (*)(ImageType type);

struct FileDispatch {
    CodecLookup codecFor = CodecFor;
    BlockReader readBlock = ReadFileBlock;
};

int LoadImageFileWith(const FileDispatch& dispatch, const wchar_t* path, ImageBitmap& image,
                      MaskBitmap& mask, ErrorText& error, ImageChooser* chooser,
                      int chooseAutomatically);

int SaveImageFileWith(const FileDispatch& dispatch, const wchar_t* path, ImageBitmap& image,
                      MaskBitmap& mask, ErrorText& error);
