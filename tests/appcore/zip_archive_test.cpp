// The archive layer of document files: what the writer puts into an archive, and how the
// reader finds, caps and checks entries.

#include "appcore/files/zip_archive.h"
#include "appcore/files/work_folder.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/fifo_watchdog.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/private_temp_dir.h"
#include "tests/support/temp_folder.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// One archive entry for MakeZip: its name, its contents and its compression method, where 0 stores
// the bytes as they are and Z_DEFLATED compresses them.
struct Entry {
    std::string name;
    std::string bytes;
    int method = Z_DEFLATED;
};

// An archive made by minizip's own file functions, as another program would make it.
std::string MakeZip(const TempFolder& folder, const std::vector<Entry>& entries, const char* name = "in.zip")
{
    const std::string path = folder.Path(name).string();
    // APPEND_STATUS_CREATE makes a new archive at the path; no minizip result is checked here, so
    // a failed step shows up later as a failed read in the test that uses the archive.
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    for (const Entry& e : entries) {
        zip_fileinfo info {};
        // Deflated entries get zlib's default level; a stored entry (method 0) gets level 0.
        zipOpenNewFileInZip(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, e.method,
                            e.method ? Z_DEFAULT_COMPRESSION : 0);
        // The whole entry goes in one write; the entries these tests make are at most a few MiB,
        // well inside the unsigned length the call takes.
        zipWriteInFileInZip(zip, e.bytes.data(), static_cast<unsigned>(e.bytes.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    return path;
}

// The outcome of one extraction: `ok` is the reader's verdict, and `error` holds either "open
// failed" when the archive itself does not open, or the reader's own message.
struct Extracted {
    bool ok;
    std::string bytes;
    std::wstring error;
};

// The default cap is 1 MiB (1 << 20); a test that reads a larger entry must pass a larger cap.
Extracted ExtractFrom(const std::string& path, const std::string& name, uint64_t cap = 1 << 20)
{
    ZipReader reader;
    Extracted result {false, {}, {}};
    // An archive that does not open leaves `ok` false and `bytes` empty, and no extraction is
    // tried.
    if (!reader.Open(path)) {
        result.error = L"open failed";
        return result;
    }
    result.ok = ExtractEntryToMemory(reader, name, cap, result.bytes, result.error);
    return result;
}

// Writes an archive through ZipWriter into a file and returns whether every step succeeded.
bool WriteWithZipWriter(const std::string& path, const std::vector<Entry>& entries, std::wstring& error)
{
    // O_TRUNC lets a test write the same path again from an empty file; the descriptor belongs to
    // this function, which closes it after the writer.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ZipWriter writer;
    bool ok = writer.Open(fd);
    for (const Entry& e : entries)
        ok = ok && writer.AddEntry(e.name, reinterpret_cast<const uint8_t*>(e.bytes.data()), e.bytes.size(), error);
    // Close runs even after a failed entry, because it comes before the &&; its text becomes the
    // archive's global comment.
    ok = writer.Close("Koptra Document File") && ok;
    close(fd);
    return ok;
}

}  // namespace

TEST(ZipArchive, WriterMakesDeflatedEntriesInOrderWithoutExtrasAndWithTheComment)
{
    TempFolder folder;
    const std::string path = folder.Path("out.kpd").string();
    std::wstring error;
    const std::string png(5000, 'p');
    ASSERT_TRUE(WriteWithZipWriter(path, {{"image.png", png}, {"data.xml", "<koptra/>"}}, error)) << error;

    unzFile zip = unzOpen64(path.c_str());
    ASSERT_NE(zip, nullptr);
    char comment[64] = {};
    // The returned count is the 20 characters of the comment that WriteWithZipWriter passes to
    // Close.
    EXPECT_EQ(unzGetGlobalComment(zip, comment, sizeof comment), 20);
    EXPECT_STREQ(comment, "Koptra Document File");
    unz_global_info64 global {};
    unzGetGlobalInfo64(zip, &global);
    EXPECT_EQ(global.number_entry, 2u);
    std::vector<std::string> names;
    // The central directory is walked in order, so `names` also checks that entries keep the order
    // in which they were added.
    for (int r = unzGoToFirstFile(zip); r == UNZ_OK; r = unzGoToNextFile(zip)) {
        unz_file_info64 info {};
        char name[64] = {};
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        names.push_back(name);
        EXPECT_EQ(info.compression_method, static_cast<uLong>(Z_DEFLATED)) << name;
        EXPECT_EQ(info.size_file_extra, 0u) << name;
        EXPECT_EQ(info.size_file_comment, 0u) << name;
        // A zero DOS date would mean the writer gave the entry no timestamp.
        EXPECT_NE(info.dosDate, 0u) << name;
    }
    unzClose(zip);
    EXPECT_EQ(names, (std::vector<std::string> {"image.png", "data.xml"}));
    EXPECT_EQ(ExtractFrom(path, "image.png").bytes, png);
}

// An entry of several blocks deflated at once is one ordinary deflate entry: minizip and
// Python's zipfile read it back byte for byte, with its checksum, and its header is the one
// zlib's own stream gets.
TEST(ZipArchive, EntriesDeflatedInBlocksReadInEveryReader)
{
    TempFolder folder;
    // The fixed seed makes the text the same on every run; the loop stops at the first line that
    // carries it past 3 MiB plus 12345 bytes.
    std::mt19937 random(57);
    std::string text;
    while (text.size() < 3 * (1 << 20) + 12345)
        text += "   <data px=\"" + std::to_string(random() % 4000) + "\" dy=\"" + std::to_string(random()) + "\" />\n";
    const std::string path = folder.Path("out.kpd").string();
    std::wstring error;
    ASSERT_TRUE(WriteWithZipWriter(path, {{"image.png", "small"}, {"data.xml", text}}, error)) << error;
    // A 16 MiB cap, because the default 1 MiB cap would refuse this text of over 3 MiB.
    const Extracted back = ExtractFrom(path, "data.xml", 16 << 20);
    EXPECT_TRUE(back.ok) << back.error;
    // Compared whole: gtest's diff of two texts of 50,000 lines would outgrow the machine's memory.
    EXPECT_TRUE(back.bytes == text) << "minizip read " << back.bytes.size() << " bytes of " << text.size();
    EXPECT_EQ(ExtractFrom(path, "image.png").bytes, "small");

    // The same text written by minizip itself, as the reference for the header comparison below.
    const std::string made = MakeZip(folder, {{"data.xml", text}}, "made.zip");
    auto header = [](const std::string& archive) {
        unzFile zip = unzOpen64(archive.c_str());
        unz_file_info64 info {};
        unzLocateFile(zip, "data.xml", 0);
        unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
        unzClose(zip);
        // Version, version needed, flags, method, CRC and size are joined into one string, so any
        // field that differs from minizip's own entry fails the comparison.
        return std::to_string(info.version) + " " + std::to_string(info.version_needed) + " " +
               std::to_string(info.flag) + " " + std::to_string(info.compression_method) + " " +
               std::to_string(info.crc) + " " + std::to_string(info.uncompressed_size);
    };
    EXPECT_EQ(header(path), header(made));

    // A missing python3 skips the rest of the test instead of failing it.
    if (RunTool(std::string(kPython) + " -c 'import zipfile'").status != 0) GTEST_SKIP() << "no python3 to read the archive";
    const ToolResult python = RunTool(std::string(kPython) +
                                      " -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None; "
                                      "sys.stdout.buffer.write(z.read(\"data.xml\"))' " + Quoted(path));
    EXPECT_EQ(python.status, 0);
    EXPECT_TRUE(python.output == text) << "zipfile read " << python.output.size() << " bytes";
}

TEST(ZipArchive, ReaderFindsEntriesRegardlessOfAsciiCaseAndTakesTheFirstOfTwins)
{
    TempFolder folder;
    // The first two names differ only in ASCII case; the third entry is stored, not deflated,
    // under an upper-case name.
    const std::string path = MakeZip(folder, {{"Image.PNG", "first"}, {"image.png", "second"}, {"DATA.xml", "x", 0}});
    // Both names match "image.png", and the reader takes the one that comes first in the archive.
    EXPECT_EQ(ExtractFrom(path, "image.png").bytes, "first");
    EXPECT_EQ(ExtractFrom(path, "data.xml").bytes, "x");  // a stored entry reads as well
}

TEST(ZipArchive, ReaderRefusesMissingOversizedAndDamagedEntries)
{
    TempFolder folder;
    const std::string bomb(4 << 20, '\0');  // 4 MiB of zeros deflate to a few KiB
    const std::string path = MakeZip(folder, {{"data.xml", bomb}, {"image.png", std::string(3000, 'q')}});

    Extracted missing = ExtractFrom(path, "other.txt");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, L"File \"other.txt\" not present in zipped document");

    // The 4 MiB entry is over the 1 MiB cap, so the reader refuses it.
    Extracted big = ExtractFrom(path, "data.xml", 1 << 20);
    EXPECT_FALSE(big.ok);
    EXPECT_EQ(big.error, L"Failed to read \"data.xml\" in zipped document: entry too large");
    EXPECT_TRUE(ExtractFrom(path, "data.xml", 4 << 20).ok);  // the cap itself is allowed

    // A stored entry whose bytes changed after writing: only the checksum can tell.
    const std::string stored = MakeZip(folder, {{"image.png", std::string(100, 'a'), 0}}, "stored.zip");
    std::vector<uint8_t> bytes = ReadBytes(stored);
    const std::string needle(100, 'a');
    // Because the entry is stored, its 100 bytes sit verbatim in the file; changing the 51st byte
    // leaves every size in the header right, so the CRC alone can catch it.
    auto at = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end());
    ASSERT_NE(at, bytes.end());
    at[50] = 'b';
    folder.Write("stored.zip", bytes);
    Extracted damaged = ExtractFrom(stored, "image.png");
    EXPECT_FALSE(damaged.ok);
    EXPECT_EQ(damaged.error, L"Failed to read \"image.png\" in zipped document: read error in zip file");

    // Cut in the middle: the directory is gone, so the file is no archive at all.
    bytes.resize(bytes.size() / 2);
    folder.Write("cut.zip", bytes);
    ZipReader reader;
    // Cut in half, the file loses the central directory at its end, so the reader cannot even open
    // it.
    EXPECT_FALSE(reader.Open(folder.Path("cut.zip").string()));
}

TEST(ZipArchive, ReaderOpensOnlyARegularFile)
{
    TempFolder folder;
    // MakeFifo returns an empty path when it cannot make the FIFO.
    const std::wstring fifo = MakeFifo(folder, "pipe.kpd");
    ASSERT_FALSE(fifo.empty());
    HangWatchdog watchdog;  // a FIFO opened for reading waits for its writer
    ZipReader reader;
    EXPECT_FALSE(reader.Open(WideToUtf8(fifo)));
    // Path("") names the test folder itself, which is a directory and not a regular file.
    EXPECT_FALSE(reader.Open(folder.Path("").string()));
}

TEST(ZipArchive, ExtractionIntoAFullFolderNamesTheFolderAndTheSystemsReason)
{
    TempFolder folder;
    std::string noise(100000, '\0');
    uint32_t x = 1;
    // Each byte is the top byte of a running 32-bit recurrence, so the entry barely compresses and
    // its extracted file comes near 100000 bytes, past the 20000-byte limit below.
    for (char& c : noise) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
    const std::string path = MakeZip(folder, {{"image.png", noise}});
    ZipReader reader;
    ASSERT_TRUE(reader.Open(path));
    // Declared before `work`, so it is destroyed after it.
    const PrivateTempDir temp;
    const WorkFolder work;
    ASSERT_TRUE(work.IsOpen());
    std::wstring error;
    {
        // The limit is scoped so that it ends before the assertions run.
        FileSizeLimit full(20000);
        EXPECT_FALSE(ExtractFileFromZip(reader, work, "image.png", 1 << 20, error));
    }
    // The message names the work folder and gives the system's text for the failed write.
    EXPECT_EQ(error, L"Failed to write \"image.png\" to the temporary folder \"" + Utf8ToWide(work.Path()) +
                         L"\": File too large");
}

TEST(ZipArchive, AddFileToZipReportsMissingAndEmptyFiles)
{
    TempFolder folder;
    const PrivateTempDir temp;
    const WorkFolder work;
    ASSERT_TRUE(work.IsOpen());
    // The file is created with zero length, which AddFileToZip refuses.
    ASSERT_TRUE(work.CreateFile("empty.png"));
    const int fd = open(folder.Path("out.zip").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ZipWriter writer;
    ASSERT_TRUE(writer.Open(fd));
    std::wstring error;
    // No file of this name was ever created in the work folder.
    EXPECT_FALSE(AddFileToZip(work, "gone.png", writer, error));
    EXPECT_EQ(error, L"Failed to add \"gone.png\" to zip: unable to re-open file");
    EXPECT_FALSE(AddFileToZip(work, "empty.png", writer, error));
    EXPECT_EQ(error, L"Failed to add \"empty.png\" to zip: file has zero size");
    writer.Close(nullptr);
    close(fd);
}

TEST(ZipArchive, WriterFailsOnAFullDisk)
{
    TempFolder folder;
    const std::string path = folder.Path("full.kpd").string();
    std::string noise(200000, '\0');
    uint32_t x = 1;
    for (char& c : noise) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
    std::wstring error;
    {
        // Noise that does not compress makes the first entry's data alone cross the 50000-byte
        // limit.
        FileSizeLimit limit(50000);  // inside the first entry
        EXPECT_FALSE(WriteWithZipWriter(path, {{"image.png", noise}, {"data.xml", "x"}}, error));
    }
    // The first entry's failure stops the loop, so data.xml was never tried and its message cannot
    // replace this one.
    EXPECT_EQ(error, L"Failed to add \"image.png\" to zip: write error");
    error.clear();
    // Written again without a limit; O_TRUNC starts from empty, so `whole` is the size of one
    // complete archive.
    ASSERT_TRUE(WriteWithZipWriter(path, {{"image.png", noise}, {"data.xml", "x"}}, error));
    const auto whole = std::filesystem::file_size(path);
    {
        FileSizeLimit limit(whole - 30);  // the entries fit, the end of the directory does not
        EXPECT_FALSE(WriteWithZipWriter(path, {{"image.png", noise}, {"data.xml", "x"}}, error));
    }
    EXPECT_EQ(error, L"");  // the failure is the archive's close
}
