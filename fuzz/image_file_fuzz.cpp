// The load dispatcher (automatic choice) and the report dispatcher on arbitrary bytes. The
// first byte picks the file's extension among the thirteen types, so typing by extension is
// reached as well as typing by magic.

#include "fuzz/chooser_fuzz.h"
#include "fuzz/fuzz_input_file.h"
#include "imagelayer/image_file.h"
#include "imagelayer/image_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const kExtensions[] = {".bmp", ".gif", ".jpg", ".pcx", ".png", ".ppm", ".psd",
                                              ".rgb", ".tga", ".tif", ".xbm", ".xpm", ".ico"};
    constexpr size_t kTypes = sizeof kExtensions / sizeof kExtensions[0];
    if (size == 0) return 0;
    const std::wstring path = WriteFuzzInput(data + 1, size - 1, kExtensions[data[0] % kTypes]);
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
    LastEntryChooser chooser;
    const int ok = LoadImageFile(path.c_str(), image, mask, error, &chooser, 1);
    if (!ok && (!image.IsEmpty() || !mask.IsEmpty() || error.empty())) __builtin_trap();
    if (ok && (image.IsEmpty() || (!mask.IsEmpty() && mask.Width() != image.Width()))) __builtin_trap();
    DescribeImageFile(path.c_str());
    return 0;
}
