// The ICO reader, with automatic choice and with the last entry chosen, and the report on
// arbitrary bytes.

#include "fuzz/chooser_fuzz.h"
#include "fuzz/fuzz_input_file.h"
#include "imagelayer/formats/ico.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::wstring path = WriteFuzzInput(data, size, ".ico");
    LastEntryChooser chooser;
    for (int automatic : {1, 0}) {
        ImageBitmap image;
        MaskBitmap mask;
        ErrorText error;
        const int result = ReadIcoImage(&chooser, path.c_str(), image, mask, error, automatic);
        if (!result && (!image.IsEmpty() || !mask.IsEmpty() || error.empty())) __builtin_trap();
        if (result && (image.IsEmpty() || (!mask.IsEmpty() && mask.Width() != image.Width()))) __builtin_trap();
    }
    DescribeIcoFile(path.c_str());
    return 0;
}
