#pragma once
// The zip archive of a document file over minizip 1.1: a writer that puts whole entries
// (deflate at the default level in blocks on every core, DOS time of the moment, no extra fields, no comments) into an
// open file descriptor and ends with a global comment, and a reader that finds an entry by name
// regardless of ASCII case and inflates it to a sink, counting the bytes as they come, since the
// sizes in the archive's directory are not to be trusted.
//
// Failures leave the document reader's and writer's exact messages in `error`.

#include "base/files/file_access.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class WorkFolder;

class ZipWriter {
public:
    ZipWriter();
    ~ZipWriter();  // an archive still open is closed without a comment
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Starts a new archive at the start of `fd`, which stays the caller's.
    bool Open(int fd);
    // Adds the entry `name` holding `size` bytes. Messages: "Failed to add file entry to zip
    // file", "Failed to add \"<name>\" to zip: write error".
    bool AddEntry(const std::string& name, const uint8_t* data, size_t size, std::wstring& error);
    // Writes the central directory with `comment`. False when any write of the archive failed.
    bool Close(const char* comment);
    // Whether a write or seek of the archive's file failed, and the system's reason.
    bool WriteFailed() const;
    std::string Reason() const;

private:
    struct Stream;
    std::unique_ptr<Stream> stream_;
    void* zip_ = nullptr;
};

// AddFileToZip: the file `name` of the work folder read whole and added as the entry `name`.
// Messages besides AddEntry's: "...: unable to re-open file", "...: file has zero size", "...:
// read error", "out of memory".
bool AddFileToZip(const WorkFolder& folder, const std::string& name, ZipWriter& zip, std::wstring& error);

// Follows an entry while it is inflated: sees every piece before the sink does, then the end,
// and may stop it there. TooLarge stops with the reader's "entry too large"; Refuse with the
// watch's own message in `error`.
class ZipEntryWatch {
public:
    enum Verdict { Fine, TooLarge, Refuse };
    virtual ~ZipEntryWatch() = default;
    virtual Verdict See(const uint8_t* data, size_t size, std::wstring& error) = 0;
    virtual Verdict End(std::wstring& error) = 0;
};

class ZipReader {
public:
    ZipReader();
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // Opens the archive at `path` (UTF-8); false when it is no readable zip archive.
    bool Open(const std::string& path);
    // Reads the archive from the open `fd`, which stays the caller's and open while this reads;
    // it is read at its own offsets (pread), whatever the descriptor's offset.
    bool Open(int fd);
    void Close();

    // Receives the inflated bytes in pieces; returns false to stop with a write error.
    using Sink = std::function<bool(const uint8_t* data, size_t size)>;
    // Find locates and opens the first entry whose name equals `name` up to ASCII case; Inflate
    // reads it into `sink` and closes it. An entry that was found and is not inflated is closed
    // by Abandon. More than `cap` bytes fail with "...: entry too large". Messages: "File
    // \"<name>\" not present in zipped document", "Failed to read \"<name>\" in zipped document"
    // and that text followed by ": read error in zip file" (also a checksum mismatch), ": write
    // error" or ": entry too large".
    // DeclaredSize is the found entry's size in the directory: not to be trusted as the size,
    // but minizip never inflates more than it.
    bool Find(const std::string& name, std::wstring& error);
    uint64_t DeclaredSize() const;
    bool Inflate(const std::string& name, uint64_t cap, const Sink& sink, std::wstring& error,
                 ZipEntryWatch* watch = nullptr);
    void Abandon();
    // Inflates the found entry into `bytes`, at most `most` bytes (reserved by the caller), and
    // closes it. Inflate's messages; an entry holding more than `most` is "entry too large".
    bool InflateInto(const std::string& name, size_t most, std::string& bytes, std::wstring& error);

private:
    bool Finish(const std::string& name, const wchar_t* why, std::wstring& error);

    struct Stream;
    std::unique_ptr<Stream> stream_;
    FileDescriptor owned_;  // the archive Open(path) opened
    void* unzip_ = nullptr;
};

// ExtractFileFromZip: the entry `name` written to the new file `name` of the work folder (adds
// the message "...: failed to open temporary file"). A failed write names the folder and the
// system's reason: "Failed to write \"<name>\" to the temporary folder \"<folder>\": <reason>".
bool ExtractFileFromZip(ZipReader& zip, const WorkFolder& folder, const std::string& name, uint64_t cap,
                        std::wstring& error, ZipEntryWatch* watch = nullptr);
// The entry `name` into memory, inflated in one step into one block of the size the directory
// gives, so that a large entry is neither held twice nor copied piece by piece.
bool ExtractEntryToMemory(ZipReader& zip, const std::string& name, uint64_t cap, std::string& bytes,
                          std::wstring& error);
