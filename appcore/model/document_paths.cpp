/*
 * Decides from the extension whether a path is a document file, folding only ASCII letters.
 * Opening first strips any backup ending from the path.
 */
#include "appcore/model/document_paths.h"

#include "base/files/sibling_name.h"

namespace {

bool EndsWithIgnoringCase(std::wstring_view text, std::wstring_view suffix)
{
    if (text.size() < suffix.size()) return false;
    text.remove_prefix(text.size() - suffix.size());
    for (size_t i = 0; i < suffix.size(); ++i) {
        wchar_t c = text[i];
        // Only A to Z are folded, so the suffix given must already be lower case.
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

}  // namespace

bool HasDocumentExtension(std::wstring_view path)
{
    // The length test keeps a bare ".kpd" or ".zip" from counting as a document.
    return path.size() > 4 && (EndsWithIgnoringCase(path, L".kpd") || EndsWithIgnoringCase(path, L".zip"));
}

bool OpensAsDocument(std::wstring_view path)
{
    return HasDocumentExtension(WithoutBackupEnding(path));
}
