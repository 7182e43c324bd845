#pragma once
// Text helpers of data.xml: the escaping of set names (every byte written is ASCII) and the
// check of nesting and nodes that runs before the recursive parser.

#include <rapidxml/rapidxml.hpp>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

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
