// data.xml: the exact text written for a fixed model, and the reader's rules and refusals.

#include "appcore/files/data_xml.h"
#include "appcore/files/data_xml_lines.h"
#include "appcore/values/c_numbers.h"
#include "appcore/scanning/scan_window.h"
#include "tests/appcore/document_fixtures.h"
#include "tests/support/scoped_locale.h"
#include "appcore/files/xml_text.h"

#include <rapidxml/rapidxml.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <limits>
#include <string>
#include <string_view>

namespace {

struct XmlResult {
    bool ok = false;
    std::wstring error;
    DocumentContent content;
};

XmlResult Read(std::string xml, int connectLines = 0)
{
    XmlResult r;
    r.ok = ReadDataXml(xml, connectLines, r.content, r.error);
    return r;
}

// `count` copies of `part`.
std::string Repeat(const std::string& part, size_t count)
{
    std::string text;
    text.reserve(part.size() * count);
    for (size_t i = 0; i < count; ++i) text += part;
    return text;
}

// A document around `viewBody` (the inside of one view element) and an optional docinfo.
std::string Doc(const std::string& viewBody, const std::string& docinfo =
                    "<docinfo width=\"10\" height=\"10\" bgColor=\"#FFFFFF\" cropW=\"0\" cropH=\"0\" />")
{
    return "<?xml version=\"1.0\"?>\n<koptra>\n" + docinfo + "\n<view>" + viewBody + "</view>\n</koptra>\n";
}

const std::string kSet = "<dataset name=\"s\" current=\"TRUE\"/>";

// A document with every line in the writer's shape, around `body`, the inside of its view.
std::string Shaped(const std::string& body)
{
    return "<?xml version=\"1.0\" standalone=\"yes\"?>\n<koptra>\n <docinfo width=\"10\" height=\"10\" bgColor=\"#FFFFFF\" "
           "cropW=\"0\" cropH=\"0\" autoWinSize=\"0\" />\n <view>\n" + body + " </view>\n</koptra>\n";
}

// `text` with a zero byte in place of the first `at`.
std::string CutAt(std::string text, const char* at)
{
    text[text.find(at)] = '\0';
    return text;
}

// The first line where `text` parts from `expected`, both sides; empty when they agree. A
// failure names the value at fault, where gtest's diff of two texts of 100,000 lines each would
// take more memory than the machine has.
std::string FirstDifferentLine(std::string_view text, std::string_view expected)
{
    const auto at = static_cast<size_t>(std::mismatch(text.begin(), text.end(), expected.begin(), expected.end()).first -
                                        text.begin());
    if (at == text.size() && at == expected.size()) return {};
    const size_t start = at == 0 ? 0 : expected.rfind('\n', at - 1) + 1;  // npos + 1 is 0
    auto line = [start](std::string_view t) { return std::string(t.substr(start, t.find('\n', start) - start)); };
    return "wrote \"" + line(text) + "\" where \"" + line(expected) + "\" was expected";
}

// A text's points and each view's flags, or its parser's error, as the parser alone reads them
// into a tree (the reader's road before points were taken out of the text): the reference.
std::string ParsedPoints(std::string text)
{
    const size_t length = std::strlen(text.c_str());
    const std::string original = text;
    rapidxml::xml_document<char> document;
    try {
        document.parse<kXmlParseFlags>(text.data());
    } catch (const rapidxml::parse_error& e) {
        const auto at = static_cast<size_t>(e.where<char>() - text.data());
        return "Read error on line " + std::to_string(1 + std::count(original.begin(), original.begin() + std::min(at, length), '\n')) +
               " in data.xml";
    }
    const rapidxml::xml_node<char>* root = document.first_node("koptra");
    if (!root) return "Read error in data.xml; no koptra node";
    std::ostringstream out;
    auto children = [](const rapidxml::xml_node<char>* parent, const char* name) {
        std::vector<const rapidxml::xml_node<char>*> nodes;
        for (auto* n = parent->first_node(); n; n = n->next_sibling())
            if (n->type() == rapidxml::node_element && std::strcmp(n->name(), name) == 0) nodes.push_back(n);
        return nodes;
    };
    for (const auto* view : children(root, "view")) {
        std::string flags;
        out << "view";
        for (const auto* set : children(view, "dataset")) {
            bool current = false;
            for (auto* a = set->first_attribute(); a; a = a->next_attribute())
                current |= std::strcmp(a->name(), "current") == 0 && std::strcmp(a->value(), "TRUE") == 0;
            std::string setFlags;
            out << "\nset:";
            for (const auto* data : children(set, "data")) {
                DataPoint p;
                uint8_t selected = 0;
                for (auto* a = data->first_attribute(); a; a = a->next_attribute()) ReadPointAttribute(a->name(), a->value(), p, selected);
                out << ' ' << p.px << ' ' << p.py << ' ' << std::hex << std::bit_cast<uint64_t>(p.dx) << ' '
                    << std::bit_cast<uint64_t>(p.dy) << std::dec;
                setFlags += char('0' + selected);
            }
            if (current) flags = setFlags;
        }
        out << "\nselected " << flags << '\n';
    }
    return out.str();
}

// The same of what ReadDataXml read: its parser's error, or the points and flags it read.
std::string ReadPoints(const std::string& text)
{
    const XmlResult r = Read(text);
    if (r.error.starts_with(L"Read error")) return std::string(r.error.begin(), r.error.end());
    std::ostringstream out;
    for (const auto& view : r.content.views) {
        out << "view";
        for (const DataSet& set : view->sets) {
            out << "\nset:";
            for (const DataPoint& p : set.points)
                out << ' ' << p.px << ' ' << p.py << ' ' << std::hex << std::bit_cast<uint64_t>(p.dx) << ' '
                    << std::bit_cast<uint64_t>(p.dy) << std::dec;
        }
        out << "\nselected ";
        for (uint8_t f : view->selected) out << char('0' + f);
        out << '\n';
    }
    return out.str();
}

// How many points SplitPoints takes out of `text`.
size_t Taken(std::string text)
{
    CutPoints cut;
    EXPECT_TRUE(SplitPoints(text, 64, kMostDocumentPoints, [] { return true; }, cut, kLeastXmlStretchBytes));
    return cut.points;
}

// All SplitPoints makes of `text`: the rest, and each set taken with its points and flags.
std::string SplitOf(std::string text, int nesting, size_t most, size_t stretch)
{
    CutPoints cut;
    SplitPoints(text, nesting, most, [] { return true; }, cut, stretch);
    std::ostringstream out;
    out << text << "\n" << cut.points << " points";
    for (const CutPoints::Set& set : cut.sets) {
        out << "\nset at " << set.nameOffset << ':';
        for (size_t i = 0; i < set.points.size(); ++i)
            out << ' ' << set.points[i].px << ' ' << set.points[i].py << ' ' << std::bit_cast<uint64_t>(set.points[i].dx)
                << ' ' << std::bit_cast<uint64_t>(set.points[i].dy) << ' ' << int(set.selected[i]);
    }
    return out.str();
}

}  // namespace

TEST(DataXml, WritesTheFixedModelByteForByteWhateverTheLocale)
{
    const auto views = TwoWindows();
    EXPECT_EQ(WriteDataXml(FixedDocInfo(), Pointers(views)), kTwoWindowsXml);
    KOPTRA_GERMAN_NUMBERS(german);
    EXPECT_EQ(WriteDataXml(FixedDocInfo(), Pointers(views)), kTwoWindowsXml);
}

TEST(DataXml, ReadsBackWhatItWrote)
{
    const XmlResult r = Read(kTwoWindowsXml);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.content.hasDocInfo);
    EXPECT_EQ(r.content.info.width, 320);
    EXPECT_EQ(r.content.info.bgColor, 0x0000FFu);
    EXPECT_EQ(r.content.info.cropW, 5);
    EXPECT_EQ(r.content.info.cropH, 7);
    EXPECT_EQ(r.content.info.autoWinSize, 9);
    ASSERT_EQ(r.content.views.size(), 2u);

    const auto written = TwoWindows();
    for (size_t i = 0; i < 2; ++i) {
        const ViewSnapshot& in = *written[i];
        const ViewSnapshot& out = *r.content.views[i];
        EXPECT_EQ(out.name, L"storage");
        EXPECT_EQ(out.axisSet, in.axisSet);
        EXPECT_EQ(out.mode, in.mode);
        EXPECT_EQ(out.connect, in.connect);
        EXPECT_EQ(out.windowSize, in.windowSize);
        EXPECT_EQ(out.markers, in.markers);
        if (in.axisSet) {
            EXPECT_EQ(out.transform, in.transform);
        }
        EXPECT_EQ(out.currentSet, in.currentSet);
        EXPECT_EQ(out.selected, in.selected);
        ASSERT_EQ(out.sets.size(), in.sets.size());
        for (size_t s = 0; s < in.sets.size(); ++s) {
            EXPECT_EQ(out.sets[s].name, in.sets[s].name);
            ASSERT_EQ(out.sets[s].points.size(), in.sets[s].points.size());
            for (size_t p = 0; p < in.sets[s].points.size(); ++p) {
                EXPECT_EQ(out.sets[s].points[p].px, in.sets[s].points[p].px);
                EXPECT_NEAR(out.sets[s].points[p].dx, in.sets[s].points[p].dx, 1e-12);
            }
        }
    }
    // Digits not yet determined (-1) come back as 0.
    EXPECT_EQ(r.content.views[1]->numsigx, 0);
    EXPECT_EQ(r.content.views[0]->numsigy, 4);
    // A view without a transformation element keeps its defaults, connect the setting's.
    EXPECT_EQ(r.content.views[1]->transform, AxisTransformation {});
}

TEST(DataXml, RefusesWithTheMessageOfTheFirstFault)
{
    const std::string bad = "\n<koptra>\n<view><dataset name=\"a\" current=\"TRUE\"></view>\n";
    std::string deep = "<koptra><view>" + kSet;
    for (int i = 0; i < 65; ++i) deep += "<a>";
    for (int i = 0; i < 65; ++i) deep += "</a>";
    deep += "</view></koptra>";
    // Tags the nesting check once read past: a quote in a name hid every level behind it.
    auto nested = [](const std::string& first, const std::string& tag, int depth) {
        std::string xml = "<koptra><view>" + kSet + first;
        for (int i = 0; i < depth; ++i) xml += tag;
        return xml;
    };
    const struct {
        const char* what;
        std::string xml;
        const wchar_t* error;
    } cases[] = {
        {"width 0", Doc(kSet, "<docinfo width=\"0\" height=\"1\" bgColor=\"1\" cropW=\"0\" cropH=\"0\"/>"),
         L"Invalid data for width argument of docinfo node"},
        {"width beyond int", Doc(kSet, "<docinfo width=\"99999999999\" height=\"1\" bgColor=\"1\" cropW=\"0\" cropH=\"0\"/>"),
         L"Invalid data for width argument of docinfo node"},
        {"height text", Doc(kSet, "<docinfo width=\"1\" height=\"x\" bgColor=\"1\" cropW=\"0\" cropH=\"0\"/>"),
         L"Invalid data for height argument of docinfo node"},
        {"bgColor #GG", Doc(kSet, "<docinfo width=\"1\" height=\"1\" bgColor=\"#GG\" cropW=\"0\" cropH=\"0\"/>"),
         L"Invalid data for bgColor argument of docinfo node"},
        {"cropW empty", Doc(kSet, "<docinfo width=\"1\" height=\"1\" bgColor=\"1\" cropW=\"\" cropH=\"0\"/>"),
         L"Invalid data for cropW argument of docinfo node"},
        {"an invalid value wins over a missing one", Doc(kSet, "<docinfo cropH=\"q\"/>"),
         L"Invalid data for cropH argument of docinfo node"},
        {"cropH missing", Doc(kSet, "<docinfo width=\"1\" height=\"1\" bgColor=\"1\" cropW=\"0\"/>"),
         L"Missing cropH attribute to docinfo node"},
        {"the last missing one is named", Doc(kSet, "<docinfo cropW=\"0\" cropH=\"0\"/>"),
         L"Missing bgColor attribute to docinfo node"},
        {"third line broken", "<?xml version=\"1.0\"?>\n<koptra>\n<view <dataset/></view>\n</koptra>\n",
         L"Read error on line 3 in data.xml"},
        {"no end", bad, L"Read error on line 4 in data.xml"},
        // The parser ends names with zeros and shortens values it resolves: the lines are those
        // of the text as it was.
        {"lines the parser rewrote before the fault",
         "<koptra\n><view\n><dataset\nname=\"&amp;\n\"\ncurrent\n=\"TRUE\"/></view\n>\n<a <b/>\n</koptra>",
         L"Read error on line 9 in data.xml"},
        {"reference beyond U+10FFFF", Doc("<dataset name=\"&#x110000;\"/>"), L"Read error on line 4 in data.xml"},
        {"cut by a zero byte", Doc(kSet).replace(30, 1, 1, '\0'), L"Read error on line 2 in data.xml"},
        {"no koptra root", "<kpd><view>" + kSet + "</view></kpd>", L"Read error in data.xml; no koptra node"},
        {"root named in another case", "<Koptra><view>" + kSet + "</view></Koptra>",
         L"Read error in data.xml; no koptra node"},
        {"no view", "<koptra><docinfo width=\"1\" height=\"1\" bgColor=\"1\" cropW=\"0\" cropH=\"0\"/></koptra>",
         L"Cannot load document without at least one view"},
        {"a view without sets", "<koptra><view>" + kSet + "</view><view><format/></view></koptra>",
         L"Cannot load views without at least one data set"},
        {"marker value before its axis", Doc("<viewinfo axisCount=\"2\"/><axisinfo pixX=\"3\" axis=\"1\"/>" + kSet),
         L"Missing axis attribute for axisinfo tag"},
        {"nesting deeper than 64", deep, L"Read error in data.xml"},
        {"deep behind a quote in an element name", nested("<a\">", "<a>", 300000), L"Read error in data.xml"},
        {"deep behind a quote in an attribute name", nested("<a b\"c=\"d\">", "<a>", 300000), L"Read error in data.xml"},
        {"closing tags inside values", nested("", "<b x=\"</z>\">", 64), L"Read error in data.xml"},
    };
    for (const auto& c : cases) {
        const XmlResult r = Read(c.xml);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.error, c.error) << c.what;
    }
}

TEST(DataXml, ClampsAndDefaultsWhatItReads)
{
    const std::string view =
        "<viewinfo axisSet=\"true\" useSepAxes=\"TRUE\" axisCount=\"9\" mode=\"7\" connect=\"yes\" windowSize=\"0\"/>"
        "<axisinfo axis=\"5\" pixX=\"1\"/>"                  // beyond the four markers: ignored
        "<axisinfo axis=\"2\" pixX=\" 12abc\" pixY=\"99999999999\" valX=\"0,5\" valY=\"nan\"/>"
        "<transformation A1=\"2\" A5=\"9\" B=\"9\" AB=\"9\" logx=\"TRUE\" logy=\"FALSE\"/>"
        "<format numsigx=\"-1\" numsigy=\"6\"/>"
        "<dataset><data px=\"3\" py=\"4\" dx=\"-inf\" dy=\"1e400\" selected=\"TRUE\"/><data/><unknown/></dataset>"
        "<dataset name=\"b\" current=\"TRUE\"><data selected=\"TRUE\"/><data selected=\"FALSE\"/></dataset>";
    const XmlResult r = Read(Doc(view, "<docinfo autoWinSize=\"5000\" width=\"2\" height=\"3\" bgColor=\"FFFFFF\" cropW=\"-4\" cropH=\"0\"/>"), 1);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.content.info.bgColor, 0xFFFFFFu);  // without '#' as with it
    EXPECT_EQ(r.content.info.cropW, -4);
    EXPECT_EQ(r.content.info.autoWinSize, kMaxScanWindow);  // the scan window's one limit
    const ViewSnapshot& v = *r.content.views[0];
    EXPECT_EQ(v.axisSet, 0);  // only exactly "TRUE" counts
    EXPECT_EQ(v.markers.useSepAxes, 1);
    EXPECT_EQ(v.markers.axisCount, 4);
    EXPECT_EQ(v.mode, 4);
    EXPECT_EQ(v.connect, 1);  // not "TRUE": the setting's default stays
    EXPECT_EQ(v.windowSize, 1);
    EXPECT_EQ(v.markers.pixX[1], 12);  // leading blanks skipped, trailing text ignored
    EXPECT_EQ(v.markers.pixY[1], 0);   // beyond int: not read
    EXPECT_EQ(v.markers.valX[1], 0);   // a decimal comma ends the number
    EXPECT_TRUE(std::isnan(v.markers.valY[1]));
    EXPECT_EQ(v.transform.A1, 2);
    EXPECT_EQ(v.transform.logX, 1);
    EXPECT_EQ(v.numsigx, 0);
    EXPECT_EQ(v.numsigy, 6);
    ASSERT_EQ(v.sets.size(), 2u);
    EXPECT_EQ(v.sets[0].name, L"data set 0");  // named after its index until a name is given
    ASSERT_EQ(v.sets[0].points.size(), 2u);
    EXPECT_EQ(v.sets[0].points[0].px, 3);
    EXPECT_TRUE(std::isinf(v.sets[0].points[0].dx) && v.sets[0].points[0].dx < 0);
    EXPECT_TRUE(std::isinf(v.sets[0].points[0].dy));
    EXPECT_EQ(v.currentSet, 1);
    EXPECT_EQ(v.selected, (std::vector<uint8_t> {1, 0}));  // flags only of the current set

    const struct {
        const char* mode;
        int expected;
    } modes[] = {{"100", 100}, {"-3", 0}, {"3", 3}, {"5000", 4}};
    for (const auto& m : modes) {
        const XmlResult mr = Read(Doc(std::string("<viewinfo mode=\"") + m.mode + "\" windowSize=\"5000\"/>" + kSet));
        ASSERT_TRUE(mr.ok) << mr.error;
        EXPECT_EQ(mr.content.views[0]->mode, m.expected) << m.mode;
        EXPECT_EQ(mr.content.views[0]->windowSize, kMaxScanWindow);
    }
}

TEST(DataXml, ToleratesWhatTheFormatAllows)
{
    // A byte-order mark, no docinfo, unknown elements, several current sets (the last wins),
    // no current set at all.
    const XmlResult r = Read("\xEF\xBB\xBF<koptra><other/><view><dataset current=\"TRUE\"><data selected=\"TRUE\"/></dataset>"
                             "<dataset current=\"TRUE\"/></view><view><dataset/></view></koptra>");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(r.content.hasDocInfo);
    EXPECT_EQ(r.content.views[0]->currentSet, 1);
    EXPECT_TRUE(r.content.views[0]->selected.empty());
    EXPECT_EQ(r.content.views[1]->currentSet, -1);

    // Empty elements add no level, however many follow each other.
    std::string siblings;
    for (int i = 0; i < 70; ++i) siblings += "<other/>";
    const XmlResult s = Read(Doc(siblings + kSet));
    EXPECT_TRUE(s.ok) << s.error;

    KOPTRA_GERMAN_NUMBERS(german);
    const XmlResult g = Read(Doc("<dataset><data dx=\"0.5\"/></dataset>"));
    ASSERT_TRUE(g.ok) << g.error;
    EXPECT_EQ(g.content.views[0]->sets[0].points[0].dx, 0.5);
}

// Reals are "%.12g" in the "C" locale, as the C library prints them and as the program did
// through std::to_chars: a table of edges and a sweep of every kind of double.
TEST(DataXml, WritesRealsAsPercentTwelveGByteForByte)
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> values = {0.0, -0.0, 1, -1, 0.1, 1e-4, 9.99999999999949e-5, 9.9999999999995e-5, 1e-5,
                                  123456789012, 999999999999.4, 999999999999.5, 1234567890123, 0.30000000000000004,
                                  1.0000000000005, 2.0000000000015, 1e22, 1e23, 4.9e-324, 2.2250738585072014e-308,
                                  1.7976931348623157e308, inf, -inf, std::nan(""), -std::nan(""), 1.0 / 3, 2.5e-5};
    std::mt19937_64 random(57);
    for (int i = 0; i < 100000; ++i) values.push_back(std::bit_cast<double>(random()));
    for (int i = 0; i < 100000; ++i)  // 13 digits ending at a half of the 12th: the rounding's edge
        values.push_back(static_cast<double>(random() % 1000000000000ull * 10 + 5) * std::pow(10.0, int(random() % 30) - 20));
    ViewSnapshot view;
    view.sets.emplace_back(1);
    for (size_t i = 0; i + 1 < values.size(); i += 2) view.sets[0].points.emplace_back(int(i), -int(i), values[i], values[i + 1]);
    const std::string text = WriteDataXml(FixedDocInfo(), {&view});
    // The C library's text, and the program's former road through std::to_chars.
    std::string expected, former;
    {
        ScopedCNumericLocale c;
        char line[256];
        for (const DataPoint& p : view.sets[0].points) {
            std::snprintf(line, sizeof line, "   <data px=\"%d\" py=\"%d\" dx=\"%.12g\" dy=\"%.12g\" />\n", p.px, p.py, p.dx, p.dy);
            expected += line;
            former += "   <data px=\"" + std::to_string(p.px) + "\" py=\"" + std::to_string(p.py) + "\" dx=\"" +
                      FormatCDouble(p.dx, 12) + "\" dy=\"" + FormatCDouble(p.dy, 12) + "\" />\n";
        }
    }
    ASSERT_EQ(FirstDifferentLine(former, expected), "");
    const size_t first = text.find("   <data ");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(FirstDifferentLine(std::string_view(text).substr(first, expected.size()), expected), "");
}

// Every data element of a set is taken out of the text and read there, whatever form the
// parser's grammar lets it take; the rest goes through the parser. Whatever the text holds, the
// points, their flags and the parser's errors with their lines are what the parser reads alone.
TEST(DataXml, PointsTakenOutReadAsTheParserReadsThem)
{
    const std::string set = "  <dataset name=\"a\" current=\"TRUE\">\n";
    const std::string end = "  </dataset>\n";
    auto point = [](const std::string& attributes) { return "   <data " + attributes + " />\n"; };
    const std::string a = point("px=\"1\" py=\"2\" dx=\"0.5\" dy=\"-3e-07\" selected=\"TRUE\"");
    struct Case {
        const char* what;
        std::string text;
        size_t taken;  // points taken out of the text
    };
    const std::vector<Case> cases = {
        {"as written", Shaped("  <dataset name=\"empty\">\n" + end + set + a + point("px=\"3\" py=\"4\" dx=\"1\" dy=\"2\"") + end +
                              "  <dataset name=\"b\">\n" + point("px=\"5\" py=\"6\" dx=\"7\" dy=\"8\" selected=\"TRUE\"") + end),
         3},
        {"integers read in part or not at all",
         Shaped(set + point("px=\" 12\" py=\"+7\" dx=\"1\" dy=\"1\"") + point("px=\"12abc\" py=\"99999999999\" dx=\"1\" dy=\"1\"") +
                point("px=\"\" py=\"-2147483648\" dx=\"1\" dy=\"1\"") + end),
         3},
        {"every form a real may take", Shaped(set + point("px=\"1\" py=\"1\" dx=\" 2.5\" dy=\"+1.5\"") +
                                              point("px=\"1\" py=\"1\" dx=\"0x1p3\" dy=\"-infinity\"") +
                                              point("px=\"1\" py=\"1\" dx=\"nan(123)\" dy=\"-nan\"") +
                                              point("px=\"1\" py=\"1\" dx=\"1e400\" dy=\"1e-400\"") +
                                              point("px=\"1\" py=\"1\" dx=\"4e-320\" dy=\".5\"") +
                                              point("px=\"1\" py=\"1\" dx=\"1.5e+\" dy=\"1,5\"") +
                                              point("px=\"1\" py=\"1\" dx=\"abc\" dy=\"\"") +
                                              point("px=\"1\" py=\"1\" dx=\"123456789012345678901234567890\" dy=\"0.1000000000000000055511151231257827\"") + end),
         8},
        {"attributes in any order, twice, flags other than TRUE, six of them",
         Shaped(set + point("dy=\"1\" dx=\"2\" py=\"3\" px=\"4\" px=\"x\"") + point("selected=\"true\" px=\"1\"") +
                point("selected=\"FALSE\"") + point("q=\"1\"") + "   <data/>\n" +
                point("px=\"1\" py=\"1\" dx=\"1\" dy=\"1\" selected=\"TRUE\" z=\"0\"") + end),
         6},
        {"references in values", Shaped(set + point("px=\"&#49;\" py=\"&#x32;3\" dx=\"1&amp;2\" dy=\"&#1a;\"") +
                                        point("px=\"&#x2D;&#x37;\" py=\"&lt;\" dx=\"4&gt;\" dy=\"&quot;&apos;\" selected=\"TRU&#69;\"") +
                                        point("px=\"1&#0;2\" py=\"&#x000000000000000000000031;\" dx=\"&unknown;1\" dy=\"&#x10000000000000031;\"") + end),
         3},
        {"blanks, quotes and breaks inside tags",
         Shaped(set + "   <data\tpx = '5'\r\n py=\n\"6\"\tdx='\"'\n\n/>\r\n" + "<data px='a>b' py=\"a'b<c\"/><data\npx=\"7\"/>\n" + end), 3},
        {"points with contents", Shaped(set + "   <data px=\"1\"></data>\n   <data px=\"2\"> \t\n</other  >\n" +
                                        "   <data px=\"3\">text &lt; <!-- c --><x a=\"1\"><data px=\"9\"/></x><![CDATA[<z>]]><?p?></data>\n" +
                                        "   <data px=\"4\"><dataset name=\"in\"><data px=\"8\"/></dataset></data>\n" + end),
         4},
        {"comments, instructions, sections, document types and text between points",
         Shaped(set + "<!-- <data px=\"9\"/> -->" + point("px=\"1\"") + "<?pi <data px=\"9\"/> ?><!---->" + point("px=\"2\"") +
                "<![CDATA[<data px=\"9\"/>]]>\n<!DOCTYPE x [<!ENTITY a \"<data px='9'/>\">[]]>\n<!other <data px=\"9\">\n" +
                "some &amp; text <?xml version=\"1.0\"?>" + point("px=\"3\"") + "&#x41;" + end),
         3},
        {"a reference the points would join", Shaped(set + "   x&<data px=\"1\"/>#x110000; y&a<data px=\"2\"/>mp;\n" + end), 2},
        {"points outside a set", Shaped(point("px=\"1\" py=\"1\" dx=\"1\" dy=\"1\"") + set + end), 0},
        {"after an empty set element", Shaped("  <dataset name=\"a\" />\n" + point("px=\"1\" py=\"1\" dx=\"1\" dy=\"1\"")), 0},
        {"inside another element of a set",
         Shaped(set + "   <group>\n" + point("px=\"1\" py=\"1\" dx=\"1\" dy=\"1\"") + "   </group>\n" + point("px=\"2\"") + end), 1},
        {"sets inside sets", Shaped(set + point("px=\"1\"") + "  <dataset name=\"b\" current=\"TRUE\">\n" + point("px=\"2\"") +
                                    end + point("px=\"3\"") + "   <note x=\"1\" />\n" + point("px=\"4\"") + end),
         4},
        {"elements named like data", Shaped(set + point("px=\"1\"").replace(4, 4, "Data") + "<data_ px=\"2\"/><dataset_><data/></x>" + end), 0},
        {"names with references", Shaped("  <dataset name=\"&#x4E2D;&amp;&lt;x\" current=\"TRUE\">\n" + point("px=\"1\"") + end), 1},
        {"a second root", Shaped(set + point("px=\"1\"") + end) + "<koptra>\n <view>\n" + set + point("px=\"9\"") + end +
                              " </view>\n</koptra>\n", 2},
        {"lines ended by CR LF, a byte order mark",
         "\xEF\xBB\xBF<koptra>\r\n <view>\r\n" + set + point("px=\"1\"") + end + " </view>\r\n</koptra>\r\n", 1},
        {"no view", "<koptra>\n <docinfo width=\"1\" />\n</koptra>\n", 0},
        // Faults: points before one are taken, the rest is left to the parser, which names the line.
        {"a reference beyond U+10FFFF in a point", Shaped(set + a + a + point("px=\"&#x110000;\"") + a + end), 2},
        {"a reference without its ';'", Shaped(set + a + point("px=\"&#49\"") + end), 1},
        {"a point without '='", Shaped(set + a + point("px \"1\"") + end), 1},
        {"a quote not closed", Shaped(set + a + point("px=\"1")), 1},
        {"a point's tag not closed", Shaped(set + a + "   <data px=\"1\" \n" + a + end), 1},
        {"a point's contents not closed", Shaped(set + a + "   <data px=\"1\">\n" + a + a), 2},
        {"a fault inside a point's contents", Shaped(set + a + "   <data px=\"1\">\n<x y/></data>\n" + a + end), 1},
        {"a bad reference in text before a point", Shaped(set + a + " &#12 " + a + end), 1},
        {"a comment not closed", Shaped(set + a + "<!-- " + a + end), 1},
        {"a document type not closed", Shaped(set + a + "<!DOCTYPE x [ [] " + a + end), 1},
        {"an end tag too many", Shaped(set + point("px=\"1\"") + end + end + end), 1},
        {"no end tags", Shaped(set + point("px=\"1\"")).substr(0, Shaped(set + point("px=\"1\"")).find(" </view>")), 1},
        {"cut by a zero byte", CutAt(Shaped(set + point("px=\"1\" py=\"1\" dx=\"1\" dy=\"1\"") + point("px=\"25\"") + end), "5"), 1},
        {"text at the top", "x<koptra/>", 0},
        {"no element name", Shaped(set + a + "   < data/>\n" + end), 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadPoints(c.text), ParsedPoints(c.text)) << c.what;
        EXPECT_EQ(Taken(c.text), c.taken) << c.what;
        // Walked in stretches from every data element on, beside one another, the text splits as
        // walked whole, also where the nesting or the points' limit stops the walk.
        for (const int nesting : {4, 5, 64})
            for (const size_t most : {size_t {1}, size_t {2}, kMostDocumentPoints}) {
                const std::string whole = SplitOf(c.text, nesting, most, kLeastXmlStretchBytes);
                for (const size_t stretch : {1, 2, 5, 16, 60})
                    EXPECT_EQ(SplitOf(c.text, nesting, most, stretch), whole)
                        << c.what << ", nesting " << nesting << ", " << most << " points, stretch " << stretch;
            }
    }
    // What the writer wrote, likewise.
    EXPECT_EQ(ReadPoints(kTwoWindowsXml), ParsedPoints(kTwoWindowsXml));
    EXPECT_EQ(Taken(kTwoWindowsXml), 4u);
}

// Points taken out of the text count against the limit as the parser's do.
TEST(DataXml, PointLinesCountAgainstTheDocumentsLimit)
{
    const std::string line = "   <data px=\"1\" />\n";
    const std::string most = Repeat(line, kMostDocumentPoints - 1);
    const std::string set = "  <dataset name=\"a\">\n";
    const XmlResult at = Read(Shaped(set + most + "  </dataset>\n" + set + line + "  </dataset>\n"));
    ASSERT_TRUE(at.ok) << at.error;
    EXPECT_EQ(at.content.views[0]->sets[0].points.size(), kMostDocumentPoints - 1);
    // One more, in the lines or as the parser reads it, is refused.
    EXPECT_EQ(Read(Shaped(set + most + line + "  </dataset>\n" + set + line + "  </dataset>\n")).error,
              L"Read error in data.xml");
    EXPECT_EQ(Read(Shaped(set + most + "  </dataset>\n" + set + line + "  </dataset>\n   <data/>\n")).error,
              L"Read error in data.xml");
}

// The largest document data.xml is sized for: a million points in one set, every one selected,
// in a view with every marker.
TEST(DataXml, AMillionPointsInOneSetStillOpen)
{
    ViewSnapshot view;
    view.axisSet = 1;
    view.markers.axisCount = 4;
    view.sets.emplace_back(1);
    view.sets[0].points.assign(1'000'000, DataPoint {1, 2, 0.5, 0.25});
    view.currentSet = 0;
    view.selected.assign(1'000'000, 1);
    const XmlResult r = Read(WriteDataXml(FixedDocInfo(), {&view}));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.content.views[0]->sets[0].points.size(), 1'000'000u);
    EXPECT_EQ(r.content.views[0]->selected.size(), 1'000'000u);
}

// Points count as points however they are written: a million bare data elements open, one more
// is refused before the parser builds anything.
TEST(DataXml, CountsPointsAndSetsAgainstTheDocumentsLimits)
{
    const std::string points = Repeat("<data/>", kMostDocumentPoints - 1);
    const XmlResult most = Read(Doc("<dataset current=\"TRUE\">" + points + "</dataset><dataset><data/></dataset>"));
    ASSERT_TRUE(most.ok) << most.error;
    EXPECT_EQ(most.content.views[0]->sets[0].points.size() + 1, kMostDocumentPoints);
    EXPECT_EQ(most.content.views[0]->selected.size() + 1, kMostDocumentPoints);
    const XmlResult past = Read(Doc("<dataset>" + points + "</dataset><dataset><data/><data/></dataset>"));
    EXPECT_FALSE(past.ok);
    EXPECT_EQ(past.error, L"Read error in data.xml");

    const std::string sets = Repeat("<dataset name=\"s\"/>", kMostDocumentSets - 1);
    EXPECT_TRUE(Read(Doc(sets + kSet)).ok);
    EXPECT_EQ(Read(Doc(sets + kSet + kSet)).error, L"Read error in data.xml");
}

// Names are what the name's dialog can hold, and all together no more than the limit; their
// characters count, not the bytes or references that write them.
TEST(DataXml, RefusesNamesBeyondTheirLimits)
{
    auto named = [](const std::string& name) { return "<dataset name=\"" + name + "\"/>"; };
    const std::string longest = Repeat("&#x20AC;", kMostSetNameLength);
    const XmlResult ok = Read(Doc(named(longest)));
    ASSERT_TRUE(ok.ok) << ok.error;
    EXPECT_EQ(ok.content.views[0]->sets[0].name, std::wstring(kMostSetNameLength, L'\u20AC'));

    const std::string fill = Repeat(named(std::string(kMostSetNameLength, 'n')), kMostDocumentNameLength / kMostSetNameLength);
    const size_t rest = kMostDocumentNameLength % kMostSetNameLength;
    const struct {
        const char* what;
        std::string view;
        bool opens;
    } cases[] = {
        {"one character too many", named(longest + "a"), false},
        {"far too long", named(std::string(4 * kMostSetNameLength + 1, 'x')), false},
        {"all names at their limit", fill + named(std::string(rest, 'n')), true},
        {"one character beyond all names' limit", fill + named(std::string(rest + 1, 'n')), false},
    };
    for (const auto& c : cases) {
        const XmlResult r = Read(Doc(c.view));
        EXPECT_EQ(r.ok, c.opens) << c.what;
        if (!c.opens) {
            EXPECT_EQ(r.error, L"Read error in data.xml") << c.what;
        }
    }
}

// What is neither a point, a set nor a view shares an allowance of twice the most views' own
// elements: a hand's comments and extra elements pass, an element bomb does not.
TEST(DataXml, BoundsTheNodesThatHoldNothing)
{
    const std::string view = "<view><viewinfo axisSet=\"TRUE\" useSepAxes=\"FALSE\" axisCount=\"4\" mode=\"2\" connect=\"TRUE\" "
                             "windowSize=\"5\"/>" + Repeat("<axisinfo axis=\"1\" pixX=\"1\" pixY=\"2\" valX=\"3\" valY=\"4\"/>", 4) +
                             "<transformation A1=\"1\" A2=\"0\" A3=\"0\" A4=\"1\" B1=\"0\" B2=\"0\" logx=\"FALSE\" logy=\"FALSE\"/>"
                             "<format numsigx=\"4\" numsigy=\"4\"/>" + kSet + "</view>";
    const std::string most = Repeat(view, kMaxDocumentViews);
    const std::string docinfo = "<docinfo width=\"1\" height=\"1\" bgColor=\"1\" cropW=\"0\" cropH=\"0\" autoWinSize=\"0\"/>";
    const std::string extra = Repeat("<note>a hand's remark</note>", 2000) + "<!--" + std::string(1 << 20, '-') + " -->";
    EXPECT_TRUE(Read("<koptra>" + docinfo + extra + most + "</koptra>").ok);
    EXPECT_EQ(Read("<koptra>" + docinfo + Repeat("<a/>", 20000) + most + "</koptra>").error, L"Read error in data.xml");
}

// kMostDataXmlBytes holds because no line is ever longer than its bound.
TEST(DataXml, WritesNoLineLongerThanItsBound)
{
    const int wide = std::numeric_limits<int>::min();
    const double longest = -2.2250738585072014e-308;
    DocInfo info {wide, wide, 0xFFFFFF, wide, wide, wide};
    ViewSnapshot view;
    view.axisSet = 1;
    view.markers.axisCount = 4;
    view.markers.useSepAxes = 1;
    view.mode = wide;
    view.windowSize = wide;
    for (int i = 0; i < 4; ++i) {
        view.markers.pixX[i] = view.markers.pixY[i] = wide;
        view.markers.valX[i] = view.markers.valY[i] = longest;
    }
    view.transform = {longest, longest, longest, longest, longest, longest, 1, 1};
    view.numsigx = view.numsigy = wide;
    const std::string empty = WriteDataXml(info, {&view});
    EXPECT_LE(empty.size(), kMostDataXmlHeadBytes + kMostDataXmlViewBytes);

    view.sets.emplace_back(0);
    view.sets[0].name = std::wstring(100, static_cast<wchar_t>(0x10FFFF));
    view.currentSet = 0;
    const std::string named = WriteDataXml(info, {&view});
    EXPECT_LE(named.size() - empty.size(), kMostDataXmlSetBytes + 100 * kMostDataXmlNameCharBytes);
    view.sets[0].points.assign(3, DataPoint {wide, wide, longest, longest});
    view.selected.assign(3, 1);
    EXPECT_LE(WriteDataXml(info, {&view}).size() - named.size(), 3 * kMostDataXmlPointBytes);
}

TEST(DataXml, RefusesMoreViewsThanWindowsCanShow)
{
    std::string xml = "<koptra>";
    for (size_t i = 0; i < kMaxDocumentViews; ++i) xml += "<view><dataset/></view>";
    EXPECT_TRUE(Read(xml + "</koptra>").ok);
    const XmlResult r = Read(xml + "<view><dataset/></view></koptra>");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, L"Read error in data.xml");
}
