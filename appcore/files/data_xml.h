#pragma once
// data.xml, the state of every window of a document file: written with fixed formats and
// '.' decimals, read with rapidxml, every value checked or clamped as the file format says.

#include "appcore/files/document_content.h"

#include <string>
#include <vector>

// The whole text. Views are written in the given order; names through EscapeXmlText, so every
// byte is ASCII.
std::string WriteDataXml(const DocInfo& info, const std::vector<const ViewSnapshot*>& views);

// The longest lines WriteDataXml writes (integers of 11 characters, reals of 19, every name
// character a reference of 10 bytes), and from them and the document's limits the most bytes
// of a data.xml it writes: the cap of the text a document file may inflate.
inline constexpr size_t kMostDataXmlHeadBytes = 256;      // declaration, root and docinfo
inline constexpr size_t kMostDataXmlViewBytes = 1024;     // a view's own lines, without its sets
inline constexpr size_t kMostDataXmlSetBytes = 64;        // a set's two lines, without its name
inline constexpr size_t kMostDataXmlNameCharBytes = 10;
inline constexpr size_t kMostDataXmlPointBytes = 128;
inline constexpr size_t kMostDataXmlBytes =
    kMostDataXmlHeadBytes + kMaxDocumentViews * kMostDataXmlViewBytes + kMostDocumentSets * kMostDataXmlSetBytes +
    kMostDocumentNameLength * kMostDataXmlNameCharBytes + kMostDocumentPoints * kMostDataXmlPointBytes;

// Reads `text` (which may hold zero bytes: the text ends at the first) into `content`'s
// docinfo and views; new records start as ViewSnapshot(connectLines). More than the document's
// limits, or nodes beyond what they imply, are refused before anything is made; then the data
// elements of the sets are taken out and read on every core (data_xml_lines.h) and the rest,
// left in `text`, is parsed in place. False with the message in `error`; the views read so far
// stay in `content` for the caller to drop.
bool ReadDataXml(std::string& text, int connectLines, DocumentContent& content, std::wstring& error);
