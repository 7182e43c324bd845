// The .kpd document: round trip, the archive as written, the reader's refusals, and saves that
// fail at each step without touching the old file or leaving work files behind.

#include "base/file_size_signal.h"
#include "appcore/files/data_xml.h"
#include "appcore/files/document_file.h"
#include "appcore/files/zip_archive.h"
#include "appcore/files/zipped_document.h"
#include "imagelayer/formats/png_codec.h"
#include "tests/appcore/document_fixtures.h"
#include "tests/support/private_temp_dir.h"
#include "tests/support/allocation_watch.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/descriptor_path.h"
#include "tests/support/file_access_as_nobody.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/fifo_watchdog.h"
#include "tests/support/folder_file_system.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zipped_document_read.h"

#include <minizip/zip.h>

#include <gtest/gtest.h>
#include <dlfcn.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The huge-page hint fails as it does where the kernel has no transparent huge pages.
bool madviseFails = false;
int madviseCalls = 0;

}  // namespace

extern "C" int madvise(void* address, size_t length, int advice)
{
    if (!madviseFails) return static_cast<int>(syscall(SYS_madvise, address, length, advice));
    ++madviseCalls;
    errno = EINVAL;
    return -1;
}

namespace {

// A close that reports a failed write, as a network file system's may: the next close of a
// descriptor of a file whose path ends in "/<closeFailsFor>".
std::string closeFailsFor;

bool ClosesTheFileThatFails(int fd)
{
    if (closeFailsFor.empty()) return false;
    return PathOf(fd).ends_with("/" + closeFailsFor);
}

}  // namespace

extern "C" int close(int fd)
{
    using Close = int (*)(int);
    static const auto system = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "close"));
    if (!ClosesTheFileThatFails(fd)) return system(fd);
    closeFailsFor.clear();
    system(fd);
    errno = EIO;
    return -1;
}

namespace {

ImageBitmap TestImage(int w = 64, int h = 48)
{
    ImageBitmap image = ImageBitmap::Create(w, h, 24, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x) image.Row(y)[x] = static_cast<uint8_t>((x / 3) * 4 + y);
    return image;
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

// Rewrites the uncompressed size that `entry`'s local and central headers declare, as a
// damaged or hostile archive could.
void DeclareSize(const std::filesystem::path& archive, const std::string& entry, uint32_t size)
{
    auto bytes = ReadBytes(archive);
    std::string text(bytes.begin(), bytes.end());
    const struct { const char* signature; size_t nameAt, sizeAt; } headers[] = {
        {"PK\x03\x04", 30, 22}, {"PK\x01\x02", 46, 24}};
    for (const auto& header : headers)
        for (size_t at = text.find(header.signature); at != std::string::npos; at = text.find(header.signature, at + 1))
            if (text.compare(at + header.nameAt, entry.size(), entry) == 0)
                for (int i = 0; i < 4; ++i) text[at + header.sizeAt + i] = static_cast<char>(size >> (8 * i));
    std::ofstream(archive, std::ios::binary) << text;
}

class ZippedDocument : public testing::Test {
protected:
    TempFolder folder;
    std::vector<std::unique_ptr<ViewSnapshot>> views = TwoWindows();
    ImageBitmap image = TestImage();
    PrivateTempDir temp;

    bool Save(const std::wstring& path, std::wstring& error)
    {
        return WriteZippedDocument(path, image, FixedDocInfo(), Pointers(views), error);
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

// Huge pages are only asked for: where the kernel refuses them, a save and an open of a
// document whose text is large enough to ask go on as before.
TEST_F(ZippedDocument, WithoutHugePagesASaveAndAnOpenGoOn)
{
    std::vector<DataPoint>& points = views[0]->sets[0].points;
    for (int i = 0; i < 200000; ++i) points.emplace_back(i % 300, i / 300, i * 0.25, i * -1.5);
    const std::wstring path = folder.WidePath("large.kpd");
    std::wstring error;
    madviseFails = true;
    madviseCalls = 0;
    const bool saved = Save(path, error);
    DocumentContent content;
    std::vector<std::wstring> messages;
    const bool opened = saved && LoadDocumentFile(path, 0, content, messages);
    madviseFails = false;
    ASSERT_TRUE(saved) << error;
    ASSERT_TRUE(opened) << (messages.empty() ? L"" : messages[0]);
    EXPECT_GE(madviseCalls, 2) << "the joined text and the inflated block ask";
    ASSERT_EQ(content.views.size(), 2u);
    EXPECT_EQ(content.views[0]->sets[0].points, points);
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
    const std::wstring fifo = MakeFifo(folder, "pipe.kpd");
    ASSERT_FALSE(fifo.empty());
    HangWatchdog watchdog;  // a FIFO that is opened blocks
    const struct {
        const char* what;
        std::wstring path;
        std::wstring message;
    } cases[] = {
        {"not a zip", folder.Write("text.kpd", std::string("PK but no archive")), L"Failed to open KPD file as ZIP file"},
        {"truncated", folder.Write("cut.kpd", cut), L"Failed to open KPD file as ZIP file"},
        {"no image", MakeArchive(folder, "a.kpd", {{"data.xml", xml}}), L"File \"image.png\" not present in zipped document"},
        {"no data", MakeArchive(folder, "b.kpd", {{"image.png", png}}), L"File \"data.xml\" not present in zipped document"},
        {"image not PNG", MakeArchive(folder, "c.kpd", {{"image.png", "GIF89a"}, {"data.xml", xml}}),
         L"Failed to read image: not a PNG file"},
        {"case-variant names", MakeArchive(folder, "d.kpd", {{"IMAGE.PNG", png}, {"Data.XML", "<koptra/>"}}),
         L"Cannot load document without at least one view"},
        {"nested 300,000 deep", MakeArchive(folder, "e.kpd", {{"image.png", png}, {"data.xml", deep}}),
         L"Read error in data.xml"},
        {"empty file", folder.Write("empty.kpd", std::string()),
         L"The file \"" + folder.WidePath("empty.kpd") + L"\" is not a Koptra document file, or it is corrupt."},
        {"missing file", folder.WidePath("gone.kpd"), L"Failed to open \"" + folder.WidePath("gone.kpd") + L"\" for reading."},
        {"a FIFO", fifo, L"Failed to open \"" + fifo + L"\" for reading."},
        {"a device", L"/dev/null", L"Failed to open \"/dev/null\" for reading."},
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

// The directory's sizes are not trusted: an entry holding more than it declares is cut there and
// refused by its checksum; one declaring more than it holds is read as it is.
TEST_F(ZippedDocument, EntriesWhoseDeclaredSizeIsWrongAreReadByWhatTheyHold)
{
    const std::string png = PngBytes(image);
    const struct {
        const char* what;
        uint32_t declared;
        const wchar_t* error;  // null: the document opens
    } cases[] = {
        {"less than it holds", 10, L"Failed to read \"data.xml\" in zipped document: read error in zip file"},
        {"more than the cap", 0xFFFFFFF0u, nullptr},
    };
    for (const auto& c : cases) {
        MakeArchive(folder, "sized.kpd", {{"image.png", png}, {"data.xml", kTwoWindowsXml}});
        DeclareSize(folder.Path("sized.kpd"), "data.xml", c.declared);
        DocumentContent content;
        std::wstring error;
        EXPECT_EQ(ReadZippedDocument(folder.WidePath("sized.kpd"), 0, content, error), c.error == nullptr) << c.what;
        if (c.error) {
            EXPECT_EQ(error, c.error) << c.what;
        } else {
            EXPECT_EQ(content.views.size(), 2u) << c.what;
        }
    }
}

// image.png is followed as it is inflated: what no PNG reader could take is refused before
// anything is written, and an entry stops as soon as its bytes cannot be the image its header
// declares, however plausible that header: the temporary folder takes no more than a piece.
TEST_F(ZippedDocument, ImageEntriesStopAsSoonAsTheyCannotBeTheirImage)
{
    auto text = [](const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); };
    const std::string zeros(64 << 20, '\0');
    const std::string plausible = text(PngSignatureAndHeader(8000, 8000));  // 192 MB of image data
    const std::string imageData = text(PngChunkStart(100 << 20, "IDAT"));
    const std::string emptyBlocks = "\x78\x01" + text(EmptyStoredBlocks(zeros.size()));
    const struct {
        const char* what;
        std::string entry;
        rlim_t writable;
        std::wstring message;
    } cases[] = {
        {"no PNG", zeros, 1, L"Failed to read image: not a PNG file"},
        {"a PNG beyond the bitmap limit", text(PngSignatureAndHeader(50000, 50000)) + zeros, 1,
         L"Failed to read image: image too large"},
        {"zeros behind a plausible header", plausible + zeros, 1, L"Failed to read image: damaged PNG file"},
        {"image data of zeros", plausible + imageData + zeros, 1, L"Failed to read image: damaged PNG file"},
        {"image data that never yields a byte", plausible + imageData + emptyBlocks, 128 << 10,
         L"Failed to read \"image.png\" in zipped document: entry too large"},
        {"a small PNG before 64 MiB", PngBytes(image) + zeros, 17 << 20,
         L"Failed to read \"image.png\" in zipped document: entry too large"},
    };
    for (const auto& c : cases) {
        const std::wstring path = MakeArchive(folder, "image.kpd", {{"image.png", c.entry}, {"data.xml", kTwoWindowsXml}});
        DocumentContent content;
        std::wstring error;
        {
            FileSizeLimit limit(c.writable);  // a write past what the check allows fails otherwise
            EXPECT_FALSE(ReadZippedDocument(path, 0, content, error)) << c.what;
        }
        EXPECT_EQ(error, c.message) << c.what;
    }
}

// The encoders that take the most bytes for their image data: fixed Huffman codes alone (9 bits
// for a byte of 144 or more), and a narrow image with every row flushed into a stored block and
// an IDAT chunk of its own (12 bytes of data and 12 of framing for a row of two bytes). Their
// images open.
TEST_F(ZippedDocument, ImagesOfTheMostWastefulEncodersOpen)
{
    std::mt19937 random(3);
    const struct {
        const char* what;
        uint32_t width, height;
        int channels;  // 3: RGB, 1: grey
        DeflateWay way;
        bool chunkPerRow;
        size_t percent;  // the image data's size, at least, of the filtered rows'
    } cases[] = {
        {"fixed Huffman codes", 1024, 1024, 3, {.level = 1, .strategy = Z_FIXED, .windowBits = 9}, false, 112},
        {"a chunk for every row of one pixel", 1, 20000, 1, {.level = 0, .flushEvery = 2}, true, 600},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> pixels(size_t{c.width} * c.height);
        Bytes rows;
        for (size_t i = 0; i < pixels.size(); ++i) {
            if (i % c.width == 0) rows.push_back(0);
            uint32_t p = 0;
            for (int channel = 0; channel < 3; ++channel) {
                // A grey pixel repeats its one value.
                const uint8_t value = channel < c.channels ? static_cast<uint8_t>(144 + random() % 112) : static_cast<uint8_t>(p);
                if (channel < c.channels) rows.push_back(value);
                p = p << 8 | value;
            }
            pixels[i] = p;
        }
        const std::vector<Bytes> pieces = DeflatedPieces(rows, c.way);
        size_t imageDataBytes = 0;
        for (const Bytes& piece : pieces) imageDataBytes += piece.size();
        ASSERT_GE(imageDataBytes, rows.size() / 100 * c.percent) << c.what;
        const Bytes header = PngSignatureAndHeader(c.width, c.height, 8, c.channels == 3 ? 2 : 0);
        const Bytes png = c.chunkPerRow ? PngFileOfChunks(header, pieces) : PngFile(header, Deflated(rows, c.way));
        const std::wstring path =
            MakeArchive(folder, "wasteful.kpd", {{"image.png", std::string(png.begin(), png.end())}, {"data.xml", kTwoWindowsXml}});
        DocumentContent content;
        std::wstring error;
        ASSERT_TRUE(ReadZippedDocument(path, 0, content, error)) << c.what << ": " << WideToUtf8(error);
        EXPECT_EQ(Pixels(content.image), pixels) << c.what;
    }
}

// No document file of 1 MB or less makes the load take more than 400 MB, refused or opened,
// unless it truly holds a million points: the text is read in place and capped at what the
// writer writes within the limits, and the parser builds only what the document holds.
TEST_F(ZippedDocument, LoadingTakesMemoryInProportionToWhatTheDocumentHolds)
{
    if (!AllocationWatch::Supported()) GTEST_SKIP() << "needs the sanitizer's allocation hooks";
    auto filled = [](const std::string& head, const std::string& part, size_t count, const std::string& tail) {
        std::string text = head;
        text.resize(head.size() + part.size() * count);
        for (size_t at = head.size(); at < text.size(); at += part.size()) std::memcpy(&text[at], part.data(), part.size());
        return text + tail;
    };
    const std::string view = "<koptra><view><dataset name=\"s\">";
    const std::string end = "</dataset></view></koptra>";
    const std::string png = PngBytes(image);
    // Point lines as the writer writes them, padded near the longest a line may be and selected,
    // and lines the writer never writes but the parser reads: a reference, a fault.
    const std::string head = "<?xml version=\"1.0\" standalone=\"yes\"?>\n<koptra>\n <view>\n  <dataset name=\"s\" current=\"TRUE\">\n";
    const std::string tail = "  </dataset>\n </view>\n</koptra>\n";
    const std::string padded = "   <data px=\"000000000001\" py=\"000000000002\" dx=\"0.50000000000000000000000000\" "
                               "dy=\"0.25000000000000000000000000\" selected=\"TRUE\" />\n";
    const std::string reference = "   <data px=\"&#49;\" py=\"2\" dx=\"0.5\" dy=\"0.25\" selected=\"TRUE\" />\n";
    const std::string fault = "   <data px=\"&#49\" py=\"2\" dx=\"0.5\" dy=\"0.25\" selected=\"TRUE\" />\n";
    const size_t lines = kMostDocumentPoints - 1;
    const struct {
        const char* what;
        std::function<std::string()> xml;  // made one at a time: the texts are large
        const wchar_t* error;              // null: the document opens
        // What a refusal may take beyond the text and its line breaks: the image, and what the
        // walk that takes the points out keeps while the limits are checked beside it (20 bytes
        // a point, for as many as the text can hold up to the limit's).
        size_t refusedBeyondText = (4 << 20) + 20 * kMostDocumentPoints;
    } cases[] = {
        {"an element bomb", [&] { return filled("<koptra>", "<a/>", 35'000'000, "</koptra>"); }, L"Read error in data.xml"},
        // Lines in the writer's shape that are no points are held to the same limits as they come.
        {"an element bomb on lines of its own", [&] { return filled("<koptra>\n", "<a/>\n", 25'000'000, "</koptra>\n"); },
         L"Read error in data.xml"},
        {"elements nested on lines of their own", [&] { return filled("<koptra>\n", "<a>\n", 30'000'000, ""); },
         L"Read error in data.xml"},
        {"a long comment before empty elements",
         [&] { return filled("<koptra><!--", "-", 100 << 20, "-->") + filled("", "<a/>", 3'900'000, "</koptra>"); },
         L"Read error in data.xml"},
        {"a comment beyond the text's cap", [&] { return filled("<koptra><!--", "-", 200 << 20, "--></koptra>"); },
         L"Failed to read \"data.xml\" in zipped document: entry too large"},
        {"a long name", [&] { return filled("<koptra><view><dataset name=\"", "n", 130 << 20, "\"/></view></koptra>"); },
         L"Read error in data.xml"},
        {"points without attributes", [&] { return filled(view, "<data/>", 3'900'000, end); }, L"Read error in data.xml"},
        {"a million points without attributes", [&] { return filled(view, "<data/>", kMostDocumentPoints, end); }, nullptr},
        // Point lines in the writer's shape are read as they come, up to the limit's points.
        {"a million and one point lines",
         [&] { return filled("<koptra>\n <view>\n  <dataset name=\"s\">\n", "<data/>\n", kMostDocumentPoints + 1, end); },
         L"Read error in data.xml", 2 * kMostDocumentPoints * (sizeof(DataPoint) + 1) + 20 * kMostDocumentPoints + (4 << 20)},
        // Every point is taken out of the text, whatever form it has: the parser sees the rest.
        {"a million padded point lines, the last with a reference", [&] { return filled(head, padded, lines, reference + tail); },
         nullptr},
        {"a million padded point lines, the first with a reference", [&] { return filled(head + reference, padded, lines, tail); },
         nullptr},
        // What was taken before a fault is all that is kept beside the text when it is refused.
        {"a million padded point lines, the last at fault", [&] { return filled(head, padded, lines, fault + tail); },
         L"Read error on line 1000004 in data.xml", kMostDocumentPoints * (sizeof(DataPoint) + 1 + 20) + (8 << 20)},
    };
    for (const auto& c : cases) {
        size_t text = 0;  // what the reader inflates
        const std::wstring path = [&] {
            const std::string xml = c.xml();
            text = std::min<size_t>(xml.size(), kMostDataXmlBytes);
            return MakeArchive(folder, "memory.kpd", {{"image.png", png}, {"data.xml", xml}});
        }();
        ASSERT_LE(std::filesystem::file_size(folder.Path("memory.kpd")), 1u << 20) << c.what;
        AllocationWatch watch;
        DocumentContent content;
        std::wstring error;
        EXPECT_EQ(ReadZippedDocument(path, 0, content, error), c.error == nullptr) << c.what;
        // A refused text costs no more than itself, its line breaks, the points' walk and the small image.
        if (c.error) {
            EXPECT_EQ(error, c.error) << c.what;
            EXPECT_LT(watch.PeakBytes(), text + text / 8 + c.refusedBeyondText) << c.what;
        }
        EXPECT_LT(watch.PeakBytes(), size_t {400'000'000}) << c.what;
    }
}

// A save beyond the document's limits is refused before the file is touched, with a box that
// says why; at each limit the document saves and opens again.
TEST_F(ZippedDocument, WritesOnlyWhatItReadsAndRefusesTheRestBeforeTouchingTheFile)
{
    const std::wstring path = folder.WidePath("doc.kpd");
    auto windows = [](size_t count, std::vector<DataSet> sets) {
        std::vector<std::unique_ptr<ViewSnapshot>> views;
        for (size_t i = 0; i < count; ++i) {
            views.push_back(std::make_unique<ViewSnapshot>());
            views.back()->sets = sets;
        }
        return views;
    };
    auto setOf = [](size_t points, std::wstring name = L"s") {
        DataSet set;
        set.name = std::move(name);
        set.points.assign(points, DataPoint {1, 2, 0.5, 0.25});
        return set;
    };
    const size_t fullNames = kMostDocumentNameLength / kMostSetNameLength;
    const std::wstring longName(kMostSetNameLength, L'n');
    std::vector<DataSet> allNames(fullNames, setOf(0, longName));
    allNames.push_back(setOf(0, std::wstring(kMostDocumentNameLength % kMostSetNameLength, L'n')));
    std::vector<DataSet> namesPast = allNames;
    namesPast.back().name += L'n';
    const struct {
        const char* what;
        std::vector<std::unique_ptr<ViewSnapshot>> views;
        const wchar_t* refusal;  // null: saves and opens
    } cases[] = {
        {"the most windows", windows(kMaxDocumentViews, {setOf(1)}), nullptr},
        {"one window more", windows(kMaxDocumentViews + 1, {setOf(1)}),
         L"Cannot save the document: it has 257 windows, more than the 256 a document file holds. Nothing was written; "
         L"close some windows and save again."},
        {"the most points, in two windows", windows(2, {setOf(kMostDocumentPoints / 2)}), nullptr},
        {"one point more, in two sets", windows(1, {setOf(kMostDocumentPoints / 2), setOf(kMostDocumentPoints / 2 + 1)}),
         L"Cannot save the document: its windows hold 1,000,001 data points together, more than the 1,000,000 a "
         L"document file holds. Nothing was written; the data sets can still be saved as text."},
        {"the most sets", windows(2, std::vector<DataSet>(kMostDocumentSets / 2, setOf(0))), nullptr},
        {"one set more", windows(1, std::vector<DataSet>(kMostDocumentSets + 1, setOf(0))),
         L"Cannot save the document: its windows hold 65,537 data sets together, more than the 65,536 a document "
         L"file holds. Nothing was written; delete some sets and save again."},
        {"the longest name", windows(1, {setOf(1, longName)}), nullptr},
        {"one character more", windows(1, {setOf(1, longName + L'n')}),
         L"Cannot save the document: a data set's name is longer than 32,767 characters. Nothing was written; rename "
         L"the set and save again."},
        {"all names at their limit", windows(1, allNames), nullptr},
        {"one character more in all", windows(1, namesPast),
         L"Cannot save the document: the names of its data sets hold more than 1,048,576 characters together. "
         L"Nothing was written; shorten some names and save again."},
    };
    folder.Write("doc.kpd", std::string("the old document"));
    const auto old = ReadBytes(folder.Path("doc.kpd"));
    for (const auto& c : cases) {
        std::wstring error;
        const bool saved = WriteZippedDocument(path, image, FixedDocInfo(), Pointers(c.views), error);
        if (c.refusal) {
            EXPECT_FALSE(saved) << c.what;
            EXPECT_EQ(error, c.refusal) << c.what;
            EXPECT_EQ(ReadBytes(folder.Path("doc.kpd")), old) << c.what;
            continue;
        }
        ASSERT_TRUE(saved) << c.what << ": " << WideToUtf8(error);
        DocumentContent content;
        ASSERT_TRUE(ReadZippedDocument(path, 0, content, error)) << c.what << ": " << WideToUtf8(error);
        ASSERT_EQ(content.views.size(), c.views.size()) << c.what;
        folder.Write("doc.kpd", std::string("the old document"));
        EXPECT_EQ(DocumentPoints(Pointers(content.views)), DocumentPoints(Pointers(c.views))) << c.what;
        EXPECT_EQ(content.views.back()->sets.back().name, c.views.back()->sets.back().name) << c.what;
    }
}

TEST_F(ZippedDocument, AFailedSaveKeepsTheOldFileByteForByte)
{
    const std::wstring path = folder.WidePath("doc.kpd");
    folder.Write("doc.kpd", std::string("the old document"));
    const auto old = ReadBytes(folder.Path("doc.kpd"));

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
        // The file that could not be written, and the system's reason.
        EXPECT_TRUE(error == L"Failed to create zip file \"" + path + L"\": File too large" ||
                    (error.starts_with(L"Failed to open temporary data file for writing \"") &&
                     error.ends_with(L"/data.xml\": File too large")))
            << limit << ": " << std::string(error.begin(), error.end());
        EXPECT_EQ(ReadBytes(folder.Path("doc.kpd")), old);
        EXPECT_EQ(FolderEntries(folder.Path("")), (std::vector<std::string> {"doc.kpd"}));
    }

    // A picture of noise, whose PNG far outweighs data.xml: the work files fit, the archive's
    // image entry does not.
    image = ImageBitmap::Create(256, 256, 24, false);
    std::mt19937 random(5);
    for (int y = 0; y < image.Height(); ++y)
        for (size_t x = 0; x < 3 * 256; ++x) image.Row(y)[x] = static_cast<uint8_t>(random());
    const size_t pngSize = PngBytes(image).size();
    {
        FileSizeLimit full(static_cast<rlim_t>(pngSize + 16));
        EXPECT_FALSE(Save(path, error));
    }
    EXPECT_EQ(error, L"Failed to create zip file \"" + path + L"\": File too large");
    EXPECT_EQ(ReadBytes(folder.Path("doc.kpd")), old);
    EXPECT_EQ(FolderEntries(folder.Path("")), (std::vector<std::string> {"doc.kpd"}));

    // The image's own work file does not fit: the PNG writer's message, with the reason.
    {
        FileSizeLimit full(static_cast<rlim_t>(pngSize / 2));
        EXPECT_FALSE(Save(path, error));
    }
    EXPECT_TRUE(error.ends_with(L"File too large")) << WideToUtf8(error);
    EXPECT_EQ(ReadBytes(folder.Path("doc.kpd")), old);

    // Everything fits but the copy of a large old document, which a save into a hard-linked
    // file makes before it writes in place: the last step fails, and the old file stays.
    ASSERT_TRUE(Save(folder.WidePath("probe.kpd"), error));
    const auto archive = std::filesystem::file_size(folder.Path("probe.kpd"));
    std::filesystem::remove(folder.Path("probe.kpd"));
    folder.Write("doc.kpd", std::string(archive + 4096, 'o'));
    const auto large = ReadBytes(folder.Path("doc.kpd"));
    std::filesystem::create_hard_link(folder.Path("doc.kpd"), folder.Path("other.kpd"));
    {
        FileSizeLimit full(static_cast<rlim_t>(archive + 16));
        EXPECT_FALSE(Save(path, error));
    }
    EXPECT_EQ(error, L"Failed to create zip file \"" + path + L"\": File too large");
    EXPECT_EQ(ReadBytes(folder.Path("doc.kpd")), large);
    EXPECT_EQ(FolderEntries(folder.Path("")), (std::vector<std::string> {"doc.kpd", "other.kpd"}));
}

// A work file whose close reports that its data never reached the disk fails the save or the
// open that wrote it, with the reason; the old document stays.
TEST_F(ZippedDocument, AWorkFileWhoseCloseFailsFailsItsSaveOrOpen)
{
    const std::wstring path = folder.WidePath("doc.kpd");
    std::wstring error;
    ASSERT_TRUE(Save(path, error)) << WideToUtf8(error);
    const auto old = ReadBytes(folder.Path("doc.kpd"));
    for (const char* file : {"data.xml", "image.png"}) {
        SCOPED_TRACE(file);
        closeFailsFor = file;
        EXPECT_FALSE(Save(path, error));
        closeFailsFor.clear();
        EXPECT_TRUE(error.ends_with(L"Input/output error")) << WideToUtf8(error);
        EXPECT_EQ(ReadBytes(folder.Path("doc.kpd")), old);
    }
    DocumentContent content;
    std::vector<std::wstring> messages;
    closeFailsFor = "image.png";
    EXPECT_FALSE(LoadDocumentFile(path, 0, content, messages));
    closeFailsFor.clear();
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages[0].find(L"Failed to write \"image.png\" to the temporary folder"), std::wstring::npos)
        << WideToUtf8(messages[0]);
    EXPECT_TRUE(messages[0].ends_with(L"Input/output error")) << WideToUtf8(messages[0]);
}

// The program ignores SIGXFSZ from its start, so a save under a file-size limit fails with the
// reason instead of ending the program; a child tries it with the signal's default first.
TEST_F(ZippedDocument, UnderAFileSizeLimitTheProgramLivesAndReportsTheFailure)
{
    const std::wstring path = folder.WidePath("doc.kpd");
    folder.Write("doc.kpd", std::string("the old document"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FileSizeLimit limit(200);
        std::signal(SIGXFSZ, SIG_DFL);
        IgnoreFileSizeSignal();
        std::wstring error;
        const bool saved = Save(path, error);
        _exit(!saved && error.ends_with(L"File too large") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save did not fail with the reason";
    const std::string old = "the old document";
    EXPECT_EQ(ReadBytes(folder.Path("doc.kpd")), Bytes(old.begin(), old.end()));
}

TEST_F(ZippedDocument, SavingThroughLinksWritesTheFileTheyNameAndKeepsThem)
{
    namespace fs = std::filesystem;
    fs::create_directory(folder.Path("real"));
    const struct {
        const char* link;
        std::string target;   // what the link says
        const char* written;  // the file the save writes
    } cases[] = {
        {"relative.kpd", "real/old.kpd", "real/old.kpd"},
        {"absolute.kpd", folder.File("real/old.kpd"), "real/old.kpd"},
        {"chain.kpd", "relative.kpd", "real/old.kpd"},
        {"real/inner.kpd", "old.kpd", "real/old.kpd"},  // read from the link's own folder
        {"dangling.kpd", "real/new.kpd", "real/new.kpd"},
    };
    for (const auto& c : cases) fs::create_symlink(c.target, folder.Path(c.link));
    for (const auto& c : cases) {
        folder.Write("real/old.kpd", std::string("the old document"));
        std::wstring error;
        ASSERT_TRUE(Save(folder.WidePath(c.link), error)) << c.link << ": " << WideToUtf8(error);
        EXPECT_TRUE(fs::is_symlink(folder.Path(c.link))) << c.link;
        std::error_code noLink;
        EXPECT_EQ(fs::read_symlink(folder.Path(c.link), noLink).string(), c.target) << c.link;
        DocumentContent content;
        std::vector<std::wstring> messages;
        EXPECT_TRUE(LoadDocumentFile(folder.WidePath(c.written), 0, content, messages)) << c.link;
    }
    // No temporary file stays in either folder.
    EXPECT_EQ(FolderEntries(folder.Path("real")), (std::vector<std::string> {"inner.kpd", "new.kpd", "old.kpd"}));
    EXPECT_EQ(FolderEntries(folder.Path("")),
              (std::vector<std::string> {"absolute.kpd", "chain.kpd", "dangling.kpd", "real", "relative.kpd"}));
}

TEST_F(ZippedDocument, TargetsThatCannotBeReplacedStayAsTheyWere)
{
    namespace fs = std::filesystem;
    fs::create_directory(folder.Path("sub"));
    ASSERT_FALSE(MakeFifo(folder, "pipe.kpd").empty());
    fs::create_symlink("pipe.kpd", folder.Path("to-pipe.kpd"));
    fs::create_symlink("nowhere/doc.kpd", folder.Path("lost.kpd"));
    fs::create_symlink("loop.kpd", folder.Path("loop.kpd"));
    const auto before = FolderEntries(folder.Path(""));
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"sub", "not a regular file"},
        {"pipe.kpd", "not a regular file"},
        {"to-pipe.kpd", "not a regular file"},
        {"missing/doc.kpd", "No such file or directory"},
        {"lost.kpd", "No such file or directory"},
        {"loop.kpd", "Too many levels of symbolic links"},
    };
    for (const auto& c : cases) {
        const std::wstring path = folder.WidePath(c.name);
        std::wstring error;
        EXPECT_FALSE(Save(path, error)) << c.name;
        EXPECT_EQ(error, L"Failed to create zip file \"" + path + L"\": " + Utf8ToWide(c.reason)) << c.name;
    }
    EXPECT_EQ(FolderEntries(folder.Path("")), before);
    EXPECT_TRUE(fs::is_empty(folder.Path("sub")));
    EXPECT_TRUE(fs::is_fifo(folder.Path("pipe.kpd")));
    EXPECT_TRUE(fs::is_symlink(folder.Path("to-pipe.kpd")));
}

TEST_F(ZippedDocument, ASaveKeepsTheModeAndWherePermittedTheOwnerOfTheOldFile)
{
    const std::string path = folder.File("doc.kpd");
    struct Owner { uid_t uid; gid_t gid; mode_t mode; };
    std::vector<Owner> rows = {{geteuid(), getegid(), 0640}};
    if (geteuid() == 0) rows.push_back({12345, 23456, 0640});  // only root may give a file away
    for (const Owner& row : rows) {
        folder.Write("doc.kpd", std::string("the old document"));
        ASSERT_EQ(chown(path.c_str(), row.uid, row.gid), 0);
        ASSERT_EQ(chmod(path.c_str(), row.mode), 0);
        std::wstring error;
        ASSERT_TRUE(Save(folder.WidePath("doc.kpd"), error)) << WideToUtf8(error);
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, row.uid);
        EXPECT_EQ(info.st_gid, row.gid);
        EXPECT_EQ(info.st_mode & 07777, row.mode);
        EXPECT_NE(ReadBytes(folder.Path("doc.kpd")).size(), std::string("the old document").size());
    }
}

// As an ordinary user: a file the saver may not write is refused with the system's reason; one
// it may write is saved, in a folder that takes no new file or cannot be listed too.
TEST_F(ZippedDocument, TheSaversRightsToTheFileDecide)
{
    namespace fs = std::filesystem;
    const bool root = geteuid() == 0;
    const struct {
        const char* what;
        bool saversFile;  // else root's, which nobody may not write
        mode_t fileMode, folderMode;
        const char* reason;  // empty: saved
    } rows[] = {
        {"another user's file", false, 0644, 0555, "Permission denied"},
        {"the saver's read-only file", true, 0444, 0755, "Permission denied"},
        {"the saver's file in a read-only folder", true, 0644, 0555, ""},
        {"the saver's file in a folder it cannot list", true, 0644, 0300, ""},
    };
    // Permissions do not stop root, so the save runs with nobody's file access; nobody may pass
    // through the test's folders and make work folders in the temporary directory.
    chmod(folder.Root().c_str(), 0755);
    chmod(temp.Path().c_str(), 01777);
    for (const auto& row : rows) {
        if (!row.saversFile && !root) continue;  // only root can make another user's file
        const fs::path locked = folder.Path("locked"), file = locked / "doc.kpd";
        fs::create_directory(locked);
        WriteBytes(file, Bytes {'o', 'l', 'd'});
        if (root && row.saversFile) {
            ASSERT_EQ(chown(file.c_str(), FileAccessAsNobody::kNobody, FileAccessAsNobody::kNobody), 0);
            ASSERT_EQ(chown(locked.c_str(), FileAccessAsNobody::kNobody, FileAccessAsNobody::kNobody), 0);
        }
        chmod(file.c_str(), row.fileMode);
        chmod(locked.c_str(), row.folderMode);
        const std::wstring path = Utf8ToWide(file.string());
        std::wstring error;
        bool saved = false;
        {
            FileAccessAsNobody nobody;
            saved = Save(path, error);
        }
        chmod(locked.c_str(), 0755);
        if (*row.reason) {
            EXPECT_FALSE(saved) << row.what;
            EXPECT_EQ(error, L"Failed to create zip file \"" + path + L"\": " + Utf8ToWide(row.reason)) << row.what;
            EXPECT_EQ(ReadBytes(file), (Bytes {'o', 'l', 'd'})) << row.what;
        } else {
            EXPECT_TRUE(saved) << row.what << ": " << WideToUtf8(error);
            DocumentContent content;
            std::vector<std::wstring> messages;
            EXPECT_TRUE(LoadDocumentFile(path, 0, content, messages)) << row.what;
        }
        EXPECT_EQ(FolderEntries(locked), (std::vector<std::string> {"doc.kpd"})) << row.what;
        fs::remove_all(locked);
    }
}

// A missing or full temporary folder is the folder's fault, not the document's: the box names it.
TEST_F(ZippedDocument, TemporaryFolderFailuresNameTheFolder)
{
    namespace fs = std::filesystem;
    const std::wstring path = folder.WidePath("doc.kpd");
    std::wstring error;
    ASSERT_TRUE(Save(path, error)) << WideToUtf8(error);
    const fs::path missing = folder.Path("no temporary folder");
    const std::wstring noFolder = L"Failed to create a temporary folder in \"" + Utf8ToWide(missing.string()) +
                                  L"\": No such file or directory";
    {
        const TempDirAt temporary(missing);
        DocumentContent content;
        EXPECT_FALSE(ReadZippedDocument(path, 0, content, error));
        EXPECT_EQ(error, noFolder) << "opening";
        EXPECT_FALSE(Save(path, error));
        EXPECT_EQ(error, noFolder) << "saving";
    }

    // The saver's document in a folder that takes no new file is written in place, its archive
    // made in the temporary folder first. A picture of noise, whose work files fit the small
    // disk and whose archive does not fit beside them.
    image = ImageBitmap::Create(256, 256, 24, false);
    std::mt19937 random(5);
    for (int y = 0; y < image.Height(); ++y)
        for (size_t x = 0; x < 3 * 256; ++x) image.Row(y)[x] = static_cast<uint8_t>(random());
    SmallDisk disk(PngBytes(image).size() * 3 / 2);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Refusal();
    const fs::path locked = folder.Path("locked"), file = locked / "doc.kpd";
    fs::create_directory(locked);
    WriteBytes(file, Bytes {'o', 'l', 'd'});
    ASSERT_EQ(chown(file.c_str(), FileAccessAsNobody::kNobody, FileAccessAsNobody::kNobody), 0);
    ASSERT_EQ(chown(locked.c_str(), FileAccessAsNobody::kNobody, FileAccessAsNobody::kNobody), 0);
    chmod(folder.Root().c_str(), 0755);
    chmod(temp.Path().c_str(), 0755);  // nobody passes through to the disk mounted there
    chmod(locked.c_str(), 0555);
    bool saved = true;
    // The small disk is a tmpfs, where no copy is kept: the test takes it for a disk.
    {
        const FoldersOn onADisk(FoldersOn::FileSystem::Disk);
        const TempDirAt temporary(disk.Path());
        FileAccessAsNobody nobody;
        saved = Save(Utf8ToWide(file.string()), error);
    }
    chmod(locked.c_str(), 0755);
    EXPECT_FALSE(saved);
    EXPECT_EQ(error, L"Failed to create zip file \"" + Utf8ToWide(file.string()) + L"\": in the temporary folder \"" +
                         Utf8ToWide(disk.Path().string()) + L"\": No space left on device");
    EXPECT_EQ(ReadBytes(file), (Bytes {'o', 'l', 'd'}));
    EXPECT_TRUE(fs::is_empty(disk.Path()));
}
