// The merge of close matches in one pass over a grid of buckets. It gives exactly what
// comparing every match with every later one gives: for each place i of the list in turn, the
// match there absorbs the first-placed close match after it (taking its position when that
// scores lower), whose place the last match of the list takes, until none is close. The close
// matches are collected once from the buckets around the absorbing match, and again only when
// it moves: a cluster of mutually close matches costs one look at its neighbourhood, not one
// for each match it absorbs.

#include "appcore/scanning/symbol_scan.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

// The matches sorted into square buckets of at least q pixels a side, so that two matches at
// most q apart on both axes lie in the same or neighbouring buckets. Sides grow beyond q when
// the matches are few for their area, so the grid stays within a few cells per match. Entries
// carry their position, so a search reads the buckets alone.
class MatchBuckets {
public:
    struct Entry {
        int x, y;
        uint32_t id;
    };

    MatchBuckets(const std::vector<SymbolMatch>& matches, int q)
    {
        const auto [loX, hiX] = std::minmax_element(matches.begin(), matches.end(),
                                                    [](const SymbolMatch& a, const SymbolMatch& b) { return a.x < b.x; });
        const auto [loY, hiY] = std::minmax_element(matches.begin(), matches.end(),
                                                    [](const SymbolMatch& a, const SymbolMatch& b) { return a.y < b.y; });
        minX_ = loX->x;
        minY_ = loY->y;
        const int64_t cellLimit = 4 * static_cast<int64_t>(matches.size()) + 16;
        // Sides are powers of two, so a cell is found by shifts.
        shift_ = std::bit_width(static_cast<unsigned>(std::max(q, 1)) - 1);
        for (;;) {
            columns_ = ((hiX->x - minX_) >> shift_) + 1;
            rows_ = ((hiY->y - minY_) >> shift_) + 1;
            if (columns_ <= cellLimit && rows_ <= cellLimit / columns_) break;
            ++shift_;
        }

        // A counting sort of the matches by cell.
        cells_.assign(static_cast<size_t>(columns_ * rows_) + 1, Cell{});
        for (const SymbolMatch& m : matches) ++cells_[CellAt(m.x, m.y) + 1].begin;
        for (size_t c = 1; c < cells_.size(); ++c) cells_[c].begin += cells_[c - 1].begin;
        entries_.resize(matches.size());
        at_.resize(matches.size());
        for (uint32_t id = 0; id < matches.size(); ++id) {
            Cell& cell = cells_[CellAt(matches[id].x, matches[id].y)];
            at_[id] = cell.begin + cell.live++;
            entries_[at_[id]] = {matches[id].x, matches[id].y, id};
        }
    }

    // Calls visit(entry) for every match still in the buckets around (x, y), a position of one
    // of the matches.
    template <typename Visit>
    void ForEachAround(int x, int y, Visit visit) const
    {
        const int64_t column = (x - minX_) >> shift_, row = (y - minY_) >> shift_;
        const int64_t left = std::max<int64_t>(column - 1, 0), right = std::min(column + 1, columns_ - 1);
        for (int64_t r = std::max<int64_t>(row - 1, 0); r <= std::min(row + 1, rows_ - 1); ++r)
            for (int64_t c = left; c <= right; ++c) {
                const Cell& cell = cells_[static_cast<size_t>(r * columns_ + c)];
                for (uint32_t k = cell.begin, end = cell.begin + cell.live; k < end; ++k) visit(entries_[k]);
            }
    }

    // Takes match `id` out of its bucket: the bucket's last live entry fills its place.
    void Remove(uint32_t id)
    {
        Entry& gone = entries_[at_[id]];
        Cell& cell = cells_[CellAt(gone.x, gone.y)];
        const uint32_t last = cell.begin + --cell.live;
        at_[entries_[last].id] = at_[id];
        std::swap(gone, entries_[last]);
        at_[id] = last;
    }

private:
    struct Cell {
        uint32_t begin = 0, live = 0;
    };

    size_t CellAt(int x, int y) const { return static_cast<size_t>(((y - minY_) >> shift_) * columns_ + ((x - minX_) >> shift_)); }

    int64_t minX_ = 0, minY_ = 0, columns_ = 1, rows_ = 1;
    int shift_ = 0;
    std::vector<Cell> cells_;
    std::vector<Entry> entries_;  // grouped by cell, the live ones first
    std::vector<uint32_t> at_;    // each match's entry
};

}  // namespace

size_t MergeMatches(std::vector<SymbolMatch>& matches, int n)
{
    const int q = n >> 2;
    if (q < 0 || matches.size() < 2 || matches.size() > std::numeric_limits<uint32_t>::max()) return 0;
    MatchBuckets buckets(matches, q);
    // Matches keep their number (their first place) in the buckets while the list reorders.
    std::vector<uint32_t> idAt(matches.size()), placeOf(matches.size());
    for (uint32_t i = 0; i < matches.size(); ++i) idAt[i] = placeOf[i] = i;

    size_t compared = 0;
    // The live matches close to the absorbing one, by place; collected again only when it moves.
    std::vector<uint32_t> close;
    auto collectAround = [&](const SymbolMatch& a) {
        close.clear();
        buckets.ForEachAround(a.x, a.y, [&](const MatchBuckets::Entry& b) {
            ++compared;
            if (std::abs(int64_t{a.x} - b.x) <= q && std::abs(int64_t{a.y} - b.y) <= q) close.push_back(b.id);
        });
        std::sort(close.begin(), close.end(), [&](uint32_t l, uint32_t r) { return placeOf[l] < placeOf[r]; });
    };

    size_t size = matches.size();
    for (size_t i = 0; i < size; ++i) {
        SymbolMatch a = matches[i];
        buckets.Remove(idAt[i]);
        collectAround(a);
        for (size_t head = 0; head < close.size();) {
            const uint32_t taken = close[head];
            const size_t next = placeOf[taken];
            const SymbolMatch before = a;
            if (matches[next].score < a.score) a = matches[next];
            buckets.Remove(taken);
            --size;
            const uint32_t last = idAt[size];
            matches[next] = matches[size];
            idAt[next] = last;
            placeOf[last] = static_cast<uint32_t>(next);
            if (a.x != before.x || a.y != before.y) {
                collectAround(a);
                head = 0;
            } else if (last != taken && close.back() == last) {
                // The last match, close and so last by place, now holds the first place.
                close[head] = last;
                close.pop_back();
            } else {
                ++head;
            }
        }
        matches[i] = a;
    }
    matches.resize(size);
    return compared;
}
