#pragma once
// Reading a document file of either kind. A legacy document starts with the first character of
// its text header; anything else (a zip archive starts with "PK") goes to the zipped reader.

#include "appcore/files/document_content.h"
#include "appcore/files/zipped_document.h"

#include <string>
#include <vector>

// The 39 bytes a legacy document starts with.
inline constexpr char kLegacyHeader[] = "Koptra 1.0 Document file. DO NOT EDIT\r\n";
inline constexpr size_t kLegacyHeaderSize = sizeof kLegacyHeader - 1;

// ReadLegacyDocument: image, document fields and window records. On failure `messages` holds
// what to show, in order: the bitmap block's own message when the block was at fault, then
// "The file \"<path>\" is not a Koptra document file, or it is corrupt."; `content` is emptied.
// A legacy file gives no automatic window size (info.autoWinSize is 0).
bool ReadLegacyDocument(const std::wstring& path, DocumentContent& content, std::vector<std::wstring>& messages);

// LoadDocumentFile: dispatches by the first byte. Messages as the readers give them, and
// "Failed to open \"<path>\" for reading." or the not-a-document message for an empty file.
bool LoadDocumentFile(const std::wstring& path, int connectLines, DocumentContent& content,
                      std::vector<std::wstring>& messages, const ZipEntryCaps& caps = {});
