#include "imagelayer/image_file.h"

#include "imagelayer/bitdepth.h"
#include "imagelayer/file_backup.h"
#include "imagelayer/file_access.h"
#include "imagelayer/image_file_detail.h"
#include "imagelayer/system_reason.h"
#include "imagelayer/utf8.h"

#include <sys/stat.h>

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

enum class WriteOutcome { Written, Failed, NotAttempted };

// Refusals, reduction and the writer. NotAttempted: nothing was written, so an existing file
// was never touched.
WriteOutcome Write(const ImageCodec& codec, ImageType type, const std::wstring& path,
                   ImageBitmap& image, MaskBitmap& mask, ErrorText& error)
{
    if (type == ImageType::Unknown) {
        error = L"don't know what image type to use for file \"" + path +
                L"\" (unrecognized file extension). File is not saved";
        return WriteOutcome::NotAttempted;
    }
    const SaveRule& rule = kSaveRules[static_cast<int>(type)];
    if (rule.maskRefusal && !mask.IsEmpty()) {
        error = std::wstring(rule.maskRefusal) + L" does not allow for transparency information. Cannot save " + path;
        return WriteOutcome::NotAttempted;
    }
    if (!codec.write) {
        error = L"no writer for " + std::wstring(codec.name) + L" files is available. Cannot save " + path;
        return WriteOutcome::NotAttempted;
    }
    if (rule.reduceImage) MinimizeBitDepth(image);
    if (rule.reduceMask && !mask.IsEmpty()) MinimizeBitDepth(mask);
    return codec.write(path.c_str(), image, mask, error) ? WriteOutcome::Written : WriteOutcome::Failed;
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
    // Only a regular file is backed up and replaced; a folder, a FIFO or a device is refused,
    // and so is a file that is there but cannot be read. Nothing there: nothing to back up.
    FileKind found = FileKind::Missing;
    const FilePtr original = OpenToRead(path, &found);
    const int openError = errno;
    if (!original && (found != FileKind::Missing || openError == EACCES || openError == EPERM)) {
        const std::string reason = found == FileKind::Missing ? SystemReason(openError) : kNotRegularReason;
        error = WithSystemReason(FileInUseMessage(name), name, Utf8ToWide(reason));
        return 0;
    }
    std::wstring backup;
    const bool backedUp = original != nullptr;
    if (backedUp && !MakeBackup(name, original.get(), dispatch.readBlock, backup, error)) return 0;

    const ImageType type = GetImageTypeFromExtension(path);
    const WriteOutcome outcome = Write(dispatch.codecFor(type), type, name, image, mask, error);
    if (backedUp) {
        if (outcome == WriteOutcome::Failed) RestoreBackup(backup, name, dispatch.readBlock);
        else RemoveFile(backup);
    }
    return outcome == WriteOutcome::Written ? static_cast<int>(type) : 0;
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
