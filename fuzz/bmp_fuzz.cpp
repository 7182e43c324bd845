// The BMP reader and report on arbitrary bytes.

#include "fuzz/fuzz_input_file.h"
#include "imagelayer/formats/bmp_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::wstring path = WriteFuzzInput(data, size, ".bmp");
    ImageBitmap image;
    ErrorText error;
    const int ok = ReadBmpImage(path.c_str(), image, error);
    // Traps when a failure leaves an image or no error text, or when a success gives no image: the
    // result and the outputs must agree.
    if (!ok && (!image.IsEmpty() || error.empty())) __builtin_trap();
    if (ok && image.IsEmpty()) __builtin_trap();
    DescribeBmpFile(path.c_str());
    return 0;
}
