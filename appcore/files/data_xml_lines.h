#pragma once
// The points of data.xml read without the tree parser. Nearly all of a large data.xml is data
// elements, which the parser would turn into five nodes each (376 bytes a point, a pool the
// size of several texts). SplitPoints follows the text by the parser's own grammar (rapidxml's
// under kXmlParseFlags: the same names, blanks, quotes, references, comments, sections and
// instructions, the same faults), building nothing; it takes every data element directly
// inside a dataset element out of the text, whatever its form, and reads its attributes as the
// parser would, on all cores. What is left, a few elements a window and a set, goes to the parser.

#include "appcore/data/data_set.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// How one attribute of a data element sets its point, for both roads alike.
void ReadPointAttribute(std::string_view name, std::string_view value, DataPoint& point, uint8_t& selected);

struct CutPoints {
    // The points of the data elements taken from one dataset element, with their "selected"
    // flags, and where that element's name starts in the text left for the parser.
    struct Set {
        size_t nameOffset = 0;
        std::vector<DataPoint> points;
        std::vector<uint8_t> selected;
    };
    std::vector<Set> sets;  // by nameOffset
    size_t points = 0;      // all sets' together
};

// Takes the data elements directly inside dataset elements out of `text` (read up to its first
// zero byte, as the parser reads it) into `out`, and leaves `text` holding the rest: each element
// taken is replaced by the line breaks it held, or a blank where it held none, so the rest parses
// as the whole did, but for those elements, and the parser's errors keep their lines. At the
// first fault the parser would find, an element nested deeper than `nesting` or a data element
// past `most`, nothing more is taken: the text from there on stays as it was, for the parser
// and the limits to refuse. It keeps 20 bytes for each element taken.
// The text is walked first without being changed, while `check` runs beside the walk on another
// thread (the limits, XmlWithinLimits, read the same text); when it returns false, nothing is
// taken, the text stays whole and SplitPoints returns false.
// The walk runs on every core: from each data element that starts a stretch of `stretchBytes`
// (XmlStretchBytes), the elements that follow it are walked as if they stood inside a set; the
// walk of the whole text then takes each such stretch where it meets the stretch's start inside a
// set, and walks the rest itself. The result is the same for any stretch.
bool SplitPoints(std::string& text, int nesting, size_t most, const std::function<bool()>& check, CutPoints& out,
                 size_t stretchBytes);
