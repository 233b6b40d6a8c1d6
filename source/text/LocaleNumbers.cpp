// SPDX-License-Identifier: MIT
// Value texts: numbers. The shortest decimal text of Double and Single values, Currency and
// Decimal in the regional decimal sign, whole numbers, and numbers read back from text.
#include "text/LocaleTextInternal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <cstring>

namespace ado {

using namespace detail;

namespace {

// Mantissa digits and decimal exponent of x rounded to sig significant digits.
struct Rounded {
    bool negative = false;
    char digits[24];
    int count = 0; // significant digits kept, trailing zeros removed
    int exponent = 0;
};

// Reads "[-]d[.ddd]e[+-]xx" as to_chars writes it in scientific form.
bool readScientific(const char* p, const char* end, Rounded& r)
{
    if (p < end && *p == '-') {
        r.negative = true;
        ++p;
    }
    int n = 0;
    for (; p < end && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9' && n < int(sizeof r.digits))
            r.digits[n++] = *p;
    if (p >= end || n == 0)
        return false;
    ++p;
    int e = 0;
    std::from_chars(*p == '+' ? p + 1 : p, end, e);
    while (n > 1 && r.digits[n - 1] == '0')
        --n;
    r.count = n;
    r.exponent = e;
    return true;
}

// Exact rounding of the binary value, by to_chars with a precision.
template <typename F>
bool roundTo(F x, int sig, Rounded& r)
{
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, sig - 1);
    if (res.ec != std::errc())
        return false;
    return readScientific(buf, res.ptr, r);
}

// The same rounding of a finite double to sig (at most 15) significant digits, from its shortest
// round-trip digits S, which is much cheaper than rounding the exact binary value. S is the decimal
// of its length nearest to x, less than half a unit of its last digit away, so when S has at most
// sig digits it is the rounded value itself, and otherwise rounding S gives the rounding of x unless
// the digits dropped from S are exactly a half ("5": x may lie on either side of the midpoint). A
// power of two has a narrower interval below it, where S need not be the nearest, and a subnormal
// has fewer digits of its own than sig; these cases, rare, take the exact path.
bool roundDouble(double x, int sig, Rounded& r)
{
    char buf[40];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    if (res.ec != std::errc() || !readScientific(buf, res.ptr, r)) {
        r = Rounded{};
        return roundTo(x, sig, r);
    }
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    if (r.count <= sig && (bits & (uint64_t(0x7FF) << 52)) != 0)
        return true;
    const bool subnormal = (bits & (uint64_t(0x7FF) << 52)) == 0;
    if (subnormal || (r.count == sig + 1 && r.digits[sig] == '5') || (bits & ((uint64_t(1) << 52) - 1)) == 0) {
        r = Rounded{};
        return roundTo(x, sig, r);
    }
    const bool up = r.digits[sig] >= '5';
    int n = sig;
    if (up) {
        int i = sig - 1;
        while (i >= 0 && r.digits[i] == '9')
            --i;
        if (i < 0) {
            // 99...9 rounds up to 1 followed by zeros: one digit, the next power of ten.
            r.digits[0] = '1';
            r.count = 1;
            ++r.exponent;
            return true;
        }
        ++r.digits[i];
        n = i + 1; // the nines after it became zeros
    }
    while (n > 1 && r.digits[n - 1] == '0')
        --n;
    r.count = n;
    return true;
}

// A magnitude in ten-thousandths: the whole part, then up to four decimals without their trailing
// zeros (none when the fraction is zero). Needs 24 bytes and the decimal sign.
[[gnu::always_inline]] inline char* putTenThousandths(char* p, uint64_t mag, const std::string& dec)
{
    p = writeUnsigned(p, mag / 10000);
    const unsigned frac = unsigned(mag % 10000);
    if (frac == 0)
        return p;
    p = putSign(p, dec);
    const unsigned high = frac / 100, low = frac % 100;
    std::memcpy(p, kDigitPairs + 2 * high, 2);
    std::memcpy(p + 2, kDigitPairs + 2 * low, 2);
    return p + (low != 0 ? (low % 10 != 0 ? 4 : 3) : (high % 10 != 0 ? 2 : 1));
}

// The common case of a double that is a decimal of at most four decimals below 1E11 (prices,
// quantities, measures): m / 10^4 for a whole m below 10^15. When that decimal reads back as x it
// lies within half a unit in the last place of x, closer than any other decimal of 15 significant
// digits, so it is x rounded to 15 digits; no digit generation is needed, and its text is the
// plain form (its exponent lies between -4 and 10), written straight from m. Null when x is no
// such decimal.
char* putShortDecimal(char* p, double x, const std::string& dec)
{
    const double a = std::fabs(x);
    if (!(a < 1e11))
        return nullptr;
    const auto m = uint64_t(a * 1e4 + 0.5);
    if (m >= 1000000000000000ull || double(m) / 1e4 != a)
        return nullptr;
    if (m == 0) {
        *p = '0'; // and -0 as well
        return p + 1;
    }
    if (std::signbit(x))
        *p++ = '-';
    return putTenThousandths(p, m, dec);
}

char* putFloating(char* p, const Rounded& r, const std::string& dec)
{
    if (r.count == 1 && r.digits[0] == '0') {
        *p = '0';
        return p + 1;
    }
    if (r.negative)
        *p++ = '-';
    const int e = r.exponent;
    if (e >= -5 && e < 15) {
        if (e >= 0) {
            if (r.count > e + 1) {
                std::memcpy(p, r.digits, size_t(e + 1));
                p += e + 1;
                p = putSign(p, dec);
                std::memcpy(p, r.digits + e + 1, size_t(r.count - e - 1));
                return p + (r.count - e - 1);
            }
            std::memcpy(p, r.digits, size_t(r.count));
            p += r.count;
            for (int i = r.count; i <= e; ++i)
                *p++ = '0';
            return p;
        }
        *p++ = '0';
        p = putSign(p, dec);
        for (int i = 0; i < -e - 1; ++i)
            *p++ = '0';
        std::memcpy(p, r.digits, size_t(r.count));
        return p + r.count;
    }
    *p++ = r.digits[0];
    if (r.count > 1) {
        p = putSign(p, dec);
        std::memcpy(p, r.digits + 1, size_t(r.count - 1));
        p += r.count - 1;
    }
    *p++ = 'E';
    *p++ = e < 0 ? '-' : '+';
    const int a = e < 0 ? -e : e;
    if (a < 10)
        *p++ = '0';
    return std::to_chars(p, p + 8, a).ptr;
}

template <typename F>
char* putNonFinite(char* p, F x)
{
    const char* s = std::isnan(x) ? "NaN" : (x < 0 ? "-Inf" : "Inf");
    const size_t n = std::strlen(s);
    std::memcpy(p, s, n);
    return p + n;
}

char* putDecimalDigits(char* p, const jet::Value& v, std::string_view dec)
{
    uint32_t w[3] = {v.dec.words[0], v.dec.words[1], v.dec.words[2]};
    char digits[32];
    int n = 0;
    while ((w[0] | w[1] | w[2]) != 0 && n < 32) {
        uint64_t rem = 0;
        for (int i = 2; i >= 0; --i) {
            const uint64_t cur = (rem << 32) | w[i];
            w[i] = uint32_t(cur / 10);
            rem = cur % 10;
        }
        digits[n++] = char('0' + rem);
    }
    const int scale = v.dec.scale;
    const bool zero = n == 0;
    if (v.dec.negative && !zero)
        *p++ = '-';
    auto putDec = [&] {
        std::memcpy(p, dec.data(), dec.size());
        p += dec.size();
    };
    // digits[] holds the magnitude least significant first.
    if (n <= scale) {
        *p++ = '0';
        if (scale > 0) {
            putDec();
            for (int i = 0; i < scale - n; ++i)
                *p++ = '0';
            for (int i = n - 1; i >= 0; --i)
                *p++ = digits[i];
        }
        return p;
    }
    for (int i = n - 1; i >= scale; --i)
        *p++ = digits[i];
    if (scale > 0) {
        putDec();
        for (int i = scale - 1; i >= 0; --i)
            *p++ = digits[i];
    }
    return p;
}

} // namespace

void ValueFormat::appendDouble(std::string& out, double x) const
{
    appendWith(out, numberRoomBytes, [&](char* p) { return writeDouble(p, x); });
}

void ValueFormat::appendSingle(std::string& out, float x) const
{
    appendWith(out, numberRoomBytes, [&](char* p) { return writeSingle(p, x); });
}

void ValueFormat::appendCurrency(std::string& out, int64_t scaled) const
{
    appendWith(out, numberRoomBytes, [&](char* p) { return writeCurrency(p, scaled); });
}

void ValueFormat::appendDecimal(std::string& out, const jet::Value& v) const
{
    appendWith(out, decimalRoom(v), [&](char* p) { return writeDecimal(p, v); });
}

char* ValueFormat::writeDouble(char* p, double x) const
{
    if (!std::isfinite(x))
        return putNonFinite(p, x);
    if (char* end = putShortDecimal(p, x, dec))
        return end;
    Rounded r;
    if (!roundDouble(x, 15, r))
        return p;
    return putFloating(p, r, dec);
}

char* ValueFormat::writeSingle(char* p, float x) const
{
    if (!std::isfinite(x))
        return putNonFinite(p, x);
    Rounded r;
    if (!roundTo(x, 7, r))
        return p;
    return putFloating(p, r, dec);
}

char* ValueFormat::writeCurrency(char* p, int64_t scaled) const
{
    const uint64_t mag = scaled < 0 ? uint64_t(0) - uint64_t(scaled) : uint64_t(scaled);
    if (scaled < 0)
        *p++ = '-';
    return putTenThousandths(p, mag, dec);
}

char* ValueFormat::writeDecimal(char* p, const jet::Value& v) const { return putDecimalDigits(p, v, dec); }

std::optional<double> ValueFormat::parseNumber(std::string_view text) const
{
    std::string s(trimmed(text));
    if (s.empty())
        return std::nullopt;
    if (dec != ".") {
        const size_t at = s.find(dec);
        if (at != std::string::npos)
            s.replace(at, dec.size(), 1, '.'); // a char, not "." (a false -Wrestrict in GCC 12 -O3)
    }
    size_t start = 0;
    if (s[0] == '+')
        start = 1;
    for (size_t i = start; i < s.size(); ++i) {
        const char c = s[i];
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+'))
            return std::nullopt;
    }
    if (start < s.size() && s[start] == '-' && start == 1)
        return std::nullopt; // "+-1"
    double v = 0;
    auto r = std::from_chars(s.data() + start, s.data() + s.size(), v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range && r.ptr == s.data() + s.size()) {
        // The largest double, shown to 15 significant digits ("1.79769313486232E+308"), reads
        // as a hair beyond it: within that rounding it is the largest.
        long double wide = 0;
        auto w = std::from_chars(s.data() + start, s.data() + s.size(), wide, std::chars_format::general);
        const long double most = std::numeric_limits<double>::max();
        if (w.ec == std::errc() && std::fabs(wide) > most && std::fabs(wide) <= most * (1 + 1e-14L))
            return wide < 0 ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
        return std::nullopt;
    }
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return std::nullopt;
    return v;
}

std::optional<std::string> ValueFormat::numberText(std::string_view text) const
{
    std::string_view s = text;
    skipSpaceAndNbsp(s);
    // Blanks at the end, no-break spaces included.
    for (;;) {
        while (!s.empty() && isSpace(s.back()))
            s.remove_suffix(1);
        if (s.size() >= 2 && uint8_t(s[s.size() - 2]) == 0xC2 && uint8_t(s.back()) == 0xA0)
            s.remove_suffix(2);
        else if (s.size() >= 3 && uint8_t(s[s.size() - 3]) == 0xE2 && uint8_t(s[s.size() - 2]) == 0x80 &&
                 uint8_t(s.back()) == 0xAF)
            s.remove_suffix(3);
        else
            break;
    }
    std::string out;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        if (s.front() == '-')
            out.push_back('-');
        s.remove_prefix(1);
    }
    // The group separator: the locale's, and any blank where the locale's is a space.
    const std::string group = utf8(loc.groupSeparator());
    const bool spaceGroup = group == " " || group == "\xC2\xA0" || group == "\xE2\x80\xAF";
    auto separatorAt = [&](std::string_view v) -> size_t {
        if (!group.empty() && group != dec && v.substr(0, group.size()) == group)
            return group.size();
        if (spaceGroup) {
            if (!v.empty() && v[0] == ' ')
                return 1;
            if (v.size() >= 2 && uint8_t(v[0]) == 0xC2 && uint8_t(v[1]) == 0xA0)
                return 2;
            if (v.size() >= 3 && uint8_t(v[0]) == 0xE2 && uint8_t(v[1]) == 0x80 && uint8_t(v[2]) == 0xAF)
                return 3;
        }
        return 0;
    };
    auto digitsAt = [](std::string_view v) {
        size_t n = 0;
        while (n < v.size() && v[n] >= '0' && v[n] <= '9')
            ++n;
        return n;
    };
    // The whole part: digits, or 1 to 3 digits and then groups of a separator and three digits.
    const size_t lead = digitsAt(s);
    out.append(s.substr(0, lead));
    s.remove_prefix(lead);
    if (lead >= 1 && lead <= 3) {
        for (;;) {
            const size_t sep = separatorAt(s);
            if (sep == 0)
                break;
            if (digitsAt(s.substr(sep)) != 3)
                return std::nullopt; // a separator that parts no group of three ("1,50", "1.01" in German)
            out.append(s.substr(sep, 3));
            s.remove_prefix(sep + 3);
            if (digitsAt(s) != 0)
                return std::nullopt; // a group of more than three ("1,2345")
        }
    }
    // The decimals, after the locale's decimal sign.
    size_t decimals = 0;
    if (!dec.empty() && s.substr(0, dec.size()) == dec) {
        s.remove_prefix(dec.size());
        decimals = digitsAt(s);
        if (decimals) {
            out.push_back('.');
            out.append(s.substr(0, decimals));
            s.remove_prefix(decimals);
        }
    }
    if (lead == 0 && decimals == 0)
        return std::nullopt;
    // An exponent.
    if (!s.empty() && (s.front() == 'e' || s.front() == 'E')) {
        std::string_view e = s.substr(1);
        std::string exponent(1, s.front());
        if (!e.empty() && (e.front() == '+' || e.front() == '-')) {
            exponent.push_back(e.front());
            e.remove_prefix(1);
        }
        const size_t n = digitsAt(e);
        if (n == 0)
            return std::nullopt;
        exponent.append(e.substr(0, n));
        out += exponent;
        s = e.substr(n);
    }
    if (!s.empty() || !parseNumber(out))
        return std::nullopt;
    return out;
}

void appendInt(std::string& out, int64_t v)
{
    char buf[24];
    out.append(buf, writeInt(buf, v));
}

void appendDecimalDigits(std::string& out, const jet::Value& v, std::string_view decimalSign)
{
    appendWith(out, 34 + decimalSign.size() + v.dec.scale,
               [&](char* p) { return putDecimalDigits(p, v, decimalSign); });
}

} // namespace ado
