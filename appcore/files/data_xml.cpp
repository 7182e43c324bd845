#include "appcore/files/data_xml.h"

#include "appcore/files/data_xml_lines.h"
#include "appcore/files/xml_text.h"
#include "appcore/scanning/scan_window.h"
#include "appcore/values/c_numbers.h"
#include "appcore/values/general_format.h"
#include "base/huge_pages.h"
#include "base/parallel_ranges.h"
#include "base/system_reason.h"
#include "base/utf8.h"

#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

namespace {

// ---- writing ----

const char* Bool(int value) { return value ? "TRUE" : "FALSE"; }

std::string Int(int value) { return std::to_string(value); }

// Reals as "%.12g" in the "C" locale, through the program's own %g: a tenth of the time of the
// library's exact conversion, byte for byte the same text.
char* WriteReal(char* out, double value)
{
    GeneralConversion format;
    format.precision = 12;
    return WriteGeneral(out, value, format);
}

std::string Real(double value)
{
    char text[kMaxGeneralLength];
    return std::string(text, WriteReal(text, value));
}

char* WriteText(char* out, std::string_view text)
{
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

char* WriteInt(char* out, int value) { return std::to_chars(out, out + 12, value).ptr; }

// A set's points are written in runs of this many, each on a core of its own.
constexpr size_t kPointsPerRun = 16384;

// The lines of the points [first, end) of a set; `selected` holds the current set's flags.
struct PointRun {
    const DataSet* set = nullptr;
    const std::vector<uint8_t>* selected = nullptr;
    size_t first = 0, end = 0;
    std::unique_ptr<char[]> text;  // room for the longest lines, touched only as far as written
    size_t size = 0;

    void Write()
    {
        text = std::make_unique_for_overwrite<char[]>((end - first) * kMostDataXmlPointBytes);
        char* p = text.get();
        for (size_t i = first; i < end; ++i) {
            const DataPoint& point = set->points[i];
            p = WriteText(p, "   <data px=\"");
            p = WriteInt(p, point.px);
            p = WriteText(p, "\" py=\"");
            p = WriteInt(p, point.py);
            p = WriteText(p, "\" dx=\"");
            p = WriteReal(p, point.dx);
            p = WriteText(p, "\" dy=\"");
            p = WriteReal(p, point.dy);
            p = WriteText(p, "\"");
            if (selected && i < selected->size() && (*selected)[i]) p = WriteText(p, " selected=\"TRUE\"");
            p = WriteText(p, " />\n");
        }
        size = static_cast<size_t>(p - text.get());
    }
};

// Every set's points cut into runs, in file order.
std::vector<PointRun> PointRuns(const std::vector<const ViewSnapshot*>& views)
{
    std::vector<PointRun> runs;
    for (const ViewSnapshot* view : views)
        for (size_t s = 0; s < view->sets.size(); ++s) {
            const DataSet& set = view->sets[s];
            const bool current = static_cast<int>(s) == view->currentSet;
            for (size_t first = 0; first < set.points.size(); first += kPointsPerRun)
                runs.push_back({&set, current ? &view->selected : nullptr, first,
                                std::min(set.points.size(), first + kPointsPerRun), {}, 0});
        }
    return runs;
}

// A view's lines; its sets' points come from `runs`, taken from the front.
void WriteView(std::string& out, const ViewSnapshot& view, const PointRun*& runs)
{
    out += " <view>\n";
    out += "  <viewinfo axisSet=\"";
    out += Bool(view.axisSet);
    out += "\" useSepAxes=\"";
    out += Bool(view.markers.useSepAxes);
    out += "\" axisCount=\"" + Int(view.markers.axisCount) + "\" mode=\"" + Int(view.mode) + "\" connect=\"";
    out += Bool(view.connect);
    out += "\" windowSize=\"" + Int(view.windowSize) + "\" />\n";

    const int axisCount = std::clamp(view.markers.axisCount, 0, 4);
    for (int i = 0; i < axisCount; ++i)
        out += "  <axisinfo axis=\"" + Int(i + 1) + "\" pixX=\"" + Int(view.markers.pixX[i]) + "\" pixY=\"" +
               Int(view.markers.pixY[i]) + "\" valX=\"" + Real(view.markers.valX[i]) + "\" valY=\"" +
               Real(view.markers.valY[i]) + "\" />\n";
    if (view.axisSet) {
        const AxisTransformation& t = view.transform;
        out += "  <transformation A1=\"" + Real(t.A1) + "\"  A2=\"" + Real(t.A2) + "\"  A3=\"" + Real(t.A3) +
               "\"  A4=\"" + Real(t.A4) + "\"  B1=\"" + Real(t.B1) + "\"  B2=\"" + Real(t.B2) + "\" logx=\"";
        out += Bool(t.logX);
        out += "\" logy=\"";
        out += Bool(t.logY);
        out += "\" />\n";
    }
    for (size_t s = 0; s < view.sets.size(); ++s) {
        const DataSet& set = view.sets[s];
        out += "  <dataset name=\"" + EscapeXmlText(set.name) + "\"";
        if (static_cast<int>(s) == view.currentSet) out += " current=\"TRUE\"";
        out += ">\n";
        for (size_t done = 0; done < set.points.size(); ++runs) {
            out.append(runs->text.get(), runs->size);
            done = runs->end;
        }
        out += "  </dataset>\n";
    }
    out += "  <format numsigx=\"" + Int(view.numsigx) + "\" numsigy=\"" + Int(view.numsigy) + "\" />\n";
    out += " </view>\n";
}

// ---- reading ----

// Levels the recursive parser may descend; the writer uses three.
constexpr int kMostDataXmlNesting = 64;

// What data.xml may make the parser build, counted by what each node is before it runs: a
// point (a data element, with the five attributes the writer gives it), a set (a dataset
// element, two) and a view count against the document's limits; everything else (the root,
// docinfo, the views' own elements, their attributes, whatever a hand adds) shares an allowance
// of twice what the writer gives the most views. So the parser's pool stays in proportion to
// what the document holds, whichever way its points are written.
class NodeBudget {
public:

    bool Take(std::string_view element, size_t attributes)
    {
        if (element == "data") return Count(points_, kMostDocumentPoints, attributes, 5);
        if (element == "dataset") return Count(sets_, kMostDocumentSets, attributes, 2);
        if (element == "view") return Count(views_, kMaxDocumentViews, attributes, 0);
        return Spend(XmlNodeBytes(1, attributes));
    }

    // Another stretch's nodes, read beside these.
    bool Add(const NodeBudget& other)
    {
        points_ += other.points_;
        sets_ += other.sets_;
        views_ += other.views_;
        rest_ += other.rest_;
        return points_ <= kMostDocumentPoints && sets_ <= kMostDocumentSets && views_ <= kMaxDocumentViews &&
               rest_ <= kRestBytes;
    }

private:
    static constexpr size_t kRestBytes = 2 * (XmlNodeBytes(2, 6) + kMaxDocumentViews * XmlNodeBytes(7, 36));

    bool Count(size_t& count, size_t most, size_t attributes, size_t own)
    {
        return ++count <= most && Spend(XmlNodeBytes(0, attributes > own ? attributes - own : 0));
    }
    bool Spend(size_t bytes)
    {
        rest_ += bytes;
        return rest_ <= kRestBytes;
    }

    size_t points_ = 0, sets_ = 0, views_ = 0, rest_ = 0;
};

// The parser rewrites the text it reads (it ends names and values with zeros and replaces
// references), so where the lines break is noted before it runs, one bit per byte, for the line
// of an error.
class LineBreaks {
public:
    explicit LineBreaks(std::string_view text) : bits_((text.size() + 63) / 64)
    {
        for (const char* p = text.data(); (p = static_cast<const char*>(std::memchr(p, '\n', text.data() + text.size() - p)));
             ++p) {
            const auto at = static_cast<size_t>(p - text.data());
            bits_[at / 64] |= uint64_t {1} << (at % 64);
        }
    }
    // 1 + the line breaks before `offset`.
    long LineOf(size_t offset) const
    {
        long breaks = 0;
        for (size_t word = 0; word < offset / 64; ++word) breaks += std::popcount(bits_[word]);
        if (offset % 64) breaks += std::popcount(bits_[offset / 64] & ((uint64_t {1} << (offset % 64)) - 1));
        return 1 + breaks;
    }

private:
    std::vector<uint64_t> bits_;
};

using Node = rapidxml::xml_node<char>;
using Attribute = rapidxml::xml_attribute<char>;

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
bool IsTrue(const Attribute* a) { return Is(a->value(), "TRUE"); }

bool ReadInt(const Attribute* a, int& value)
{
    int read;
    if (!ScanCDecimal(std::string_view(a->value()), read)) return false;
    value = read;
    return true;
}

bool ReadReal(const Attribute* a, double& value)
{
    double read;
    if (!ScanCDouble(std::string_view(a->value()), read)) return false;
    value = read;
    return true;
}

// Child elements in document order (the parser makes no other nodes inside elements but text).
template <typename F>
bool ForEachElement(const Node* parent, F&& handle)
{
    for (const Node* n = parent->first_node(); n; n = n->next_sibling())
        if (n->type() == rapidxml::node_element && !handle(n)) return false;
    return true;
}

class Reader {
public:
    // `cut`: the points taken out of the text, by where their set's name is in `text`.
    Reader(int connectLines, DocumentContent& content, std::wstring& error, const char* text, CutPoints& cut)
        : connectLines_(connectLines), content_(content), error_(error), text_(text), cut_(cut) {}

    bool Root(const Node* root)
    {
        return ForEachElement(root, [this](const Node* n) {
            if (Is(n->name(), "docinfo")) return DocInfoElement(n);
            if (Is(n->name(), "view")) return ViewElement(n);
            return true;
        });
    }

private:
    bool Fail(const wchar_t* message)
    {
        error_ = message;
        return false;
    }

    bool DocInfoElement(const Node* node)
    {
        DocInfo& info = content_.info;
        content_.hasDocInfo = true;
        info.autoWinSize = 0;
        bool seen[5] = {};
        for (const Attribute* a = node->first_attribute(); a; a = a->next_attribute()) {
            const char* name = a->name();
            int value = 0;
            if (Is(name, "width")) {
                if (!ReadInt(a, value) || value < 1) return Fail(L"Invalid data for width argument of docinfo node");
                info.width = value;
                seen[0] = true;
            } else if (Is(name, "height")) {
                if (!ReadInt(a, value) || value < 1) return Fail(L"Invalid data for height argument of docinfo node");
                info.height = value;
                seen[1] = true;
            } else if (Is(name, "bgColor")) {
                const char* text = a->value();
                if (*text == '#') ++text;
                unsigned color = 0;
                if (!ScanCHex(std::string_view(text), color)) return Fail(L"Invalid data for bgColor argument of docinfo node");
                info.bgColor = color & 0xFFFFFF;
                seen[2] = true;
            } else if (Is(name, "cropW")) {
                if (!ReadInt(a, value)) return Fail(L"Invalid data for cropW argument of docinfo node");
                info.cropW = value;
                seen[3] = true;
            } else if (Is(name, "cropH")) {
                if (!ReadInt(a, value)) return Fail(L"Invalid data for cropH argument of docinfo node");
                info.cropH = value;
                seen[4] = true;
            } else if (Is(name, "autoWinSize")) {
                if (ReadInt(a, value)) info.autoWinSize = value > 0 ? ClampScanWindow(value) : 0;  // 0: from the image
            }
        }
        static const wchar_t* const kMissing[5] = {
            L"Missing width attribute to docinfo node",  L"Missing height attribute to docinfo node",
            L"Missing bgColor attribute to docinfo node", L"Missing cropW attribute to docinfo node",
            L"Missing cropH attribute to docinfo node",
        };
        const wchar_t* missing = nullptr;
        for (int i = 0; i < 5; ++i)
            if (!seen[i]) missing = kMissing[i];  // the last one missing is reported
        return missing ? Fail(missing) : true;
    }

    bool ViewElement(const Node* node)
    {
        content_.views.push_back(std::make_unique<ViewSnapshot>(connectLines_));
        ViewSnapshot& view = *content_.views.back();
        return ForEachElement(node, [&](const Node* n) {
            const char* name = n->name();
            if (Is(name, "viewinfo")) ViewInfo(n, view);
            else if (Is(name, "axisinfo")) return AxisInfo(n, view);
            else if (Is(name, "transformation")) Transformation(n, view);
            else if (Is(name, "format")) Format(n, view);
            else if (Is(name, "dataset")) return DataSetElement(n, view);
            return true;
        });
    }

    static void ViewInfo(const Node* node, ViewSnapshot& view)
    {
        for (const Attribute* a = node->first_attribute(); a; a = a->next_attribute()) {
            const char* name = a->name();
            int value = 0;
            if (Is(name, "axisSet")) {
                if (IsTrue(a)) view.axisSet = 1;
            } else if (Is(name, "useSepAxes")) {
                if (IsTrue(a)) view.markers.useSepAxes = 1;
            } else if (Is(name, "axisCount")) {
                if (ReadInt(a, value)) view.markers.axisCount = std::clamp(value, 0, 4);
            } else if (Is(name, "mode")) {
                if (ReadInt(a, value)) view.mode = value == 100 ? 100 : std::clamp(value, 0, 4);
            } else if (Is(name, "connect")) {
                if (IsTrue(a)) view.connect = 1;
            } else if (Is(name, "windowSize")) {
                if (ReadInt(a, value)) view.windowSize = ClampScanWindow(value);
            }
        }
    }

    bool AxisInfo(const Node* node, ViewSnapshot& view)
    {
        int index = -1;
        for (const Attribute* a = node->first_attribute(); a; a = a->next_attribute()) {
            const char* name = a->name();
            if (Is(name, "axis")) {
                int value = 0;
                if (ReadInt(a, value)) index = value > 0 ? value - 1 : -1;
                if (index < 0 || index >= view.markers.axisCount) return true;  // the rest is ignored
                continue;
            }
            const bool pix = Is(name, "pixX") || Is(name, "pixY");
            const bool val = Is(name, "valX") || Is(name, "valY");
            if (!pix && !val) continue;
            if (index < 0) return Fail(L"Missing axis attribute for axisinfo tag");
            const bool x = name[3] == 'X';
            if (pix) ReadInt(a, x ? view.markers.pixX[index] : view.markers.pixY[index]);
            else ReadReal(a, x ? view.markers.valX[index] : view.markers.valY[index]);
        }
        return true;
    }

    static void Transformation(const Node* node, ViewSnapshot& view)
    {
        AxisTransformation& t = view.transform;
        for (const Attribute* a = node->first_attribute(); a; a = a->next_attribute()) {
            const char* name = a->name();
            if (Is(name, "logx")) {
                if (IsTrue(a)) t.logX = 1;
            } else if (Is(name, "logy")) {
                if (IsTrue(a)) t.logY = 1;
            } else if (a->name_size() == 2) {
                double* target = Is(name, "A1") ? &t.A1 : Is(name, "A2") ? &t.A2 : Is(name, "A3") ? &t.A3
                               : Is(name, "A4") ? &t.A4 : Is(name, "B1") ? &t.B1 : Is(name, "B2") ? &t.B2 : nullptr;
                if (target) ReadReal(a, *target);
            }
        }
    }

    static void Format(const Node* node, ViewSnapshot& view)
    {
        for (const Attribute* a = node->first_attribute(); a; a = a->next_attribute()) {
            int value = 0;
            if (Is(a->name(), "numsigx") && ReadInt(a, value)) view.numsigx = std::max(value, 0);
            else if (Is(a->name(), "numsigy") && ReadInt(a, value)) view.numsigy = std::max(value, 0);
        }
    }

    bool DataSetElement(const Node* node, ViewSnapshot& view)
    {
        const int index = static_cast<int>(view.sets.size());
        view.sets.emplace_back(index);
        DataSet& set = view.sets.back();
        bool current = false;
        for (const Attribute* a = node->first_attribute(); a; a = a->next_attribute()) {
            if (Is(a->name(), "name")) {
                if (!Name(a, set.name)) return Fail(L"Read error in data.xml");
            } else if (Is(a->name(), "current") && IsTrue(a)) {
                current = true;
            }
        }
        std::vector<uint8_t> flags;
        if (CutPoints::Set* read = CutOf(node)) {
            set.points = std::move(read->points);
            if (current) flags = std::move(read->selected);
        }
        size_t count = 0;
        ForEachElement(node, [&](const Node* n) {
            count += Is(n->name(), "data");
            return true;
        });
        set.points.reserve(set.points.size() + count);
        if (current) flags.reserve(flags.size() + count);
        ForEachElement(node, [&](const Node* n) {
            if (!Is(n->name(), "data")) return true;
            DataPoint p;
            uint8_t selected = 0;
            for (const Attribute* a = n->first_attribute(); a; a = a->next_attribute())
                ReadPointAttribute(a->name(), a->value(), p, selected);
            set.points.push_back(p);
            if (current) flags.push_back(selected);
            return true;
        });
        if (current) {
            // The last set marked current wins, with its flags.
            view.currentSet = index;
            view.selected = std::move(flags);
        }
        return true;
    }

    // A set's name, within the limits of one name and of all names together; its UTF-8 holds
    // at most four bytes a character, so a name far too long is refused before it is widened.
    bool Name(const Attribute* a, std::wstring& name)
    {
        if (a->value_size() > 4 * kMostSetNameLength) return false;
        name = Utf8ToWide(a->value());
        nameLength_ += name.size();
        return name.size() <= kMostSetNameLength && nameLength_ <= kMostDocumentNameLength;
    }

    // The points taken out of this dataset element, if any.
    CutPoints::Set* CutOf(const Node* node) const
    {
        const auto offset = static_cast<size_t>(node->name() - text_);
        auto& sets = cut_.sets;
        const auto it = std::lower_bound(sets.begin(), sets.end(), offset,
                                         [](const CutPoints::Set& set, size_t at) { return set.nameOffset < at; });
        return it != sets.end() && it->nameOffset == offset ? &*it : nullptr;
    }

    int connectLines_;
    size_t nameLength_ = 0;
    DocumentContent& content_;
    std::wstring& error_;
    const char* text_;
    CutPoints& cut_;
};

// Parses and reads what SplitPoints left of the text (parsed in place, up to its first zero
// byte); its limits were checked on the whole text.
bool ReadTree(std::string& text, int connectLines, DocumentContent& content, std::wstring& error, CutPoints& cut)
{
    const size_t length = std::strlen(text.c_str());  // the parser stops at the first zero byte
    const LineBreaks breaks(std::string_view(text.data(), length));
    rapidxml::xml_document<char> document;
    try {
        document.parse<kXmlParseFlags>(text.data());
    } catch (const rapidxml::parse_error& e) {
        const char* where = e.where<char>();
        if (!where || where < text.data() || where > text.data() + length) {
            error = L"Read error in data.xml";
            return false;
        }
        error = L"Read error on line " + std::to_wstring(breaks.LineOf(static_cast<size_t>(where - text.data()))) +
                L" in data.xml";
        return false;
    }
    const Node* root = document.first_node("koptra");
    if (!root) {
        error = L"Read error in data.xml; no koptra node";
        return false;
    }
    Reader reader(connectLines, content, error, text.data(), cut);
    return reader.Root(root);
}

}  // namespace

std::string WriteDataXml(const DocInfo& info, const std::vector<const ViewSnapshot*>& views)
{
    char docinfo[256];
    std::snprintf(docinfo, sizeof docinfo,
                  " <docinfo width=\"%d\" height=\"%d\" bgColor=\"#%06X\" cropW=\"%d\" cropH=\"%d\" autoWinSize=\"%d\" />\n",
                  info.width, info.height, static_cast<unsigned>(info.bgColor & 0xFFFFFF), info.cropW, info.cropH,
                  info.autoWinSize);
    std::vector<PointRun> runs = PointRuns(views);
    ParallelFor(runs.size(), [&runs](size_t i) { runs[i].Write(); });
    size_t bytes = kMostDataXmlHeadBytes + views.size() * kMostDataXmlViewBytes;
    for (const PointRun& run : runs) bytes += run.size;
    for (const ViewSnapshot* view : views)
        for (const DataSet& set : view->sets) bytes += kMostDataXmlSetBytes + set.name.size() * kMostDataXmlNameCharBytes;

    // The runs fault their pages in on every core at once; the joined text is written by one
    // thread, so it asks for huge pages.
    std::string out;
    out.reserve(bytes);
    AdviseHugePages(out.data(), out.capacity());
    out += "<?xml version=\"1.0\" standalone=\"yes\"?>\n<koptra>\n";
    out += docinfo;
    const PointRun* next = runs.data();
    for (const ViewSnapshot* view : views) WriteView(out, *view, next);
    out += "</koptra>\n";
    return out;
}

bool ReadDataXml(std::string& text, int connectLines, DocumentContent& content, std::wstring& error)
{
    try {
        // The limits hold the whole text to what the document may hold before anything is made;
        // nearly all of a large file, its points, is taken out and read on every core, the walk
        // that finds them beside the limits' own, and the rest goes through the parser.
        NodeBudget budget;
        const size_t stretch = XmlStretchBytes(text.size());
        const auto within = [&] { return XmlWithinLimitsAtOnce(text.c_str(), kMostDataXmlNesting, stretch, budget); };
        CutPoints cut;
        if (!SplitPoints(text, kMostDataXmlNesting, kMostDocumentPoints, within, cut, stretch)) {
            error = L"Read error in data.xml";
            return false;
        }
        if (!ReadTree(text, connectLines, content, error, cut)) return false;
    } catch (const std::bad_alloc&) {
        error = L"Failed to load data.xml: " + Utf8ToWide(SystemReason(ENOMEM));
        return false;
    }
    if (content.views.empty()) {
        error = L"Cannot load document without at least one view";
        return false;
    }
    for (const auto& view : content.views)
        if (view->sets.empty()) {
            error = L"Cannot load views without at least one data set";
            return false;
        }
    return true;
}
