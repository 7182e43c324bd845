// The GIF reader and report on arbitrary bytes.

#include "fuzz/fuzz_input_file.h"
#include "imagelayer/formats/gif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::wstring path = WriteFuzzInput(data, size, ".gif");
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
    const int result = ReadGifImage(path.c_str(), image, mask, error);
    // A failure must leave both image and mask empty and give an error text.
    if (!result && (!image.IsEmpty() || !mask.IsEmpty() || error.empty())) __builtin_trap();
    // A success needs an image, and any mask it gives must have the image's width.
    if (result && (image.IsEmpty() || (!mask.IsEmpty() && mask.Width() != image.Width()))) __builtin_trap();
    DescribeGifFile(path.c_str());
    return 0;
}
