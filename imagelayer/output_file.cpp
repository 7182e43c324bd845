/*
 * Write and Put fill a buffer that Drain empties into the stream, and the first failed write,
 * flush or close sets failed_ until the next Open. Abandon and the destructor end through Commit
 * with failed_ forced, so an unfinished regular file is removed.
 */
#include "imagelayer/output_file.h"

#include "imagelayer/file_open.h"
#include "imagelayer/utf8.h"

#include <sys/stat.h>

OutputFile::~OutputFile()
{
    Abandon();
}

bool OutputFile::Open(const wchar_t* path)
{
    Abandon();
    failed_ = false;
    buffer_.clear();
    file_ = OpenFileW(path, "wb");
    if (!file_) return false;
    path_ = WideToUtf8(path);
    buffer_.reserve(kFlushSize);
    return true;
}

void OutputFile::Drain()
{
    // After a failure later bytes are dropped, never written after a gap.
    if (!file_ || failed_ || buffer_.empty()) {
        buffer_.clear();
        return;
    }
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) failed_ = true;
    buffer_.clear();
}

bool OutputFile::Commit()
{
    if (!file_) return false;
    Drain();
    if (std::fflush(file_) != 0) failed_ = true;
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    if (failed_) {
        // Only a regular file is ours to remove; a device such as /dev/full stays.
        struct stat info {};
        if (stat(path_.c_str(), &info) == 0 && S_ISREG(info.st_mode)) std::remove(path_.c_str());
    }
    return !failed_;
}

void OutputFile::Abandon()
{
    if (!file_) return;
    failed_ = true;
    Commit();
}
