/*
 * Wrappers that turn the checked reader's and writer's big-endian calls into 1 or 0, a four-byte
 * signature compare, and the reader for even-padded layer names.
 */
#include "imagelayer/formats/psd.h"

#include "base/file_bytes.h"

#include <cstring>

int ReadBigEndian16(CheckedFileReader& file, uint16_t* out) { return file.U16BE(*out) ? 1 : 0; }
int ReadBigEndian32(CheckedFileReader& file, uint32_t* out) { return file.U32BE(*out) ? 1 : 0; }
int WriteBigEndian16(CheckedFileWriter& file, uint16_t value) { return file.U16BE(value) ? 1 : 0; }
int WriteBigEndian32(CheckedFileWriter& file, uint32_t value) { return file.U32BE(value) ? 1 : 0; }

int MatchSignature(const uint8_t* bytes, const char* signature)
{
    return std::memcmp(bytes, signature, 4) == 0 ? 1 : 0;
}

bool ReadPascalName(CheckedFileReader& file, std::string& name, uint32_t* length)
{
    uint8_t n;
    if (!file.U8(n)) return false;
    char text[256];
    if (!file.Read(text, n)) return false;
    // The length byte and the characters take an even number of bytes.
    if (n % 2 == 0 && !file.Skip(1)) return false;
    name.assign(text, strnlen(text, n));
    *length = n % 2 == 0 ? n + 2u : n + 1u;
    return true;
}
