#include "appcore/files/data_xml_lines.h"

#include "appcore/values/c_numbers.h"

#include <algorithm>
#include <array>
#include <cstring>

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

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" standalone=\"yes\"?>\n";

// The writer's data element has five attributes at most; so does the parser's budget for one.
constexpr size_t kMostPointAttributes = 5;

// One line: a start, end or empty tag. A stricter grammar than the parser's, so that whatever
// it reads, the parser reads as the same element.
struct Line {
    enum Kind { Start, End, Empty } kind = Start;
    std::string_view name;
    struct Attribute {
        std::string_view name, value;
    };
    std::array<Attribute, kMostPointAttributes> attributes;
    size_t count = 0;        // all attributes, also those beyond the array
    bool reference = false;  // a value holds '&'
};

bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string_view ReadName(const char*& p, const char* end)
{
    const char* first = p;
    while (p < end && IsNameChar(*p)) ++p;
    return {first, static_cast<size_t>(p - first)};
}

bool Expect(const char*& p, const char* end, std::string_view text)
{
    if (static_cast<size_t>(end - p) < text.size() || std::memcmp(p, text.data(), text.size()) != 0) return false;
    p += text.size();
    return true;
}

// Reads the line at p: blanks, then `<name( attr="value")* ?/?>` or `</name>`, then '\n'. Values
// hold no quote, '<' or line break.
bool ReadLine(const char*& p, const char* end, Line& line)
{
    while (p < end && *p == ' ') ++p;
    if (!Expect(p, end, "<")) return false;
    if (p < end && *p == '/') {
        ++p;
        line.kind = Line::End;
        line.name = ReadName(p, end);
        return !line.name.empty() && Expect(p, end, ">\n");
    }
    line.name = ReadName(p, end);
    if (line.name.empty()) return false;
    line.count = 0;
    line.reference = false;
    for (;;) {
        const char* blank = p;
        while (p < end && *p == ' ') ++p;
        if (p == end) return false;
        if (*p == '/') {
            line.kind = Line::Empty;
            return Expect(p, end, "/>\n");
        }
        if (*p == '>') {
            line.kind = Line::Start;
            return Expect(p, end, ">\n");
        }
        if (p == blank) return false;
        const std::string_view name = ReadName(p, end);
        if (name.empty() || !Expect(p, end, "=\"")) return false;
        const char* value = p;
        for (; p < end && *p != '"'; ++p) {
            if (*p == '<' || *p == '\n') return false;
            line.reference |= *p == '&';
        }
        if (p == end) return false;
        if (line.count < line.attributes.size())
            line.attributes[line.count] = {name, {value, static_cast<size_t>(p - value)}};
        ++line.count;
        ++p;
    }
}

}  // namespace

bool SplitPointLines(std::string_view text, int nesting, const XmlNodeTaker& take, PointLines& out)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    if (text.starts_with(kDeclaration)) p += kDeclaration.size();
    out.rest.assign(text.data(), p);
    // The elements open at this line, and for an open dataset its points' set in `out.sets`.
    struct Open {
        std::string_view name;
        size_t nameOffset;
        size_t set;
    };
    constexpr size_t kNoSet = SIZE_MAX;
    std::vector<Open> open;
    Line line;
    while (p < end) {
        const char* const start = p;
        if (!ReadLine(p, end, line)) return false;
        if (line.kind != Line::End && !take(line.name, line.count)) return false;
        if (line.kind != Line::End && line.name == "data" && !open.empty() && open.back().name == "dataset") {
            // Every point of a set is read here or none: the parser's would come after these.
            if (line.kind == Line::Start || line.reference || line.count > kMostPointAttributes) return false;
            ++out.points;
            Open& parent = open.back();
            if (parent.set == kNoSet) {
                parent.set = out.sets.size();
                out.sets.push_back({parent.nameOffset, {}, {}});
            }
            PointLines::Set& set = out.sets[parent.set];
            DataPoint point;
            uint8_t selected = 0;
            for (size_t i = 0; i < line.count; ++i)
                ReadPointAttribute(line.attributes[i].name, line.attributes[i].value, point, selected);
            set.points.push_back(point);
            set.selected.push_back(selected);
            continue;
        }
        const size_t at = out.rest.size();
        out.rest.append(start, p);
        if (line.kind == Line::Start) {
            open.push_back({line.name, at + static_cast<size_t>(line.name.data() - start), kNoSet});
            if (open.size() > static_cast<size_t>(nesting)) return false;
        } else if (line.kind == Line::End) {
            if (open.empty()) return false;
            open.pop_back();
        }
    }
    std::sort(out.sets.begin(), out.sets.end(),
              [](const PointLines::Set& a, const PointLines::Set& b) { return a.nameOffset < b.nameOffset; });
    return true;
}
