#include "imagelayer/image_file.h"

#include "imagelayer/bitdepth.h"
#include "base/file_bytes.h"
#include "base/files/file_access.h"
#include "base/files/save_file.h"
#include "imagelayer/image_file_detail.h"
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

// The words of a failed save whose picture did not reach the disk.
std::wstring NotStored(const std::wstring& path, const std::string& reason)
{
    return WithSystemReason(L"failed to store image file " + path + L". Image is not saved", path, Utf8ToWide(reason));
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
    // The file is opened once, to read and write, and locked for the whole save: the backup
    // reads it and the writer writes it through that descriptor, so nothing put at the path
    // meanwhile receives the image. A folder, a FIFO or a device is refused without being
    // opened, and so is a file this saver may not both read (for the backup) and write, before
    // any backup.
    SaveFile save(SaveWay::InPlaceBehindCopy, dispatch.readBlock);
    const bool opened = save.Open(WideToUtf8(name));
    // What stops the path before its name (a folder missing, no folder, one that may not be
    // searched, a name too long, too many links) leaves no file to call existing: the writer
    // words it as its failed open. The walk's refusal of another user's link names the link.
    const int openError = errno;
    const bool noFolder = !opened && (openError == ENOENT || openError == ENOTDIR ||
                                      (save.Path().empty() && save.Reason() == SystemReason(openError)));
    if (!opened && !noFolder) {
        error = WithSystemReason(name + L"exists and cannot be opened. File may be in use", name, Utf8ToWide(save.Reason()));
        return 0;
    }
    const ImageType type = GetImageTypeFromExtension(path);
    const ImageCodec& codec = dispatch.codecFor(type);
    if (ErrorText refusal = Refusal(codec, type, name, mask); !refusal.empty()) {
        error = std::move(refusal);
        return 0;
    }
    // The writer writes into the save's file: the existing one emptied behind its backup, or,
    // for a new picture, the save's temporary file beside it, which the commit puts in place. A
    // new file that cannot be made is the writer's failed open, which it words.
    int target = -1;
    if (noFolder) {
        target = FailedOpenDescriptor(openError);
    } else if (save.Begin()) {
        target = save.Descriptor();
    } else if (save.Existed() || errno == EEXIST || errno == EWOULDBLOCK) {
        // With every name for the backup taken there is none to name: each is someone's file.
        const std::wstring message = !save.Existed()  ? L"failed to open " + name + L" for writing"
                                     : errno == EEXIST ? L"failed to back up existing " + name
                                                       : L"failed to open " + Utf8ToWide(save.BackupPath()) +
                                                             L" to back up existing " + name;
        error = WithSystemReason(message, name, Utf8ToWide(save.Reason()));
        return 0;
    } else {
        target = FailedOpenDescriptor(FailureErrno());
    }
    bool written = Write(codec, type, target, name, image, mask, error);
    // The picture is on the disk, with its folder when it is new, before its backup goes.
    if (written && !save.Commit()) {
        written = false;
        error = NotStored(name, save.Reason());
    }
    if (!written)
        if (const std::string where = save.Abandon(); !where.empty()) error += L"\n\n" + Utf8ToWide(where);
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
