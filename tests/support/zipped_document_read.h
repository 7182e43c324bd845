#pragma once
// A zipped document read by its path, for tests and benchmarks: opened and held as the
// program's open holds it (OpenDocumentToRead), then read by ReadZippedDocumentFrom. The
// program opens a document only through LoadDocumentFile (appcore/files/document_file.h).

#include "appcore/files/document_file.h"
#include "appcore/files/zipped_document.h"

#include <cstdio>
#include <string>

inline bool ReadZippedDocument(const std::wstring& path, int connectLines, DocumentContent& content, std::wstring& error,
                               const ZipEntryCaps& caps = {})
{
    content = DocumentContent();
    const FilePtr file = OpenDocumentToRead(path, error);
    return file && ReadZippedDocumentFrom(fileno(file.get()), connectLines, content, error, caps);
}
