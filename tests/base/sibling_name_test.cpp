// The names a save makes beside a file fit a folder entry, however long the file's own name.

#include "base/files/sibling_name.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <string>

namespace {

// True when no multi-byte UTF-8 character of `text` is cut short at its end.
bool EndsOnCharacter(const std::string& text)
{
    size_t lead = text.size();
    while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xc0) == 0x80) --lead;
    if (lead == 0) return text.empty();
    const auto first = static_cast<unsigned char>(text[lead - 1]);
    const size_t length = first < 0x80 ? 1 : first >= 0xf0 ? 4 : first >= 0xe0 ? 3 : 2;
    return text.size() - (lead - 1) == length;
}

std::string Repeat(const std::string& piece, size_t times)
{
    std::string text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

TEST(SiblingName, KeepsPrefixEndingAndSuffixAndCutsTheNameAtACharacter)
{
    const std::string cjk83 = Repeat("\xe5\x9b\xbe", 83) + ".kpd";  // 253 bytes
    const std::string ascii255 = std::string(251, 'a') + ".kpd";
    const struct {
        std::string name, prefix, suffix, expected;
    } cases[] = {
        {"doc.kpd", ".", ".XXXXXX", ".doc.kpd.XXXXXX"},
        {"doc.kpd", "", ".bk12", "doc.kpd.bk12"},
        // The ending stays, so a copy still opens as what it copies.
        {ascii255, "", ".bk1", std::string(247, 'a') + ".kpd.bk1"},
        {ascii255, ".", ".XXXXXX", "." + std::string(243, 'a') + ".kpd.XXXXXX"},
        // 243 bytes are free before ".kpd"; a CJK character is 3, so 81 of them fit.
        {cjk83, ".", ".XXXXXX", "." + Repeat("\xe5\x9b\xbe", 81) + ".kpd.XXXXXX"},
        {cjk83, "", ".bk1", Repeat("\xe5\x9b\xbe", 82) + ".kpd.bk1"},
        // No ending to keep: none, one longer than an extension, or a hidden file's only dot.
        {std::string(255, 'a'), "", ".bk1", std::string(251, 'a') + ".bk1"},
        {"a." + std::string(253, 'x'), "", ".bk1", "a." + std::string(249, 'x') + ".bk1"},
        {"." + std::string(254, 'h'), "", ".bk1", "." + std::string(250, 'h') + ".bk1"},
        {"", "", ".bk1", ".bk1"},
    };
    for (const auto& c : cases) {
        const std::string fitted = FittedName(c.name, c.prefix, c.suffix);
        EXPECT_EQ(fitted, c.expected) << c.name.size() << " bytes + " << c.suffix;
        EXPECT_LE(fitted.size(), 255u);
        EXPECT_TRUE(EndsOnCharacter(fitted.substr(0, fitted.size() - c.suffix.size()))) << fitted;
    }
    EXPECT_EQ(FittedName("abcdef", "", ".s", 5), "abc.s");
    EXPECT_EQ(FittedName("abcdef.x", "", ".s", 7), "abc.x.s");
}

TEST(SiblingName, StaysInTheFilesFolder)
{
    const struct {
        std::string path, expected;
    } cases[] = {
        {"/home/user/doc.kpd", "/home/user/doc.kpd.bk3"},
        {"doc.kpd", "doc.kpd.bk3"},
        {"/doc.kpd", "/doc.kpd.bk3"},
        {"/a.b/" + std::string(255, 'x'), "/a.b/" + std::string(251, 'x') + ".bk3"},
    };
    for (const auto& c : cases) EXPECT_EQ(BackupName(c.path, 3), c.expected) << c.path;
    EXPECT_EQ(SiblingName("/home/user/doc.kpd", ".", ".XXXXXX"), "/home/user/.doc.kpd.XXXXXX");
    EXPECT_EQ(FolderOf("/home/user/doc.kpd"), "/home/user");
    EXPECT_EQ(FolderOf("/doc.kpd"), "/");
    EXPECT_EQ(FolderOf("doc.kpd"), ".");
    EXPECT_EQ(NameOf("/home/user/doc.kpd"), "doc.kpd");
    EXPECT_EQ(NameOf("doc.kpd"), "doc.kpd");
}

// The names are made on the disk beside a file whose name takes all 255 bytes.
TEST(SiblingName, ANameOfTheFullLengthStillGetsSiblings)
{
    TempFolder folder;
    const std::string longest = folder.File(Repeat("\xe5\x9b\xbe", 83) + ".kpd" + "xx");
    ASSERT_EQ(NameOf(longest).size(), 255u);
    folder.Write(NameOf(longest), std::string("content"));
    for (const std::string& sibling : {BackupName(longest, 1), BackupName(longest, 100000), SiblingName(longest, ".", ".XXXXXX")}) {
        const int fd = open(sibling.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0) << sibling << ": " << errno;
        if (fd >= 0) close(fd);
    }
}

}  // namespace

TEST(SiblingName, TemporaryCopiesAreNamedByTheFilesIdentityAndARandomPart)
{
    EXPECT_EQ(TemporaryCopyStem("plot.kpd", 0x803, 0x1f, "Ab3"), "803-1f-Ab3-plot.kpd");
    EXPECT_NE(TemporaryCopyStem("plot.kpd", 0x803, 0x1f, "Ab3"), TemporaryCopyStem("plot.kpd", 0x803, 0x20, "Ab3"));
    // Nobody can know the name before it is made.
    const std::string drawn = TemporaryCopyStem("plot.kpd", 0x803, 0x1f);
    ASSERT_EQ(drawn.size(), std::string("803-1f--plot.kpd").size() + kTemporaryCopyRandom);
    EXPECT_EQ(drawn.rfind(TemporaryCopyPrefix(0x803, 0x1f), 0), 0u);
    EXPECT_TRUE(drawn.ends_with("-plot.kpd")) << drawn;
    EXPECT_NE(drawn, TemporaryCopyStem("plot.kpd", 0x803, 0x1f));
    for (const char c : drawn.substr(7, kTemporaryCopyRandom)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << drawn;
    // A long name is cut in its stem, never the identity nor the ending, and leaves room for ".bk<n>".
    const std::string stem = TemporaryCopyStem(std::string(300, 'a') + ".png", 0x803, 0x1f);
    EXPECT_EQ(stem.rfind("803-1f-", 0), 0u);
    const std::string copy = BackupName("/tmp/" + stem, 999);
    EXPECT_LE(copy.size(), 5u + 255u);
    EXPECT_TRUE(WithoutBackupEnding(Utf8ToWide(copy)).ends_with(L"aaa.png")) << copy;
}

TEST(SiblingName, AnEndingOnlyASaveWritesIsTakenOffACopysName)
{
    struct Case { const wchar_t* path; const wchar_t* copyOf; };
    const Case cases[] = {
        {L"/d/plot.kpd.bk1", L"/d/plot.kpd"},     {L"/d/plot.png.bk999", L"/d/plot.png"},
        {L"plot.kpd.bk3", L"plot.kpd"},           {L"/d/a.bk1.bk2", L"/d/a.bk1"},  // one ending only
        {L"/d/plot.kpd.bk1000", nullptr},         {L"/d/plot.kpd.bk0", nullptr},
        {L"/d/plot.kpd.bk01", nullptr},           {L"/d/plot.kpd.bk", nullptr},
        {L"/d/plot.kpd.BK1", nullptr},            {L"/d/plot.kpd.bk1x", nullptr},
        {L"/d/plot.kpd.bk-1", nullptr},           {L"/d/old.bk1/plot.kpd", nullptr},
        {L"/d/plot.kpd.bk99999999999", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithoutBackupEnding(c.path), c.copyOf ? c.copyOf : c.path) << WideToUtf8(c.path);
    // What BackupName writes comes off again, and the copy of a name of the full length still
    // ends as the file does.
    for (const int n : {1, 42, 999}) {
        EXPECT_EQ(WithoutBackupEnding(Utf8ToWide(BackupName("/d/plot.kpd", n))), L"/d/plot.kpd") << n;
        EXPECT_TRUE(WithoutBackupEnding(Utf8ToWide(BackupName("/d/" + std::string(251, 'x') + ".kpd", n))).ends_with(L"x.kpd"));
        EXPECT_EQ(BackupNumber(NameOf(BackupName("/d/plot.kpd", n))), n);
    }
    EXPECT_EQ(BackupNumber("plot.kpd.bk1000"), 0);
    EXPECT_EQ(BackupNumber("plot.kpd"), 0);
}
