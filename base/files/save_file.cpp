#include "base/files/save_file.h"

#include "base/files/temporary_folder.h"
#include "base/system_reason.h"

#include <cerrno>

SaveFile::~SaveFile()
{
    if (!committed_) Abandon();
}

bool SaveFile::Open(const std::string& target)
{
    report_ = {};
    committed_ = false;
    temporary_.Discard();
    return target_.Open(target, way_ == SaveWay::ByTemporaryFile, report_);
}

bool SaveFile::Begin()
{
    if (WritesInPlace()) return inPlace_.Begin(target_, true, report_) && inPlace_.Empty(target_, report_);
    if (!temporary_.Begin(target_, report_)) return false;
    // A file that will surely be written in place is refused now, not after its content.
    if (target_.Exists() && (target_.Old().st_nlink > 1 || !temporary_.Beside()) && !InPlaceWay::MayKeepCopy(target_, report_)) {
        temporary_.Discard();
        return false;
    }
    return true;
}

int SaveFile::Descriptor() const
{
    return WritesInPlace() ? target_.File() : temporary_.Descriptor();
}

bool SaveFile::Write(const void* data, size_t size)
{
    if (Descriptor() < 0) return report_.Fail(EBADF);
    return WriteAll(Descriptor(), data, size) || report_.FailWith(TemporaryWriteReason(SystemReason(errno)));
}

std::string SaveFile::TemporaryWriteReason(const std::string& reason) const
{
    return WritesInPlace() || temporary_.Beside() ? reason : InTemporaryFolder(UsersTemporaryFolder(), reason);
}

bool SaveFile::Commit()
{
    if (Descriptor() < 0) return report_.Fail(EBADF);
    // A failed write in place is undone by the caller's Abandon.
    committed_ = WritesInPlace() ? inPlace_.Commit(target_, report_) : CommitTemporaryFile();
    if (!WritesInPlace()) temporary_.Discard();
    return committed_;
}

bool SaveFile::CommitTemporaryFile()
{
    if (!target_.Exists()) return temporary_.PlaceNew(target_, report_);
    // A rename splits hard links and gives the file the saver's owner, group and only the
    // attributes the saver may set; writing into the old file keeps them all.
    if (temporary_.TakeOldFilesIdentity(target_)) {
        bool busy = false;
        if (temporary_.Rename(target_, report_, busy)) return true;
        if (!busy) return false;
    }
    return WriteTemporaryFileInPlace();
}

bool SaveFile::WriteTemporaryFileInPlace()
{
    if (!inPlace_.Begin(target_, temporary_.Beside(), report_) || !inPlace_.Put(temporary_.Descriptor(), target_, report_))
        return false;
    if (inPlace_.Commit(target_, report_)) return true;
    if (const std::string where = inPlace_.Undo(target_); !where.empty()) report_.reason += "; " + where;
    return false;
}

std::string SaveFile::Abandon()
{
    temporary_.Discard();
    if (committed_ || !WritesInPlace()) return {};
    committed_ = true;  // nothing more to undo
    return inPlace_.Undo(target_);
}
