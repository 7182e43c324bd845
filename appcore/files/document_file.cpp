#include "appcore/files/document_file.h"

#include "appcore/files/legacy_bitmap.h"
#include "appcore/files/legacy_view_record.h"
#include "base/file_bytes.h"
#include "base/files/file_access.h"
#include "base/utf8.h"

#include <fcntl.h>

#include <cstring>
#include <new>

namespace {

std::wstring CannotOpen(const std::wstring& path) { return L"Failed to open \"" + path + L"\" for reading."; }

std::wstring ChangedWhileRead(const std::wstring& path)
{
    return L"Failed to open \"" + path + L"\": the file changed while it was read.";
}

std::wstring NotADocument(const std::wstring& path)
{
    return L"The file \"" + path + L"\" is not a Koptra document file, or it is corrupt.";
}

bool ReadInt(CheckedFileReader& file, int& value)
{
    uint32_t v;
    if (!file.U32LE(v)) return false;
    value = static_cast<int>(v);
    return true;
}

bool ReadLegacyBody(CheckedFileReader& file, DocumentContent& content, std::vector<std::wstring>& messages)
{
    char header[kLegacyHeaderSize];
    if (!file.Read(header, sizeof header) || std::memcmp(header, kLegacyHeader, sizeof header) != 0) return false;

    std::wstring error;
    content.image = ReadCompressedBitmap(file, error);
    if (content.image.IsEmpty()) {
        messages.push_back(L"Failed to read compressed bitmap from file: " + error);
        return false;
    }
    DocInfo& info = content.info;
    int color = 0;
    if (!ReadInt(file, info.width) || !ReadInt(file, info.height) || !ReadInt(file, color) ||
        !ReadInt(file, info.cropW) || !ReadInt(file, info.cropH))
        return false;
    info.bgColor = static_cast<Colorref>(color) & 0xFFFFFF;
    info.autoWinSize = 0;
    content.hasDocInfo = true;

    // Every record opens a window, so more than a window layout shows are refused here.
    int count = 0;
    if (!ReadInt(file, count) || count < 1 || static_cast<size_t>(count) > kMaxDocumentViews ||
        static_cast<uint64_t>(count) > file.Remaining() / kSmallestLegacyRecord)
        return false;
    for (int i = 0; i < count; ++i) {
        auto record = std::make_unique<ViewSnapshot>();
        if (!ReadViewSnapshot(file, *record)) return false;
        content.views.push_back(std::move(record));
    }
    return true;
}

}  // namespace

FilePtr OpenDocumentToRead(const std::wstring& path, std::wstring& error)
{
    FilePtr file = OpenToRead(path.c_str());
    if (!file) {
        error = CannotOpen(path);
        return nullptr;
    }
    // A save holds the file's exclusive lock while it writes it, and one that writes in place
    // rewrites this very file: read now, it would be a mix of two contents, or "corrupt".
    if (const std::string refusal = ReadLockRefusal(LockForRead(fileno(file.get()))); !refusal.empty()) {
        error = L"Failed to open \"" + path + L"\": " + Utf8ToWide(refusal) + L". Try again when it is done with the file.";
        return nullptr;
    }
    return file;
}

namespace {

// The legacy document in the open `file`, at its start.
bool ReadLegacyFrom(FilePtr file, const std::wstring& path, DocumentContent& content,
                    std::vector<std::wstring>& messages)
{
    CheckedFileReader reader(std::move(file));
    bool ok;
    try {
        ok = reader.IsOpen() && ReadLegacyBody(reader, content, messages);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) {
        content = DocumentContent();
        messages.push_back(NotADocument(path));
    }
    return ok;
}

// OpenDocumentToRead, its refusal added to `messages`.
FilePtr OpenDocumentOrSay(const std::wstring& path, std::vector<std::wstring>& messages)
{
    std::wstring error;
    FilePtr file = OpenDocumentToRead(path, error);
    if (!file) messages.push_back(error);
    return file;
}

// The document in the open `file` of either kind, told by its first byte.
bool ReadOpened(FilePtr file, const std::wstring& path, int connectLines, DocumentContent& content,
                std::vector<std::wstring>& messages, const ZipEntryCaps& caps)
{
    // The first byte read beside the stream's position, which stays at the start.
    char first = 0;
    size_t got = 0;
    if (!ReadAllAt(fileno(file.get()), &first, 1, 0, got) || got != 1) {
        messages.push_back(NotADocument(path));
        return false;
    }
    if (first == kLegacyHeader[0]) return ReadLegacyFrom(std::move(file), path, content, messages);
    std::wstring error;
    if (ReadZippedDocumentFrom(fileno(file.get()), connectLines, content, error, caps)) return true;
    messages.push_back(error);
    return false;
}

// The open document's look after its lock, kept through a descriptor of its own (the reader
// takes the stream), so that after the read a file someone wrote meanwhile is told as changed,
// not as damaged: what was read may mix two contents.
class ReadWatch {
public:
    ReadWatch(const FilePtr& file, const std::vector<std::wstring>& messages)
        : fd_(fcntl(fileno(file.get()), F_DUPFD_CLOEXEC, 0)), before_(LookAt(fd_.Get())), firstMessage_(messages.size()) {}

    // `ok` when the file stayed as it was (or could not be watched); else the read fails with
    // the changed message instead of the reader's.
    bool Checked(bool ok, const std::wstring& path, DocumentContent& content, std::vector<std::wstring>& messages) const
    {
        if (!fd_ || !ChangedSince(fd_.Get(), before_)) return ok;
        content = DocumentContent();
        messages.resize(firstMessage_);
        messages.push_back(ChangedWhileRead(path));
        return false;
    }

private:
    FileDescriptor fd_;
    struct stat before_;
    size_t firstMessage_;
};

}  // namespace

bool LoadDocumentFile(const std::wstring& path, int connectLines, DocumentContent& content,
                      std::vector<std::wstring>& messages, const ZipEntryCaps& caps)
{
    content = DocumentContent();
    FilePtr file = OpenDocumentOrSay(path, messages);
    if (!file) return false;
    const ReadWatch watch(file, messages);
    return watch.Checked(ReadOpened(std::move(file), path, connectLines, content, messages, caps), path, content,
                         messages);
}
