/*
 * Checks the answers to the significant-digits and printf-format prompts.
 */
#include "appcore/data/view_format_commands.h"

#include "appcore/values/c_numbers.h"
#include "appcore/data/output_format.h"

bool ParseSignificantDigits(const std::wstring& text, int& digits)
{
    int v = 0;
    // On any refusal `digits` keeps its old value; only 1 to 10 pass.
    if (!ScanCInt(text, v) || v < 1 || v > 10) return false;
    digits = v;
    return true;
}

FormatAnswer ReadPrintfFormatAnswer(std::wstring& text, std::wstring& error)
{
    if (text.empty()) return FormatAnswer::Empty;
    return UnescapeFormatText(text, error) ? FormatAnswer::Accepted : FormatAnswer::Refused;
}
