#include "imagelayer/formats/picture_read.h"

#include "base/file_bytes.h"
#include "base/files/file_access.h"
#include "base/system_reason.h"
#include "base/utf8.h"

#include <cerrno>

namespace {

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

OpenedPicture::OpenedPicture(const wchar_t* path)
{
    if (!path) {
        openError_ = ENOENT;
        return;
    }
    fd_ = FileDescriptor(OpenDescriptorToRead(WideToUtf8(path), &found_));
    if (!fd_) {
        openError_ = FailureErrno();
        return;
    }
    if (!LockForRead(fd_.Get()).MayGoOn()) beingSaved_ = errno == EWOULDBLOCK;
    // Taken after the lock: a save that ended just before it has finished changing the file.
    if (fstat(fd_.Get(), &atOpen_) != 0) atOpen_ = {};
}

int OpenedPicture::Descriptor() const
{
    return fd_ ? fd_.Get() : FailedOpenDescriptor(openError_);
}

bool OpenedPicture::Changed() const
{
    struct stat now {};
    if (!fd_) return false;
    if (fstat(fd_.Get(), &now) != 0) return true;
    // Every write and truncation moves the modification time, unless the writer sets it back
    // afterwards; the change time moves then too. It also moves when only the file's links
    // change: a file renamed over the one being read, or the file removed, leaves what was
    // opened as it was.
    if (now.st_size != atOpen_.st_size || !SameTime(now.st_mtim, atOpen_.st_mtim)) return true;
    return now.st_nlink == atOpen_.st_nlink && !SameTime(now.st_ctim, atOpen_.st_ctim);
}

std::wstring BeingSavedText(const std::wstring& path)
{
    return L"the file is being saved; unable to read " + path;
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
    if (picture.BeingSaved()) {
        error = BeingSavedText(name);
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
    return describe(picture.Descriptor());
}
