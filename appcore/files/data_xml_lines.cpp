#include "appcore/files/data_xml_lines.h"

#include "appcore/files/xml_text.h"
#include "appcore/values/c_numbers.h"
#include "base/parallel_ranges.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

void ReadPointAttribute(std::string_view name, std::string_view value, DataPoint& point, uint8_t& selected)
{
    int whole = 0;
    double real = 0;
    if (name == "px") {
        if (ScanCDecimal(value, whole)) point.px = whole;
    } else if (name == "py") {
        if (ScanCDecimal(value, whole)) point.py = whole;
    } else if (name == "dx") {
        if (ScanCDouble(value, real)) point.dx = real;
    } else if (name == "dy") {
        if (ScanCDouble(value, real)) point.dy = real;
    } else if (name == "selected" && value == "TRUE") {
        selected = 1;
    }
}

namespace {

// The grammar below is rapidxml's under these flags: entities expanded, no nodes for
// declarations, comments, instructions or document types, closing names not checked.
static_assert(kXmlParseFlags == rapidxml::parse_default, "SplitPoints must follow the new flags");

// What each byte is to the grammar, one bit a kind, looked up once a byte.
enum : uint8_t { kBlank = 1, kElementName = 2, kAttributeName = 4, kPlainDouble = 8, kPlainSingle = 16 };

constexpr std::array<uint8_t, 256> kKinds = [] {
    std::array<uint8_t, 256> kinds {};
    for (int i = 0; i < 256; ++i) {
        const char c = static_cast<char>(i);
        const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        // An element's name: anything but blanks, '/', '>', '?' and the end; an attribute's
        // name: neither '<', '=' nor '!' besides.
        const bool element = !blank && c != '/' && c != '>' && c != '?' && c != '\0';
        const bool attribute = element && c != '<' && c != '=' && c != '!';
        // A value's bytes that need no expansion, within either quote.
        const bool plain = c != '\0' && c != '&';
        kinds[static_cast<size_t>(i)] = static_cast<uint8_t>((blank ? kBlank : 0) | (element ? kElementName : 0) |
                                                             (attribute ? kAttributeName : 0) |
                                                             (plain && c != '"' ? kPlainDouble : 0) |
                                                             (plain && c != '\'' ? kPlainSingle : 0));
    }
    return kinds;
}();

bool Is(char c, uint8_t kind) { return (kKinds[static_cast<unsigned char>(c)] & kind) != 0; }
bool IsBlank(char c) { return Is(c, kBlank); }
bool IsElementNameChar(char c) { return Is(c, kElementName); }
bool IsAttributeNameChar(char c) { return Is(c, kAttributeName); }

// The parser's digits of a numeric reference: hexadecimal ones, also in a decimal reference.
int DigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char* PutUtf8(char* out, unsigned long code)
{
    if (code < 0x80) {
        *out++ = static_cast<char>(code);
    } else if (code < 0x800) {
        *out++ = static_cast<char>(0xC0 | code >> 6);
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out++ = static_cast<char>(0xE0 | code >> 12);
        *out++ = static_cast<char>(0x80 | (code >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | code >> 18);
        *out++ = static_cast<char>(0x80 | (code >> 12 & 0x3F));
        *out++ = static_cast<char>(0x80 | (code >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

// Runs over text in which the parser expands references, from `p` to the first `stop` or the
// text's end (a zero byte). With `out`, writes the expanded text there (never ahead of `p`, so
// in place) and leaves `out` behind it. False where the parser throws: a numeric reference
// beyond U+10FFFF or without its ';'.
bool Expand(const char*& p, char stop, char** out)
{
    auto copy = [&](const char* from, size_t size) {
        if (out) {
            std::memmove(*out, from, size);
            *out += size;
        }
    };
    // The bytes that end a plain run: the stop, '&' and the end.
    const uint8_t plain = stop == '"' ? kPlainDouble : stop == '\'' ? kPlainSingle : 0;
    for (;;) {
        const char* const run = p;
        if (plain)
            while (Is(*p, plain)) ++p;
        else
            while (*p && *p != stop && *p != '&') ++p;
        copy(run, static_cast<size_t>(p - run));
        if (*p != '&') return true;
        if (p[1] == '#') {
            const bool hex = p[2] == 'x';
            const unsigned long base = hex ? 16 : 10;
            const char* q = p + (hex ? 3 : 2);
            unsigned long code = 0;  // wraps as the parser's does
            for (int digit; (digit = DigitValue(*q)) >= 0; ++q) code = code * base + static_cast<unsigned long>(digit);
            if (code >= 0x110000 || *q != ';') return false;
            if (out) *out = PutUtf8(*out, code);
            p = q + 1;
            continue;
        }
        static constexpr struct {
            std::string_view entity;
            char stands;
        } kNamed[] = {{"&amp;", '&'}, {"&apos;", '\''}, {"&quot;", '"'}, {"&gt;", '>'}, {"&lt;", '<'}};
        size_t taken = 1;
        char stands = '&';  // any other '&' is itself
        for (const auto& named : kNamed)
            if (std::strncmp(p, named.entity.data(), named.entity.size()) == 0) {
                taken = named.entity.size();
                stands = named.stands;
                break;
            }
        if (out) *(*out)++ = stands;
        p += taken;
    }
}

void SkipBlanks(const char*& p)
{
    while (IsBlank(*p)) ++p;
}

// One data element taken out: where it was, its set and its place there, and the line breaks
// it held.
struct Cut {
    uint32_t start, end, set, index, breaks;
};

// What stands in the rest for a cut: its line breaks, so the parser's errors keep their lines,
// or a blank, so the text on either side never joins into a reference.
uint32_t KeptOf(const Cut& cut) { return std::max<uint32_t>(cut.breaks, 1); }

class Splitter {
public:
    Splitter(const std::string& text, int nesting, size_t most)
        : begin_(text.c_str()), p_(begin_), nesting_(nesting), most_(most) {}

    // The whole text as the parser reads a document; false at its first fault.
    bool Document()
    {
        if (std::strncmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
        for (;;) {
            SkipBlanks(p_);
            if (*p_ == '\0') return true;
            if (*p_ != '<') return false;
            ++p_;
            if (!Node(nullptr, 1)) return false;
        }
    }

    std::vector<Cut> cuts;           // in the text's order
    std::vector<size_t> setOffsets;  // each set's nameOffset
    std::vector<uint32_t> setSizes;

private:
    // A dataset element open around the contents being read; its set is made with its first point.
    struct OpenSet {
        size_t nameOffset;
        uint32_t index = std::numeric_limits<uint32_t>::max();
    };

    // Where `at` will be in the text once the cuts before it are taken out.
    size_t RestOffset(const char* at) const { return static_cast<size_t>(at - begin_) - removed_; }

    // From behind '<'.
    bool Node(OpenSet* set, int depth)
    {
        if (*p_ == '?') return SkipPast("?>");  // a declaration or instruction
        if (*p_ != '!') return Element(set, depth);
        if (p_[1] == '-' && p_[2] == '-') {
            p_ += 3;
            return SkipPast("-->");
        }
        if (std::strncmp(p_ + 1, "[CDATA[", 7) == 0) {
            p_ += 8;
            return SkipPast("]]>");
        }
        if (std::strncmp(p_ + 1, "DOCTYPE", 7) == 0 && IsBlank(p_[8])) {
            p_ += 9;
            return DocumentType();
        }
        ++p_;
        return SkipPast(">");  // any other "<!" node
    }

    bool SkipPast(const char* end)
    {
        const char* hit = std::strstr(p_, end);
        if (!hit) return false;
        p_ = hit + std::strlen(end);
        return true;
    }

    // Up to the '>' outside brackets, each bracket closed by its match.
    bool DocumentType()
    {
        while (*p_ != '>') {
            if (*p_ == '\0') return false;
            if (*p_++ != '[') continue;
            for (int depth = 1; depth > 0; ++p_) {
                if (*p_ == '\0') return false;
                depth += *p_ == '[' ? 1 : *p_ == ']' ? -1 : 0;
            }
        }
        ++p_;
        return true;
    }

    // From the element's name, behind '<'.
    bool Element(OpenSet* parent, int depth)
    {
        if (depth > nesting_) return false;
        const char* const open = p_ - 1;
        const char* const name = p_;
        while (IsElementNameChar(*p_)) ++p_;
        if (p_ == name) return false;
        const std::string_view elementName(name, static_cast<size_t>(p_ - name));
        const bool take = parent && !taking_ && elementName == "data";
        OpenSet own {RestOffset(name)};
        OpenSet* const set = elementName == "dataset" ? &own : nullptr;
        SkipBlanks(p_);
        if (!Attributes()) return false;
        if (*p_ == '>') {
            ++p_;
            taking_ |= take;
            const bool read = Contents(set, depth + 1);
            taking_ &= !take;
            if (!read) return false;
        } else if (*p_ == '/' && p_[1] == '>') {
            p_ += 2;
        } else {
            return false;
        }
        if (!take) return true;
        if (cuts.size() == most_) return false;
        Take(open, *parent);
        return true;
    }

    bool Attributes()
    {
        while (IsAttributeNameChar(*p_)) {
            while (IsAttributeNameChar(*p_)) ++p_;
            SkipBlanks(p_);
            if (*p_ != '=') return false;
            ++p_;
            SkipBlanks(p_);
            const char quote = *p_;
            if (quote != '"' && quote != '\'') return false;
            ++p_;
            if (!Expand(p_, quote, nullptr) || *p_ != quote) return false;
            ++p_;
            SkipBlanks(p_);
        }
        return true;
    }

    // From behind a start tag to behind its end tag (any name: the parser checks none).
    bool Contents(OpenSet* set, int depth)
    {
        for (;;) {
            SkipBlanks(p_);
            if (*p_ != '<' && !Expand(p_, '<', nullptr)) return false;  // text
            if (*p_ == '\0') return false;
            if (p_[1] == '/') {
                p_ += 2;
                while (IsElementNameChar(*p_)) ++p_;
                SkipBlanks(p_);
                if (*p_ != '>') return false;
                ++p_;
                return true;
            }
            ++p_;
            if (!Node(set, depth)) return false;
        }
    }

    void Take(const char* open, OpenSet& set)
    {
        if (set.index == std::numeric_limits<uint32_t>::max()) {
            set.index = static_cast<uint32_t>(setOffsets.size());
            setOffsets.push_back(set.nameOffset);
            setSizes.push_back(0);
        }
        const auto breaks = static_cast<uint32_t>(std::count(open, p_, '\n'));
        cuts.push_back({static_cast<uint32_t>(open - begin_), static_cast<uint32_t>(p_ - begin_), set.index,
                        setSizes[set.index]++, breaks});
        removed_ += static_cast<size_t>(p_ - open) - KeptOf(cuts.back());
    }

    const char* const begin_;
    const char* p_;
    const int nesting_;
    const size_t most_;
    bool taking_ = false;  // inside a data element being taken
    size_t removed_ = 0;   // bytes the cuts so far take out
};

// The attributes of the data element taken at `cut`, expanded in place, as the parser reads them.
void ReadCut(char* text, const Cut& cut, DataPoint& point, uint8_t& selected)
{
    const char* p = text + cut.start + 1;
    while (IsElementNameChar(*p)) ++p;
    SkipBlanks(p);
    while (IsAttributeNameChar(*p)) {
        const char* const name = p;
        while (IsAttributeNameChar(*p)) ++p;
        const std::string_view attribute(name, static_cast<size_t>(p - name));
        SkipBlanks(p);
        ++p;  // '='
        SkipBlanks(p);
        const char quote = *p++;
        char* const value = text + (p - text);
        char* end = value;
        Expand(p, quote, &end);
        ++p;
        // The parser's value is a C string: an expanded "&#0;" ends it.
        const std::string_view read(value, static_cast<size_t>(end - value));
        ReadPointAttribute(attribute, read.substr(0, read.find('\0')), point, selected);
        SkipBlanks(p);
    }
}

}  // namespace

bool SplitPoints(std::string& text, int nesting, size_t most, const std::function<bool()>& check, CutPoints& out)
{
    out = CutPoints();
    const size_t length = std::strlen(text.c_str());
    // Beyond any cap the offsets do not hold: the parser reads such a text whole.
    most = length > std::numeric_limits<uint32_t>::max() ? 0 : most;
    Splitter splitter(text, nesting, most);
    // Held once, at the most the text can hold ("<data/>" is 7 bytes): never copied as it grows.
    splitter.cuts.reserve(std::min(most, length / 7));
    {
        BackgroundTask beside;
        bool within = false;
        beside.Run([&] { within = check(); });
        splitter.Document();
        beside.Wait();
        if (!within) return false;
    }
    const std::vector<Cut>& cuts = splitter.cuts;
    out.points = cuts.size();
    out.sets.resize(splitter.setOffsets.size());
    for (size_t s = 0; s < out.sets.size(); ++s) {
        out.sets[s].nameOffset = splitter.setOffsets[s];
        out.sets[s].points.resize(splitter.setSizes[s]);
        out.sets[s].selected.resize(splitter.setSizes[s]);
    }
    // Each point's attributes are expanded within its own element: the elements read at once.
    char* const data = text.data();
    ParallelRanges(cuts.size(), 4096, [&](size_t first, size_t end) {
        for (size_t i = first; i < end; ++i) {
            CutPoints::Set& set = out.sets[cuts[i].set];
            ReadCut(data, cuts[i], set.points[cuts[i].index], set.selected[cuts[i].index]);
        }
    });
    // The rest moves up over the elements taken.
    char* to = data;
    size_t from = 0;
    for (const Cut& cut : cuts) {
        std::memmove(to, data + from, cut.start - from);
        to += cut.start - from;
        to = std::fill_n(to, KeptOf(cut), cut.breaks ? '\n' : ' ');
        from = cut.end;
    }
    std::memmove(to, data + from, length - from);
    text.resize(static_cast<size_t>(to - data) + (length - from));
    std::sort(out.sets.begin(), out.sets.end(),
              [](const CutPoints::Set& a, const CutPoints::Set& b) { return a.nameOffset < b.nameOffset; });
    return true;
}
