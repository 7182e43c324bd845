#pragma once
// The points of data.xml read straight from its lines. Nearly all of a large data.xml is point
// lines, which the tree parser would turn into five nodes each; where every line of the text
// has the shape the writer gives its lines (an element's start, end or empty tag alone on its
// line, plain quoted values), the point lines are read here in one pass and the rest of the
// text, a few lines per set, goes to the parser. Anything else is left whole to the parser.

#include "appcore/data/data_set.h"
#include "appcore/files/xml_text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How one attribute of a data element sets its point, for both roads alike.
void ReadPointAttribute(std::string_view name, std::string_view value, DataPoint& point, uint8_t& selected);

struct PointLines {
    // The points of the data elements directly inside one dataset element, with their
    // "selected" flags, and where that element's name starts in `rest`.
    struct Set {
        size_t nameOffset = 0;
        std::vector<DataPoint> points;
        std::vector<uint8_t> selected;
    };
    std::string rest;        // every other line, in order
    std::vector<Set> sets;   // by nameOffset
    size_t points = 0;       // all sets' together
};

// Splits `text` into its point lines and the rest. Every element is offered to `take` as the
// parser's limits see it (XmlWithinLimits), and elements open at once are held to `nesting`, as
// the lines come: a hostile text is stopped before it is copied or its elements are kept. False
// when any line is not in the writer's shape, a set holds a point with an end tag, a point line
// holds a reference or more than five attributes, or a limit refuses: the parser then reads the
// whole text, and gives the errors.
bool SplitPointLines(std::string_view text, int nesting, const XmlNodeTaker& take, PointLines& out);
