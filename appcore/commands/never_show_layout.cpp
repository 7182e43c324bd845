/*
 * Turns a message-box type word into its buttons, default button and check-box text, estimates how
 * many lines the message needs, and lays out the dialog's parts. DefaultButtonOfType builds on the
 * count from ButtonsForType. LayOutNeverShow works only from the sizes it is given, with margins
 * of 10.
 */
#include "appcore/commands/never_show_layout.h"

#include <algorithm>

namespace {
constexpr const wchar_t* kNeverShow = L"Never show this message again";
constexpr const wchar_t* kNeverAsk = L"Never ask again";
constexpr int kMargin = 10;
}  // namespace

NeverShowButtons ButtonsForType(int type)
{
    switch (type & 0x0F) {
    // The low four bits pick the button set. Types that ask a question offer "Never ask again",
    // the others "Never show this message again". Any other value gives a single Ok.
    case 1: return {2, {IDOK, IDCANCEL, 0}, {L"&Ok", L"&Cancel", nullptr}, kNeverAsk};
    case 2: return {3, {IDABORT, IDRETRY, IDIGNORE}, {L"&Abort", L"&Retry", L"&Ignore"}, kNeverShow};
    case 3: return {3, {IDYES, IDNO, IDCANCEL}, {L"&Yes", L"&No", L"&Cancel"}, kNeverAsk};
    case 4: return {2, {IDYES, IDNO, 0}, {L"&Yes", L"&No", nullptr}, kNeverAsk};
    case 5: return {2, {IDRETRY, IDCANCEL, 0}, {L"&Retry", L"&Cancel", nullptr}, kNeverShow};
    default: return {1, {IDOK, 0, 0}, {L"&Ok", nullptr, nullptr}, kNeverShow};
    }
}

int DefaultButtonOfType(int type)
{
    const int count = ButtonsForType(type).count;
    const int wanted = (type & 0x200) ? 2 : (type & 0x100) ? 1 : 0;
    // A default beyond the buttons falls back to the last one: MB_DEFBUTTON3 on an OK/Cancel box
    // gives index 1.
    return std::min(wanted, count - 1);
}

int EstimateLineCount(std::wstring_view text, int fieldWidth,
                      const std::function<int(std::wstring_view)>& wordWidth)
{
    int lines = 1;
    int room = fieldWidth;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = std::min(text.find_first_of(L" \t", pos), text.size());
        if (end > pos) {
            const int width = wordWidth(text.substr(pos, end - pos));
            // A word that does not fit starts a new line, and its width is taken from that fresh
            // line's room.
            if (width < room) {
                room -= width;
            } else {
                ++lines;
                room = fieldWidth - width;
            }
        }
        pos = end + 1;
    }
    return lines + static_cast<int>(std::count(text.begin(), text.end(), L'\n'));
}

NeverShowLayout LayOutNeverShow(const NeverShowLayoutInput& in)
{
    NeverShowLayout out;
    int edge = 0;
    if (in.iconWidth > 0) {
        out.icon = {kMargin, kMargin, in.iconWidth, in.iconHeight};
        edge = out.icon.Right();
    }
    out.message = {edge + kMargin, kMargin, in.messageWidth, in.messageHeight};
    const int textNeed = out.message.Right() + kMargin;
    const int top = out.message.Bottom() + kMargin;

    const int count = std::clamp(in.buttonCount, 1, 3);
    const int step = in.buttonWidth + kMargin;
    int clientWidth = std::max(textNeed, count * step + kMargin);
    // Centres the row of buttons: with client width 300 and three buttons 80 wide (step 90), x =
    // (300 − 270 + 10) / 2 = 20.
    int x = (clientWidth - count * step + kMargin) >> 1;
    if (x < edge) {
        clientWidth += edge - x;
        x = edge;
    }
    for (int i = 0; i < count; ++i, x += step) out.buttons[i] = {x, top, in.buttonWidth, in.buttonHeight};

    const int buttonBottom = top + in.buttonHeight;
    out.check = {kMargin, buttonBottom + kMargin, in.checkWidth, in.checkHeight};
    out.clientWidth = clientWidth;
    out.clientHeight = buttonBottom + 20 + in.checkHeight;
    return out;
}
