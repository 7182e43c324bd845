#pragma once
// Checked, buffered byte access to files for the codecs that parse by hand. A read past the end
// of the file is an error, never zeros, and once an error is set it stays set, so a decoder can
// read a whole header and test once.

#include "base/files/file_access.h"
#include "base/system_reason.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CheckedFileReader {
public:
    // Opens `path` for reading as bytes; IsOpen() tells whether that worked. Only a regular file
    // is opened.
    explicit CheckedFileReader(const wchar_t* path);
    // Reads the open `file`, a regular file the caller opened, which stands at its start.
    explicit CheckedFileReader(FilePtr file);
    // Reads the open `fd` from its start, through a duplicate of it (ReadStreamOn); the caller
    // keeps `fd`. A negative `fd` is an open that failed (FailedOpenDescriptor): not open, with
    // errno set to its reason.
    explicit CheckedFileReader(int fd);

    bool IsOpen() const { return file_ != nullptr; }
    bool Failed() const { return failed_; }
    uint64_t Size() const { return size_; }
    uint64_t Position() const { return bufferStart_ + pos_; }
    uint64_t Remaining() const { return size_ > Position() ? size_ - Position() : 0; }

    // The next byte, or -1 at the end of the file (which sets no error: text formats end there).
    int Get()
    {
        if (pos_ < len_) return buffer_[pos_++];
        return Refill() ? buffer_[pos_++] : -1;
    }
    // Exactly `n` bytes, or false with the error set.
    bool Read(void* dest, size_t n);
    bool Skip(uint64_t n);
    bool Seek(uint64_t offset);

    // The bytes buffered from the current position on (refilled when none are), for decoders
    // that walk a stream in blocks; nothing is consumed. Zero at the end of the file or after
    // an error.
    size_t Buffered(const uint8_t*& data)
    {
        if (pos_ == len_ && !Refill()) return 0;
        data = buffer_.get() + pos_;
        return len_ - pos_;
    }
    // Consumes `n` of the bytes Buffered() gave.
    void Consume(size_t n) { pos_ += n; }

    bool U8(uint8_t& v);
    bool U16LE(uint16_t& v);
    bool U16BE(uint16_t& v);
    bool U32LE(uint32_t& v);
    bool U32BE(uint32_t& v);

    // Up to `n` bytes from `offset` on, read beside the position and the buffer, which stay as
    // they are. Returns how many came: fewer only at the end of the file or on a read error.
    size_t ReadAt(uint64_t offset, void* dest, size_t n) const;

private:
    bool Refill();

    static constexpr size_t kReadBuffer = 1 << 16;

    FilePtr file_;
    // Left uninitialised, as every byte is read into it before it is used: clearing it cost a
    // small picture's open as much as reading it.
    std::unique_ptr<uint8_t[]> buffer_;
    uint64_t size_ = 0;
    uint64_t bufferStart_ = 0;  // file offset of buffer_[0]
    size_t pos_ = 0;
    size_t len_ = 0;
    bool failed_ = false;
};

// A file written through a buffer of its own, with every write, the flush and the close
// checked. Writers that must not leave half a file call Commit(); the few whose partial file
// stays on failure call Close(). A file this writer created and never closed is removed again;
// a file that was there before stays (the save's backup puts its old bytes back). The system's
// reason for the first failure is kept for the writer's message (Failure).
//
// Given a descriptor instead of a path, the writer borrows it: it writes the file afresh from
// its start, and neither closes nor removes it (Close() flushes, Discard() only stops), since
// whoever opened it decides what becomes of it.
class CheckedFileWriter {
public:
    // Creates or truncates `path` for writing as bytes ("wbx": creates a new file only);
    // IsOpen() tells whether that worked, and errno why not.
    explicit CheckedFileWriter(const wchar_t* path, const char* mode = "wb");
    // Writes into the open `fd`, a regular file emptied first; `path` names it in messages. A
    // negative `fd` is an open that failed with error -fd (FailedOpenDescriptor): not open, with
    // that reason.
    CheckedFileWriter(int fd, const wchar_t* path);
    // An open file that was neither closed nor committed is discarded.
    ~CheckedFileWriter();
    CheckedFileWriter(const CheckedFileWriter&) = delete;
    CheckedFileWriter& operator=(const CheckedFileWriter&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    bool Failed() const { return failed_; }
    uint64_t Position() const { return bufferStart_ + len_; }
    // The system's words for the first failed open, write, seek, flush or close; empty when none
    // failed.
    std::wstring Reason() const;
    // `message` with that reason on a line of its own (WithSystemReason).
    std::wstring Failure(const std::wstring& message) const { return WithSystemReason(message, path_, Reason()); }

    bool Put(uint8_t byte)
    {
        if (len_ == buffer_.size() && !Flush()) return false;
        buffer_[len_++] = byte;
        return !failed_;
    }
    bool Write(const void* data, size_t n);
    bool Write(std::string_view text) { return Write(text.data(), text.size()); }
    bool U16LE(uint16_t v);
    bool U16BE(uint16_t v);
    bool U32BE(uint32_t v);
    // Moves the write position; the gap to a position behind the end reads as zeros.
    bool Seek(uint64_t offset);

    // Flushes and closes; false when any write, the flush or the close failed. What was written
    // stays.
    bool Close();
    // Close(), and on failure Discard(): the file is complete, or gone when this writer made it.
    bool Commit();
    // Closes the file and deletes it when this writer created it: what a writer does after a
    // failure. A file that was there, a link, a device such as /dev/full stay.
    void Discard();

private:
    // The buffer, or the failure to get it.
    void AllocateBuffer();
    bool Flush();
    // Marks the writer failed, keeping errno when it is the first failure; returns false.
    bool Fail();

    FilePtr file_;  // the stream this writer opened; null when the descriptor is borrowed
    int fd_ = -1;   // where the bytes go while open
    std::wstring path_;
    FileIdentity made_;  // known when this writer created the file
    std::vector<uint8_t> buffer_;
    uint64_t bufferStart_ = 0;
    size_t len_ = 0;
    bool failed_ = false;
    int error_ = 0;  // errno of the first failure
};

// The descriptor that stands for an open that failed with `error` (an errno value), for
// code that hands a writer its file: the writer then reports the failure as a failed open of its
// own, with that reason. Never a valid descriptor, whatever `error` is.
constexpr int FailedOpenDescriptor(int error)
{
    return error > 0 ? -error : -EIO;
}

// A stdio stream that reads the open `fd` from its start, on a duplicate of it that the stream
// closes; the caller keeps `fd`, and the duplicate shares its lock. Null with errno when `fd` is
// negative (an open that failed with error -fd, FailedOpenDescriptor) or the duplicate fails.
FilePtr ReadStreamOn(int fd);
