// The PPM reader and report on arbitrary bytes.

#include "fuzz/fuzz_input_file.h"
#include "imagelayer/formats/ppm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::wstring path = WriteFuzzInput(data, size, ".ppm");
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
    const int ok = ReadPpmImage(path.c_str(), image, error);
    // Traps on a failure with an image left or no error text, and on a success with no image; the
    // reader here takes no mask.
    if (!ok && (!image.IsEmpty() || !mask.IsEmpty() || error.empty())) __builtin_trap();
    if (ok && image.IsEmpty()) __builtin_trap();
    DescribePpmFile(path.c_str());
    return 0;
}
