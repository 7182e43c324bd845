// The JPEG reader and report on arbitrary bytes.

#include "fuzz/fuzz_input_file.h"
#include "imagelayer/formats/jpeg_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::wstring path = WriteFuzzInput(data, size, ".jpg");
    ImageBitmap image;
    ErrorText error;
    const int ok = ReadJpegImage(path.c_str(), image, error);
    // Traps when a failure leaves an image or no error text, or when a success gives no image; the
    // report then runs whatever the outcome.
    if (!ok && (!image.IsEmpty() || error.empty())) __builtin_trap();
    if (ok && image.IsEmpty()) __builtin_trap();
    DescribeJpegFile(path.c_str());
    return 0;
}
