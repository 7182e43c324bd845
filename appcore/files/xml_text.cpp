#include "appcore/files/xml_text.h"

#include <cstdio>
#include <cstring>

std::string EscapeXmlText(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        const uint32_t c = static_cast<uint32_t>(wc);
        switch (c) {
        case '"': out += "&quot;"; continue;
        case '&': out += "&amp;"; continue;
        case '\'': out += "&apos;"; continue;
        case '<': out += "&lt;"; continue;
        case '>': out += "&gt;"; continue;
        default: break;
        }
        if (c >= 32 && c < 128) {
            out += static_cast<char>(c);
            continue;
        }
        const uint32_t code = (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF ? 0xFFFD : c;
        char reference[16];
        std::snprintf(reference, sizeof reference, "&#x%X;", static_cast<unsigned>(code));
        out += reference;
    }
    return out;
}

namespace {

// The pre-scan below follows the parser's grammar under these flags: which nodes it makes (no
// comment, declaration, instruction or document-type nodes) and where tags end.
static_assert(kXmlParseFlags == rapidxml::parse_default, "XmlWithinLimits must follow the new flags");

const char* const kBlanks = " \t\r\n";

// Skips to just behind `end`; null when the text ends first.
const char* SkipPast(const char* p, const char* end)
{
    const char* hit = std::strstr(p, end);
    return hit ? hit + std::strlen(end) : nullptr;
}

// From behind an opening '[' to its matching ']' (the last character read); null at the end.
const char* SkipBrackets(const char* p)
{
    for (int depth = 1; *p; ++p) {
        if (*p == '[') ++depth;
        else if (*p == ']' && --depth == 0) return p;
    }
    return nullptr;
}

// From behind the '<' of a start tag to behind its '>' (or the end of the text), read by the
// parser's grammar: a quote opens a value only where the parser expects one, right after the
// '=' that follows an attribute name; anywhere else it is an ordinary character, as names may
// hold quotes. `empty` tells whether the '>' follows '/'; every attribute name adds to
// `attributes`.
const char* SkipStartTag(const char* p, bool& empty, size_t& attributes)
{
    while (*p && *p != '>') {
        if (std::strchr(" \t\r\n/<=?!", *p)) {  // no attribute name starts here
            ++p;
            continue;
        }
        ++attributes;
        p += std::strcspn(p, " \t\r\n/<>=?!");  // an attribute name
        p += std::strspn(p, kBlanks);
        if (*p != '=') continue;
        ++p;
        p += std::strspn(p, kBlanks);
        if (*p == '"' || *p == '\'') {
            const char* close = std::strchr(p + 1, *p);
            p = close ? close + 1 : p + std::strlen(p);
        }
    }
    empty = *p == '>' && p[-1] == '/';
    return *p ? p + 1 : p;
}

}  // namespace

bool XmlWithinLimits(const char* text, int nesting, const XmlNodeTaker& take)
{
    int depth = 0;
    const char* p = text;
    while (p && *p) {
        if (*p != '<') {
            // Text up to the next tag is one text node, unless it is all blanks.
            const char* tag = std::strchr(p, '<');
            const char* end = tag ? tag : p + std::strlen(p);
            if (p + std::strspn(p, kBlanks) < end && !take({}, 0)) return false;
            p = end;
        } else if (std::strncmp(p, "<!--", 4) == 0) {
            p = SkipPast(p + 4, "-->");
        } else if (std::strncmp(p, "<![CDATA[", 9) == 0) {
            if (!take({}, 0)) return false;
            p = SkipPast(p + 9, "]]>");
        } else if (p[1] == '?') {
            p = SkipPast(p + 2, "?>");
        } else if (std::strncmp(p, "<!DOCTYPE", 9) == 0 && p[9] && std::strchr(kBlanks, p[9])) {
            // The document type ends at '>' outside its bracketed internal subset.
            p += 9;
            while (p && *p && *p != '>') {
                if (*p == '[') p = SkipBrackets(p + 1);
                if (p) ++p;
            }
            if (p && *p) ++p;
        } else if (p[1] == '!') {
            p = SkipPast(p + 2, ">");  // any other "<!" node the parser skips
        } else if (p[1] == '/') {
            --depth;
            p = SkipPast(p + 2, ">");
        } else {
            const char* name = p + 1;
            const size_t nameLength = std::strcspn(name, " \t\r\n/>?");
            bool empty = false;
            size_t attributes = 0;
            p = SkipStartTag(name + nameLength, empty, attributes);
            if (!take({name, nameLength}, attributes)) return false;
            if (!empty && ++depth > nesting) return false;
        }
    }
    return true;
}
