// The PCX reader and report on arbitrary bytes.

#include "fuzz/fuzz_input_file.h"
#include "imagelayer/formats/pcx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::wstring path = WriteFuzzInput(data, size, ".pcx");
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
    const int ok = ReadPcxImage(path.c_str(), image, error);
    // Traps on a failure with an image left or no error text, and on a success with no image; the
    // reader here takes no mask.
    if (!ok && (!image.IsEmpty() || !mask.IsEmpty() || error.empty())) __builtin_trap();
    if (ok && image.IsEmpty()) __builtin_trap();
    DescribePcxFile(path.c_str());
    return 0;
}
