#include "imagelayer/image_file.h"

#include "imagelayer/bitdepth.h"
#include "base/files/file_backup.h"
#include "base/file_bytes.h"
#include "base/files/file_access.h"
#include "base/files/follow_links.h"
#include "imagelayer/image_file_detail.h"
#include "base/files/sibling_name.h"
#include "base/system_reason.h"
#include "base/utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// What the save dispatcher does per type before the writer runs.
struct SaveRule {
    const wchar_t* maskRefusal;  // the format's name in the refusal, or null when masks are written
    bool reduceImage;            // MinimizeBitDepth on the image first
    bool reduceMask;             // and on the mask
};

constexpr SaveRule kSaveRules[kImageTypeCount] = {
    /* Unknown */ {nullptr, false, false},
    /* Bmp  */ {L"BMP", true, false},
    /* Gif  */ {nullptr, false, false},
    /* Jpeg */ {L"JPG", false, false},
    /* Pcx  */ {L"PCX", true, false},
    /* Png  */ {nullptr, true, false},
    /* Ppm  */ {L"PPM", false, false},
    /* Psd  */ {L"PSD", false, false},
    /* Sgi  */ {nullptr, true, false},
    /* Tga  */ {nullptr, true, false},
    /* Tiff */ {nullptr, true, false},
    /* Xbm  */ {L"XBM", false, false},
    /* Xpm  */ {nullptr, false, false},
    /* Ico  */ {nullptr, true, true},
};

// The message of a save refused before anything is written: the type is unknown, the format
// cannot hold the mask, or no writer is there. Empty when the save may go on.
ErrorText Refusal(const ImageCodec& codec, ImageType type, const std::wstring& path, const MaskBitmap& mask)
{
    if (type == ImageType::Unknown)
        return L"don't know what image type to use for file \"" + path + L"\" (unrecognized file extension). File is not saved";
    const SaveRule& rule = kSaveRules[static_cast<int>(type)];
    if (rule.maskRefusal && !mask.IsEmpty())
        return std::wstring(rule.maskRefusal) + L" does not allow for transparency information. Cannot save " + path;
    if (!codec.write)
        return L"no writer for " + std::wstring(codec.name) + L" files is available. Cannot save " + path;
    return {};
}

// Reduction and the writer, which writes into `fd` (or words its failed open).
bool Write(const ImageCodec& codec, ImageType type, int fd, const std::wstring& path, ImageBitmap& image,
           MaskBitmap& mask, ErrorText& error)
{
    const SaveRule& rule = kSaveRules[static_cast<int>(type)];
    if (rule.reduceImage) MinimizeBitDepth(image);
    if (rule.reduceMask && !mask.IsEmpty()) MinimizeBitDepth(mask);
    return codec.write(fd, path.c_str(), image, mask, error) != 0;
}

// The new file where nothing was: made here or not at all (a name taken meanwhile, a link put
// there included, is refused), and locked as an existing file is. The descriptor, or -1 with
// errno; a file made but not locked is removed again.
int CreateLockedFile(const std::string& file)
{
    FileDescriptor fd(open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
    if (fd && !LockForSave(fd.Get())) {
        const int error = errno;
        RemoveCreatedFile(file, IdentityOf(fd.Get()));
        errno = error;
        return -1;
    }
    return fd.Release();
}

// The words of a failed save whose picture did not reach the disk.
std::wstring NotStored(const std::wstring& path)
{
    return WithSystemReason(L"failed to store image file " + path + L". Image is not saved", path,
                            Utf8ToWide(SystemReason(FailureErrno())));
}

// The open of the file to save said that no file is there yet.
bool NothingThere(int openError)
{
    return openError == ENOENT || openError == ENOTDIR || openError == ENAMETOOLONG;
}

// The mode of the open file; 0600 when it cannot be learned.
mode_t ModeOf(int fd)
{
    struct stat info {};
    return fstat(fd, &info) == 0 ? info.st_mode : 0600;
}

}  // namespace

int FileExists(const wchar_t* path)
{
    struct stat info {};
    return path && stat(WideToUtf8(path).c_str(), &info) == 0 ? 1 : 0;
}

int SaveImageFileWith(const FileDispatch& dispatch, const wchar_t* path, ImageBitmap& image,
                      MaskBitmap& mask, ErrorText& error)
{
    if (!path) return 0;
    const std::wstring name = path;
    const std::wstring inUse = name + L"exists and cannot be opened. File may be in use";
    // The links are followed here, under the rule for another user's links, and the file they
    // lead to is opened without following one.
    std::string file = WideToUtf8(name);
    if (std::string reason; !FollowLinks(file, reason)) {
        error = WithSystemReason(inUse, name, Utf8ToWide(reason));
        return 0;
    }
    // The file is opened once, to read and write: the backup reads it and the writer writes it
    // through this descriptor, so nothing put at the path meanwhile receives the image. Only a
    // regular file is opened; a folder, a FIFO or a device is refused without being opened, and
    // so is a file this saver may not both read (for the backup) and write, before any backup.
    FileKind found = FileKind::Missing;
    const FileDescriptor original(OpenRegularFile(file, O_RDWR | O_NOFOLLOW, &found));
    const int openError = errno;
    if (!original && (found != FileKind::Missing || !NothingThere(openError))) {
        const std::string reason = found == FileKind::Missing ? SystemReason(openError) : kNotRegularReason;
        error = WithSystemReason(inUse, name, Utf8ToWide(reason));
        return 0;
    }
    // Held for the whole save, as the replacement's write in place holds it.
    if (original && !LockForSave(original.Get())) {
        const int lockError = errno;
        error = WithSystemReason(inUse, name, Utf8ToWide(lockError == EWOULDBLOCK ? kLockedReason : SystemReason(lockError)));
        return 0;
    }
    const ImageType type = GetImageTypeFromExtension(path);
    const ImageCodec& codec = dispatch.codecFor(type);
    if (ErrorText refusal = Refusal(codec, type, name, mask); !refusal.empty()) {
        error = std::move(refusal);
        return 0;
    }
    // The backup gets the file's permission bits.
    const mode_t oldMode = original ? ModeOf(original.Get()) : 0;
    FileBackup backup;
    if (original && !backup.Make(file, original.Get(), oldMode & 0777, dispatch.readBlock)) {
        const std::wstring reason = Utf8ToWide(SystemReason(errno));
        const std::wstring copy = Utf8ToWide(backup.Path().empty() ? BackupName(file, 1) : backup.Path());
        error = WithSystemReason(L"failed to open " + copy + L" to back up existing " + name, name, reason);
        return 0;
    }

    // The writer writes into the file opened here, the existing one afresh from its start (its
    // old bytes are in the backup); a new file that cannot be made is the writer's failed open,
    // which it words.
    const FileDescriptor made(original ? -1 : CreateLockedFile(file));
    const int target = original ? original.Get() : made ? made.Get() : FailedOpenDescriptor(FailureErrno());
    bool written = false;
    if (original && (ftruncate(target, 0) != 0 || lseek(target, 0, SEEK_SET) != 0)) error = NotStored(name);
    else written = Write(codec, type, target, name, image, mask, error);
    if (made) {
        // The new picture is on the disk, and so is its name, before the save reports it.
        if (written && (fsync(made.Get()) != 0 || !SyncFolderOf(file))) {
            written = false;
            error = NotStored(name);
        }
        if (!written) RemoveCreatedFile(file, IdentityOf(made.Get()));
    }
    if (original) {
        // The new picture is on the disk before its backup goes.
        if (written && fsync(original.Get()) != 0) {
            written = false;
            error = NotStored(name);
        }
        if (written) backup.Remove();
        else if (const std::string where = backup.RestoreOrSayWhere(original.Get(), dispatch.readBlock); !where.empty())
            error += L"\n\n" + Utf8ToWide(where);
        KeepSetIdBits(original.Get(), oldMode);
    }
    return written ? static_cast<int>(type) : 0;
}

int SaveImageFileWithMask(const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error)
{
    return SaveImageFileWith(FileDispatch{}, path, image, mask, error);
}

int SaveImageFile(const wchar_t* path, ImageBitmap& image, ErrorText& error)
{
    MaskBitmap noMask;
    return SaveImageFileWith(FileDispatch{}, path, image, noMask, error);
}
