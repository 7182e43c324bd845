#include "appcore/files/zipped_document.h"

#include "appcore/files/data_xml.h"
#include "appcore/files/document_file.h"
#include "appcore/files/png_entry.h"
#include "appcore/files/work_folder.h"
#include "appcore/files/zip_archive.h"
#include "base/file_bytes.h"
#include "base/files/file_access.h"
#include "base/files/save_file.h"
#include "imagelayer/formats/png_codec.h"
#include "base/system_reason.h"
#include "base/utf8.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

namespace {

const char* const kArchiveComment = "Koptra Document File";

// The new work file `name` with `bytes`; false with errno set when it cannot be made and written
// whole.
bool WriteWorkFile(const WorkFolder& folder, const char* name, const std::string& bytes)
{
    FileDescriptor fd = folder.CreateFile(name);
    if (!fd) return false;
    int reason = WriteAll(fd.Get(), bytes.data(), bytes.size()) ? 0 : errno;
    if (!fd.Close() && reason == 0) reason = errno;
    errno = reason;
    return reason == 0;
}

// The image as the work file image.png; false with the message in `error`.
bool WriteImageEntry(const WorkFolder& folder, const ImageBitmap& image, std::wstring& error)
{
    ErrorText pngError;
    const std::wstring pngPath = Utf8ToWide(folder.File(kImageEntry));
    FileDescriptor png = folder.CreateFile(kImageEntry);
    // A file that could not be made is the writer's failed open, with the system's reason.
    const int fd = png ? png.Get() : FailedOpenDescriptor(errno);
    bool written = WritePngImageTo(fd, pngPath.c_str(), image, MaskBitmap(), pngError) != 0;
    if (written && !png.Close()) {
        written = false;
        pngError = L"error writing " + pngPath + L": " + Utf8ToWide(SystemReason(errno));
    }
    if (!written) error = pngError.empty() ? L"failed to write " + pngPath : pngError;
    return written;
}

// The work file image.png read as the document's image; false with the message in `error`.
bool ReadImageEntry(const WorkFolder& folder, ImageBitmap& image, std::wstring& error)
{
    const std::wstring pngPath = Utf8ToWide(folder.File(kImageEntry));
    const FileDescriptor png = folder.OpenFile(kImageEntry);
    if (!png) {
        error = L"Failed to read image: failed to open " + pngPath + L" for reading";
        return false;
    }
    MaskBitmap mask;  // the document keeps no transparency
    ErrorText pngError;
    if (ReadPngImageFrom(png.Get(), pngPath.c_str(), image, mask, pngError)) return true;
    error = L"Failed to read image: " + pngError;
    return false;
}

bool Fail(std::wstring& error, const std::wstring& message)
{
    error = message;
    return false;
}

// The box when the archive cannot be made or put in place, with the file and the reason.
std::wstring CannotCreate(const std::wstring& path, const std::string& reason)
{
    return L"Failed to create zip file \"" + path + L"\": " + Utf8ToWide(reason);
}

// A message of the work files, with the file or folder and the system's reason.
std::wstring WithReason(const std::wstring& message, const std::string& where, const std::string& reason)
{
    return message + L" \"" + Utf8ToWide(where) + L"\": " + Utf8ToWide(reason);
}

// The box when the work folder of a read or a write cannot be made.
std::wstring CannotMakeWorkFolder(const WorkFolder& folder)
{
    return WithReason(L"Failed to create a temporary folder in", folder.Parent(), folder.Reason());
}

}  // namespace

bool WriteZippedDocument(const std::wstring& path, const ImageBitmap& image, const DocInfo& info,
                         const std::vector<const ViewSnapshot*>& views, std::wstring& error, std::wstring* notice)
{
    // What the reader would refuse is not written: the old file stays.
    if (std::wstring beyond = DocumentBeyondLimits(views); !beyond.empty()) return Fail(error, beyond);
    WorkFolder folder;
    if (!folder.IsOpen()) return Fail(error, CannotMakeWorkFolder(folder));

    if (!WriteImageEntry(folder, image, error)) return false;

    std::string xml;
    try {
        xml = WriteDataXml(info, views);
    } catch (const std::bad_alloc&) {
        return Fail(error, L"out of memory");
    }
    if (!WriteWorkFile(folder, kDataEntry, xml))
        return Fail(error, WithReason(L"Failed to open temporary data file for writing", folder.File(kDataEntry),
                                      SystemReason(errno)));

    SaveFile file;
    ZipWriter zip;
    if (!file.Create(WideToUtf8(path))) return Fail(error, CannotCreate(path, file.Reason()));
    if (!zip.Open(file.Descriptor())) return Fail(error, CannotCreate(path, "out of memory"));
    // A write of the archive that failed names the user's temporary folder when the archive
    // waits there: a full folder there is not the document's.
    auto zipReason = [&] { return zip.WriteFailed() ? file.TemporaryWriteReason(zip.Reason()) : zip.Reason(); };
    // An entry that fails because the document's own file cannot be written says so, as the
    // archive's other failures do; the entry's message stays for its own faults.
    auto added = [&](bool ok) {
        if (ok) return true;
        if (zip.WriteFailed()) error = CannotCreate(path, zipReason());
        return false;
    };
    // data.xml's entry is deflated from the text still in memory: the work file was written from
    // it and reading it back would only copy it again.
    if (!added(AddFileToZip(folder, kImageEntry, zip, error)) ||
        !added(zip.AddEntry(kDataEntry, reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), error)))
        return false;
    if (!zip.Close(kArchiveComment)) return Fail(error, CannotCreate(path, zipReason()));
    if (!file.Commit()) return Fail(error, CannotCreate(path, file.Reason()));
    if (notice) *notice = Utf8ToWide(file.Notice());
    return true;
}

bool ReadZippedDocumentFrom(int fd, int connectLines, DocumentContent& content, std::wstring& error,
                            const ZipEntryCaps& caps)
{
    content = DocumentContent();
    auto fail = [&](const std::wstring& message) {
        content = DocumentContent();
        return Fail(error, message);
    };

    WorkFolder folder;
    if (!folder.IsOpen()) return fail(CannotMakeWorkFolder(folder));
    ZipReader zip;
    if (!zip.Open(fd)) return fail(L"Failed to open KPD file as ZIP file");
    std::string xml;
    std::wstring message;
    PngEntryCheck imageCheck;  // stops an entry that cannot be the image its header declares
    if (!ExtractFileFromZip(zip, folder, kImageEntry, caps.imageBytes, message, &imageCheck) ||
        !ExtractEntryToMemory(zip, kDataEntry, caps.xmlBytes, xml, message))
        return fail(message);
    zip.Close();

    if (!ReadImageEntry(folder, content.image, message)) return fail(message);
    if (!ReadDataXml(xml, connectLines, content, message)) return fail(message);
    return true;
}
