#pragma once
// zlib's own one-pass deflate of a whole text: the reference the archive's block deflate is held
// against, in the tests and the benchmarks.

#include <zlib.h>

#include <string>
#include <string_view>

// `text` as one raw deflate stream at zlib's default level, as a zip entry holds it; empty when
// zlib fails.
inline std::string RawDeflate(std::string_view text)
{
    z_stream z {};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string out(deflateBound(&z, text.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return result == Z_STREAM_END ? out : std::string();
}
