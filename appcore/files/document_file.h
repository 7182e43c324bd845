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
// open \"<path>\" for reading.", or, while a save holds the file, "Failed to open \"<path>\": the
// file is being saved by another program. Try again when that save is done."
FilePtr OpenDocumentToRead(const std::wstring& path, std::wstring& error);

// ReadLegacyDocument: image, document fields and window records. On failure `messages` holds
// what to show, in order: the bitmap block's own message when the block was at fault, then
// "The file \"<path>\" is not a Koptra document file, or it is corrupt."; `content` is emptied.
// A legacy file gives no automatic window size (info.autoWinSize is 0).
bool ReadLegacyDocument(const std::wstring& path, DocumentContent& content, std::vector<std::wstring>& messages);

// LoadDocumentFile: dispatches by the first byte. The path is opened once (OpenDocumentToRead)
// and every step reads that open file, so a file put at the path meanwhile is never read.
// Messages as the readers and OpenDocumentToRead give them, and the not-a-document message for
// an empty file.
bool LoadDocumentFile(const std::wstring& path, int connectLines, DocumentContent& content,
                      std::vector<std::wstring>& messages, const ZipEntryCaps& caps = {});
