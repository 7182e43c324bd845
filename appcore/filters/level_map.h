#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Level (0..255) -> its index in the order levels were added, with SmallColorMap's interface:
// a level needs no hashing, so one table slot per level answers every lookup at once.
class LevelMap {
public:
    LevelMap() { index_.fill(-1); }

    // Index of `level`, adding it when new; -1 when it is new and `most` levels are there.
    int IndexOf(uint32_t level, int most = 256)
    {
        int16_t& index = index_[level & 0xFF];
        if (index < 0) {
            if (count_ == most) return -1;
            order_[static_cast<size_t>(count_)] = level;
            index = static_cast<int16_t>(count_++);
        }
        return index;
    }
    // Index of `level`; 0 when it was never added.
    int Find(uint32_t level) const { return index_[level & 0xFF] < 0 ? 0 : index_[level & 0xFF]; }
    // Whether every one of the `count` levels was added: without a branch a level, so a row of
    // levels that change at every pixel is read at the speed of memory.
    bool HoldsAll(const uint32_t* levels, size_t count) const
    {
        unsigned missing = 0;
        for (size_t i = 0; i < count; ++i) missing |= static_cast<uint16_t>(index_[levels[i] & 0xFF]) >> 15;
        return missing == 0;
    }
    int Count() const { return count_; }
    uint32_t ColorAt(int i) const { return order_[static_cast<size_t>(i)]; }

private:
    std::array<int16_t, 256> index_;
    std::array<uint32_t, 256> order_{};
    int count_ = 0;
};
