#pragma once
// Text helpers of data.xml: the escaping of set names (every byte written is ASCII) and the
// nesting check that runs before the recursive parser.

#include <cstddef>
#include <string>
#include <string_view>

// EscapeXmlText: the five XML specials as their entities, printable ASCII as itself, every
// other character (controls included) as one "&#x%X;" reference of its code point. A value
// that is no Unicode scalar value (a lone surrogate, or beyond U+10FFFF) is written as U+FFFD.
std::string EscapeXmlText(std::wstring_view text);

// The deepest nesting of elements in `text` (read up to its first zero byte, as the parser does)
// stays within `limit`. Comments, CDATA sections, processing instructions, the document type and
// quoted attribute values are skipped; anything that cannot be read counts as one more level,
// so the check never lets through more than the parser would descend.
bool XmlNestingWithin(const char* text, int limit);

// Elements nested deeper than this are refused before parsing.
inline constexpr int kMaxXmlNesting = 64;
