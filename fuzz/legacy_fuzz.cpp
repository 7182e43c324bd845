// The legacy document reader, through the document's open, on arbitrary bytes. The first byte chooses what the rest is: even,
// a whole file; odd, what follows a fixed valid header and bitmap block (the document fields
// and window records), so the mutations reach the record reader instead of the zlib stream.

#include "appcore/files/document_file.h"
#include "appcore/files/legacy_bitmap.h"
#include "fuzz/fuzz_input_file.h"
#include "base/file_bytes.h"
#include "base/utf8.h"

#include <string>
#include <vector>

namespace {

const std::vector<uint8_t>& Prefix()
{
    static const std::vector<uint8_t> prefix = [] {
        const std::wstring path = WriteFuzzInput(reinterpret_cast<const uint8_t*>(""), 0, ".kpd");
        {
            CheckedFileWriter writer(path.c_str());
            writer.Write(kLegacyHeader, kLegacyHeaderSize);
            std::wstring error;
            WriteCompressedBitmap(writer, ImageBitmap::Create(5, 4, 8, false, {0, 0xFFFFFF}), error);
            writer.Close();
        }
        return ReadFuzzFile(path);
    }();
    return prefix;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    std::vector<uint8_t> bytes;
    if (data[0] & 1) bytes = Prefix();
    bytes.insert(bytes.end(), data + 1, data + size);
    // The document's open tells the kinds apart by the first byte: only a legacy one goes on.
    if (bytes.empty() || bytes[0] != static_cast<uint8_t>(kLegacyHeader[0])) return 0;
    const std::wstring path = WriteFuzzInput(bytes.data(), bytes.size(), ".kpd");
    DocumentContent content;
    std::vector<std::wstring> messages;
    const bool ok = LoadDocumentFile(path, 0, content, messages);
    if (ok && (content.image.IsEmpty() || content.views.empty() || !messages.empty())) __builtin_trap();
    if (!ok && (messages.empty() || !content.image.IsEmpty() || !content.views.empty())) __builtin_trap();
    for (const auto& view : content.views)
        if (view->sets.empty()) __builtin_trap();
    return 0;
}
