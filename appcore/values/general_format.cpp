#include "appcore/values/general_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

constexpr uint64_t kPow10[] = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull,
                               100000000ull, 1000000000ull, 10000000000ull, 100000000000ull,
                               1000000000000ull, 10000000000000ull, 100000000000000ull,
                               1000000000000000ull};

// Powers of ten up to 10^27 are exact in the 64-bit significand of x87's long double.
constexpr int kMaxScale = 27;
constexpr bool kWideLongDouble = std::numeric_limits<long double>::digits >= 64;

long double ExactPow10(int n)
{
    static const auto table = [] {
        struct Table { long double p[kMaxScale + 1]; } t{};
        long double p = 1;
        for (int i = 0; i <= kMaxScale; ++i, p *= 10) t.p[i] = p;
        return t;
    }();
    return table.p[n];
}

// `magnitude` rounded to `precision` significant digits: digits * 10^(exponent - precision + 1),
// digits of exactly `precision` places. Scaling by a power of ten in long double errs by at
// most 2^-64 of the result (below 6e-5 for 15 digits), so rounding is certain unless the
// fraction lies that close to a half; those, tiny, huge and long-digit values are left to the
// exact conversion (false).
bool RoundQuickly(double magnitude, int precision, uint64_t& digits, int& exponent)
{
    if (!kWideLongDouble || precision > 15 || magnitude < std::numeric_limits<double>::min()) return false;
    int binary = 0;
    std::frexp(magnitude, &binary);
    // floor(log10(magnitude)) is this or one more.
    int e = static_cast<int>(std::floor((binary - 1) * 0.30102999566398120));
    const auto scaled = [&](int exp10, long double& s) {
        const int shift = precision - 1 - exp10;
        if (shift > kMaxScale || shift < -kMaxScale) return false;
        s = shift >= 0 ? magnitude * ExactPow10(shift) : magnitude / ExactPow10(-shift);
        return true;
    };
    long double s = 0;
    if (!scaled(e, s)) return false;
    const long double top = static_cast<long double>(kPow10[precision]);
    while (s >= top)
        if (!scaled(++e, s)) return false;
    // The whole part through a double: a long double's own conversion to an integer switches
    // the x87 rounding mode twice, which took two thirds of the time. Below 2^50 the double
    // keeps 3 bits of fraction, so its whole part is the true one or, for a fraction above
    // 15/16, one more: the fraction, exact, then lies in (-1/16, 1) and rounds the same.
    const auto whole = static_cast<int64_t>(static_cast<double>(s));
    const long double fraction = s - static_cast<long double>(whole);
    if (std::fabs(fraction - 0.5L) < 1e-4L) return false;
    digits = static_cast<uint64_t>(whole) + (fraction > 0.5L ? 1 : 0);
    if (digits == kPow10[precision]) {  // 9.99.. rounded up a place
        digits = kPow10[precision - 1];
        ++e;
    }
    exponent = e;
    return true;
}

char* WriteExponent(char* p, int exponent, bool upper)
{
    *p++ = upper ? 'E' : 'e';
    *p++ = exponent < 0 ? '-' : '+';
    const unsigned magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
    if (magnitude < 10) *p++ = '0';
    return std::to_chars(p, p + 4, magnitude).ptr;
}

// "%g" of the rounded value: fixed between 10^-4 and 10^precision, else with an exponent;
// trailing zeros of the fraction dropped, and the point with them.
char* WriteRounded(char* p, uint64_t digits, int exponent, int precision, bool upper)
{
    char d[20];
    std::to_chars(d, d + sizeof d, digits);
    int used = precision;
    while (used > 1 && d[used - 1] == '0') --used;
    if (exponent < -4 || exponent >= precision) {
        *p++ = d[0];
        if (used > 1) {
            *p++ = '.';
            std::memcpy(p, d + 1, static_cast<size_t>(used - 1));
            p += used - 1;
        }
        return WriteExponent(p, exponent, upper);
    }
    if (exponent < 0) {
        *p++ = '0';
        *p++ = '.';
        for (int i = exponent; i < -1; ++i) *p++ = '0';
        std::memcpy(p, d, static_cast<size_t>(used));
        return p + used;
    }
    std::memcpy(p, d, static_cast<size_t>(exponent + 1));
    p += exponent + 1;
    if (used > exponent + 1) {
        *p++ = '.';
        std::memcpy(p, d + exponent + 1, static_cast<size_t>(used - exponent - 1));
        p += used - exponent - 1;
    }
    return p;
}

char* WriteMagnitude(char* p, double magnitude, int precision, bool upper)
{
    if (std::isnan(magnitude) || std::isinf(magnitude)) {
        const char* word = std::isnan(magnitude) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        std::memcpy(p, word, 3);
        return p + 3;
    }
    if (magnitude == 0) {
        *p++ = '0';
        return p;
    }
    uint64_t digits = 0;
    int exponent = 0;
    if (RoundQuickly(magnitude, precision, digits, exponent)) return WriteRounded(p, digits, exponent, precision, upper);
    // to_chars with a precision prints as printf's "%.*g" does in the "C" locale.
    char* end = std::to_chars(p, p + 64, magnitude, std::chars_format::general, precision).ptr;
    if (upper)
        for (char* c = p; c != end; ++c)
            if (*c == 'e') *c = 'E';
    return end;
}

}  // namespace

char* WriteGeneral(char* out, double value, const GeneralConversion& c)
{
    const int precision = c.precision == 0 ? 1 : c.precision;
    char body[64];
    char* p = body;
    if (std::signbit(value)) *p++ = '-';
    else if (c.plus) *p++ = '+';
    else if (c.space) *p++ = ' ';
    const size_t signLength = static_cast<size_t>(p - body);
    p = WriteMagnitude(p, std::fabs(value), precision, c.upper);
    const size_t length = static_cast<size_t>(p - body);
    const size_t width = static_cast<size_t>(c.width);
    if (length >= width) {
        std::memcpy(out, body, length);
        return out + length;
    }
    const size_t pad = width - length;
    if (c.left) {
        std::memcpy(out, body, length);
        std::memset(out + length, ' ', pad);
    } else if (c.zero && std::isfinite(value)) {
        std::memcpy(out, body, signLength);
        std::memset(out + signLength, '0', pad);
        std::memcpy(out + signLength + pad, body + signLength, length - signLength);
    } else {
        std::memset(out, ' ', pad);
        std::memcpy(out + pad, body, length);
    }
    return out + width;
}
