// Escaping of set names for data.xml and the nesting check that guards the parser.

#include "app/files/windows1252.h"
#include "app/files/xml_text.h"

#include <gtest/gtest.h>

#include <string>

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

TEST(XmlNestingWithin, CountsElementsTheWayTheParserDescends)
{
    auto nested = [](int depth, const std::string& inner = "") {
        std::string text;
        for (int i = 0; i < depth; ++i) text += "<a>";
        text += inner;
        for (int i = 0; i < depth; ++i) text += "</a>";
        return text;
    };
    EXPECT_TRUE(XmlNestingWithin(nested(64).c_str(), 64));
    EXPECT_FALSE(XmlNestingWithin(nested(65).c_str(), 64));
    EXPECT_TRUE(XmlNestingWithin(nested(64, "<b/><c x='/>'/>").c_str(), 64));  // empty elements add nothing
    EXPECT_FALSE(XmlNestingWithin(nested(64, "<b x=\"/>\">").c_str(), 64));  // "/>" inside a value ends nothing

    // Deep text that the parser skips: comments, CDATA, instructions and the document type.
    const std::string skipped = "<!--" + nested(80) + "--><![CDATA[" + nested(80) + "]]><?pi " + nested(80) +
                                "?><!DOCTYPE k [<!ENTITY e '" + nested(80) + "'>]>";
    EXPECT_TRUE(XmlNestingWithin((skipped + nested(64)).c_str(), 64));
    // Siblings do not add up; closing tags bring the depth back.
    std::string siblings;
    for (int i = 0; i < 200; ++i) siblings += nested(10);
    EXPECT_TRUE(XmlNestingWithin(siblings.c_str(), 64));
    // The parser stops at the first zero byte, so does the count.
    std::string cut = nested(10) + std::string(1, '\0') + nested(100);
    EXPECT_TRUE(XmlNestingWithin(cut.c_str(), 64));
    // Unclosed start tags at the end count as levels.
    std::string open;
    for (int i = 0; i < 65; ++i) open += "<a>";
    EXPECT_FALSE(XmlNestingWithin(open.c_str(), 64));
}

// A quote opens a value only right after the '=' that follows an attribute name; in a name it
// is an ordinary character and must not hide the levels behind it.
TEST(XmlNestingWithin, ReadsTagsByTheParsersGrammar)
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
    for (const auto& c : cases) EXPECT_EQ(XmlNestingWithin(c.xml.c_str(), 64), c.within) << c.what;
}

TEST(Windows1252, ConvertsBothWaysWithQuestionMarksForWhatItLacks)
{
    EXPECT_EQ(Windows1252ToWide("a\x80\xE9\x9F\x81"), L"a\u20AC\u00E9\u0178\u0081");
    EXPECT_EQ(WideToWindows1252(L"a\u20AC\u00E9\u0178"), "a\x80\xE9\x9F");
    EXPECT_EQ(WideToWindows1252(std::wstring(L"\u0416") + static_cast<wchar_t>(0x1F600)), "??");
}
