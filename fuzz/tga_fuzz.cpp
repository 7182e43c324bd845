// The TGA reader and report on arbitrary bytes.

#include "fuzz/fuzz_input_file.h"
#include "imagelayer/formats/tga.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::wstring path = WriteFuzzInput(data, size, ".tga");
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
    const int ok = ReadTgaImage(path.c_str(), image, mask, error);
    // A failure must leave image and mask empty with an error text; a success needs only a
    // non-empty image, and its mask is not checked.
    if (!ok && (!image.IsEmpty() || !mask.IsEmpty() || error.empty())) __builtin_trap();
    if (ok && image.IsEmpty()) __builtin_trap();
    DescribeTgaFile(path.c_str());
    return 0;
}
