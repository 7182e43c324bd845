#include "imagelayer/formats/bmp_codec.h"

#include "base/file_bytes.h"
#include "imagelayer/packed_dib.h"

#include <vector>

namespace {

constexpr size_t kFileHeaderBytes = 14;

void PutLe16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutLe32(std::vector<uint8_t>& out, uint32_t v)
{
    PutLe16(out, v & 0xFFFF);
    PutLe16(out, v >> 16);
}

// File header, info header and, at 1/4/8 bits, the full table of 2^depth entries; behind the
// header of a bitmap with other masks than BI_RGB's, those masks, so its pixels go out as they are.
std::vector<uint8_t> Headers(const ImageBitmap& image)
{
    const int depth = image.BitCount();
    const uint32_t compression = DibCompressionFor(image);
    const size_t tableEntries = depth <= 8 ? size_t{1} << depth : 0;
    const size_t maskBytes = compression == BI_BITFIELDS ? 12 : 0;
    const uint32_t offBits = static_cast<uint32_t>(kFileHeaderBytes + kDibHeaderSize + maskBytes + 4 * tableEntries);
    const uint32_t imageSize = static_cast<uint32_t>(image.ImageSize());

    std::vector<uint8_t> out;
    out.reserve(offBits);
    out.push_back('B');
    out.push_back('M');
    PutLe32(out, offBits + imageSize);
    PutLe32(out, 0);  // two reserved words
    PutLe32(out, offBits);
    PutLe32(out, kDibHeaderSize);
    PutLe32(out, static_cast<uint32_t>(image.Width()));
    PutLe32(out, static_cast<uint32_t>(image.Height()));  // positive: rows bottom-up
    PutLe16(out, 1);
    PutLe16(out, static_cast<uint32_t>(depth));
    PutLe32(out, compression);
    PutLe32(out, imageSize);
    for (int i = 0; i < 4; ++i) PutLe32(out, 0);  // resolution and colour counts: the full table
    if (maskBytes)
        for (uint32_t mask : image.Masks()) PutLe32(out, mask);
    const auto& table = image.ColorTable();
    for (size_t i = 0; i < tableEntries; ++i) PutLe32(out, i < table.size() ? table[i] & 0xFFFFFF : 0);
    return out;
}

// The bitmap's own rows, bottom row first.
bool WriteRows(CheckedFileWriter& file, const ImageBitmap& image)
{
    if (!image.IsTopDown()) return file.Write(image.Bits(), image.ImageSize());
    for (int y = image.Height() - 1; y >= 0; --y)
        if (!file.Write(image.Row(y), image.Stride())) return false;
    return true;
}

}  // namespace

int WriteBmpImageTo(int fd, const wchar_t* path, const ImageBitmap& image, ErrorText& error)
{
    const std::wstring name = path ? path : L"";
    CheckedFileWriter file(fd, path);
    if (!file.IsOpen()) {
        error = file.Failure(L"cannot open \"" + name + L"\" for writing. File is not saved.");
        return 0;
    }
    bool written = false;
    if (!image.IsEmpty()) {
        const std::vector<uint8_t> headers = Headers(image);
        written = file.Write(headers.data(), headers.size()) && WriteRows(file, image) && file.Commit();
    }
    if (!written) {
        error = file.Failure(L"failed to store bitmap file " + name + L". Image is not saved");
        return 0;
    }
    return 1;
}
