#pragma once
// Text helpers of data.xml: the escaping of set names (every byte written is ASCII) and the
// check of nesting and nodes that runs before the recursive parser.

#include "base/parallel_ranges.h"

#include <rapidxml/rapidxml.hpp>

#include <climits>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// EscapeXmlText: the five XML specials as their entities, printable ASCII as itself, every
// other character (controls included) as one "&#x%X;" reference of its code point. A value
// that is no Unicode scalar value (a lone surrogate, or beyond U+10FFFF) is written as U+FFFD.
std::string EscapeXmlText(std::wstring_view text);

// How data.xml is parsed. XmlWithinLimits reads the grammar of exactly these flags.
inline constexpr int kXmlParseFlags = rapidxml::parse_default;

// The pool bytes of `nodes` element or text nodes and `attributes` attributes.
constexpr size_t XmlNodeBytes(size_t nodes, size_t attributes)
{
    return nodes * sizeof(rapidxml::xml_node<char>) + attributes * sizeof(rapidxml::xml_attribute<char>);
}

// Takes one node the parser would build: an element with its name and number of attributes,
// or a text or CDATA node (no name, no attributes). False refuses the text.
using XmlNodeTaker = std::function<bool(std::string_view element, size_t attributes)>;

// `text` (read up to its first zero byte, as the parser does) nests its elements no deeper than
// `nesting` and `take` accepts every node, judged before the parser runs. Comments, CDATA
// sections, processing instructions, the document type and quoted attribute values are skipped
// for the nesting; anything that cannot be read counts as one more level or node, so the check
// never lets through more than the parser would build.
bool XmlWithinLimits(const char* text, int nesting, const XmlNodeTaker& take);

// Long texts are read in stretches at once, each from a start found by a quick look, and joined
// where one stretch's scan reaches the next one's start, as the scan of the whole would. A scan
// whose start lay inside something else (a comment, a value) may run on past its stretch, so
// a stretch is at least a quarter of what each thread would read: however the text is made, the
// scans read it no more than about four times on each thread.
inline constexpr size_t kLeastXmlStretchBytes = size_t {256} << 10;

// The stretch for a text of `length` bytes; a text below it is read whole by one thread.
size_t XmlStretchBytes(size_t length);

// Where stretches of about `bytes` bytes of `text` start, so that their scans can run at once:
// the first at the text's start, each other at the first `mark` at or after its border.
std::vector<size_t> XmlStretchStarts(std::string_view text, size_t bytes, std::string_view mark);

// What the check saw of one stretch, read from its start as if that were the text's.
struct XmlStretchScan {
    size_t next = 0;       // the stretch whose start the scan reached as a node's start, or else the count
    int depth = 0;         // levels opened less levels closed
    int deepest = 0;       // the most levels open at once, from the start
    bool refused = false;  // `take` refused a node, or levels passed the limit
};

// XmlWithinLimits' scan from starts[stretch] until it reaches a later stretch's start where a
// node starts (from there on the scan is that stretch's own) or the text ends; `limit` bounds
// the levels counted from the stretch's start.
XmlStretchScan ScanXmlStretch(const char* text, const std::vector<size_t>& starts, size_t stretch, int limit,
                              const XmlNodeTaker& take);

// XmlWithinLimits on every core for a text of more than a stretch (read up to its first zero
// byte): each stretch is scanned with a budget of its own (Budget::Take as an XmlNodeTaker,
// false once that stretch alone passes a limit), then the stretches the scan really passes
// through are followed from the first, their levels stacked and their budgets added to `total`
// (Budget::Add, false once the sum passes a limit). The counts only grow, so the sum decides as
// the running count did.
template <class Budget>
bool XmlWithinLimitsAtOnce(const char* text, int nesting, size_t stretchBytes, Budget& total)
{
    const std::vector<size_t> starts = XmlStretchStarts(text, stretchBytes, "<");
    std::vector<Budget> budgets(starts.size());
    std::vector<XmlStretchScan> scans(starts.size());
    ParallelFor(starts.size(), [&](size_t k) {
        scans[k] = ScanXmlStretch(text, starts, k, k == 0 ? nesting : INT_MAX,
                                  [&budget = budgets[k]](std::string_view element, size_t attributes) {
                                      return budget.Take(element, attributes);
                                  });
    });
    int depth = 0;
    for (size_t k = 0; k < starts.size(); k = scans[k].next) {
        if (scans[k].refused || depth + scans[k].deepest > nesting || !total.Add(budgets[k])) return false;
        depth += scans[k].depth;
    }
    return true;
}
