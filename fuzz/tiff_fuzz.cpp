// The TIFF reader and report on arbitrary bytes.

#include "fuzz/fuzz_input_file.h"
#include "imagelayer/formats/tiff_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::wstring path = WriteFuzzInput(data, size, ".tif");
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
    const int ok = ReadTiffImage(path.c_str(), image, mask, error);
    // A failure must leave image and mask empty and give an error text.
    if (!ok && (!image.IsEmpty() || !mask.IsEmpty() || error.empty())) __builtin_trap();
    // A success needs an image, and any mask it gives must match the image's width.
    if (ok && (image.IsEmpty() || (!mask.IsEmpty() && mask.Width() != image.Width()))) __builtin_trap();
    DescribeTiffFile(path.c_str());
    return 0;
}
