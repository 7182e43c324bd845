#include "imagelayer/formats/psd.h"

#include "base/file_bytes.h"

#include <vector>

int WritePsdImageTo(int fd, const wchar_t* path, const ImageBitmap& image, ErrorText& error)
{
    const std::wstring name = path ? path : L"";
    const std::wstring writeError = L"an error occurred while writing to " + name + L". The image is not saved";
    // The pixels come first, so a bitmap that cannot be read leaves no file behind.
    const std::vector<uint8_t> pixels = GetDibBits(image, 32, true);
    if (pixels.empty()) {
        error = writeError;
        return 0;
    }
    CheckedFileWriter out(fd, path);
    if (!out.IsOpen()) {
        error = out.Failure(L"failed to open " + name + L" for writing. Image is not saved");
        return 0;
    }
    const uint32_t width = static_cast<uint32_t>(image.Width());
    const uint32_t height = static_cast<uint32_t>(image.Height());
    static const uint8_t kReserved[6] = {};
    out.Write("8BPS", 4);
    WriteBigEndian16(out, 1);
    out.Write(kReserved, 6);
    WriteBigEndian16(out, 3);
    WriteBigEndian32(out, height);
    WriteBigEndian32(out, width);
    WriteBigEndian16(out, 8);
    WriteBigEndian16(out, 3);
    WriteBigEndian32(out, 0);  // colour mode data
    WriteBigEndian32(out, 0);  // image resources
    WriteBigEndian32(out, 0);  // layer and mask information
    WriteBigEndian16(out, 0);  // raw channel data

    // Red, green, blue planes; a 32-bit pixel holds blue, green, red, unused.
    std::vector<uint8_t> plane(static_cast<size_t>(width));
    for (int channel = 2; channel >= 0 && !out.Failed(); --channel) {
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* row = pixels.data() + static_cast<size_t>(y) * width * 4;
            for (uint32_t x = 0; x < width; ++x) plane[x] = row[4 * x + static_cast<unsigned>(channel)];
            out.Write(plane.data(), plane.size());
        }
    }
    if (!out.Close()) {
        error = out.Failure(writeError);
        return 0;
    }
    return 1;
}
