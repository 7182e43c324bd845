#pragma once

#include <array>
#include <cstdint>

// Value -> its index in the order values were added, for up to 256 values: open addressing over
// 32-bit keys, sparse enough (1/16 full) that a lookup almost never probes a second slot.
// Copyable, so a band can start from the values already found.
class SmallColorMap {
public:
    static constexpr int kMostValues = 256;
    static constexpr uint32_t kNoValue = 0xFFFFFFFF;  // above every colour and level

    SmallColorMap() { keys_.fill(kNoValue); }

    // Index of `value`, adding it when new; -1 when it is new and `most` values are there.
    int IndexOf(uint32_t value, int most = kMostValues)
    {
        uint32_t h = Slot(value);
        while (keys_[h] != value) {
            if (keys_[h] == kNoValue) {
                if (count_ == most) return -1;
                keys_[h] = value;
                index_[h] = static_cast<uint8_t>(count_);
                order_[static_cast<size_t>(count_)] = value;
                return count_++;
            }
            h = (h + 1) & (kSlots - 1);
        }
        return index_[h];
    }
    // Index of `value`; 0 when it was never added.
    int Find(uint32_t value) const
    {
        uint32_t h = Slot(value);
        while (keys_[h] != value) {
            if (keys_[h] == kNoValue) return 0;
            h = (h + 1) & (kSlots - 1);
        }
        return index_[h];
    }
    int Count() const { return count_; }
    uint32_t ColorAt(int i) const { return order_[static_cast<size_t>(i)]; }

private:
    static constexpr int kSlotBits = 12;
    static constexpr uint32_t kSlots = 1u << kSlotBits;
    static uint32_t Slot(uint32_t value) { return (value * 2654435761u) >> (32 - kSlotBits); }

    std::array<uint32_t, kSlots> keys_;
    std::array<uint8_t, kSlots> index_{};
    std::array<uint32_t, kMostValues> order_{};
    int count_ = 0;
};

// The fewest bits an index takes for a table of `colors` (at most 256) colours.
inline int DepthFor(int colors) { return colors <= 2 ? 1 : colors <= 16 ? 4 : 8; }
