/*
 * Tests the C-source tokenizer both as the FILE-based NextCToken and as the buffered CTokenStream,
 * which must yield the same tokens. A table of inputs fixes each token's kind, text, value and
 * define name, and shows where an Error ends the run. Further tests check that the FILE is left
 * directly after each token, that ScanCInt parses like %i but rejects overflow, how MakeArrayName
 * reduces a path to an identifier, and where SkipCBlanksAndComments stops. The last test checks
 * that the stream's position matches the FILE's across refills and direct consumption from its
 * window.
 */
#include "base/files/file_access.h"
#include "imagelayer/formats/c_source.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

namespace {

// Expected token for the tables; a brace list such as {Id, "x"} leaves value 0 and defineName
// empty.
struct Tok {
    CTokenKind kind;
    std::string text;
    int value = 0;
    std::string defineName = {};

    bool operator==(const Tok& o) const
    {
        if (kind != o.kind) return false;
        if (kind == CTokenKind::Error) return true;  // text and value are undefined
        if (text != o.text || defineName != o.defineName) return false;
        // Values are defined for numbers and punctuation; a real number keeps the caller's
        // value, except a character literal, which carries its code (the tables give it non-zero).
        if (kind == CTokenKind::Integer || kind == CTokenKind::Punctuation) return value == o.value;
        // A zero on either side means any value, so table rows that give no value still match
        // real-number tokens.
        if (kind == CTokenKind::RealNumber && value && o.value) return value == o.value;
        return true;
    }
};

std::ostream& operator<<(std::ostream& os, const Tok& t)
{
    return os << "{" << static_cast<int>(t.kind) << " '" << t.text << "' " << t.value << " " << t.defineName << "}";
}

// The tokens up to the end of the file or the first Error token.
std::vector<Tok> ViaFile(FILE* f)
{
    std::vector<Tok> out;
    CTokenKind kind;
    std::string name, text;
    int value = 0;
    // A zero return ends the list; the define name is kept only for Define tokens, so other rows
    // need not name one.
    while (NextCToken(f, &kind, &name, &text, &value)) {
        out.push_back({kind, text, value, kind == CTokenKind::Define ? name : ""});
        if (kind == CTokenKind::Error) break;
    }
    return out;
}

// Collects the same list through CTokenStream, so both readers are held to one table.
std::vector<Tok> ViaStream(FILE* f)
{
    std::vector<Tok> out;
    CTokenStream stream(f);
    CToken t;
    while (stream.Next(t)) {
        out.push_back({t.kind, t.text, t.value, t.kind == CTokenKind::Define ? t.defineName : ""});
        if (t.kind == CTokenKind::Error) break;
    }
    return out;
}

constexpr auto Id = CTokenKind::Identifier;
constexpr auto Int = CTokenKind::Integer;
constexpr auto Real = CTokenKind::RealNumber;
constexpr auto Str = CTokenKind::String;
constexpr auto Err = CTokenKind::Error;
constexpr auto Punct = CTokenKind::Punctuation;
constexpr auto Def = CTokenKind::Define;

}  // namespace

TEST(NextCToken, TokenTable)
{
    struct Case {
        std::string input;
        std::vector<Tok> tokens;
    };
    // Among these rows: an unclosed comment ends input with no token, while a #define with no
    // closing line break is an Error; "1+2" is a single real-number token; 0x1FFFFFFFF keeps its
    // low 32 bits, all ones, so -1; byte 0xE9 carries -23, read as a signed char; character
    // literals are RealNumber tokens holding their code.
    const Case cases[] = {
        {"/* a */ /**/ x", {{Id, "x"}}},
        {"a/b", {{Id, "a"}, {Punct, "/", '/'}, {Id, "b"}}},
        {"// line\n x", {{Id, "x"}}},
        {"/***/y/", {{Id, "y"}, {Punct, "/", '/'}}},
        {"/* never closed", {}},
        {"#define foo_width 16 /* w */\n", {{Def, "16 /* w */", 0, "foo_width"}}},
        {"#define foo\r\n bar baz\r\n", {{Def, "bar baz", 0, "foo"}}},
        {"#define", {{Id, "#define"}}},
        {"#define foo 1", {{Err, ""}}},
        {"#define foo", {{Err, ""}}},
        {"#define 9x 1\n", {{Err, ""}}},
        {"#define f(x) 1\n", {{Err, ""}}},
        {"#defined a.b#c_1", {{Id, "#defined"}, {Id, "a.b#c_1"}}},
        {"0x1F,", {{Int, "1F", 31}, {Punct, ",", ','}}},
        {"0x,", {{Err, ""}}},
        {"0x1Fg", {{Err, ""}}},
        {"017", {{Int, "017", 15}}},
        {"7", {{Int, "7", 7}}},
        {"1.5f 2e3 1+2", {{Real, "1.5f"}, {Real, "2e3"}, {Real, "1+2"}}},
        {"12abc", {{Int, "12", 12}, {Id, "abc"}}},
        {"1x", {{Err, ""}}},
        {".", {{Real, "."}}},
        {"\"a\\tb\\x41\\101\"", {{Str, "a\tbAA"}}},
        {"\"q\\\"\\'\\\\\\z\\n\\r\"", {{Str, "q\"'\\z\n\r"}}},
        {"\"\\x\"", {{Str, std::string(1, '\0')}}},
        {"\"line\nbreak\"", {{Str, "line\nbreak"}}},
        {"\"open", {{Err, ""}}},
        {"\"open\\", {{Err, ""}}},
        // escapes of any length keep their low 8 bits
        {"\"\\x123456789abcdef0123\"", {{Str, "\x23"}}},
        {"\"\\7777777777777777777777\"", {{Str, "\xff"}}},
        // integers beyond int: decimal and octal become real numbers, hexadecimal wraps
        {"2147483647 2147483648", {{Int, "2147483647", INT_MAX}, {Real, "2147483648"}}},
        {"99999999999999999999 0777777777777", {{Real, "99999999999999999999"}, {Real, "0777777777777"}}},
        {"0x1FFFFFFFF", {{Int, "1FFFFFFFF", -1}}},
        // bytes outside ASCII and control bytes are punctuation of their own
        {"\xe9\x01\f", {{Punct, "\xe9", -23}, {Punct, "\x01", 1}, {Punct, "\f", '\f'}}},
        {"'a' '\\n' '\\''", {{Real, "a", 'a'}, {Real, "\n", '\n'}, {Real, "'", '\''}}},
        {"''", {{Err, ""}}},
        {"'ab'", {{Err, ""}}},
        {"'a", {{Err, ""}}},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        const std::wstring path = folder.Write("t.c", c.input);
        // Binary mode keeps \r\n as written, so the CRLF define row sees both bytes.
        FilePtr f(std::fopen(folder.Path("t.c").string().c_str(), "rb"));
        ASSERT_TRUE(f);
        EXPECT_EQ(ViaFile(f.get()), c.tokens) << c.input;
        // Rewinding lets the stream read the same bytes from the start.
        std::rewind(f.get());
        EXPECT_EQ(ViaStream(f.get()), c.tokens) << c.input;
    }
}

TEST(NextCToken, LeavesTheFileDirectlyAfterEachToken)
{
    TempFolder folder;
    folder.Write("t.c", "12abc a/b #define w 1\nz");
    FilePtr f(std::fopen(folder.Path("t.c").string().c_str(), "rb"));
    CTokenKind kind;
    std::string name, text;
    int value = 0;
    // "12" ends at 2 and "abc" at 5 with nothing after them consumed; the define starting at 10
    // runs through its newline, so the next read begins at 22 and "z" ends at 23.
    const long expected[] = {2, 5, 7, 8, 9, 22, 23};
    for (long position : expected) {
        ASSERT_EQ(NextCToken(f.get(), &kind, &name, &text, &value), 1);
        EXPECT_EQ(std::ftell(f.get()), position) << text;
    }
    // Seeding the text shows that the end-of-input call leaves its outputs alone.
    text = "kept";
    EXPECT_EQ(NextCToken(f.get(), &kind, &name, &text, &value), 0);
    EXPECT_EQ(text, "kept") << "nothing changes at the end";
}

TEST(ScanCInt, ReadsLikePercentIWithoutOverflow)
{
    struct Case { const char* text; bool ok; int value; };
    // As with %i, 0x means hexadecimal and a leading 0 means octal, so "09" reads the 0 and stops.
    // Leading blanks are skipped and trailing text is ignored. 2147483648 and 0xFFFFFFFF exceed
    // int and fail, unlike the tokenizer, which wraps hexadecimal.
    const Case cases[] = {
        {" 16 /* w */", true, 16}, {"0x10", true, 16}, {"010", true, 8}, {"-5", true, -5},
        {"+7", true, 7}, {"09", true, 0}, {"2147483647", true, INT_MAX}, {"-2147483648", true, INT_MIN},
        {"2147483648", false, 0}, {"0xFFFFFFFF", false, 0}, {"abc", false, 0}, {"", false, 0}, {"-", false, 0},
    };
    for (const Case& c : cases) {
        int v = 0;
        EXPECT_EQ(ScanCInt(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(MakeArrayName, FileNameReducedToAnIdentifier)
{
    struct Case { const wchar_t* path; ArrayNameFormat format; const wchar_t* name; };
    // The folder and everything from the first dot are dropped, along with any character that is
    // not an ASCII letter, digit or underscore; a leading digit gets an underscore, and an empty
    // result becomes the format's name in capitals.
    const Case cases[] = {
        {L"C:\\pics\\my-icon 2.xpm", ArrayNameFormat::Xpm, L"myicon2"},
        {L"C:\\pics\\.xbm", ArrayNameFormat::Xbm, L"XBM"},
        {L"C:\\pics\\.xpm", ArrayNameFormat::Xpm, L"XPM"},
        {L"a.b.c", ArrayNameFormat::Xbm, L"a"},
        {L"pics/icons/pic.xbm", ArrayNameFormat::Xbm, L"pic"},
        {L"2pic.xbm", ArrayNameFormat::Xbm, L"_2pic"},
        {L"/tmp/B\u00e4r_1.xpm", ArrayNameFormat::Xpm, L"Br_1"},
    };
    for (const Case& c : cases) EXPECT_EQ(MakeArrayName(c.path, c.format), c.name) << c.path;
}

// The readers' fast paths skip what the tokenizer skips, and leave a cut comment to it.
TEST(SkipCBlanksAndComments, StopsWhereTheNextTokenStarts)
{
    const struct { std::string text; size_t stop; } cases[] = {
        {"", 0},
        {" \t\r\nx", 4},
        {"/* a */ x", 8},
        {"/*/ x */y", 8},
        {"/**/ /* b */\t// c\n\r\nz", 20},
        {"// c\n x", 6},
        {"/* cut", 0},
        {" /* a */ /* cut *", 9},
        {"// cut", 0},
        {" /", 1},
        {"/x", 0},
        {"1/* a */", 0},
    };
    for (const auto& c : cases) {
        const char* begin = c.text.data();
        EXPECT_EQ(SkipCBlanksAndComments(begin, begin + c.text.size()) - begin, static_cast<ptrdiff_t>(c.stop)) << c.text;
    }
}

// The stream's position is the file position the tokens reached, also across refills, a grown
// window, a window whose unread tail moved to the buffer's start, and what a fast path consumed.
TEST(CTokenStream, PositionFollowsTokensWindowsAndConsume)
{
    std::string text;
    // 60000 units of 7 bytes make 420000 bytes; each unit yields three tokens: 12, ab and the
    // comma.
    for (int i = 0; i < 60000; ++i) text += "12 ab, ";  // six buffers' worth
    TempFolder folder;
    folder.Write("t.c", text);
    const struct {
        const char* name;
        size_t (*want)(int token);
    } cases[] = {
        {"a window that grows each time", [](int i) { return size_t{100000} + static_cast<size_t>(i); }},
        {"a window of one size", [](int) { return size_t{100000}; }},
    };
    for (const auto& c : cases) {
        FilePtr viaStream(std::fopen(folder.Path("t.c").string().c_str(), "rb"));
        FilePtr viaFile(std::fopen(folder.Path("t.c").string().c_str(), "rb"));
        CTokenStream stream(viaStream.get());
        CToken token;
        CTokenKind kind;
        std::string name, tokenText;
        int value = 0;
        for (int i = 0; stream.Next(token); ++i) {
            ASSERT_EQ(NextCToken(viaFile.get(), &kind, &name, &tokenText, &value), 1) << c.name;
            ASSERT_EQ(stream.Position(), static_cast<uint64_t>(std::ftell(viaFile.get()))) << c.name << ", " << i;
            // Every 5000th token, up to 700 bytes are consumed from the window and the FILE is
            // moved by the same amount; 700 is a multiple of 7, so both readers resume at the same
            // point in the repeating unit and later tokens still pair up.
            if (i % 5000 == 4999) {
                const std::string_view window = stream.Window(c.want(i));
                // Near the end the window can hold fewer than 700 bytes, so only what it holds is
                // consumed.
                const size_t skip = std::min<size_t>(window.size(), 7 * 100);
                stream.Consume(skip);
                std::fseek(viaFile.get(), static_cast<long>(skip), SEEK_CUR);
                ASSERT_EQ(stream.Position(), static_cast<uint64_t>(std::ftell(viaFile.get()))) << c.name << ", " << i;
            }
        }
        // At end of input the position equals the file's full size.
        EXPECT_EQ(stream.Position(), text.size()) << c.name;
    }
}
