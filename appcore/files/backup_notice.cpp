#include "appcore/files/backup_notice.h"

#include "base/files/save_leftovers.h"
#include "base/utf8.h"

#include <cwchar>

namespace {

constexpr const wchar_t* kMonths[] = {L"January", L"February", L"March",     L"April",   L"May",      L"June",
                                      L"July",    L"August",   L"September", L"October", L"November", L"December"};

std::tm LocalTime(time_t when)
{
    std::tm local {};
    localtime_r(&when, &local);
    return local;
}

}  // namespace

std::wstring SavedWhen(const std::tm& saved, const std::tm& now)
{
    wchar_t clock[8];
    std::swprintf(clock, sizeof clock / sizeof clock[0], L"%02d:%02d", saved.tm_hour, saved.tm_min);
    if (saved.tm_year == now.tm_year && saved.tm_yday == now.tm_yday) return clock + std::wstring(L" today");
    const int month = saved.tm_mon >= 0 && saved.tm_mon < 12 ? saved.tm_mon : 0;
    return std::to_wstring(saved.tm_mday) + L" " + kMonths[month] + L" " + std::to_wstring(saved.tm_year + 1900) + L", " +
           clock;
}

std::wstring CopiesParagraph(const std::vector<NamedCopy>& copies, const std::tm& now)
{
    const auto quoted = [](const NamedCopy& copy) { return L"\"" + copy.path + L"\""; };
    const std::wstring newest = quoted(copies.front()) + L", which holds the content of " + SavedWhen(copies.front().saved, now);
    if (copies.size() == 1) return L"A save that did not finish may have left the file's old content in " + newest + L".";
    std::wstring text = L"Saves that did not finish may have left the file's old content in copies. The newest is " +
                        newest + L". Older:";
    for (size_t i = 1; i < copies.size(); ++i)
        text += (i == 1 ? L" " : L", ") + quoted(copies[i]) + L" (" + SavedWhen(copies[i].saved, now) + L")";
    return text + L".";
}

std::wstring WithBackupsNamed(const std::wstring& message, const std::wstring& path)
{
    const std::vector<LeftCopy> copies = BackupsOf(WideToUtf8(path));
    if (copies.empty()) return message;
    std::vector<NamedCopy> named;
    for (const LeftCopy& copy : copies) named.push_back({Utf8ToWide(copy.path), LocalTime(copy.modified.tv_sec)});
    return message + L"\n\n" + CopiesParagraph(named, LocalTime(time(nullptr)));
}
