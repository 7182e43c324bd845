// Escaping of set names for data.xml and the check of nesting and nodes that guards the parser.

#include "appcore/files/windows1252.h"
#include "appcore/files/xml_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

bool NestingWithin(const std::string& text, int limit)
{
    return XmlWithinLimits(text.c_str(), limit, [](std::string_view, size_t) { return true; });
}

// A node as the pre-scan reports it: its element name (empty for text) and attribute count.
using NodeList = std::vector<std::pair<std::string, size_t>>;

// The nodes rapidxml makes of `text`, in document order.
NodeList ParsedNodes(std::string text)
{
    rapidxml::xml_document<char> document;
    document.parse<kXmlParseFlags>(text.data());
    NodeList nodes;
    auto walk = [&](auto& self, const rapidxml::xml_node<char>* parent) -> void {
        for (auto* n = parent->first_node(); n; n = n->next_sibling()) {
            size_t attributes = 0;
            for (auto* a = n->first_attribute(); a; a = a->next_attribute()) ++attributes;
            nodes.emplace_back(n->type() == rapidxml::node_element ? n->name() : "", attributes);
            self(self, n);
        }
    };
    walk(walk, &document);
    return nodes;
}

NodeList ScannedNodes(const std::string& text)
{
    NodeList nodes;
    XmlWithinLimits(text.c_str(), 64, [&](std::string_view element, size_t attributes) {
        nodes.emplace_back(element, attributes);
        return true;
    });
    return nodes;
}

}  // namespace

TEST(EscapeXmlText, WritesOnlyAsciiWithOneReferencePerCharacter)
{
    const struct {
        std::wstring in;
        std::string out;
    } cases[] = {
        {L"", ""},
        {L"data set 1", "data set 1"},
        {L"\"&'<>", "&quot;&amp;&apos;&lt;&gt;"},
        {L"a\tb\x01", "a&#x9;b&#x1;"},                  // controls keep their references
        {L"\u00E9\u20AC", "&#xE9;&#x20AC;"},
        {L"\x7F", "\x7F"},                              // printable range as written
        {std::wstring(1, static_cast<wchar_t>(0x1F600)), "&#x1F600;"},  // one reference, no surrogate halves
        {std::wstring(1, static_cast<wchar_t>(0xD83D)), "&#xFFFD;"},     // a lone surrogate is no character
        {std::wstring(1, static_cast<wchar_t>(0x110000)), "&#xFFFD;"},
    };
    for (const auto& c : cases) EXPECT_EQ(EscapeXmlText(c.in), c.out) << c.out;
}

TEST(XmlWithinLimits, CountsElementsTheWayTheParserDescends)
{
    auto nested = [](int depth, const std::string& inner = "") {
        std::string text;
        for (int i = 0; i < depth; ++i) text += "<a>";
        text += inner;
        for (int i = 0; i < depth; ++i) text += "</a>";
        return text;
    };
    EXPECT_TRUE(NestingWithin(nested(64), 64));
    EXPECT_FALSE(NestingWithin(nested(65), 64));
    EXPECT_TRUE(NestingWithin(nested(64, "<b/><c x='/>'/>"), 64));  // empty elements add nothing
    EXPECT_FALSE(NestingWithin(nested(64, "<b x=\"/>\">"), 64));  // "/>" inside a value ends nothing

    // Deep text that the parser skips: comments, CDATA, instructions and the document type.
    const std::string skipped = "<!--" + nested(80) + "--><![CDATA[" + nested(80) + "]]><?pi " + nested(80) +
                                "?><!DOCTYPE k [<!ENTITY e '" + nested(80) + "'>]>";
    EXPECT_TRUE(NestingWithin(skipped + nested(64), 64));
    // Siblings do not add up; closing tags bring the depth back.
    std::string siblings;
    for (int i = 0; i < 200; ++i) siblings += nested(10);
    EXPECT_TRUE(NestingWithin(siblings, 64));
    // The parser stops at the first zero byte, so does the count.
    std::string cut = nested(10) + std::string(1, '\0') + nested(100);
    EXPECT_TRUE(NestingWithin(cut, 64));
    // Unclosed start tags at the end count as levels.
    std::string open;
    for (int i = 0; i < 65; ++i) open += "<a>";
    EXPECT_FALSE(NestingWithin(open, 64));
}

// A quote opens a value only right after the '=' that follows an attribute name; in a name it
// is an ordinary character and must not hide the levels behind it.
TEST(XmlWithinLimits, ReadsTagsByTheParsersGrammar)
{
    auto levels = [](const std::string& tag, int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += tag;
        return text;
    };
    const struct {
        const char* what;
        std::string xml;
        bool within;
    } cases[] = {
        {"quote in an element name", "<a\">" + levels("<a>", 300000), false},
        {"quote in an attribute name", "<a b\"c=\"d\">" + levels("<a>", 300000), false},
        {"apostrophe in an attribute name", "<a b'c='d'>" + levels("<a>", 300000), false},
        {"quote after a name without '='", "<a b \"c>" + levels("<a>", 300000), false},
        {"closing tags inside values", levels("<b x=\"</z>\">", 65), false},
        {"closing tags inside values, at the limit", levels("<b x=\"</z>\">", 64), true},
        {"blanks around '='", levels("<b x \t= '/>'>", 65), false},
        {"a value after another without a blank", levels("<b x='1'y=\"/>\">", 65), false},
        {"empty elements with values", levels("<a>", 63) + levels("<c x=\"'\" y='\"' />", 70), true},
        {"siblings", "<a>" + levels("<b/>", 70) + "</a>", true},
    };
    for (const auto& c : cases) EXPECT_EQ(NestingWithin(c.xml, 64), c.within) << c.what;
}

// The pre-scan reports exactly the nodes the parser builds, with their names and attributes:
// elements, text that is not all blanks and CDATA sections, but not the declaration,
// instructions, comments or doctype. The first node refused stops it.
TEST(XmlWithinLimits, ReportsTheNodesTheParserBuilds)
{
    const std::string texts[] = {
        "<a/>",
        "<k><a/><b x='1' y=\"2\"/></k>",
        "<k> \n\t <a/> </k>",
        "<k>text<a/>more &amp; more<b></b>\n</k>",
        "<k><![CDATA[<a/><a/>]]></k>",
        "<?xml version='1.0'?><!DOCTYPE k [<!ENTITY e '<a/>'>]><!-- <a/><a/> --><k><?pi <a/>?></k>",
        "<k><a b\"c='d' e = \"f\"/></k>",
        "<k\n><data\tpx='1'\n/></k>",
    };
    for (const std::string& text : texts) EXPECT_EQ(ScannedNodes(text), ParsedNodes(text)) << text;

    size_t taken = 0;
    EXPECT_FALSE(XmlWithinLimits("<k><a/><b/><c/></k>", 64, [&](std::string_view element, size_t) {
        ++taken;
        return element != "b";
    }));
    EXPECT_EQ(taken, 3u);
}

namespace {

// A budget of `gMostNodes` nodes and attributes together, for the check read in stretches.
size_t gMostNodes = 0;
struct NodeCount {
    size_t nodes = 0;
    bool Take(std::string_view, size_t attributes)
    {
        nodes += 1 + attributes;
        return nodes <= gMostNodes;
    }
    bool Add(const NodeCount& other)
    {
        nodes += other.nodes;
        return nodes <= gMostNodes;
    }
};

}  // namespace

// Read in stretches at once, each from a '<' that may lie inside a comment, a value or an
// instruction, the check says what it says of the whole text, for every limit.
TEST(XmlWithinLimits, ReadInStretchesJudgesAsReadWhole)
{
    const std::string texts[] = {
        "<k><a/><b x='1' y=\"2\"/></k>",
        "<k>text<a/>more &amp; more<b></b>\n</k>",
        "<?xml version='1.0'?><!DOCTYPE k [<!ENTITY e '<a><a>'>[<a>]]><!-- <a><a><a/> --><k><?pi <a><a>?><a/></k>",
        "<k><![CDATA[<a><a>]]><a x='<a>' y=\"<a>\"><a b\"c='<d>' e = \"f\"/></a></k>",
        "</a></a></a><a><a><a><a>",
        "<a><b><c><d>",
        "<k><!-- <a><a> -- ><a></k>",
        "<k><a>text</a>" + std::string(1, '\0') + "<a><a><a><a>",
        "<k x='<a><a>",
        "<k><a\n>\t<b/>\r\n<c></c></a></k>",
    };
    for (const std::string& text : texts)
        for (const int nesting : {1, 2, 3, 64})
            for (gMostNodes = 0; gMostNodes < 16; ++gMostNodes) {
                size_t nodes = 0;
                const bool whole = XmlWithinLimits(text.c_str(), nesting, [&](std::string_view, size_t attributes) {
                    nodes += 1 + attributes;
                    return nodes <= gMostNodes;
                });
                for (const size_t stretch : {1, 2, 3, 7, 1000}) {
                    NodeCount total;
                    EXPECT_EQ(XmlWithinLimitsAtOnce(text.c_str(), nesting, stretch, total), whole)
                        << text << ", nesting " << nesting << ", " << gMostNodes << " nodes, stretch " << stretch;
                }
            }
}

TEST(Windows1252, ConvertsBothWaysWithQuestionMarksForWhatItLacks)
{
    EXPECT_EQ(Windows1252ToWide("a\x80\xE9\x9F\x81"), L"a\u20AC\u00E9\u0178\u0081");
    EXPECT_EQ(WideToWindows1252(L"a\u20AC\u00E9\u0178"), "a\x80\xE9\x9F");
    EXPECT_EQ(WideToWindows1252(std::wstring(L"\u0416") + static_cast<wchar_t>(0x1F600)), "??");
}
