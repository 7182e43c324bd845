#pragma once
// One read (or report) of a picture file through one open descriptor: the file is opened once,
// holds the shared read lock while it is read, so the program's own save of it refuses
// meanwhile, and is asked after the read whether anyone changed it meanwhile. Codecs read the
// descriptor at offsets of their own and never map it, so a file cut under a read gives a read
// error, never a signal.

#include "base/files/file_access.h"
#include "imagelayer/bitmap.h"

#include <sys/stat.h>

#include <functional>
#include <string>

class OpenedPicture {
public:
    // Opens `path` for reading (a regular file only, FIFOs and devices refused unread) and takes
    // the read lock.
    explicit OpenedPicture(const wchar_t* path);

    // The descriptor to read, or, when the open failed, FailedOpenDescriptor(its errno) for the
    // codec to word as its own failed open.
    int Descriptor() const;
    bool IsOpen() const { return static_cast<bool>(fd_); }
    // What stood at the path when the open failed (OpenRegularFile).
    FileKind Found() const { return found_; }
    // Why the read may not go on after its read lock (ReadLockRefusal): empty when it may.
    const std::string& LockRefusal() const { return lockRefusal_; }
    // The file's size, modification or change time is no longer what it was at the open: someone
    // wrote, cut or grew it while it was read.
    bool Changed() const;

private:
    FileDescriptor fd_;
    int openError_ = 0;
    FileKind found_ = FileKind::Missing;
    std::string lockRefusal_;
    struct stat atOpen_ {};
};

// The reasons a read of an opened picture fails with, naming the file as `path`.
std::wstring LockRefusedText(const std::string& refusal, const std::wstring& path);
std::wstring ChangedText(const std::wstring& path);

// Runs `read` on the opened picture unless its lock refused it, and fails a read whose file changed
// meanwhile (ChangedText), whatever the reader made of it: a picture mixed from two contents is
// never handed back. On failure `image` and `mask` (when given) are empty. Returns the reader's
// result, or 0.
int ReadOpenedPicture(const OpenedPicture& picture, const wchar_t* path, ImageBitmap& image, MaskBitmap* mask,
                      ErrorText& error, const std::function<int(int fd)>& read);

// The path entry of a codec: opens `path` once and reads it with ReadOpenedPicture.
int ReadPictureFile(const wchar_t* path, ImageBitmap& image, MaskBitmap* mask, ErrorText& error,
                    const std::function<int(int fd)>& read);

// The path entry of a describer: opens `path` once, read-locked, and describes that descriptor
// (a failed open is passed on as FailedOpenDescriptor for the describer to word).
std::wstring DescribePictureFile(const wchar_t* path, const std::function<std::wstring(int fd)>& describe);
