/*
 * Converts UTF-8 to wide strings and back by hand, one code point at a time, with no use of the
 * process locale. The decoder learns the sequence length from the lead byte, gathers the
 * continuation bytes, and puts U+FFFD in place of any truncated, overlong, surrogate or
 * out-of-range sequence. The encoder replaces the same bad values before writing one to four
 * bytes.
 */
#include "base/utf8.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::wstring Utf8ToWide(std::string_view text)
{
    std::wstring out;
    // Each input byte yields at most one wide character, so the input length bounds the output
    // length.
    out.reserve(text.size());
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out.push_back(static_cast<wchar_t>(c));
            ++i;
            continue;
        }
        int length;
        char32_t code, minimum;
        // A stray continuation byte or a byte from 0xF8 up matches no lead pattern and becomes one
        // U+FFFD on its own.
        if ((c & 0xE0) == 0xC0) { length = 2; code = c & 0x1F; minimum = 0x80; }
        else if ((c & 0xF0) == 0xE0) { length = 3; code = c & 0x0F; minimum = 0x800; }
        else if ((c & 0xF8) == 0xF0) { length = 4; code = c & 0x07; minimum = 0x10000; }
        else { out.push_back(static_cast<wchar_t>(kReplacement)); ++i; continue; }

        int taken = 1;
        // Stops at the first byte that is not a continuation and leaves it to start the next
        // sequence. For E2 82 41 the loop takes two bytes, and the 41 is then decoded as A.
        while (taken < length && i + taken < n && IsContinuation(static_cast<unsigned char>(text[i + taken]))) {
            code = code << 6 | (static_cast<unsigned char>(text[i + taken]) & 0x3F);
            ++taken;
        }
        // The minimum rejects overlong forms: C0 80 decodes to 0, which is below 0x80, so it
        // becomes U+FFFD.
        if (taken < length || code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            out.push_back(static_cast<wchar_t>(kReplacement));
        else
            out.push_back(static_cast<wchar_t>(code));
        i += taken;
    }
    return out;
}

std::string WideToUtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        char32_t c = static_cast<char32_t>(w);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // U+00E9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}
