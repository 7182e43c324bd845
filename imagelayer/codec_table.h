#pragma once
// The one table that maps every ImageType to its codec: reader, writer and describer.

#include "imagelayer/codec_types.h"
#include "imagelayer/image_type.h"

struct ImageCodec {
    ImageType type;
    const wchar_t* name;      // the format as messages name it, e.g. L"PNG"
    ImageReader read;         // null while the format has no reader
    ImageWriter write;        // null while the format has no writer
    ImageDescriber describe;  // null while the format has no describer
};

// The row of `type`; Unknown and values outside the enumeration give the Unknown row, whose
// entries are all null.
const ImageCodec& CodecFor(ImageType type);
