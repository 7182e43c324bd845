// The .kpd document: round trip, the archive as written, the reader's refusals, and saves that
// fail at each step without touching the old file or leaving work files behind.

#include "app/files/data_xml.h"
#include "app/files/document_file.h"
#include "app/files/zip_archive.h"
#include "app/files/zipped_document.h"
#include "imagelayer/formats/png_codec.h"
#include "tests/appcore/document_fixtures.h"
#include "tests/imagelayer/file_size_limit.h"
#include "tests/imagelayer/temp_folder.h"

#include <minizip/zip.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <string>

namespace {

ImageBitmap TestImage(int w = 64, int h = 48)
{
    ImageBitmap image = ImageBitmap::Create(w, h, 24, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x) image.Row(y)[x] = static_cast<uint8_t>((x / 3) * 4 + y);
    return image;
}

// Points the temporary directory (TMPDIR) at a private folder while alive, so the work folders
// of this test alone can be counted.
class PrivateTempDir {
public:
    PrivateTempDir()
    {
        if (const char* old = std::getenv("TMPDIR")) saved_ = old;
        setenv("TMPDIR", folder_.Path("").c_str(), 1);
    }
    ~PrivateTempDir()
    {
        if (saved_.empty()) unsetenv("TMPDIR");
        else setenv("TMPDIR", saved_.c_str(), 1);
    }
    bool IsEmpty() const { return std::filesystem::is_empty(folder_.Path("")); }

private:
    TempFolder folder_;
    std::string saved_;
};

std::vector<std::string> FolderEntries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// An archive with the given entries, made by minizip's own file functions.
std::wstring MakeArchive(const TempFolder& folder, const std::string& name,
                         const std::vector<std::pair<std::string, std::string>>& entries)
{
    const std::string path = folder.Path(name).string();
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    for (const auto& [entry, bytes] : entries) {
        zip_fileinfo info {};
        zipOpenNewFileInZip(zip, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION);
        zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    return folder.WidePath(name);
}

std::string PngBytes(const ImageBitmap& image)
{
    TempFolder folder;
    ErrorText error;
    WritePngImage(folder.WidePath("i.png").c_str(), image, MaskBitmap(), error);
    const auto bytes = ReadBytes(folder.Path("i.png"));
    return std::string(bytes.begin(), bytes.end());
}

class ZippedDocument : public testing::Test {
protected:
    TempFolder folder;
    std::vector<std::unique_ptr<ViewSnapshot>> views = TwoWindows();
    ImageBitmap image = TestImage();
    PrivateTempDir temp;

    bool Save(const std::wstring& path, std::wstring& error, SaveFault fault = SaveFault::None)
    {
        return WriteZippedDocument(path, image, FixedDocInfo(), Pointers(views), error, fault);
    }
    void TearDown() override { EXPECT_TRUE(temp.IsEmpty()) << "a work folder was left behind"; }
};

}  // namespace

TEST_F(ZippedDocument, RoundTripsImageDocInfoAndWindows)
{
    const std::wstring path = folder.WidePath("plot.kpd");
    std::wstring error;
    ASSERT_TRUE(Save(path, error)) << error;
    EXPECT_EQ(FolderEntries(folder.Path("")), (std::vector<std::string> {"plot.kpd"}));

    // The archive holds the PNG of the image and the data.xml of the model.
    ZipReader zip;
    ASSERT_TRUE(zip.Open(folder.Path("plot.kpd").string()));
    std::string xml;
    ASSERT_TRUE(ExtractEntryToMemory(zip, "data.xml", 1 << 20, xml, error));
    EXPECT_EQ(xml, kTwoWindowsXml);

    DocumentContent content;
    std::vector<std::wstring> messages;
    ASSERT_TRUE(LoadDocumentFile(path, 0, content, messages)) << (messages.empty() ? L"" : messages[0]);
    EXPECT_EQ(GetDibBits(content.image, 24, true), GetDibBits(image, 24, true));
    EXPECT_EQ(content.info.cropH, 7);
    ASSERT_EQ(content.views.size(), 2u);
    EXPECT_EQ(content.views[0]->selected, views[0]->selected);
    EXPECT_EQ(content.views[1]->sets[0].name, views[1]->sets[0].name);
}

TEST_F(ZippedDocument, ReaderRefusalsCarryTheirMessages)
{
    const std::string png = PngBytes(image);
    const std::string xml = kTwoWindowsXml;
    std::string cut;
    {
        std::wstring error;
        ASSERT_TRUE(Save(folder.WidePath("whole.kpd"), error));
        const auto bytes = ReadBytes(folder.Path("whole.kpd"));
        cut.assign(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));
    }
    std::string deep = "<koptra><view><dataset/><a b\"c=\"d\">";
    for (int i = 0; i < 300000; ++i) deep += "<a>";
    const struct {
        const char* what;
        std::wstring path;
        std::wstring message;
    } cases[] = {
        {"not a zip", folder.Write("text.kpd", std::string("PK but no archive")), L"Failed to open KPD file as ZIP file"},
        {"truncated", folder.Write("cut.kpd", cut), L"Failed to open KPD file as ZIP file"},
        {"no image", MakeArchive(folder, "a.kpd", {{"data.xml", xml}}), L"File \"image.png\" not present in zipped document"},
        {"no data", MakeArchive(folder, "b.kpd", {{"image.png", png}}), L"File \"data.xml\" not present in zipped document"},
        {"image not PNG", MakeArchive(folder, "c.kpd", {{"image.png", "GIF89a"}, {"data.xml", xml}}), L"Failed to read image: "},
        {"case-variant names", MakeArchive(folder, "d.kpd", {{"IMAGE.PNG", png}, {"Data.XML", "<koptra/>"}}),
         L"Cannot load document without at least one view"},
        {"nested 300,000 deep", MakeArchive(folder, "e.kpd", {{"image.png", png}, {"data.xml", deep}}),
         L"Read error in data.xml"},
        {"empty file", folder.Write("empty.kpd", std::string()),
         L"The file \"" + folder.WidePath("empty.kpd") + L"\" is not a Koptra document file, or it is corrupt."},
        {"missing file", folder.WidePath("gone.kpd"), L"Failed to open \"" + folder.WidePath("gone.kpd") + L"\" for reading."},
    };
    for (const auto& c : cases) {
        DocumentContent content;
        std::vector<std::wstring> messages;
        EXPECT_FALSE(LoadDocumentFile(c.path, 0, content, messages)) << c.what;
        ASSERT_EQ(messages.size(), 1u) << c.what;
        EXPECT_EQ(messages[0].substr(0, c.message.size()), c.message) << c.what;
        EXPECT_TRUE(content.image.IsEmpty() && content.views.empty()) << c.what;
    }
}

TEST_F(ZippedDocument, EntriesBeyondTheirCapsAreRefusedWhileInflating)
{
    const std::string png = PngBytes(image);
    const std::wstring path = MakeArchive(folder, "bomb.kpd", {{"image.png", png}, {"data.xml", std::string(3 << 20, ' ')}});
    DocumentContent content;
    std::wstring error;
    EXPECT_FALSE(ReadZippedDocument(path, 0, content, error, {1 << 20, 2 << 20}));
    EXPECT_EQ(error, L"Failed to read \"data.xml\" in zipped document: entry too large");
    EXPECT_FALSE(ReadZippedDocument(path, 0, content, error, {png.size() - 1, 4 << 20}));
    EXPECT_EQ(error, L"Failed to read \"image.png\" in zipped document: entry too large");
}

TEST_F(ZippedDocument, AFailedSaveKeepsTheOldFileByteForByte)
{
    const std::wstring path = folder.WidePath("doc.kpd");
    folder.Write("doc.kpd", std::string("the old document"));
    const auto old = ReadBytes(folder.Path("doc.kpd"));
    const struct {
        SaveFault fault;
        const wchar_t* message;  // the start of it
    } cases[] = {
        {SaveFault::Png, L""},
        {SaveFault::DataXml, L"Failed to open temporary data file for writing"},
        {SaveFault::Entry, L"Failed to add \"data.xml\" to zip: write error"},
        {SaveFault::ArchiveClose, L"Failed to create zip file"},
        {SaveFault::Rename, L"Failed to create zip file"},
    };
    for (const auto& c : cases) {
        std::wstring error;
        EXPECT_FALSE(Save(path, error, c.fault));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.substr(0, std::wcslen(c.message)), c.message);
        EXPECT_EQ(ReadBytes(folder.Path("doc.kpd")), old);
        EXPECT_EQ(FolderEntries(folder.Path("")), (std::vector<std::string> {"doc.kpd"}));
    }

    // A full disk, at a size inside the archive and at one just short of its end.
    std::wstring error;
    ASSERT_TRUE(Save(folder.WidePath("probe.kpd"), error));
    const auto whole = std::filesystem::file_size(folder.Path("probe.kpd"));
    std::filesystem::remove(folder.Path("probe.kpd"));
    for (const rlim_t limit : {rlim_t {200}, static_cast<rlim_t>(whole - 10)}) {
        {
            FileSizeLimit full(limit);
            EXPECT_FALSE(Save(path, error)) << limit;
        }
        EXPECT_TRUE(error == L"Failed to create zip file" || error.find(L"to zip: write error") != std::wstring::npos ||
                    error.find(L"temporary data file") != std::wstring::npos)
            << limit;
        EXPECT_EQ(ReadBytes(folder.Path("doc.kpd")), old);
        EXPECT_EQ(FolderEntries(folder.Path("")), (std::vector<std::string> {"doc.kpd"}));
    }

    // Into a missing folder, onto a folder.
    std::filesystem::create_directory(folder.Path("sub"));
    for (const std::wstring& target : {folder.WidePath("missing/doc.kpd"), folder.WidePath("sub")}) {
        EXPECT_FALSE(Save(target, error));
        EXPECT_EQ(error, L"Failed to create zip file");
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path("sub")));
}
