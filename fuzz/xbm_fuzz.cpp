// The XBM reader and report on arbitrary bytes.

#include "fuzz/fuzz_input_file.h"
#include "imagelayer/formats/xbm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::wstring path = WriteFuzzInput(data, size, ".xbm");
    ImageBitmap image;
    ErrorText error;
    // Only failure is checked: it must leave the image empty and give an error text, while a
    // success is not checked further.
    if (!ReadXbmImage(path.c_str(), image, error) && (!image.IsEmpty() || error.empty())) __builtin_trap();
    DescribeXbmFile(path.c_str());
    return 0;
}
