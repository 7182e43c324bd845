#include "appcore/files/backup_notice.h"

#include "base/files/save_leftovers.h"
#include "base/utf8.h"

std::wstring WithBackupsNamed(const std::wstring& message, const std::wstring& path)
{
    const std::vector<std::string> copies = BackupsOf(WideToUtf8(path));
    if (copies.empty()) return message;
    std::wstring text = message + L"\n\nA save that did not finish may have left the file's old content in ";
    for (size_t i = 0; i < copies.size(); ++i)
        text += (i == 0 ? L"\"" : L" or \"") + Utf8ToWide(copies[i]) + L"\"";
    return text + L".";
}
