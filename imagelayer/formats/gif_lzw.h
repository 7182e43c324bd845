#pragma once
// LZW coding of GIF image data: variable-width codes packed least significant bit first and
// carried in data sub-blocks of at most 255 bytes, ended by a zero-length sub-block.

#include "imagelayer/bitmap.h"

#include <cstdint>
#include <memory>

class CheckedFileReader;
class CheckedFileWriter;

// ---- Encoder -------------------------------------------------------------------------------

struct LzwEncoderState {
    int minCodeSize = 0;
    int clearCode = 0;
    int endCode = 0;
    int nextCode = 0;
    int codeWidth = 0;
    int codeLimit = 0;
    int prefix = 0;        // 4097: no pixel seen yet
    int bitCount = 0;
    uint32_t bitBuffer = 0;
    std::unique_ptr<uint32_t[]> table;  // 8192 slots of (key << 12) | code; all ones is empty
    uint64_t pixelsLeft = 0;
    CheckedFileWriter* file = nullptr;
    uint8_t blockBuffer[256] = {};  // [0] is the number of data bytes held
};

// Writes the minimum code size byte and the first clear code. 1, or 0 with the message in error.
int InitLzwEncoder(LzwEncoderState& state, CheckedFileWriter& file, int width, int height, int minCodeSize,
                   ErrorText& error);
// Encodes `count` further pixel indices; the call that gives the image's last index also ends
// the stream. 0 when a write failed.
int LzwEncoder(LzwEncoderState& state, const uint8_t* indices, size_t count);
// Writes one code; kLzwFlush writes the pending bits, the last sub-block and the terminator.
constexpr int kLzwFlush = 4096;
int PutLzwCode(LzwEncoderState& state, int code);
void FreeLzwEncoder(LzwEncoderState& state);

// ---- Decoder -------------------------------------------------------------------------------

// Reads one sub-block into buffer (room for 255 bytes): its size 1..255, 0 for the terminator
// (zeroBlockSeen set), -1 on a read error (message in error).
int ReadDataSubBlock(CheckedFileReader& file, uint8_t* buffer, int* zeroBlockSeen, ErrorText& error);

// Why the codes ended when the decoder returned -1.
enum class LzwStop {
    None,
    EndOfData,   // no complete code left after the terminator
    ReadError,   // a sub-block could not be read
    BadTable,    // a looping table or an invalid minimum code size
};

// The decoding state of one image: tables, expansion stack, code reader. Each image gets its
// own, so images decode independently and on any thread.
struct LzwDecoderTables {
    uint16_t prefix[4096];
    uint16_t suffix[4096];
    uint16_t stack[8192];
    int stackSize = 0;
    bool fresh = false;
    int codeSize = 0;
    int initialCodeSize = 0;
    int clearCode = 0;
    int endCode = 0;
    int nextCode = 0;
    int codeLimit = 0;
    int firstCode = 0;
    int oldCode = 0;
    LzwStop stop = LzwStop::None;
    // Code reader: pending bits, and the sub-block they are taken from.
    uint64_t bits = 0;
    int bitCount = 0;
    int blockSize = 0;
    int blockPos = 0;
    bool done = false;
    uint8_t block[256];
};

// The next code of codeSize bits, or -1 when none can be read.
int ReadLzwCode(LzwDecoderTables& tables, CheckedFileReader& file, int codeSize, int* zeroBlockSeen,
                ErrorText& error);
void ResetLzwCodeReader(LzwDecoderTables& tables);

// LzwDecode without init once the stack is empty: reads and expands the next code.
// With init set: starts one image's data (0; -1 and "data error" for a minimum code size
// outside 1..11). Without: the next pixel index, -1 when the codes ran out or broke (see
// tables.stop), -2 after the end code.
int LzwDecodeCode(LzwDecoderTables& tables, CheckedFileReader& file, int* zeroBlockSeen, ErrorText& error);
int LzwDecodeStart(LzwDecoderTables& tables, int minCodeSize, ErrorText& error);

// Decodes up to `count` pixel indices into out (each value's low 8 bits): the row kernel of the
// reader and the report, giving the same values LzwDecode would, one string at a time. Returns
// how many were written; fewer than count when LzwDecode would have returned a negative value,
// which is then left in `end`.
int LzwDecodeRun(LzwDecoderTables& tables, CheckedFileReader& file, uint8_t* out, int count, int* zeroBlockSeen,
                 ErrorText& error, int& end);

// The codes ran out after the terminator (`value` is what the decoder last gave): the image
// ends early, which readers take as its end rather than as an error.
inline bool LzwEndedEarly(const LzwDecoderTables& tables, int value)
{
    return value == -1 && tables.stop == LzwStop::EndOfData;
}

inline int LzwDecode(LzwDecoderTables& tables, CheckedFileReader& file, int init, int minCodeSize,
                     int* zeroBlockSeen, ErrorText& error)
{
    if (init) return LzwDecodeStart(tables, minCodeSize, error);
    // Most pixels come from the expansion stack; only a new code needs the table walk.
    if (tables.stackSize > 0) return tables.stack[--tables.stackSize];
    return LzwDecodeCode(tables, file, zeroBlockSeen, error);
}
