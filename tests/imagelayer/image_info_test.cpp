/*
 * Checks the text report DescribeImageFile builds for a path, and the two formatters behind its
 * size and time lines. A report is a set of CRLF-terminated lines: name, size, both times, image
 * type, then whatever the type's describer adds. Missing paths, folders and special files stop
 * after the name with one reason line. The local helpers split reports into lines, make
 * multi-gigabyte files without writing data, and supply a codec lookup with no GIF describer.
 */
#include "imagelayer/image_info.h"

#include "imagelayer/codec_table.h"
#include "imagelayer/formats/bmp_codec.h"

#include "tests/support/scoped_locale.h"
#include "tests/support/fifo_watchdog.h"
#include "tests/support/temp_folder.h"
#include "tests/support/image_path_writers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Splits at each \r\n and drops the separators. Text after the last \r\n is not returned but fails
// the expectation below, so an unterminated final line is caught. Empty text gives an empty
// vector.
std::vector<std::wstring> Lines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    size_t start = 0;
    for (size_t end; (end = text.find(L"\r\n", start)) != std::wstring::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "every line ends in \\r\\n";
    return lines;
}

std::wstring SparseFile(const TempFolder& folder, const std::string& name, off_t size)
{
    // ftruncate grows the empty new file to size without writing bytes, so the full size is
    // reported while most filesystems store it sparsely.
    const int fd = open(folder.Path(name).c_str(), O_CREAT | O_WRONLY, 0644);
    EXPECT_EQ(ftruncate(fd, size), 0);
    close(fd);
    return folder.WidePath(name);
}

}  // namespace

TEST(ImageInfo, SizeLineGroupsDigitsAndScales)
{
    struct Case { uint64_t size; const wchar_t* line; };
    // Up to 800 bytes no scale is shown. From 801 the size is divided by 1024 (801 gives 0.78,
    // printed 0.8 kb); above 800000 it is divided by 1048576 (800001 gives 0.8 Mb). 4294967296,
    // the first size past 32 bits, gets the very-large line.
    const Case cases[] = {
        {0, L"file size: 0 bytes\r\n"},
        {800, L"file size: 800 bytes\r\n"},
        {801, L"file size: 801 bytes (0.8 kb)\r\n"},
        {12345, L"file size: 12.345 bytes (12.1 kb)\r\n"},
        {512000, L"file size: 512.000 bytes (500.0 kb)\r\n"},
        {800000, L"file size: 800.000 bytes (781.2 kb)\r\n"},
        {800001, L"file size: 800.001 bytes (0.8 Mb)\r\n"},
        {1000000000, L"file size: 1.000.000.000 bytes (953.7 Mb)\r\n"},
        {3000000000, L"file size: 3.000.000.000 bytes (2861.0 Mb)\r\n"},
        {4294967295, L"file size: 4.294.967.295 bytes (4096.0 Mb)\r\n"},
        {4294967296, L"very large file\r\n"},
        {5ull << 30, L"very large file\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatFileSizeLine(c.size), c.line) << c.size;

    // German uses a decimal comma, so these lines show the output keeps dot grouping and a decimal
    // point whatever the locale.
    ScopedLocale german(LC_ALL, "de_DE.UTF-8");
    if (!german.ok()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    EXPECT_EQ(FormatFileSizeLine(512000), L"file size: 512.000 bytes (500.0 kb)\r\n");
    EXPECT_EQ(FormatFileSizeLine(1000000000), L"file size: 1.000.000.000 bytes (953.7 Mb)\r\n");
}

TEST(ImageInfo, FileTimeFollowsLcTime)
{
    const auto time = std::chrono::system_clock::from_time_t(1700000000);
    std::wstring plain, german;
    {
        ScopedLocale c(LC_TIME, "C");
        plain = FormatFileTime(time);
    }
    {
        ScopedLocale de(LC_TIME, "de_DE.UTF-8");
        if (!de.ok()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
        german = FormatFileTime(time);
    }
    EXPECT_NE(plain, german);
    // The same instant gives a two-digit year after a slash under C and a four-digit year after a
    // dot under German rules.
    EXPECT_NE(plain.find(L"/23 "), std::wstring::npos) << WideToUtf8(plain);
    EXPECT_NE(german.find(L".2023 "), std::wstring::npos) << WideToUtf8(german);
}

TEST(ImageInfo, ReportOfABitmapFile)
{
    TempFolder folder;
    ImageBitmap image = ImageBitmap::Create(100, 50, 24, false);
    ErrorText error;
    const std::wstring path = folder.WidePath("scan.dib");  // typed by its magic
    ASSERT_EQ(WriteBmpImage(path.c_str(), image, error), 1);
    const std::vector<std::wstring> lines = Lines(DescribeImageFile(path.c_str()));
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], L"file name: " + path);
    // 100 x 50 at 24 bits is 300-byte rows, already a multiple of 4, so 15000 pixel bytes plus the
    // 54-byte header: 15054, or 14.7 kb.
    EXPECT_EQ(lines[1], L"file size: 15.054 bytes (14.7 kb)");
    // Times depend on when the test runs, so only the label prefixes are checked.
    EXPECT_EQ(lines[2].rfind(L"creation time: ", 0), 0u);
    EXPECT_EQ(lines[3].rfind(L"last modification time: ", 0), 0u);
    EXPECT_EQ(lines[4], L"image type: Windows Bitmap");
    EXPECT_EQ(lines[5], L"compression: none");
    EXPECT_EQ(lines[8], L"bits per pixel: 24");
}

TEST(ImageInfo, ShortReportsForMissingFoldersSpecialAndUnknownFiles)
{
    TempFolder folder;
    // A folder named like a PNG shows that the kind of file is checked before its extension is
    // used.
    std::filesystem::create_directory(folder.Path("shots.png"));
    const std::wstring missing = folder.WidePath("missing.png");
    const std::wstring dir = folder.WidePath("shots.png");
    EXPECT_EQ(DescribeImageFile(missing.c_str()), L"file name: " + missing + L"\r\nNo such file or directory\r\n");
    EXPECT_EQ(DescribeImageFile(dir.c_str()), L"file name: " + dir + L"\r\nIs a directory\r\n");
    const std::wstring fifo = MakeFifo(folder, "pipe.png");
    ASSERT_FALSE(fifo.empty());
    {
        HangWatchdog watchdog;  // a FIFO that is opened blocks
        for (const std::wstring& special : {fifo, std::wstring(L"/dev/null")})
            EXPECT_EQ(DescribeImageFile(special.c_str()), L"file name: " + special + L"\r\nNot a regular file\r\n");
    }

    const std::wstring unknown = folder.Write("notes.txt", "plain words");
    const std::vector<std::wstring> lines = Lines(DescribeImageFile(unknown.c_str()));
    // Name, size, both times and type, with no describer line for an unknown type.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], L"file size: 11 bytes");
    EXPECT_EQ(lines[4], L"image type: unknown");

    // A 0-byte file: no magic, so the extension types it, and the describer reports its failure.
    const std::wstring empty = folder.Write("empty.bmp", "");
    const std::vector<std::wstring> emptyLines = Lines(DescribeImageFile(empty.c_str()));
    ASSERT_EQ(emptyLines.size(), 6u);
    EXPECT_EQ(emptyLines[1], L"file size: 0 bytes");
    EXPECT_EQ(emptyLines[4], L"image type: Windows Bitmap");
    EXPECT_EQ(emptyLines[5], L"error reading file");
}

TEST(ImageInfo, LargeSparseFiles)
{
    TempFolder folder;
    // 3000000000 is past the signed 32-bit range but under 2^32, so it still gets a number
    // (3000000000 / 1048576 = 2861.02). 5 GiB is past 2^32.
    const std::wstring three = SparseFile(folder, "three.xyz", 3000000000);
    const std::wstring five = SparseFile(folder, "five.xyz", off_t{5} << 30);
    EXPECT_EQ(Lines(DescribeImageFile(three.c_str()))[1], L"file size: 3.000.000.000 bytes (2861.0 Mb)");
    EXPECT_EQ(Lines(DescribeImageFile(five.c_str()))[1], L"very large file");
}

// A codec table whose GIF row has no describer.
const ImageCodec& GifWithoutDescriber(ImageType type)
{
    static const ImageCodec row = {ImageType::Gif, L"GIF", nullptr, nullptr, nullptr};
    // Only GIF is replaced, so the report differs from normal only where the describer would run.
    return type == ImageType::Gif ? row : CodecFor(type);
}

TEST(ImageInfo, TypeWithoutADescriberSaysSo)
{
    TempFolder folder;
    const std::wstring path = folder.Write("a.gif", std::string("GIF89a"));
    const std::wstring report = DescribeImageFile(path.c_str(), GifWithoutDescriber);
    // 38 is the CRLF, the 34-character notice and its closing CRLF.
    EXPECT_EQ(report.substr(report.size() - 38), L"\r\nno details available for this type\r\n");
    EXPECT_EQ(report.substr(0, report.find(L"\r\n")), L"file name: " + path);
}
