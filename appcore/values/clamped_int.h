#pragma once
// Pixel positions and crop offsets read from a document may hold any int. Moving them goes
// through 64 bits and stops at int's limits instead of wrapping; such a position lies outside
// any image, so a move that stopped there need not come back exactly.

#include <algorithm>
#include <cstdint>
#include <limits>

inline int ClampToInt(int64_t value)
{
    return static_cast<int>(
        std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// `value` moved back by `shift`, as the windows' positions move after a crop.
inline int ShiftClamped(int value, int shift) { return ClampToInt(int64_t{value} - shift); }
