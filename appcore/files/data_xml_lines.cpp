#include "appcore/files/data_xml_lines.h"

#include "appcore/files/xml_text.h"
#include "appcore/values/c_numbers.h"
#include "base/parallel_ranges.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>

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
bool Expand(const char*& at, char stop, char** out)
{
    // Read through a copy: a byte read through `at` itself could be a byte of the pointer.
    const char* p = at;
    auto copy = [&](const char* from, size_t size) {
        if (out) {
            if (*out != from) std::memmove(*out, from, size);  // nothing expanded yet: in place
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
        if (*p != '&') {
            at = p;
            return true;
        }
        if (p[1] == '#') {
            const bool hex = p[2] == 'x';
            const unsigned long base = hex ? 16 : 10;
            const char* q = p + (hex ? 3 : 2);
            unsigned long code = 0;  // wraps as the parser's does
            for (int digit; (digit = DigitValue(*q)) >= 0; ++q) code = code * base + static_cast<unsigned long>(digit);
            if (code >= 0x110000 || *q != ';') {
                at = p;
                return false;
            }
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

// Behind the bytes of `kind` from `p`.
const char* SkipKind(const char* p, uint8_t kind)
{
    while (Is(*p, kind)) ++p;
    return p;
}

void SkipBlanks(const char*& p) { p = SkipKind(p, kBlank); }

// One data element taken out: where it was, its set and its place there, and the line breaks
// it held.
struct Cut {
    uint32_t start, end, set, index, breaks;
};

// What stands in the rest for a cut: its line breaks, so the parser's errors keep their lines,
// or a blank, so the text on either side never joins into a reference.
uint32_t KeptOf(const Cut& cut) { return std::max<uint32_t>(cut.breaks, 1); }

// The attributes of the data element taken at `cut`, expanded in place, as the parser reads them.
void ReadCut(char* text, const Cut& cut, DataPoint& point, uint8_t& selected)
{
    const char* p = text + cut.start + 1;
    p = SkipKind(p, kElementName);
    SkipBlanks(p);
    while (IsAttributeNameChar(*p)) {
        const char* const name = p;
        p = SkipKind(p, kAttributeName);
        const std::string_view attribute(name, static_cast<size_t>(p - name));
        SkipBlanks(p);
        ++p;  // '='
        SkipBlanks(p);
        const char quote = *p++;
        char* const value = text + (p - text);
        char* end = value;
        Expand(p, quote, &end);
        // The parser's value is a C string: an expanded "&#0;" ends it. Only a reference can.
        std::string_view read(value, static_cast<size_t>(end - value));
        if (end != p) read = read.substr(0, read.find('\0'));
        ++p;
        ReadPointAttribute(attribute, read, point, selected);
        SkipBlanks(p);
    }
}

// Where a walk puts the elements it takes, `at` being the cut's place among all of the text's.
class CutSink {
public:
    virtual void Put(size_t at, const Cut& cut) = 0;

protected:
    ~CutSink() = default;
};

// Into a block held for all cuts.
class CutBlock final : public CutSink {
public:
    explicit CutBlock(Cut* cuts) : cuts_(cuts) {}
    void Put(size_t at, const Cut& cut) override { cuts_[at] = cut; }

private:
    Cut* const cuts_;
};

// Moves the rest of a text over the elements taken, as they come: each element's place keeps
// its line breaks, or a blank.
class RestMover {
public:
    explicit RestMover(char* text, size_t from) : text_(text), to_(text + from), from_(from) {}

    void Skip(const Cut& cut)
    {
        MoveUpTo(cut.start);
        to_ = std::fill_n(to_, KeptOf(cut), cut.breaks ? '\n' : ' ');
        from_ = cut.end;
    }
    // Moves the text up to `end`; where the rest written so far ends.
    char* MoveUpTo(size_t end)
    {
        std::memmove(to_, text_ + from_, end - from_);
        to_ += end - from_;
        from_ = end;
        return to_;
    }
    // Then goes on behind text already moved up elsewhere.
    void Append(const char* from, const char* end, size_t resume)
    {
        std::memmove(to_, from, static_cast<size_t>(end - from));
        to_ += end - from;
        from_ = resume;
    }

private:
    char* const text_;
    char* to_;
    size_t from_;
};

// A stretch walked again once the whole walk took it: each element's point is read as it is
// taken, and the stretch's rest moved up within the stretch.
class StretchReader final : public CutSink {
public:
    StretchReader(char* text, size_t start, CutPoints::Set& set, uint32_t index)
        : text_(text), rest_(text, start), set_(set), index_(index) {}
    void Put(size_t, const Cut& cut) override
    {
        const uint32_t i = index_ + cut.index;
        ReadCut(text_, cut, set_.points[i], set_.selected[i]);
        rest_.Skip(cut);
    }
    RestMover& rest() { return rest_; }

private:
    char* const text_;
    RestMover rest_;
    CutPoints::Set& set_;
    const uint32_t index_;
};

// What the walk of one stretch found, read from a data element's start as if it stood directly
// inside a dataset element, none taken before: the data elements and what lies between them,
// up to where the walk stopped.
struct Stretch {
    size_t stop = 0;      // a node's start, where the walk of the whole text may go on
    uint32_t taken = 0;   // data elements taken, each counted in a set of its own from 0
    int deepest = 0;      // the most levels open, the data elements' own being 1
    size_t removed = 0;   // bytes those cuts take out
};

// A stretch the whole walk took as its own: where its cuts go and in which set.
struct Adopted {
    size_t stretch, first;
    uint32_t set, index;
};

class Splitter {
public:
    // With `into`, the cuts are put there; without, only counted.
    Splitter(const char* text, int nesting, size_t most, CutSink* into)
        : begin_(text), p_(begin_), nesting_(nesting), most_(most), into_(into) {}

    // The whole text as the parser reads a document; false at its first fault. Where a data
    // element of a set starts at one of `starts` (but the first), the stretch's walk stands for
    // the walk from there.
    bool Document(const std::vector<size_t>& starts, const std::vector<Stretch>& stretches)
    {
        starts_ = &starts;
        stretches_ = &stretches;
        if (std::strncmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
        for (;;) {
            SkipBlanks(p_);
            if (*p_ == '\0') return true;
            if (*p_ != '<') return false;
            ++p_;
            if (!Node(nullptr, 1)) return false;
        }
    }

    // From starts[stretch], a data element's start: the data elements that follow one another and
    // whatever the parser keeps no node of between them, up to anything else, a fault or a later
    // stretch's start. Walked again, it stops at `stop`, where it stopped before, reading nothing
    // from there on: the text beyond may then be changing.
    Stretch Walk(const std::vector<size_t>& starts, size_t stretch, const char* stop = nullptr)
    {
        p_ = begin_ + starts[stretch];
        OpenSet set {0, 0};
        setSizes.assign(1, 0);
        size_t next = stretch + 1;
        for (;;) {
            while (p_ != stop && IsBlank(*p_)) ++p_;
            const char* const top = p_;
            if (top == stop) break;
            const auto at = static_cast<size_t>(top - begin_);
            while (next < starts.size() && starts[next] < at) ++next;
            if (next < starts.size() && starts[next] == at) break;
            const bool read = (*p_ == '<' || Expand(p_, '<', nullptr)) && p_[0] == '<' &&
                              (p_[1] == '!' || p_[1] == '?' || IsData(p_ + 1)) && (++p_, Node(&set, 1));
            if (!read) {
                p_ = top;
                break;
            }
        }
        return {static_cast<size_t>(p_ - begin_), taken_, deepest_, removed_};
    }

    uint32_t taken() const { return taken_; }
    std::vector<size_t> setOffsets;  // each set's nameOffset
    std::vector<uint32_t> setSizes;
    std::vector<Adopted> adopted;

private:
    // A dataset element open around the contents being read; its set is made with its first point.
    struct OpenSet {
        size_t nameOffset;
        uint32_t index = std::numeric_limits<uint32_t>::max();
    };

    static bool IsData(const char* name) { return std::strncmp(name, "data", 4) == 0 && !IsElementNameChar(name[4]); }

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
        deepest_ = std::max(deepest_, depth);
        const char* const open = p_ - 1;
        const char* const name = p_;
        p_ = SkipKind(p_, kElementName);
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
        if (taken_ == most_) return false;
        Take(open, *parent);
        return true;
    }

    bool Attributes()
    {
        while (IsAttributeNameChar(*p_)) {
            p_ = SkipKind(p_, kAttributeName);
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
            if (set && !taking_ && Adopt(*set, depth)) continue;
            if (*p_ != '<' && !Expand(p_, '<', nullptr)) return false;  // text
            if (*p_ == '\0') return false;
            if (p_[1] == '/') {
                p_ += 2;
                p_ = SkipKind(p_, kElementName);
                SkipBlanks(p_);
                if (*p_ != '>') return false;
                ++p_;
                return true;
            }
            ++p_;
            if (!Node(set, depth)) return false;
        }
    }

    // At a stretch's start directly inside a set, takes what its walk took and goes on from
    // where it stopped, unless its elements would pass the nesting or the points' limit here
    // (the walk from here then finds the fault itself). Each stretch is looked at once.
    bool Adopt(OpenSet& set, int depth)
    {
        if (!starts_) return false;
        const std::vector<size_t>& starts = *starts_;
        const auto at = static_cast<size_t>(p_ - begin_);
        while (nextStart_ < starts.size() && starts[nextStart_] < at) ++nextStart_;
        if (nextStart_ == starts.size() || starts[nextStart_] != at) return false;
        const size_t stretch = nextStart_++;
        const Stretch& walked = (*stretches_)[stretch];
        if (walked.stop == at || depth - 1 + walked.deepest > nesting_ || taken_ + walked.taken > most_) return false;
        if (walked.taken > 0) {
            const uint32_t index = SetIndex(set);
            adopted.push_back({stretch, taken_, index, setSizes[index]});
            taken_ += walked.taken;
            setSizes[index] += walked.taken;
            removed_ += walked.removed;
        }
        p_ = begin_ + walked.stop;
        return true;
    }

    uint32_t SetIndex(OpenSet& set)
    {
        if (set.index == std::numeric_limits<uint32_t>::max()) {
            set.index = static_cast<uint32_t>(setOffsets.size());
            setOffsets.push_back(set.nameOffset);
            setSizes.push_back(0);
        }
        return set.index;
    }

    void Take(const char* open, OpenSet& set)
    {
        const uint32_t index = SetIndex(set);
        const auto breaks = static_cast<uint32_t>(std::count(open, p_, '\n'));
        const Cut cut {static_cast<uint32_t>(open - begin_), static_cast<uint32_t>(p_ - begin_), index,
                       setSizes[index]++, breaks};
        if (into_) into_->Put(taken_, cut);
        ++taken_;
        removed_ += static_cast<size_t>(p_ - open) - KeptOf(cut);
    }

    const char* const begin_;
    const char* p_;
    const int nesting_;
    const size_t most_;
    CutSink* const into_;
    uint32_t taken_ = 0;
    bool taking_ = false;  // inside a data element being taken
    size_t removed_ = 0;   // bytes the cuts so far take out
    int deepest_ = 0;
    const std::vector<size_t>* starts_ = nullptr;
    const std::vector<Stretch>* stretches_ = nullptr;
    size_t nextStart_ = 1;
};

}  // namespace

bool SplitPoints(std::string& text, int nesting, size_t most, const std::function<bool()>& check, CutPoints& out,
                 size_t stretchBytes)
{
    out = CutPoints();
    const size_t length = std::strlen(text.c_str());
    // Beyond any cap the offsets do not hold: the parser reads such a text whole.
    most = length > std::numeric_limits<uint32_t>::max() ? 0 : most;
    const char* const begin = text.c_str();
    // Held once, at the most the text can hold ("<data/>" is 7 bytes).
    const auto cuts = std::make_unique_for_overwrite<Cut[]>(std::min(most, length / 7));
    CutBlock block(cuts.get());
    Splitter splitter(begin, nesting, most, &block);
    // Each stretch's data elements are walked at once, then the whole walk goes through the text,
    // taking the stretches it meets where a set's data element starts as walked.
    std::vector<size_t> starts = XmlStretchStarts({begin, length}, stretchBytes, "<data");
    // In a text read in stretches the first data element starts one too: the whole walk reads
    // only the head before it.
    if (starts.size() > 1) {
        const size_t first = std::string_view(begin, starts[1]).find("<data");
        if (first != std::string_view::npos && first > 0) starts.insert(starts.begin() + 1, first);
    }
    std::vector<Stretch> stretches(starts.size());
    {
        BackgroundTask beside;
        bool within = false;
        beside.Run([&] { within = check(); });
        ParallelFor(starts.size() - 1, [&](size_t k) {
            stretches[k + 1] = Splitter(begin, nesting, most, nullptr).Walk(starts, k + 1);
        });
        splitter.Document(starts, stretches);
        beside.Wait();
        if (!within) return false;
    }
    const size_t count = splitter.taken();
    out.points = count;
    out.sets.resize(splitter.setOffsets.size());
    for (size_t s = 0; s < out.sets.size(); ++s) {
        out.sets[s].nameOffset = splitter.setOffsets[s];
        out.sets[s].points.resize(splitter.setSizes[s]);
        out.sets[s].selected.resize(splitter.setSizes[s]);
    }
    // The points are read at once: the stretches taken are walked again, reading each element's
    // attributes as it is taken and moving their rest up within themselves; the cuts the whole
    // walk made itself are read in runs. Each point's attributes are expanded within its element.
    const std::vector<Adopted>& adopted = splitter.adopted;
    std::vector<std::pair<size_t, size_t>> runs;  // of the whole walk's own cuts
    for (size_t a = 0, i = 0; i < count;) {
        const size_t end = a < adopted.size() ? adopted[a].first : count;
        for (; i < end; i = std::min(end, i + 4096)) runs.emplace_back(i, std::min(end, i + 4096));
        if (a < adopted.size()) i += stretches[adopted[a++].stretch].taken;
    }
    char* const data = text.data();
    std::vector<char*> restEnds(adopted.size());
    ParallelFor(adopted.size() + runs.size(), [&](size_t task) {
        if (task < adopted.size()) {
            const Adopted& stretch = adopted[task];
            StretchReader reader(data, starts[stretch.stretch], out.sets[stretch.set], stretch.index);
            const size_t stop = stretches[stretch.stretch].stop;
            Splitter(begin, nesting, most, &reader).Walk(starts, stretch.stretch, begin + stop);
            restEnds[task] = reader.rest().MoveUpTo(stop);
            return;
        }
        const auto [first, end] = runs[task - adopted.size()];
        for (size_t i = first; i < end; ++i) {
            CutPoints::Set& set = out.sets[cuts[i].set];
            ReadCut(data, cuts[i], set.points[cuts[i].index], set.selected[cuts[i].index]);
        }
    });
    // The rest moves up over the elements taken and the stretches' own rests.
    RestMover rest(data, 0);
    for (size_t a = 0, i = 0; i < count;) {
        if (a < adopted.size() && adopted[a].first == i) {
            const size_t stretch = adopted[a].stretch;
            rest.MoveUpTo(starts[stretch]);
            rest.Append(data + starts[stretch], restEnds[a], stretches[stretch].stop);
            i += stretches[stretch].taken;
            ++a;
        } else {
            rest.Skip(cuts[i++]);
        }
    }
    text.resize(static_cast<size_t>(rest.MoveUpTo(length) - data));
    std::sort(out.sets.begin(), out.sets.end(),
              [](const CutPoints::Set& a, const CutPoints::Set& b) { return a.nameOffset < b.nameOffset; });
    return true;
}
