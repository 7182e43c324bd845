#pragma once
// The floor under reading deflated pictures: zlib inflating a file's deflated bytes alone, a row
// at a time into one reused buffer, as the readers take them; and the stored bytes it inflates.

#include <tiffio.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline size_t InflateInRows(const std::vector<uint8_t>& stream, size_t rowBytes)
{
    z_stream z {};
    if (inflateInit(&z) != Z_OK) return 0;
    std::vector<uint8_t> row(rowBytes);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    size_t total = 0;
    for (int status = Z_OK; status == Z_OK;) {
        z.next_out = row.data();
        z.avail_out = static_cast<uInt>(rowBytes);
        status = inflate(&z, Z_NO_FLUSH);
        total += rowBytes - z.avail_out;
    }
    inflateEnd(&z);
    return total;
}

inline std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A TIFF's first strip as stored; empty when the file cannot be read.
inline std::vector<uint8_t> FirstStripBytes(const std::string& path)
{
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return {};
    const uint64_t offset = TIFFGetStrileOffset(tif, 0), size = TIFFGetStrileByteCount(tif, 0);
    TIFFClose(tif);
    const std::vector<uint8_t> bytes = FileBytes(path);
    if (offset > bytes.size() || size > bytes.size() - offset) return {};
    return std::vector<uint8_t>(bytes.begin() + static_cast<long>(offset), bytes.begin() + static_cast<long>(offset + size));
}
