/*
 * Writes and reads the zip archive of a document through minizip, with each side's file functions
 * running over a descriptor instead of a path. The writer deflates an entry on every core first
 * (DeflateInBlocks), hands the finished deflate stream to minizip as raw data, and then supplies
 * the size and CRC when it closes the entry. Calls go Open, AddEntry for each entry, then Close.
 * The writer's Stream records its first failed write or seek in a flag that AddEntry, Close and
 * WriteFailed all read. The reader uses Find, then Inflate or InflateInto, or else Abandon. It
 * counts the inflated bytes against a cap and lets an optional watch stop the entry; the free
 * functions route the output to a work-folder file or to one block of memory.
 */
#include "appcore/files/zip_archive.h"

#include "appcore/files/work_folder.h"
#include "appcore/files/block_deflate.h"

#include "base/files/file_access.h"
#include "base/huge_pages.h"
#include "base/system_reason.h"
#include "base/utf8.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

namespace {

// Widens each byte to one wchar_t without decoding, so a name with non-ASCII bytes comes out byte
// by byte.
std::wstring Ascii(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::wstring AddFailure(const std::string& name, const wchar_t* why)
{
    return L"Failed to add \"" + Ascii(name) + L"\" to zip: " + why;
}

std::wstring ReadFailure(const std::string& name)
{
    return L"Failed to read \"" + Ascii(name) + L"\" in zipped document";
}

// The local time now in the DOS form of zip entries (2-second steps, years 1980..2107).
uLong DosTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    // When the local time cannot be had, the entry's date is 0.
    if (!localtime_r(&now, &local)) return 0;
    // The DOS year field has 7 bits counted from 1980, so the year is clamped to 1980..2107 (1980
    // + 127).
    int year = local.tm_year + 1900;
    if (year < 1980) year = 1980;
    if (year > 2107) year = 2107;
    // Example: 2024-03-05 14:07:09 gives (44 << 25) | (3 << 21) | (5 << 16) | (14 << 11) | (7 <<
    // 5) | 4, since 9 seconds / 2 = 4.
    return static_cast<uLong>(year - 1980) << 25 | static_cast<uLong>(local.tm_mon + 1) << 21 |
           static_cast<uLong>(local.tm_mday) << 16 | static_cast<uLong>(local.tm_hour) << 11 |
           static_cast<uLong>(local.tm_min) << 5 | static_cast<uLong>(local.tm_sec / 2);
}

// minizip's table of file functions over one of our streams.
template <class Stream>
zlib_filefunc64_def FileFunctionsOver(Stream* stream)
{
    zlib_filefunc64_def functions {};
    functions.zopen64_file = &Stream::OpenFn;
    functions.zread_file = &Stream::ReadFn;
    functions.zwrite_file = &Stream::WriteFn;
    functions.ztell64_file = &Stream::TellFn;
    functions.zseek64_file = &Stream::SeekFn;
    functions.zclose_file = &Stream::CloseFn;
    functions.zerror_file = &Stream::ErrorFn;
    // OpenFn returns `opaque` as the stream handle, so every other callback receives this Stream
    // as its `stream` argument.
    functions.opaque = stream;
    return functions;
}

}  // namespace

// minizip's file functions over a descriptor the caller owns. Any failed write stays recorded,
// so the archive fails even where minizip does not look at a result.
struct ZipWriter::Stream {
    int fd = -1;
    bool failed = false;
    int error = 0;  // errno of the first failure

    // Only the first failure's errno is kept; later failures just leave `failed` set.
    void Fail(int reason)
    {
        if (!failed) error = reason;
        failed = true;
    }

    static voidpf OpenFn(voidpf opaque, const void*, int) { return opaque; }
    static uLong ReadFn(voidpf, voidpf, void*, uLong) { return 0; }
    static uLong WriteFn(voidpf, voidpf stream, const void* buf, uLong size)
    {
        auto* s = static_cast<Stream*>(stream);
        // On a failed write the errno is recorded and minizip sees 0 bytes written.
        if (WriteAll(s->fd, buf, size)) return size;
        s->Fail(errno);
        return 0;
    }
    static ZPOS64_T TellFn(voidpf, voidpf stream)
    {
        const off_t at = ::lseek(static_cast<Stream*>(stream)->fd, 0, SEEK_CUR);
        // A failing lseek reports -1 as the position.
        return at < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(at);
    }
    static long SeekFn(voidpf, voidpf stream, ZPOS64_T offset, int origin)
    {
        auto* s = static_cast<Stream*>(stream);
        // Any origin other than CUR or END is taken as SEEK_SET.
        const int whence = origin == ZLIB_FILEFUNC_SEEK_CUR ? SEEK_CUR : origin == ZLIB_FILEFUNC_SEEK_END ? SEEK_END : SEEK_SET;
        if (::lseek(s->fd, static_cast<off_t>(offset), whence) < 0) {
            s->Fail(errno);
            return -1;
        }
        return 0;
    }
    static int CloseFn(voidpf, voidpf) { return 0; }
    // Reporting `failed` here lets minizip's own error checks see a failure recorded by WriteFn or
    // SeekFn.
    static int ErrorFn(voidpf, voidpf stream) { return static_cast<Stream*>(stream)->failed ? 1 : 0; }
};

ZipWriter::ZipWriter() : stream_(std::make_unique<Stream>()) {}

ZipWriter::~ZipWriter()
{
    // Closed with a null comment.
    if (zip_) zipClose(static_cast<zipFile>(zip_), nullptr);
}

bool ZipWriter::Open(int fd)
{
    // A second Open while an archive is still open is refused, and so is a negative descriptor.
    if (zip_ || fd < 0) return false;
    *stream_ = Stream();
    // The stream was reset just above, so no failure from an earlier archive carries over to this
    // one.
    stream_->fd = fd;
    zlib_filefunc64_def functions = FileFunctionsOver(stream_.get());
    // The path is empty because OpenFn ignores it and returns the Stream.
    zip_ = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &functions);
    return zip_ != nullptr;
}

bool ZipWriter::AddEntry(const std::string& name, const uint8_t* data, size_t size, std::wstring& error)
{
    // Deflated on every core first; minizip then writes the stream as it is, with its checksum.
    DeflatedStream stream;
    // DeflateInBlocks may throw bad_alloc; that becomes "out of memory" rather than a write error.
    try {
        if (!DeflateInBlocks(data, size, Z_DEFAULT_COMPRESSION, stream)) {
            error = AddFailure(name, L"write error");
            return false;
        }
    } catch (const std::bad_alloc&) {
        error = L"out of memory";
        return false;
    }
    zipFile zip = static_cast<zipFile>(zip_);
    zip_fileinfo info {};
    info.dosDate = DosTimeNow();
    // With raw set, minizip writes the given bytes as the entry's deflate data without compressing
    // them or computing a CRC. The uncompressed size and CRC are therefore passed to
    // zipCloseFileInZipRaw64.
    constexpr int kRaw = 1;
    // Also fails when Open was never called, even though the data was already deflated.
    if (!zip || zipOpenNewFileInZip2(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                     Z_DEFAULT_COMPRESSION, kRaw) != ZIP_OK) {
        error = L"Failed to add file entry to zip file";
        return false;
    }
    // zipWriteInFileInZip takes at most 4 GiB - 1 per call.
    bool ok = true;
    for (const DeflatedPiece& piece : stream.pieces)
        for (size_t done = 0; ok && done < piece.size;) {
            // Parts of at most 1 GiB keep the length within unsigned. Example: a 2.5 GiB piece is
            // written as 1 GiB, 1 GiB and 0.5 GiB.
            const size_t part = std::min<size_t>(piece.size - done, 1u << 30);
            ok = zipWriteInFileInZip(zip, piece.bytes.get() + done, static_cast<unsigned>(part)) == ZIP_OK;
            done += part;
        }
    // The close call comes first so that it runs even after a failed write. The result also counts
    // any failure the Stream recorded that minizip did not report.
    ok = zipCloseFileInZipRaw64(zip, size, stream.crc) == ZIP_OK && ok && !stream_->failed;
    if (!ok) error = AddFailure(name, L"write error");
    return ok;
}

bool ZipWriter::Close(const char* comment)
{
    if (!zip_) return false;
    const int result = zipClose(static_cast<zipFile>(zip_), comment);
    // Cleared even on failure, so the destructor does not close the archive a second time.
    zip_ = nullptr;
    return result == ZIP_OK && !stream_->failed;
}

bool ZipWriter::WriteFailed() const { return stream_->failed; }

std::string ZipWriter::Reason() const
{
    // With no errno recorded, the generic text is given.
    return stream_->error ? SystemReason(stream_->error) : "the archive could not be written";
}

bool AddFileToZip(const WorkFolder& folder, const std::string& name, ZipWriter& zip, std::wstring& error)
{
    FileKind found = FileKind::Missing;
    const FileDescriptor fd = folder.OpenFile(name, &found);
    if (!fd) {
        // `found` separates a missing file from one that exists but could not be opened.
        error = AddFailure(name, found == FileKind::Missing ? L"unable to re-open file" : L"read error");
        return false;
    }
    struct stat info {};
    if (fstat(fd.Get(), &info) != 0) {
        error = AddFailure(name, L"read error");
        return false;
    }
    // An empty file is refused rather than added as an empty entry.
    if (info.st_size == 0) {
        error = AddFailure(name, L"file has zero size");
        return false;
    }
    // Read straight into memory that is not cleared first, in huge pages.
    const size_t size = static_cast<size_t>(info.st_size);
    // The nothrow new leaves the bytes uninitialized, since every one is overwritten by the read;
    // null means out of memory.
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]);
    if (!bytes) {
        error = L"out of memory";
        return false;
    }
    AdviseHugePages(bytes.get(), size);
    size_t done = 0;
    // A short read (`done` below the size from fstat, for example because the file shrank) is a
    // read error too.
    if (!ReadAllAt(fd.Get(), bytes.get(), size, 0, done) || done != size) {
        error = AddFailure(name, L"read error");
        return false;
    }
    return zip.AddEntry(name, bytes.get(), size, error);
}

// minizip's file functions over a descriptor the reader borrows, read at offsets of their own
// (pread), so the archive is read from the very file that was opened.
struct ZipReader::Stream {
    int fd = -1;
    // The reader's own offset, advanced by ReadFn and set by SeekFn, independent of the
    // descriptor's offset.
    uint64_t at = 0;

    static voidpf OpenFn(voidpf opaque, const void*, int) { return opaque; }
    static uLong ReadFn(voidpf, voidpf stream, void* buf, uLong size)
    {
        auto* s = static_cast<Stream*>(stream);
        size_t got = 0;
        // A failed read returns 0 and leaves `at` unchanged; a short read advances `at` by what it
        // got.
        if (!ReadAllAt(s->fd, buf, size, static_cast<off_t>(s->at), got)) return 0;
        s->at += got;
        return static_cast<uLong>(got);
    }
    static uLong WriteFn(voidpf, voidpf, const void*, uLong) { return 0; }
    static ZPOS64_T TellFn(voidpf, voidpf stream) { return static_cast<Stream*>(stream)->at; }
    static long SeekFn(voidpf, voidpf stream, ZPOS64_T offset, int origin)
    {
        auto* s = static_cast<Stream*>(stream);
        uint64_t from = 0;
        if (origin == ZLIB_FILEFUNC_SEEK_CUR) {
            from = s->at;
        } else if (origin == ZLIB_FILEFUNC_SEEK_END) {
            struct stat info {};
            if (fstat(s->fd, &info) != 0) return -1;
            from = static_cast<uint64_t>(info.st_size);
        }
        // Seeking only moves `at`. Example: SEEK_END with offset 0 on a 1000-byte file sets `at`
        // to 1000.
        s->at = from + offset;
        return 0;
    }
    static int CloseFn(voidpf, voidpf) { return 0; }
    // Read failures show only as ReadFn returning fewer bytes.
    static int ErrorFn(voidpf, voidpf) { return 0; }
};

ZipReader::ZipReader() : stream_(std::make_unique<Stream>()) {}

ZipReader::~ZipReader()
{
    Close();
}

bool ZipReader::Open(const std::string& path)
{
    // Releases any earlier archive and any descriptor that Open(path) owned.
    Close();
    // The archive is opened as every file to read is: a regular file only, never waiting on a FIFO.
    owned_.Reset(OpenDescriptorToRead(path));
    return owned_ && Open(owned_.Get());
}

bool ZipReader::Open(int fd)
{
    if (unzip_) unzClose(static_cast<unzFile>(unzip_));
    unzip_ = nullptr;
    // A caller's own descriptor drops the one Open(path) owned; Open(path) passes its own, which
    // is therefore kept.
    if (fd != owned_.Get()) owned_.Reset();
    if (fd < 0) return false;
    *stream_ = Stream();
    stream_->fd = fd;
    zlib_filefunc64_def files = FileFunctionsOver(stream_.get());
    unzip_ = unzOpen2_64("", &files);
    return unzip_ != nullptr;
}

void ZipReader::Close()
{
    if (unzip_) unzClose(static_cast<unzFile>(unzip_));
    unzip_ = nullptr;
    owned_.Reset();
}

bool ZipReader::Find(const std::string& name, std::wstring& error)
{
    unzFile zip = static_cast<unzFile>(unzip_);
    constexpr int kIgnoreAsciiCase = 2;
    // Locating also fails when no archive is open.
    if (!zip || unzLocateFile(zip, name.c_str(), kIgnoreAsciiCase) != UNZ_OK) {
        error = L"File \"" + Ascii(name) + L"\" not present in zipped document";
        return false;
    }
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        error = ReadFailure(name);
        return false;
    }
    return true;
}

uint64_t ZipReader::DeclaredSize() const
{
    unz_file_info64 info {};
    if (!unzip_ || unzGetCurrentFileInfo64(static_cast<unzFile>(unzip_), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return 0;
    return info.uncompressed_size;
}

void ZipReader::Abandon()
{
    if (unzip_) unzCloseCurrentFile(static_cast<unzFile>(unzip_));
}

bool ZipReader::Inflate(const std::string& name, uint64_t cap, const Sink& sink, std::wstring& error,
                        ZipEntryWatch* watch)
{
    unzFile zip = static_cast<unzFile>(unzip_);
    std::vector<uint8_t> buffer(1 << 16);
    uint64_t total = 0;
    const wchar_t* why = nullptr;
    for (;;) {
        // A return of 0 marks the entry's end; the watch gets End then, and See for each non-empty
        // piece.
        const int n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n < 0) {
            why = L"read error in zip file";
            break;
        }
        total += static_cast<uint64_t>(n);
        // The count comes from the bytes actually inflated and is checked before the watch and the
        // sink, so an over-cap piece never reaches either. Example: with a cap of 100 KiB, the
        // second 64 KiB piece brings the total to 128 KiB and is refused.
        if (total > cap) {
            why = L"entry too large";
            break;
        }
        const ZipEntryWatch::Verdict verdict = !watch ? ZipEntryWatch::Fine
                                               : n == 0 ? watch->End(error)
                                                        : watch->See(buffer.data(), static_cast<size_t>(n), error);
        // Refuse keeps the watch's message as it is: the entry is closed here and Finish, which
        // would prefix ReadFailure, is skipped.
        if (verdict == ZipEntryWatch::Refuse) {
            unzCloseCurrentFile(zip);
            return false;
        }
        if (verdict == ZipEntryWatch::TooLarge) {
            why = L"entry too large";
            break;
        }
        // Reached after the watch's End has let the entry pass.
        if (n == 0) break;
        if (!sink(buffer.data(), static_cast<size_t>(n))) {
            why = L"write error";
            break;
        }
    }
    return Finish(name, why, error);
}

bool ZipReader::Finish(const std::string& name, const wchar_t* why, std::wstring& error)
{
    // Closing compares the checksum once the whole entry was read.
    const int closed = unzCloseCurrentFile(static_cast<unzFile>(unzip_));
    // Closing always happens, but a checksum failure is reported only when nothing failed before
    // it.
    if (!why && closed != UNZ_OK) why = L"read error in zip file";
    if (why) {
        error = ReadFailure(name) + L": " + why;
        return false;
    }
    return true;
}

bool ZipReader::InflateInto(const std::string& name, size_t most, std::string& bytes, std::wstring& error)
{
    unzFile zip = static_cast<unzFile>(unzip_);
    // Inflated straight into the block, grown a large piece at a time within what the caller
    // reserved: a directory that declares more than the entry holds makes it touch no more
    // memory than the entry fills.
    constexpr size_t kPiece = size_t{16} << 20;
    bytes.clear();
    const wchar_t* why = nullptr;
    // The block grows 16 MiB at a time up to `most`. Example: with `most` at 40 MiB it grows to
    // 16, 32, then 40 MiB.
    while (bytes.size() < most) {
        const size_t filled = bytes.size();
        bytes.resize(std::min(most, filled + kPiece));
        const int n = unzReadCurrentFile(zip, bytes.data() + filled, static_cast<unsigned>(bytes.size() - filled));
        // Shrinks back to what was read; on an error `filled` is kept.
        bytes.resize(filled + static_cast<size_t>(std::max(n, 0)));
        if (n < 0) why = L"read error in zip file";
        if (n <= 0) break;
    }
    if (!why && bytes.size() == most) {
        // The block holds the most the entry may: anything more is too much.
        char more = 0;
        // One more byte tells an entry of exactly `most` bytes from a larger one.
        const int n = unzReadCurrentFile(zip, &more, 1);
        if (n < 0) why = L"read error in zip file";
        else if (n > 0) why = L"entry too large";
    }
    return Finish(name, why, error);
}

bool ExtractFileFromZip(ZipReader& zip, const WorkFolder& folder, const std::string& name, uint64_t cap,
                        std::wstring& error, ZipEntryWatch* watch)
{
    if (!zip.Find(name, error)) return false;
    FileDescriptor file = folder.CreateFile(name);
    if (!file) {
        // The entry that Find opened is closed, since it will not be inflated.
        zip.Abandon();
        error = ReadFailure(name) + L": failed to open temporary file";
        return false;
    }
    int writeError = 0;
    auto sink = [&file, &writeError](const uint8_t* data, size_t size) {
        if (WriteAll(file.Get(), data, size)) return true;
        writeError = errno;
        return false;
    };
    bool ok = zip.Inflate(name, cap, sink, error, watch);
    // The file is closed even after a failed inflate, but a close failure's errno is taken only
    // when the inflate had succeeded.
    if (!file.Close() && ok) {
        writeError = errno;
        ok = false;
    }
    // The document is fine when the temporary folder is full: say so, and where.
    if (writeError)
        error = L"Failed to write \"" + Ascii(name) + L"\" to the temporary folder \"" + Utf8ToWide(folder.Path()) +
                L"\": " + Utf8ToWide(SystemReason(writeError));
    return ok;
}

bool ExtractEntryToMemory(ZipReader& zip, const std::string& name, uint64_t cap, std::string& bytes,
                          std::wstring& error)
{
    bytes.clear();
    if (!zip.Find(name, error)) return false;
    // The directory's size bounded by the cap. Example: a directory size of 0 gives `most` 0, so
    // InflateInto reads nothing into the block. Its one-byte probe then fails an entry that does
    // hold data with "entry too large".
    const auto most = static_cast<size_t>(std::min(zip.DeclaredSize(), cap));
    try {
        // The reserve may throw; the found entry is then closed before returning.
        bytes.reserve(most);
    } catch (const std::bad_alloc&) {
        zip.Abandon();
        error = L"out of memory";
        return false;
    }
    // The advice covers the reserved capacity before InflateInto fills it.
    AdviseHugePages(bytes.data(), bytes.capacity());
    return zip.InflateInto(name, most, bytes, error);
}
