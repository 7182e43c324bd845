#pragma once
// printf's "%g" conversion written without the C library: no locale, no allocation, and the
// common case without the exact decimal expansion printf always makes. The text is the same
// as snprintf's in the "C" locale, byte for byte.

#include <cstddef>

struct GeneralConversion {
    bool left = false;   // '-'
    bool plus = false;   // '+'
    bool space = false;  // ' '
    bool zero = false;   // '0'
    bool upper = false;  // 'G': E, INF, NAN
    int width = 0;       // 0..100
    int precision = 6;   // 0..17
};

// The longest text WriteGeneral writes: the widest field or the longest number.
constexpr size_t kMaxGeneralLength = 128;

// Writes `value` into `out` (room for kMaxGeneralLength) and returns the end.
char* WriteGeneral(char* out, double value, const GeneralConversion& conversion);
