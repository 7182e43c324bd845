#include "appcore/files/xml_text.h"

#include <algorithm>
#include <array>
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

// Sets of bytes, looked up once a byte: the scan reads a tag a few bytes at a time.
struct ByteSet {
    std::array<bool, 256> in {};
    // `end`: the text's end, a zero byte, is in the set too.
    constexpr ByteSet(std::string_view bytes, bool end)
    {
        for (char c : bytes) in[static_cast<unsigned char>(c)] = true;
        in[0] = end;
    }
    bool operator()(char c) const { return in[static_cast<unsigned char>(c)]; }
};

constexpr ByteSet kBlank(" \t\r\n", false);
constexpr ByteSet kNoAttributeStart(" \t\r\n/<=?!", false);
constexpr ByteSet kAttributeNameEnd(" \t\r\n/<>=?!", true);
constexpr ByteSet kElementNameEnd(" \t\r\n/>?", true);

const char* SkipIn(const char* p, const ByteSet& set)
{
    while (set(*p)) ++p;
    return p;
}

const char* SkipTo(const char* p, const ByteSet& ends)
{
    while (!ends(*p)) ++p;
    return p;
}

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
        if (kNoAttributeStart(*p)) {  // no attribute name starts here
            ++p;
            continue;
        }
        ++attributes;
        p = SkipIn(SkipTo(p, kAttributeNameEnd), kBlank);  // an attribute name
        if (*p != '=') continue;
        p = SkipIn(p + 1, kBlank);
        if (*p == '"' || *p == '\'') {
            const char quote = *p++;
            while (*p && *p != quote) ++p;
            if (*p) ++p;
        }
    }
    empty = *p == '>' && p[-1] == '/';
    return *p ? p + 1 : p;
}

XmlStretchScan Refused(XmlStretchScan& scan)
{
    scan.refused = true;
    return scan;
}

}  // namespace

size_t XmlStretchBytes(size_t length)
{
    return std::max(kLeastXmlStretchBytes, length / (4 * ThreadSlots()) + 1);
}

std::vector<size_t> XmlStretchStarts(std::string_view text, size_t bytes, std::string_view mark)
{
    std::vector<size_t> starts {0};
    for (size_t border = bytes; border < text.size(); border += bytes) {
        const size_t at = text.find(mark, border);
        if (at == std::string_view::npos) break;
        if (at > starts.back()) starts.push_back(at);
    }
    return starts;
}

XmlStretchScan ScanXmlStretch(const char* text, const std::vector<size_t>& starts, size_t stretch, int limit,
                              const XmlNodeTaker& take)
{
    XmlStretchScan scan;
    size_t next = stretch + 1;
    const char* p = text + starts[stretch];
    while (p && *p) {
        // Landing on a later stretch's start, the scan from here is that stretch's own.
        const auto at = static_cast<size_t>(p - text);
        while (next < starts.size() && starts[next] < at) ++next;
        if (next < starts.size() && starts[next] == at) {
            scan.next = next;
            return scan;
        }
        if (*p != '<') {
            // Text up to the next tag is one text node, unless it is all blanks.
            const char* tag = std::strchr(p, '<');
            const char* end = tag ? tag : p + std::strlen(p);
            if (SkipIn(p, kBlank) < end && !take({}, 0)) return Refused(scan);
            p = end;
        } else if (p[1] == '!') {
            if (p[2] == '-' && p[3] == '-') {
                p = SkipPast(p + 4, "-->");
            } else if (std::strncmp(p + 2, "[CDATA[", 7) == 0) {
                if (!take({}, 0)) return Refused(scan);
                p = SkipPast(p + 9, "]]>");
            } else if (std::strncmp(p + 2, "DOCTYPE", 7) == 0 && kBlank(p[9])) {
                // The document type ends at '>' outside its bracketed internal subset.
                p += 9;
                while (p && *p && *p != '>') {
                    if (*p == '[') p = SkipBrackets(p + 1);
                    if (p) ++p;
                }
                if (p && *p) ++p;
            } else {
                p = SkipPast(p + 2, ">");  // any other "<!" node the parser skips
            }
        } else if (p[1] == '?') {
            p = SkipPast(p + 2, "?>");
        } else if (p[1] == '/') {
            --scan.depth;
            p = SkipPast(p + 2, ">");
        } else {
            const char* name = p + 1;
            const char* nameEnd = SkipTo(name, kElementNameEnd);
            bool empty = false;
            size_t attributes = 0;
            p = SkipStartTag(nameEnd, empty, attributes);
            if (!take({name, static_cast<size_t>(nameEnd - name)}, attributes)) return Refused(scan);
            if (!empty && ++scan.depth > scan.deepest && (scan.deepest = scan.depth) > limit) return Refused(scan);
        }
    }
    scan.next = starts.size();
    return scan;
}

bool XmlWithinLimits(const char* text, int nesting, const XmlNodeTaker& take)
{
    const XmlStretchScan scan = ScanXmlStretch(text, {0}, 0, nesting, take);
    return !scan.refused;
}
