/*
 * Implements a buffered reader that refuses short reads and a buffered writer that keeps its first
 * failure. The reader holds a window of the file: bufferStart_ is the file offset of its first
 * byte, len_ how many bytes it holds and pos_ how many are consumed, so Position is bufferStart_ +
 * pos_. The writer collects bytes in its own buffer and flushes them with WriteAll. On failure it
 * removes a file only when it created it.
 */
#include "base/file_bytes.h"

#include "base/system_reason.h"
#include "base/utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <new>
#include <utility>

namespace {

// Size of the writer's buffer; the reader uses its own kReadBuffer, also 64 KiB.
constexpr size_t kBufferSize = 1 << 16;

}  // namespace

CheckedFileReader::CheckedFileReader(const wchar_t* path) : CheckedFileReader(OpenToRead(path)) {}

CheckedFileReader::CheckedFileReader(int fd) : CheckedFileReader(ReadStreamOn(fd)) {}

CheckedFileReader::CheckedFileReader(FilePtr file) : file_(std::move(file))
{
    if (!file_) return;
    struct stat info {};
    // The size is taken once here; Seek and Skip check against it, so growth of the file after
    // opening is not seen.
    if (fstat(fileno(file_.get()), &info) != 0) {
        // A stream whose size cannot be learned is dropped, so IsOpen reports false.
        file_.reset();
        return;
    }
    size_ = static_cast<uint64_t>(info.st_size);
    buffer_ = std::make_unique_for_overwrite<uint8_t[]>(kReadBuffer);
}

bool CheckedFileReader::Refill()
{
    if (failed_ || !file_) return false;
    // The window moves past the bytes it held, so Position stays right; a zero-byte read leaves
    // len_ at zero and returns false without setting failed_, which is how Get reports the end.
    bufferStart_ += len_;
    pos_ = len_ = 0;
    len_ = std::fread(buffer_.get(), 1, kReadBuffer, file_.get());
    return len_ > 0;
}

bool CheckedFileReader::Read(void* dest, size_t n)
{
    if (failed_) return false;
    if (n == 0) return true;
    auto* out = static_cast<uint8_t*>(dest);
    // Buffered bytes go first: with 10 buffered and n = 100, 10 are copied and 90 remain.
    const size_t buffered = std::min(n, len_ - pos_);
    if (buffered > 0) std::memcpy(out, buffer_.get() + pos_, buffered);
    pos_ += buffered;
    out += buffered;
    n -= buffered;
    if (n == 0) return true;
    if (n >= kReadBuffer) {
        // Large blocks go straight from the file to the caller.
        bufferStart_ += len_;
        pos_ = len_ = 0;
        const size_t got = file_ ? std::fread(out, 1, n, file_.get()) : 0;
        bufferStart_ += got;
        if (got == n) return true;
        failed_ = true;
        return false;
    }
    // A smaller remainder refills the window and copies from its start; pos_ = part marks how much
    // of it is consumed.
    while (n > 0) {
        if (!Refill()) {
            failed_ = true;
            return false;
        }
        const size_t part = std::min(n, len_);
        std::memcpy(out, buffer_.get(), part);
        pos_ = part;
        out += part;
        n -= part;
    }
    return true;
}

bool CheckedFileReader::Skip(uint64_t n)
{
    if (failed_) return false;
    // Skipping beyond the size sets the error, so a length field cannot move the position past the
    // end.
    if (n > Remaining()) {
        failed_ = true;
        return false;
    }
    return Seek(Position() + n);
}

bool CheckedFileReader::Seek(uint64_t offset)
{
    if (failed_ || !file_) return false;
    // An offset inside the window, its end included, only moves pos_; any other offset seeks the
    // stream and empties the window.
    if (offset >= bufferStart_ && offset <= bufferStart_ + len_) {
        pos_ = static_cast<size_t>(offset - bufferStart_);
        return true;
    }
    // An offset equal to the size is allowed, which leaves the reader at the end.
    if (offset > size_ || fseeko(file_.get(), static_cast<off_t>(offset), SEEK_SET) != 0) {
        failed_ = true;
        return false;
    }
    bufferStart_ = offset;
    pos_ = len_ = 0;
    return true;
}

size_t CheckedFileReader::ReadAt(uint64_t offset, void* dest, size_t n) const
{
    // The descriptor is read directly, so stdio's buffer and the stream position are untouched.
    if (!file_) return 0;
    size_t got = 0;
    ReadAllAt(fileno(file_.get()), dest, n, static_cast<off_t>(offset), got);  // a failure keeps what came before it
    return got;
}

bool CheckedFileReader::U8(uint8_t& v) { return Read(&v, 1); }

bool CheckedFileReader::U16LE(uint16_t& v)
{
    uint8_t b[2];
    if (!Read(b, 2)) return false;
    // b[0] is the low byte: bytes 0x34 0x12 give 0x1234.
    v = static_cast<uint16_t>(b[0] | b[1] << 8);
    return true;
}

bool CheckedFileReader::U16BE(uint16_t& v)
{
    uint8_t b[2];
    if (!Read(b, 2)) return false;
    // b[0] is the high byte: bytes 0x12 0x34 give 0x1234.
    v = static_cast<uint16_t>(b[0] << 8 | b[1]);
    return true;
}

bool CheckedFileReader::U32LE(uint32_t& v)
{
    uint8_t b[4];
    if (!Read(b, 4)) return false;
    v = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
        static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    return true;
}

bool CheckedFileReader::U32BE(uint32_t& v)
{
    uint8_t b[4];
    if (!Read(b, 4)) return false;
    v = static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
        static_cast<uint32_t>(b[2]) << 8 | static_cast<uint32_t>(b[3]);
    return true;
}

CheckedFileWriter::CheckedFileWriter(const wchar_t* path, const char* mode) : path_(path ? path : L"")
{
    bool created = false;
    file_ = OpenToWrite(path, mode, &created);
    if (!file_) {
        Fail();
        return;
    }
    fd_ = fileno(file_.get());
    // Only a file this writer created gets an identity, which Discard needs to remove it.
    if (created) made_ = IdentityOf(fd_);
    AllocateBuffer();
}

CheckedFileWriter::CheckedFileWriter(int fd, const wchar_t* path) : path_(path ? path : L"")
{
    if (fd < 0) {
        // errno takes the reason carried by the negative descriptor before Fail runs.
        errno = -fd;
        Fail();
        return;
    }
    fd_ = fd;
    // A device such as /dev/full has nothing to empty.
    if (KindOfDescriptor(fd) == FileKind::Regular && (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0)) {
        Fail();
        Discard();
        return;
    }
    AllocateBuffer();
}

void CheckedFileWriter::AllocateBuffer()
{
    // A failed allocation ends in the failed state instead of throwing out of the constructor.
    try {
        buffer_.resize(kBufferSize);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        Fail();
        Discard();
    }
}

CheckedFileWriter::~CheckedFileWriter()
{
    if (IsOpen()) Discard();
}

bool CheckedFileWriter::Fail()
{
    // Only the first failure's reason is kept; failed_ then makes every later write return false.
    if (!error_) error_ = FailureErrno();
    failed_ = true;
    return false;
}

std::wstring CheckedFileWriter::Reason() const
{
    return error_ ? Utf8ToWide(SystemReason(error_)) : std::wstring();
}

bool CheckedFileWriter::Flush()
{
    // Flushing a failed or closed writer marks it failed as well.
    if (failed_ || !IsOpen()) {
        failed_ = true;
        return false;
    }
    if (len_ > 0 && !WriteAll(fd_, buffer_.data(), len_)) Fail();
    // bufferStart_ advances even after a failed write, so Position still counts every byte handed
    // over.
    bufferStart_ += len_;
    len_ = 0;
    return !failed_;
}

bool CheckedFileWriter::Write(const void* data, size_t n)
{
    if (n == 0) return !failed_;
    const auto* in = static_cast<const uint8_t*>(data);
    while (n > 0 && !failed_) {
        // A full buffer is flushed before more is copied; the loop stops at the first failure.
        if (len_ == buffer_.size() && !Flush()) break;
        const size_t part = std::min(n, buffer_.size() - len_);
        std::memcpy(buffer_.data() + len_, in, part);
        len_ += part;
        in += part;
        n -= part;
    }
    return !failed_;
}

bool CheckedFileWriter::U16LE(uint16_t v)
{
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    return Write(b, 2);
}

bool CheckedFileWriter::U16BE(uint16_t v)
{
    const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    return Write(b, 2);
}

bool CheckedFileWriter::U32BE(uint32_t v)
{
    const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    return Write(b, 4);
}

bool CheckedFileWriter::Seek(uint64_t offset)
{
    // The buffer is flushed first so that its bytes land at the old position.
    if (!Flush()) return false;
    if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return Fail();
    bufferStart_ = offset;
    return true;
}

bool CheckedFileWriter::Close()
{
    if (!IsOpen()) return false;
    Flush();
    // fd_ becomes -1 first, so IsOpen is false whether or not the close succeeds, and a second
    // Close returns false.
    fd_ = -1;
    errno = 0;
    // Closed here rather than by the pointer: a failed close is a failed save.
    if (file_ && std::fclose(file_.release()) != 0) Fail();
    return !failed_;
}

bool CheckedFileWriter::Commit()
{
    if (Close()) return true;
    // After a failed close the file is discarded, so a file this writer created is not left half
    // written.
    Discard();
    return false;
}

void CheckedFileWriter::Discard()
{
    fd_ = -1;
    if (!file_ && !made_.known) return;  // borrowed, or closed already
    file_.reset();
    // Only a file recorded as created here is passed to RemoveCreatedFile, with its identity.
    if (made_.known) RemoveCreatedFile(WideToUtf8(path_), made_);
}

FilePtr ReadStreamOn(int fd)
{
    if (fd < 0) {
        errno = -fd;
        return nullptr;
    }
    // A close-on-exec duplicate lets the stream close its own copy while the caller's fd stays
    // open.
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return nullptr;
    FilePtr stream(fdopen(copy, "rb"));
    if (!stream) {
        // The duplicate is closed on failure with fdopen's errno kept.
        const int error = errno;
        close(copy);
        errno = error;
        return nullptr;
    }
    // The duplicate shares the descriptor's offset, which the reads before may have moved.
    if (std::fseek(stream.get(), 0, SEEK_SET) != 0) return nullptr;
    return stream;
}
