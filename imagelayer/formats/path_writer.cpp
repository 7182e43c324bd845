#include "imagelayer/formats/path_writer.h"

#include "base/file_bytes.h"
#include "base/files/file_access.h"
#include "base/system_reason.h"
#include "base/utf8.h"
#include "imagelayer/formats/codec_support.h"

#include <sys/stat.h>

#include <cerrno>

namespace {

// A read-write open of a FIFO never waits and never fails, and a writer that fills it would
// wait for ever for a reader.
bool IsPipe(int fd)
{
    struct stat info {};
    return fstat(fd, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

bool IsEmpty(int fd)
{
    struct stat info {};
    return fstat(fd, &info) == 0 && info.st_size == 0;
}

}  // namespace

int WriteImageFile(const wchar_t* path, FailedFile failed, ErrorText& error, const std::function<int(int fd)>& write)
{
    // Not truncated by the open: the writer empties the file once it gets as far as writing.
    bool created = false;
    FilePtr file = OpenToWrite(path, "r+b");
    if (!file && errno == ENOENT) file = OpenToWrite(path, "w+b", &created);
    if (file && IsPipe(fileno(file.get()))) {
        file.reset();
        errno = ENXIO;
    }
    const int fd = file ? fileno(file.get()) : FailedOpenDescriptor(FailureErrno());
    const FileIdentity made = created ? IdentityOf(fd) : FileIdentity{};
    int result = write(fd);
    if (!file) return result;
    bool remove = false;
    if (result) {
        errno = 0;
        // Closed here rather than by the pointer: a failed close is a failed write.
        if (std::fclose(file.release()) != 0) {
            error = WriteFailureText(path, Utf8ToWide(SystemReason(FailureErrno())));
            result = 0;
            remove = failed == FailedFile::Remove;
        }
    } else {
        remove = failed == FailedFile::Remove || IsEmpty(fd);
        file.reset();
    }
    if (remove && made.known) RemoveCreatedFile(WideToUtf8(path), made);
    return result;
}
