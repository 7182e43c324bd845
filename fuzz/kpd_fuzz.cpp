// The .kpd reader on arbitrary bytes. The first byte chooses what the rest is: even, a whole
// archive; odd, a data.xml that is packed with a small fixed image.png first, since the
// archive's checksums stop most mutations of packed entries.

#include "appcore/files/document_file.h"
#include "appcore/files/zip_archive.h"
#include "fuzz/fuzz_input_file.h"
#include "imagelayer/formats/png_codec.h"
#include "base/utf8.h"
#include "tests/support/image_path_writers.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

const std::vector<uint8_t>& SmallPng()
{
    static const std::vector<uint8_t> png = [] {
        ImageBitmap image = ImageBitmap::Create(8, 6, 24, false);
        const std::wstring path = WriteFuzzInput(reinterpret_cast<const uint8_t*>(""), 0, ".kpd");
        ErrorText error;
        WritePngImage(path.c_str(), image, MaskBitmap(), error);
        return ReadFuzzFile(path);
    }();
    return png;
}

void PackDataXml(const std::wstring& path, const uint8_t* xml, size_t size)
{
    const int fd = ::open(WideToUtf8(path).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ZipWriter zip;
    std::wstring error;
    if (zip.Open(fd)) {
        zip.AddEntry("image.png", SmallPng().data(), SmallPng().size(), error);
        zip.AddEntry("data.xml", xml, size, error);
        zip.Close("Koptra Document File");
    }
    ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const bool packXml = data[0] & 1;
    SmallPng();  // made before the input takes the shared file
    std::wstring path;
    if (packXml) {
        path = WriteFuzzInput(reinterpret_cast<const uint8_t*>(""), 0, ".kpd");
        PackDataXml(path, data + 1, size - 1);
    } else {
        path = WriteFuzzInput(data + 1, size - 1, ".kpd");
    }
    DocumentContent content;
    std::vector<std::wstring> messages;
    // scripts/fuzz_targets.sh lets document inputs grow to twice this data.xml cap.
    const ZipEntryCaps caps {1 << 20, 1 << 20};
    const bool ok = LoadDocumentFile(path, 0, content, messages, caps);
    if (ok && (content.image.IsEmpty() || content.views.empty() || !messages.empty())) __builtin_trap();
    if (!ok && (messages.empty() || !content.image.IsEmpty() || !content.views.empty())) __builtin_trap();
    for (const auto& view : content.views)
        if (view->sets.empty()) __builtin_trap();
    return 0;
}
