/*
 * Opens a picture file once, takes its read lock and notes its state, then hands the descriptor to
 * a codec's reader or describer. ReadOpenedPicture decides the outcome in order: a lock refusal
 * stops the read before any byte is read, a change seen after the read overrides the reader's
 * success, and any failure empties the outputs.
 */
#include "imagelayer/formats/picture_read.h"

#include "base/file_bytes.h"
#include "base/files/file_access.h"
#include "base/system_reason.h"
#include "base/utf8.h"

#include <cerrno>

OpenedPicture::OpenedPicture(const wchar_t* path)
{
    // A null path fails as a missing file, so the codec words it as its own failed open.
    if (!path) {
        openError_ = ENOENT;
        return;
    }
    fd_ = FileDescriptor(OpenDescriptorToRead(WideToUtf8(path), &found_));
    if (!fd_) {
        openError_ = FailureErrno();
        return;
    }
    lockRefusal_ = ReadLockRefusal(LockForRead(fd_.Get()));
    // Taken after the lock: a save that ended just before it has finished changing the file.
    atOpen_ = LookAt(fd_.Get());
}

int OpenedPicture::Descriptor() const
{
    // With no file open, the open's errno is passed on encoded in the descriptor.
    return fd_ ? fd_.Get() : FailedOpenDescriptor(openError_);
}

bool OpenedPicture::Changed() const
{
    // A picture that never opened never counts as changed.
    return fd_ && ChangedSince(fd_.Get(), atOpen_);
}

std::wstring LockRefusedText(const std::string& refusal, const std::wstring& path)
{
    return Utf8ToWide(refusal) + L"; unable to read " + path;
}

std::wstring ChangedText(const std::wstring& path)
{
    return L"the file changed while it was read; unable to read " + path;
}

int ReadOpenedPicture(const OpenedPicture& picture, const wchar_t* path, ImageBitmap& image, MaskBitmap* mask,
                      ErrorText& error, const std::function<int(int fd)>& read)
{
    const std::wstring name = path ? path : L"";
    int result = 0;
    if (!picture.LockRefusal().empty()) {
        error = LockRefusedText(picture.LockRefusal(), name);
    } else {
        result = read(picture.Descriptor());
        if (picture.Changed()) {
            error = ChangedText(name);
            result = 0;
        }
    }
    if (!result) {
        image.Reset();
        if (mask) mask->Reset();
    }
    return result;
}

int ReadPictureFile(const wchar_t* path, ImageBitmap& image, MaskBitmap* mask, ErrorText& error,
                    const std::function<int(int fd)>& read)
{
    const OpenedPicture picture(path);
    return ReadOpenedPicture(picture, path, image, mask, error, read);
}

std::wstring DescribePictureFile(const wchar_t* path, const std::function<std::wstring(int fd)>& describe)
{
    const OpenedPicture picture(path);
    // Lock refusal and changes are not checked here: the report describes whatever the descriptor
    // gives.
    return describe(picture.Descriptor());
}
