/*
 * Tests how an image type is chosen for a path. DetectImageType matches the file's first bytes
 * against known signatures. It falls back to the lower-cased extension when nothing matches, the
 * file is under four bytes, or it cannot be read. GetImageTypeFromExtension looks only at the
 * name. Some extensions veto a signature match, the detector strips a save's backup ending, and
 * only A to Z fold whatever the locale.
 */
#include "imagelayer/image_type.h"

#include "tests/support/scoped_locale.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(ImageType, DetectsByMagicThenExtension)
{
    TempFolder folder;
    // A dotted folder name, so files inside it show that only the last path component supplies an
    // extension.
    std::filesystem::create_directory(folder.Path("my.data"));
    // Contents with zero bytes are built with an explicit length of 4 so the zeros are kept.
    struct Case { std::string name; std::string content; ImageType expected; };
    // Signatures tried: BM, GIF8, the PNG and JPEG leads, 8BPS, II or MM, P3 or P6, and the SGI
    // and PCX patterns. Changing the PCX case's third byte from 1 to 0 loses the match. TGA and P5
    // files are typed only by extension, and .mpg or .obj in any case turns a match into Unknown.
    const Case cases[] = {
        {"picture.png", "BMxx", ImageType::Bmp},           // magic wins over the extension
        {"PHOTO.JPEG", "abcd", ImageType::Jpeg},             // extension lower-cased
        {"clip.mpg", "BMxx", ImageType::Unknown},          // mpg cancels a magic match
        {"mesh.OBJ", "GIF89a", ImageType::Unknown},
        {"plain.obj", "abcd", ImageType::Unknown},
        {"a.xyz", std::string("\x01\xDA\0\0", 4), ImageType::Sgi},
        {"b.xyz", std::string("\x02\xDA\0\0", 4), ImageType::Unknown},
        {"c.tga", std::string("\x02\xDA\0\0", 4), ImageType::Tga},
        {"d.xyz", std::string("\x0A\x05\x01\x08", 4), ImageType::Pcx},
        {"e.xyz", std::string("\x0A\x05\x00\x08", 4), ImageType::Unknown},
        {"e.pcx", std::string("\x0A\x05\x00\x08", 4), ImageType::Pcx},
        {"f.xyz", "IIxx", ImageType::Tiff},
        {"g.xyz", "MMx*", ImageType::Tiff},
        {"h.ppm", "P5 1", ImageType::Ppm},                   // P5 is no magic; the name answers
        {"h.xyz", "P5 1", ImageType::Unknown},
        {"i.xyz", "P3 1", ImageType::Ppm},
        {"j.xyz", "P6 1", ImageType::Ppm},
        {"k.xyz", "\x89PNG", ImageType::Png},
        {"l.xyz", "\xFF\xD8\xFF\xE0", ImageType::Jpeg},
        {"m.xyz", "8BPS", ImageType::Psd},
        {"n.xyz", "GIF8", ImageType::Gif},
        {"short.gif", "BMx", ImageType::Gif},               // 3 bytes: extension only
        {"short", "BMx", ImageType::Unknown},
        {"trailing.", "abcd", ImageType::Unknown},
        {"my.data/scan", "abcd", ImageType::Unknown},        // dot only in a folder name
        {"my.data/scan2", "BMxx", ImageType::Bmp},
        {"x.dib", "abcd", ImageType::Unknown},
        {"y.dib", "BMxx", ImageType::Bmp},
        // A save's copy is typed as the file it is a copy of.
        {"c.tga.bk1", std::string("\x02\xDA\0\0", 4), ImageType::Tga},
        {"ICON.ICO.bk12", "none", ImageType::Ico},
        {"clip.mpg.bk2", "BMxx", ImageType::Unknown},
        {"c.tga.bk1000", std::string("\x02\xDA\0\0", 4), ImageType::Unknown},  // no ending a save writes
    };
    // The last four cases strip endings such as .bk1 or .bk12 and type the rest, the veto included
    // (clip.mpg.bk2). .bk1000 is not stripped.
    for (const Case& c : cases) {
        const std::wstring path = folder.Write(c.name, c.content);
        EXPECT_EQ(DetectImageType(path.c_str()), c.expected) << c.name;
    }
    // A missing file has no signature, so the name alone decides.
    EXPECT_EQ(DetectImageType(folder.WidePath("missing.gif").c_str()), ImageType::Gif);
    EXPECT_EQ(DetectImageType(folder.WidePath("missing").c_str()), ImageType::Unknown);
    EXPECT_EQ(DetectImageType(folder.WidePath("my.data").c_str()), ImageType::Unknown)
        << "a folder has no magic, and data is no image extension";
}

TEST(ImageType, ExtensionTableAndFolderSeparators)
{
    struct Case { const wchar_t* path; ImageType expected; };
    // Several extensions share a type: rle is BMP; rgb, rgba, sgi and bw are SGI. dib is absent
    // here, although the detector takes BM files so named. The backup ending is not stripped, and
    // only text after the last backslash or slash is searched for a dot.
    const Case cases[] = {
        {L"a.bmp", ImageType::Bmp},   {L"a.rle", ImageType::Bmp},   {L"a.gif", ImageType::Gif},
        {L"a.jpg", ImageType::Jpeg},  {L"a.jpeg", ImageType::Jpeg}, {L"a.ppm", ImageType::Ppm},
        {L"a.tga", ImageType::Tga},   {L"a.png", ImageType::Png},   {L"a.tiff", ImageType::Tiff},
        {L"a.TIF", ImageType::Tiff},  {L"a.psd", ImageType::Psd},   {L"a.xbm", ImageType::Xbm},
        {L"a.xpm", ImageType::Xpm},   {L"a.rgb", ImageType::Sgi},   {L"a.sgi", ImageType::Sgi},
        {L"a.rgba", ImageType::Sgi},  {L"a.bw", ImageType::Sgi},    {L"a.pcx", ImageType::Pcx},
        {L"a.ico", ImageType::Ico},   {L"a.dib", ImageType::Unknown}, {L"a.mpg", ImageType::Unknown},
        {L"a.png.bk1", ImageType::Unknown},  // a save names the type it writes: no copy's ending
        {L"a", ImageType::Unknown}, {L"a.", ImageType::Unknown},
        {L"C:\\my.data\\scan", ImageType::Unknown}, {L"C:/my.data/scan", ImageType::Unknown},
        {L"/home/u/shots.png/scan", ImageType::Unknown}, {L"C:\\x.y\\scan.png", ImageType::Png},
        {L"/photos.v2/holiday.JPG", ImageType::Jpeg},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetImageTypeFromExtension(c.path), c.expected) << WideToUtf8(c.path);
}

TEST(ImageType, ExtensionsFoldAToZWhateverTheLocale)
{
    // Turkish rules lower "I" to a dotless i. Not skipped: scripts/setup generates the locale.
    ScopedLocale turkish(LC_ALL, "tr_TR.UTF-8");
    ASSERT_TRUE(turkish.ok()) << "tr_TR.UTF-8 is not installed (scripts/setup generates it)";
    TempFolder folder;
    struct Case { std::string name; ImageType expected; };
    const Case cases[] = {
        {"PHOTO.TIF", ImageType::Tiff}, {"ANIM.GIF", ImageType::Gif},  {"ICON.ICO", ImageType::Ico},
        {"SCAN.SGI", ImageType::Sgi},   {"PLOT.PNG", ImageType::Png},  {"MAP.BMP", ImageType::Bmp},
        {"X.\u0130CO", ImageType::Unknown},  // only A to Z fold: a dotted capital I is no "i"
    };
    for (const Case& c : cases) {
        // No magic, so the extension answers, as it does for every icon.
        const std::wstring path = folder.Write(c.name, "none");
        EXPECT_EQ(DetectImageType(path.c_str()), c.expected) << c.name;
        EXPECT_EQ(GetImageTypeFromExtension(path.c_str()), c.expected) << c.name;
    }
}

TEST(ImageType, ExtensionAloneNeverOpensTheFile)
{
    TempFolder folder;
    // A full PNG signature under a .bmp name: the two functions disagree exactly when one reads
    // the file.
    const std::wstring png = folder.Write("image.bmp", "\x89PNG\r\n\x1A\n");
    EXPECT_EQ(GetImageTypeFromExtension(png.c_str()), ImageType::Bmp);
    EXPECT_EQ(DetectImageType(png.c_str()), ImageType::Png);
}

TEST(ImageType, MatchBytePrefixStopsAtTheFirstDifference)
{
    const unsigned char data[] = {'B', 'M', 'x'};
    EXPECT_EQ(MatchBytePrefix(data, "BM"), 1);
    // The result is 1 or 0, and an empty prefix matches anything.
    EXPECT_EQ(MatchBytePrefix(data, ""), 1);
    EXPECT_EQ(MatchBytePrefix(data, "BX"), 0);
    const unsigned char one[] = {'A'};
    // The prefix outruns the one-byte array, but 'A' already differs from 'B', so a comparison
    // that stops at the first difference never reads beyond it.
    EXPECT_EQ(MatchBytePrefix(one, "B-not-read"), 0);
}
