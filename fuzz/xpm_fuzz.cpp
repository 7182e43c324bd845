// The XPM reader and report on arbitrary bytes.

#include "fuzz/fuzz_input_file.h"
#include "imagelayer/formats/xpm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The bytes are written to a file ending in .xpm, since both the reader and the report take a
    // path.
    const std::wstring path = WriteFuzzInput(data, size, ".xpm");
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
    // A failed read must leave image and mask empty and give error text; otherwise the run traps.
    if (!ReadXpmImage(path.c_str(), image, mask, error) && (!image.IsEmpty() || !mask.IsEmpty() || error.empty()))
        __builtin_trap();
    DescribeXpmFile(path.c_str());
    return 0;
}
