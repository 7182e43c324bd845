#pragma once
// A filter's result made a band of rows at a time, straight at the fewest bits that hold it: the
// rows are made once to count their colours band by band, then once more to be packed into the
// result bitmap. No buffer of the whole picture is made besides the result, whose depth and
// colour table come out as reducing a whole result would give them: in the order the colours
// first appear in the rows in memory order. Bands run at once in both passes; the counts of the
// bands are merged in band order, which keeps that order.

#include "imagelayer/bitmap.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// What a band's rows hold and what the result becomes.
enum class ResultForm {
    Colors,  // colours 0x00RRGGBB: the fewest bits up to 256 colours, else 24 bits
    Levels,  // levels 0..255 into the form's table: the fewest bits up to 16 of them, else 8 bits with that table
    Bits,    // 0 or 1 into the form's two-entry table: 1 bit as it is, never counted
};

// Makes the rows of one band, in order from its first. Each band has a maker of its own, so one
// may keep the rows it has made (a row's neighbours).
class ResultRows {
public:
    virtual ~ResultRows() = default;
    // Writes row r of the result, counted in memory order of a bottom-up bitmap (row 0 is the
    // picture's bottom row), as `width` values of the form.
    virtual void Row(int r, uint32_t* values) = 0;

    // Row r as indices of a palettised image (`depth` bits each, the first pixel in the high bits)
    // and each index's value, when the maker's values are that; false otherwise. Counting then
    // unpacks a byte of indices only the first time a band meets it.
    struct Indexed {
        const uint8_t* indices = nullptr;
        int depth = 8;
        const uint32_t* valueOfIndex = nullptr;  // 256 values
    };
    virtual bool IndexedRow(int /*r*/, Indexed& /*row*/) { return false; }
};
using MakeResultRows = std::function<std::unique_ptr<ResultRows>()>;

using LevelTable = std::array<uint8_t, 256>;

struct ResultShape {
    int width = 0;
    int height = 0;
    ResultForm form = ResultForm::Colors;
    std::vector<RgbQuad> table;  // Levels and Bits
    // Levels only, when set: the rows give raw levels, and raw level v becomes
    // stretch(lowest, highest)[v] once the lowest and highest raw level of the whole result are
    // known from the count. It must keep the raw levels between those two apart, so that the
    // raw levels' order is the levels' order.
    std::function<LevelTable(int lowest, int highest)> stretch;
};

// The result of `shape` from the rows the makers give, bottom-up; empty when memory runs out.
// The result is the same on any number of threads.
ImageBitmap MakeBandedResult(const ResultShape& shape, const MakeResultRows& makeRows);
