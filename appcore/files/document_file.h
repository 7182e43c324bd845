#pragma once
// Reading a document file of either kind. A legacy document starts with the first character of
// its text header; anything else (a zip archive starts with "PK") goes to the zipped reader.

#include "appcore/files/document_content.h"
#include "appcore/files/zipped_document.h"
#include "base/files/file_access.h"

#include <string>
#include <vector>

// The 39 bytes a legacy document starts with.
inline constexpr char kLegacyHeader[] = "Koptra 1.0 Document file. DO NOT EDIT\r\n";
inline constexpr size_t kLegacyHeaderSize = sizeof kLegacyHeader - 1;

// The document at `path` opened once for its read (a regular file only) and held with a shared
// lock (`LockForRead`, base/files/file_access.h) until it closes, so that the program's own save of it from
// another window or instance refuses meanwhile. Null with the message in `error`: "Failed to
// open \"<path>\" for reading.", or, while another program (a save of this one's among them)
// holds the file locked, "Failed to open \"<path>\": another program holds the file locked. Try
// again when it is done with the file."
FilePtr OpenDocumentToRead(const std::wstring& path, std::wstring& error);

// LoadDocumentFile: dispatches by the first byte. The path is opened once (OpenDocumentToRead)
// and every step reads that open file, so a file put at the path meanwhile is never read.
// Messages as the readers and OpenDocumentToRead give them, and the not-a-document message for
// an empty file. A file someone wrote while it was read (its size or times moved, as a picture
// read asks) fails with "Failed to open \"<path>\": the file changed while it was read." alone.
// A legacy document gives image, document fields and window records; on failure `messages`
// holds the bitmap block's own message when the block was at fault, then "The file \"<path>\"
// is not a Koptra document file, or it is corrupt.", and `content` is emptied. A legacy file
// gives no automatic window size (info.autoWinSize is 0).
bool LoadDocumentFile(const std::wstring& path, int connectLines, DocumentContent& content,
                      std::vector<std::wstring>& messages, const ZipEntryCaps& caps = {});
