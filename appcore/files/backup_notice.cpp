/*
 * Builds the paragraph added to a failed open's message: WithBackupsNamed lists a file's leftover
 * copies and probes them with `reads`, newest first, up to the first that reads. CopiesParagraph
 * words the result around that index, giving each copy its saved time from SavedWhen.
 */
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
    // Eight wide characters hold "HH:MM" and its terminator.
    std::swprintf(clock, sizeof clock / sizeof clock[0], L"%02d:%02d", saved.tm_hour, saved.tm_min);
    if (saved.tm_year == now.tm_year && saved.tm_yday == now.tm_yday) return clock + std::wstring(L" today");
    // A month outside 0..11 is shown as January so the index stays inside kMonths.
    const int month = saved.tm_mon >= 0 && saved.tm_mon < 12 ? saved.tm_mon : 0;
    return std::to_wstring(saved.tm_mday) + L" " + kMonths[month] + L" " + std::to_wstring(saved.tm_year + 1900) + L", " +
           clock;
}

std::wstring CopiesParagraph(const std::vector<NamedCopy>& copies, size_t opens, const std::tm& now)
{
    const auto quoted = [](const NamedCopy& copy) { return L"\"" + copy.path + L"\""; };
    // The copies from `first` to `end`, each with its time.
    const auto listed = [&](size_t first, size_t end) {
        std::wstring text;
        for (size_t i = first; i < end; ++i)
            text += (i == first ? L" " : L", ") + quoted(copies[i]) + L" (" + SavedWhen(copies[i].saved, now) + L")";
        return text;
    };
    // `opens` equal to the count means no copy read; then every copy is listed as not opening.
    if (opens >= copies.size()) {
        if (copies.size() == 1)
            return L"A save that did not finish left a copy of the file's old content," + listed(0, 1) +
                   L", but it does not open either.";
        return L"Saves that did not finish left copies of the file's old content, but none of them opens:" +
               listed(0, copies.size()) + L".";
    }
    const std::wstring kept = quoted(copies[opens]) + L", which holds the content of " + SavedWhen(copies[opens].saved, now);
    if (copies.size() == 1) return L"A save that did not finish may have left the file's old content in " + kept + L".";
    std::wstring text = L"Saves that did not finish may have left the file's old content in copies. The newest ";
    // With copies A, B, C and opens 1 this gives "The newest that opens is B…. Newer ones do not
    // open: A.", and the next line adds " Older: C.".
    text += opens == 0 ? L"is " + kept + L"." : L"that opens is " + kept + L". Newer ones do not open:" + listed(0, opens) + L".";
    if (opens + 1 < copies.size()) text += L" Older:" + listed(opens + 1, copies.size()) + L".";
    return text;
}

std::wstring WithBackupsNamed(const std::wstring& message, const std::wstring& path, const CopyReads& reads)
{
    const std::vector<LeftCopy> copies = BackupsOf(WideToUtf8(path));
    if (copies.empty()) return message;
    std::vector<NamedCopy> named;
    for (const LeftCopy& copy : copies) named.push_back({Utf8ToWide(copy.path), LocalTime(copy.modified.tv_sec)});
    size_t opens = 0;
    while (opens < named.size() && !reads(named[opens].path)) ++opens;
    return message + L"\n\n" + CopiesParagraph(named, opens, LocalTime(time(nullptr)));
}
