#include "imagelayer/formats/gif_lzw.h"

#include "base/file_bytes.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kNoPrefix = 4097;
constexpr int kHashSlots = 8192;
constexpr uint32_t kEmptySlot = 0xFFFFFFFF;

void ClearHashTable(LzwEncoderState& state)
{
    std::memset(state.table.get(), 0xFF, kHashSlots * sizeof(uint32_t));
}

int HashOf(uint32_t key)
{
    return static_cast<int>(((key >> 12) ^ key) & 0x1FFF);
}

// The code of `key`, or -1 when the table does not hold it.
int LookUp(const LzwEncoderState& state, uint32_t key)
{
    for (int slot = HashOf(key);; slot = (slot + 1) & (kHashSlots - 1)) {
        const uint32_t entry = state.table[static_cast<size_t>(slot)];
        if (entry == kEmptySlot) return -1;
        if ((entry >> 12) == key) return static_cast<int>(entry & 0xFFF);
    }
}

void Insert(LzwEncoderState& state, uint32_t key, int code)
{
    int slot = HashOf(key);
    while (state.table[static_cast<size_t>(slot)] != kEmptySlot) slot = (slot + 1) & (kHashSlots - 1);
    state.table[static_cast<size_t>(slot)] = key << 12 | static_cast<uint32_t>(code);
}

// Appends one byte to the sub-block, writing the block first when it is full.
bool AppendByte(LzwEncoderState& state, uint8_t byte)
{
    bool ok = true;
    if (state.blockBuffer[0] == 255) {
        ok = state.file->Write(state.blockBuffer, 256);
        state.blockBuffer[0] = 0;
    }
    state.blockBuffer[++state.blockBuffer[0]] = byte;
    return ok;
}

}  // namespace

int InitLzwEncoder(LzwEncoderState& state, CheckedFileWriter& file, int width, int height, int minCodeSize,
                   ErrorText& error)
{
    state.table.reset(new (std::nothrow) uint32_t[kHashSlots]);
    if (!state.table) {
        error = L"out of memory";
        return 0;
    }
    state.file = &file;
    file.Put(static_cast<uint8_t>(minCodeSize));  // a failure here sticks to the file
    state.minCodeSize = minCodeSize;
    state.pixelsLeft = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    state.clearCode = 1 << minCodeSize;
    state.endCode = state.clearCode + 1;
    state.nextCode = state.clearCode + 2;
    state.codeWidth = minCodeSize + 1;
    state.codeLimit = 1 << state.codeWidth;
    state.prefix = kNoPrefix;
    state.blockBuffer[0] = 0;
    state.bitCount = 0;
    state.bitBuffer = 0;
    ClearHashTable(state);
    if (!PutLzwCode(state, state.clearCode)) {
        error = L"an error occurred while writing to file";
        return 0;
    }
    return 1;
}

int LzwEncoder(LzwEncoderState& state, const uint8_t* indices, size_t count)
{
    state.pixelsLeft -= count;
    size_t i = 0;
    if (state.prefix == kNoPrefix && count > 0) state.prefix = indices[i++];
    int prefix = state.prefix;
    for (; i < count; ++i) {
        const int c = indices[i];
        const uint32_t key = static_cast<uint32_t>(prefix) << 8 | static_cast<uint32_t>(c);
        const int code = LookUp(state, key);
        if (code >= 0) {
            prefix = code;
            continue;
        }
        if (!PutLzwCode(state, prefix)) return 0;
        if (state.nextCode < 4095) {
            Insert(state, key, state.nextCode++);
        } else {
            if (!PutLzwCode(state, state.clearCode)) return 0;
            state.nextCode = state.endCode + 1;
            state.codeWidth = state.minCodeSize + 1;
            state.codeLimit = 1 << state.codeWidth;
            ClearHashTable(state);
        }
        prefix = c;
    }
    state.prefix = prefix;
    if (state.pixelsLeft == 0) {
        if (!PutLzwCode(state, prefix) || !PutLzwCode(state, state.endCode) ||
            !PutLzwCode(state, kLzwFlush))
            return 0;
    }
    return 1;
}

int PutLzwCode(LzwEncoderState& state, int code)
{
    bool ok = true;
    if (code != kLzwFlush) {
        state.bitBuffer |= static_cast<uint32_t>(code) << state.bitCount;
        state.bitCount += state.codeWidth;
        while (state.bitCount >= 8) {
            ok &= AppendByte(state, static_cast<uint8_t>(state.bitBuffer));
            state.bitBuffer >>= 8;
            state.bitCount -= 8;
        }
        // The width grows after the code that filled the table up to the limit, so a decoder
        // that makes its entry one code later widens at the same point.
        if (state.nextCode >= state.codeLimit) {
            ++state.codeWidth;
            state.codeLimit = 1 << state.codeWidth;
        }
        return ok ? 1 : 0;
    }
    while (state.bitCount > 0) {
        ok &= AppendByte(state, static_cast<uint8_t>(state.bitBuffer));
        state.bitBuffer >>= 8;
        state.bitCount -= 8;
    }
    state.bitCount = 0;
    state.bitBuffer = 0;
    const size_t held = state.blockBuffer[0];
    if (held > 0) ok &= state.file->Write(state.blockBuffer, held + 1);
    ok &= state.file->Put(0);
    state.blockBuffer[0] = 0;
    return ok ? 1 : 0;
}

void FreeLzwEncoder(LzwEncoderState& state)
{
    state.table.reset();
}

int ReadDataSubBlock(CheckedFileReader& file, uint8_t* buffer, int* zeroBlockSeen, ErrorText& error)
{
    const int n = file.Get();
    if (n < 0) {
        error = L"error in reading size of data block";
        return -1;
    }
    if (n == 0) {
        *zeroBlockSeen = 1;
        return 0;
    }
    *zeroBlockSeen = 0;
    if (!file.Read(buffer, static_cast<size_t>(n))) {
        error = L"error reading data block";
        return -1;
    }
    return n;
}

void ResetLzwCodeReader(LzwDecoderTables& tables)
{
    tables.bits = 0;
    tables.bitCount = 0;
    tables.blockSize = 0;
    tables.blockPos = 0;
    tables.done = false;
}

int ReadLzwCode(LzwDecoderTables& t, CheckedFileReader& file, int codeSize, int* zeroBlockSeen, ErrorText& error)
{
    // Gather sub-blocks until the code's bits are all there; a code may span several short
    // sub-blocks. The terminator is read as soon as a code uses up the data, like the window
    // reader GIF decoders traditionally have, so an end code right before it needs no more reads.
    for (;;) {
        while (t.bitCount < 57 && t.blockPos < t.blockSize) {
            t.bits |= static_cast<uint64_t>(t.block[t.blockPos++]) << t.bitCount;
            t.bitCount += 8;
        }
        if (t.bitCount > codeSize || t.done) break;
        const int n = ReadDataSubBlock(file, t.block, zeroBlockSeen, error);
        if (n < 0) {
            t.stop = LzwStop::ReadError;
            return -1;
        }
        if (n == 0) t.done = true;
        t.blockSize = n;
        t.blockPos = 0;
    }
    if (t.bitCount < codeSize) {
        // Only after the terminator: a code the data cannot complete ends the codes.
        if (t.bitCount == 0) error = L"data error";
        t.bitCount = 0;
        t.stop = LzwStop::EndOfData;
        return -1;
    }
    const int code = static_cast<int>(t.bits & ((1u << codeSize) - 1));
    t.bits >>= codeSize;
    t.bitCount -= codeSize;
    return code;
}

namespace {

void ResetTables(LzwDecoderTables& t)
{
    for (int c = 0; c < 4096; ++c) {
        t.prefix[c] = 0;
        t.suffix[c] = static_cast<uint16_t>(c < t.clearCode ? c : 0);
    }
    t.stackSize = 0;
}

// Reads codes until one is not the clear code; it starts the strings and is returned as it is.
int ReadFirstCode(LzwDecoderTables& t, CheckedFileReader& file, int* zeroBlockSeen, ErrorText& error)
{
    int code;
    do code = ReadLzwCode(t, file, t.codeSize, zeroBlockSeen, error);
    while (code == t.clearCode);
    if (code < 0) return code;
    t.firstCode = t.oldCode = code;
    return code;
}

bool LoopError(LzwDecoderTables& t, ErrorText& error)
{
    error = L"data error: invalid table reference, infinite loop";
    t.stop = LzwStop::BadTable;
    t.stackSize = 0;
    return false;
}

// Clear starts the strings again; end passes over what is left of the data. The value
// LzwDecode gives for them.
int ControlCode(LzwDecoderTables& t, int code, CheckedFileReader& file, int* zeroBlockSeen, ErrorText& error)
{
    if (code == t.clearCode) {
        ResetTables(t);
        t.codeSize = t.initialCodeSize + 1;
        t.codeLimit = 2 * t.clearCode;
        t.nextCode = t.clearCode + 2;
        return ReadFirstCode(t, file, zeroBlockSeen, error);
    }
    if (*zeroBlockSeen == 1) return -2;
    uint8_t scratch[256];
    int n;
    do n = ReadDataSubBlock(file, scratch, zeroBlockSeen, error);
    while (n > 0);
    if (n < 0) error = L"warning: end of data not found";
    return -2;
}

// Pushes the string of a code that is neither clear nor end onto the stack, last value first,
// and makes the next table entry. False when the table loops.
inline bool ExpandCode(LzwDecoderTables& t, int code, ErrorText& error)
{
    const int incoming = code;
    if (code >= t.nextCode) {
        t.stack[t.stackSize++] = static_cast<uint16_t>(t.firstCode);
        code = t.oldCode;
    }
    while (code >= t.clearCode) {
        // A sound table never expands one code past 4096 values; more means it loops.
        if (t.stackSize >= 8192) return LoopError(t, error);
        t.stack[t.stackSize++] = t.suffix[code];
        if (t.prefix[code] == code) return LoopError(t, error);
        code = t.prefix[code];
    }
    if (t.stackSize >= 8192) return LoopError(t, error);
    t.firstCode = t.suffix[code];
    t.stack[t.stackSize++] = static_cast<uint16_t>(t.firstCode);

    if (t.nextCode < 4096) {
        t.prefix[t.nextCode] = static_cast<uint16_t>(t.oldCode);
        t.suffix[t.nextCode] = static_cast<uint16_t>(t.firstCode);
        ++t.nextCode;
        if (t.nextCode >= t.codeLimit && t.codeLimit < 4096) {
            t.codeLimit *= 2;
            ++t.codeSize;
        }
    }
    t.oldCode = incoming;
    return true;
}

// The next code: from the pending bits while they hold more than a code, so that ReadLzwCode
// still meets the end of a sub-block exactly where it would otherwise.
inline int NextCode(LzwDecoderTables& t, CheckedFileReader& file, int* zeroBlockSeen, ErrorText& error)
{
    if (t.bitCount > t.codeSize) {
        const int code = static_cast<int>(t.bits & ((1u << t.codeSize) - 1));
        t.bits >>= t.codeSize;
        t.bitCount -= t.codeSize;
        return code;
    }
    return ReadLzwCode(t, file, t.codeSize, zeroBlockSeen, error);
}

}  // namespace

int LzwDecodeStart(LzwDecoderTables& t, int minCodeSize, ErrorText& error)
{
    t.stop = LzwStop::None;
    ResetLzwCodeReader(t);
    // Beyond 11 bits the 4096-entry tables cannot hold the clear and end codes.
    if (minCodeSize < 1 || minCodeSize > 11) {
        error = L"data error";
        t.stop = LzwStop::BadTable;
        return -1;
    }
    t.initialCodeSize = minCodeSize;
    t.codeSize = minCodeSize + 1;
    t.clearCode = 1 << minCodeSize;
    t.endCode = t.clearCode + 1;
    t.codeLimit = 2 * t.clearCode;
    t.nextCode = t.clearCode + 2;
    t.fresh = true;
    ResetTables(t);
    return 0;
}

int LzwDecodeCode(LzwDecoderTables& t, CheckedFileReader& file, int* zeroBlockSeen, ErrorText& error)
{
    if (t.stop != LzwStop::None) return -1;
    if (t.fresh) {
        t.fresh = false;
        return ReadFirstCode(t, file, zeroBlockSeen, error);
    }
    if (t.stackSize > 0) return t.stack[--t.stackSize];

    const int code = ReadLzwCode(t, file, t.codeSize, zeroBlockSeen, error);
    if (code < 0) return code;
    if (code == t.clearCode || code == t.endCode) return ControlCode(t, code, file, zeroBlockSeen, error);
    if (!ExpandCode(t, code, error)) return -1;
    return t.stack[--t.stackSize];
}

int LzwDecodeRun(LzwDecoderTables& t, CheckedFileReader& file, uint8_t* out, int count, int* zeroBlockSeen,
                 ErrorText& error, int& end)
{
    int n = 0;
    for (;;) {
        // The string of the last code, or what the row before left of it.
        if (t.stackSize > 0) {
            const int k = std::min(t.stackSize, count - n);
            const uint16_t* top = t.stack + t.stackSize;
            for (int i = 0; i < k; ++i) out[n + i] = static_cast<uint8_t>(top[-1 - i]);
            n += k;
            t.stackSize -= k;
        }
        if (n >= count) return n;
        int value;
        if (t.stop != LzwStop::None) {
            value = -1;
        } else if (t.fresh) {
            t.fresh = false;
            value = ReadFirstCode(t, file, zeroBlockSeen, error);
        } else {
            const int code = NextCode(t, file, zeroBlockSeen, error);
            if (code < 0) value = code;
            else if (code == t.clearCode || code == t.endCode) value = ControlCode(t, code, file, zeroBlockSeen, error);
            else if (ExpandCode(t, code, error)) continue;
            else value = -1;
        }
        if (value < 0) {
            end = value;
            return n;
        }
        out[n++] = static_cast<uint8_t>(value);
    }
}
