#pragma once
// The zipped document file (.kpd): "image.png" then "data.xml" in a zip archive with the
// comment "Koptra Document File". Work files live in a private temporary folder (WorkFolder)
// that is gone when the call returns; the archive replaces an existing file only once it is
// complete.

#include "appcore/files/data_xml.h"
#include "appcore/files/document_content.h"

#include <cstdint>
#include <string>
#include <vector>

// Largest entries the reader inflates; the directory's sizes are not trusted. data.xml: the
// most the writer writes within the document's limits.
struct ZipEntryCaps {
    uint64_t imageBytes = 0x7FFFFFFF;
    uint64_t xmlBytes = kMostDataXmlBytes;
};

// WriteZippedDocument: the image (no mask) and data.xml of `info` and `views` into `path`.
// False with the message in `error`; the file at `path` is then untouched. Views beyond the
// document's limits are refused before anything is written. `notice`, when given, gets what a
// successful save could not keep of the old file (empty when all was kept).
bool WriteZippedDocument(const std::wstring& path, const ImageBitmap& image, const DocInfo& info,
                         const std::vector<const ViewSnapshot*>& views, std::wstring& error,
                         std::wstring* notice = nullptr);

// ReadZippedDocumentFrom: fills `content` (image, docinfo, views) from the open document `fd`,
// which stays the caller's; new records start as ViewSnapshot(connectLines). False with the
// message in `error`; `content` is then emptied.
bool ReadZippedDocumentFrom(int fd, int connectLines, DocumentContent& content, std::wstring& error,
                            const ZipEntryCaps& caps = {});
