#pragma once
// Which pixels of an area the square marks of many points cover, each pixel decided once.
//
// A mark of half-size S drawn with a pen of width T is a square ring: outer side 2S + T,
// starting S + T/2 pixels left of and above its centre, T pixels thick (nothing for S < 1).
// Centres near the area go into a bitmap; the ring's four bands are that bitmap widened by
// window ORs along rows and columns, so the cost follows the area, not the number of points,
// and a thousand points on one pixel cost what one does. Huge marks are stamped band by band,
// cut to the area.

#include "appcore/geometry/overlay_clip.h"

#include <cstdint>
#include <vector>

// A plane of bits, row after row, bit x of a row in word x / 64 at x % 64.
struct BitPlane {
    int width = 0, height = 0;
    int words = 0;  // per row
    std::vector<uint64_t> bits;

    void Reset(int w, int h);
    uint64_t* Row(int y) { return bits.data() + size_t(y) * size_t(words); }
    const uint64_t* Row(int y) const { return bits.data() + size_t(y) * size_t(words); }
    bool Test(int x, int y) const { return (Row(y)[x >> 6] >> (x & 63)) & 1; }
};

// A mark's square ring: `side` pixels across, its top-left corner `offset` pixels right of and
// below the centre (negative: left and above), `thickness` pixels thick; nothing when side or
// thickness is below 1. `openLeftCorners` leaves out its two outer left corner pixels, as the
// toolkit's default pen (bevelled joins) outlines a rectangle.
struct MarkRing {
    int64_t offset = 0, side = 0;
    int thickness = 0;
    bool openLeftCorners = false;
    // The ring a pen of width T draws around a mark of half-size S (nothing for S < 1).
    static MarkRing Square(int S, int T);
};

class MarkCoverage {
public:
    // Starts over for marks of half-size S and pen width T on `area` (edges included).
    void Reset(const PixelBox& area, int S, int T) { Reset(area, MarkRing::Square(S, T)); }
    // The same for marks of any ring, such as one drawn around a magnified pixel.
    void Reset(const PixelBox& area, const MarkRing& ring);
    void Add(PixelPoint centre)
    {
        // The common case inline: a centre near the area of a mark of ordinary size.
        const int64_t cx = int64_t{centre.x} - area_.left + margin_, cy = int64_t{centre.y} - area_.top + margin_;
        if (stampEach_ || empty_ || cx < 0 || cy < 0 || cx >= centres_.width || cy >= centres_.height) {
            AddFar(centre);
            return;
        }
        // Scattered points touch the bitmap anywhere: each word is fetched a few points ahead
        // of its write, so the misses overlap.
        uint64_t* word = centres_.Row(static_cast<int>(cy)) + (cx >> 6);
        __builtin_prefetch(word, 1);
        Pending& slot = pending_[next_++ % kPending];
        if (slot.word) *slot.word |= slot.bit;
        slot = {word, uint64_t{1} << (cx & 63)};
        computed_ = false;
    }
    // The covered pixels of the area, bit (x, y) for pixel (area.left + x, area.top + y).
    const BitPlane& Covered();

private:
    // A centre of a huge mark, stamped; any other centre off the bitmap is too far to show.
    void AddFar(PixelPoint centre);
    struct Band {
        int64_t x0, x1, y0, y1;  // offsets from the centre, edges included
    };
    void Stamp(int64_t cx, int64_t cy, const Band& band);
    // ORs `src` moved by (dx, dy) into the result: result(x, y) |= src(x + dx, y + dy).
    void Extract(const BitPlane& src, int64_t dx, int64_t dy);

    struct Pending {
        uint64_t* word = nullptr;
        uint64_t bit = 0;
    };
    static constexpr unsigned kPending = 16;
    Pending pending_[kPending];
    unsigned next_ = 0;
    void Flush();

    PixelBox area_;
    int64_t margin_ = 0;  // how far the centre bitmap reaches beyond the area: a mark's reach
    // Rectangles whose union is the ring, in pairs of one size: top and bottom, left and right,
    // and with open corners the top and bottom rows apart from the rest of their bands.
    Band bands_[6] = {};
    int bandCount_ = 0;
    bool empty_ = true;   // no mark can show
    bool stampEach_ = false;
    bool computed_ = false;
    BitPlane centres_, work_, covered_;
};
