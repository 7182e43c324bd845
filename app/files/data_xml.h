#pragma once
// data.xml, the state of every window of a document file: written with fixed formats and
// '.' decimals, read with rapidxml, every value checked or clamped as the file format says.

#include "app/files/document_content.h"

#include <string>
#include <vector>

// The whole text. Views are written in the given order; names through EscapeXmlText, so every
// byte is ASCII.
std::string WriteDataXml(const DocInfo& info, const std::vector<const ViewSnapshot*>& views);

// Reads `text` (which may hold zero bytes: the text ends at the first) into `content`'s
// docinfo and views; new records start as ViewSnapshot(connectLines). False with the message
// in `error`; the views read so far stay in `content` for the caller to drop.
bool ReadDataXml(const std::string& text, int connectLines, DocumentContent& content, std::wstring& error);
