// SPDX-License-Identifier: MIT
#include "export/sql/SqliteValue.h"

#include "jet/CivilDate.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace ado {

namespace {
constexpr int64_t kFifteenDigits = 1000000000000000; // 10^15
}

SqliteAmount sqliteAmount(std::string_view exact)
{
    SqliteAmount a;
    const size_t point = exact.find('.');
    std::string_view whole = exact.substr(0, point), fraction;
    if (point != std::string_view::npos)
        fraction = exact.substr(point + 1);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.remove_suffix(1);
    if (fraction.empty()) {
        const auto r = std::from_chars(whole.data(), whole.data() + whole.size(), a.i);
        if (r.ec == std::errc() && r.ptr == whole.data() + whole.size())
            return a; // Integer
    }
    size_t significant = 0;
    bool leading = true;
    for (std::string_view part : {whole, fraction})
        for (char c : part) {
            if (c < '0' || c > '9')
                continue;
            if (c != '0')
                leading = false;
            if (!leading)
                ++significant;
        }
    // Trailing zeros of a whole number beyond 64 bits are no digits of its own either.
    if (fraction.empty())
        for (size_t k = whole.size(); k > 0 && whole[k - 1] == '0' && significant > 1; --k)
            --significant;
    std::from_chars(exact.data(), exact.data() + exact.size(), a.d);
    a.storage = significant <= 15 ? SqliteAmount::Storage::Real : SqliteAmount::Storage::Nearest;
    return a;
}

SqliteAmount sqliteAmount(int64_t tenThousandths)
{
    SqliteAmount a;
    if (tenThousandths % 10000 == 0) {
        a.i = tenThousandths / 10000;
        return a;
    }
    if (tenThousandths > -kFifteenDigits && tenThousandths < kFifteenDigits) {
        // Below 2^53 the count is exact as a double, and one division rounds to the nearest.
        a.storage = SqliteAmount::Storage::Real;
        a.d = double(tenThousandths) / 10000.0;
        return a;
    }
    jet::Value v;
    v.kind = jet::Value::Kind::Money;
    v.i = tenThousandths;
    std::string text;
    appendNeutralText(text, v);
    return sqliteAmount(text);
}

} // namespace ado

namespace ado::sql {

namespace {

using K = jet::Value::Kind;

// A number's text as std::to_chars or a whole number's digits write it ("-12.34", "1.5e-05",
// "1e+20"): its sign, its digits without leading zeros, and the power of ten of the last digit.
struct DecimalDigits {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

std::optional<DecimalDigits> decimalDigits(std::string_view t)
{
    DecimalDigits d;
    size_t k = 0;
    if (k < t.size() && (t[k] == '-' || t[k] == '+'))
        d.negative = t[k++] == '-';
    bool point = false, any = false;
    for (; k < t.size(); ++k) {
        const char c = t[k];
        if (c >= '0' && c <= '9') {
            any = true;
            if (!(c == '0' && d.digits.empty()))
                d.digits.push_back(c);
            if (point)
                --d.exponent;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any)
        return std::nullopt;
    if (k < t.size()) {
        if (t[k] != 'e' && t[k] != 'E')
            return std::nullopt;
        int e = 0;
        const char* b = t.data() + k + 1;
        if (b < t.data() + t.size() && *b == '+')
            ++b;
        const auto r = std::from_chars(b, t.data() + t.size(), e);
        if (r.ec != std::errc() || r.ptr != t.data() + t.size() || e < -400 || e > 400)
            return std::nullopt;
        d.exponent += e;
    }
    return d;
}

// The number's count of 10^-scale, rounded half away from zero; nothing beyond 96 bits.
std::optional<unsigned __int128> scaledCount(const DecimalDigits& d, int scale)
{
    constexpr unsigned __int128 kLimit = (unsigned __int128)(1) << 96;
    const int shift = d.exponent + scale;
    std::string_view digits = d.digits;
    bool roundUp = false;
    if (shift < 0) {
        const auto drop = size_t(-shift);
        if (drop > digits.size())
            return 0;
        roundUp = digits[digits.size() - drop] >= '5';
        digits.remove_suffix(drop);
    }
    unsigned __int128 n = 0;
    for (char c : digits) {
        n = n * 10 + unsigned(c - '0');
        if (n >= kLimit)
            return std::nullopt;
    }
    for (int k = 0; k < shift; ++k) {
        n *= 10;
        if (n >= kLimit)
            return std::nullopt;
    }
    if (roundUp && ++n >= kLimit)
        return std::nullopt;
    return n;
}

// The digits of an INTEGER or REAL value; nothing for another value, an infinity or a NaN.
std::optional<DecimalDigits> numberDigits(const jet::Value& v)
{
    char buf[64];
    std::to_chars_result r{};
    if (v.kind == K::Int)
        r = std::to_chars(buf, buf + sizeof buf, v.i);
    else if (v.kind == K::Double && std::isfinite(v.d))
        r = std::to_chars(buf, buf + sizeof buf, v.d);
    else
        return std::nullopt;
    return decimalDigits(std::string_view(buf, size_t(r.ptr - buf)));
}

// Whether a number's digits at scale places are its own: an INTEGER's always; a REAL's when it has
// at most 15 significant digits (a decimal made REAL by toSqlite, which the double gives back) or is
// small enough for the double to tell the places apart (an average, a product). A REAL of more
// digits is only the nearest double to some decimal, and stays the double it is.
bool ownPlaces(const jet::Value& v, const DecimalDigits& d, int scale)
{
    return v.kind == K::Int || d.digits.size() <= 15 || std::abs(v.d) < std::pow(10.0, 15 - std::max(scale, 0));
}

std::optional<jet::Value> money(const jet::Value& v)
{
    const auto d = numberDigits(v);
    if (!d || !ownPlaces(v, *d, 4))
        return std::nullopt;
    const auto n = scaledCount(*d, 4);
    if (!n || *n > (unsigned __int128)(INT64_MAX))
        return std::nullopt;
    jet::Value m;
    m.kind = K::Money;
    m.i = d->negative ? -int64_t(*n) : int64_t(*n);
    return m;
}

std::optional<jet::Value> decimal(const jet::Value& v, int scale)
{
    const auto d = numberDigits(v);
    if (!d)
        return std::nullopt;
    if (scale < 0)
        scale = d->exponent < 0 ? -d->exponent : 0;
    if (scale > 28 || !ownPlaces(v, *d, scale))
        return std::nullopt;
    const auto n = scaledCount(*d, scale);
    if (!n)
        return std::nullopt;
    jet::Value m;
    m.kind = K::Decimal;
    m.dec.negative = d->negative && *n != 0;
    m.dec.scale = uint8_t(scale);
    m.dec.precision = 28;
    m.dec.words[0] = uint32_t(*n);
    m.dec.words[1] = uint32_t(*n >> 32);
    m.dec.words[2] = uint32_t(*n >> 64);
    return m;
}

bool sameText(const jet::Value& made, std::string_view text)
{
    std::string back;
    appendNeutralText(back, made);
    return back == text;
}

// "1974-09-21 13:05:00", as toSqlite writes a Date/Time; nothing for any other text.
std::optional<jet::Value> date(std::string_view t)
{
    if (t.size() != 19)
        return std::nullopt;
    const auto s = isoDateToSeconds(t);
    if (!s)
        return std::nullopt;
    jet::Value v;
    v.kind = K::Date;
    v.d = secondsToDate(*s);
    if (!sameText(v, t))
        return std::nullopt;
    return v;
}

// "2021-06-14 22:45:12.3456789", as toSqlite writes a Date/Time Extended.
std::optional<jet::Value> extDate(std::string_view t, int scale)
{
    if (t.size() != 27 || t[19] != '.')
        return std::nullopt;
    const auto s = isoDateToSeconds(t.substr(0, 19));
    uint32_t fraction = 0;
    const auto r = std::from_chars(t.data() + 20, t.data() + t.size(), fraction);
    if (!s || r.ec != std::errc() || r.ptr != t.data() + t.size())
        return std::nullopt;
    constexpr int64_t kDay = 86400;
    const int64_t day = (*s >= 0 ? *s / kDay : -((-*s + kDay - 1) / kDay));
    const int64_t second = *s - day * kDay;
    jet::Value v;
    v.kind = K::ExtDate;
    v.i = (day + jet::kDay18991230 - jet::kDay00010101) * jet::kExtTicksPerDay + second * 10000000 + fraction;
    v.dec.scale = uint8_t(scale >= 1 && scale <= 7 ? scale : 7);
    if (!sameText(v, t))
        return std::nullopt;
    return v;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" as toSqlite writes a Replication ID: its bytes as stored
// (the first three groups little-endian) in store.
std::optional<jet::Value> guid(std::string_view t, std::string& store)
{
    if (t.size() != 38)
        return std::nullopt;
    std::string hex;
    for (char c : t.substr(1, 36))
        if (c != '-')
            hex.push_back(c);
    if (hex.size() != 32)
        return std::nullopt;
    static constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    store.assign(16, '\0');
    for (size_t k = 0; k < 16; ++k) {
        const int hi = hexDigit(hex[2 * k]), lo = hexDigit(hex[2 * k + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        store[size_t(kOrder[k])] = char(hi * 16 + lo);
    }
    jet::Value v;
    v.kind = K::Guid;
    v.bytes = store;
    if (!sameText(v, t))
        return std::nullopt;
    return v;
}

} // namespace

jet::Value fromSqlite(const jet::Value& v, jet::ColumnType type, int scale, std::string& store)
{
    using T = jet::ColumnType;
    if (v.kind == K::Null)
        return v;
    std::optional<jet::Value> made;
    switch (type) {
    case T::Boolean:
        if (v.kind == K::Int && (v.i == 0 || v.i == 1)) {
            made.emplace();
            made->kind = K::Bool;
            made->b = v.i != 0;
        }
        break;
    case T::Byte:
    case T::Int:
    case T::Long:
    case T::BigInt: break; // INTEGER, as it is
    case T::Float:
        if (v.kind == K::Double && double(float(v.d)) == v.d) {
            made.emplace();
            made->kind = K::Float;
            made->f = float(v.d);
        } else if (v.kind == K::Int && int64_t(float(v.i)) == v.i && std::abs(v.i) <= (int64_t(1) << 24)) {
            made.emplace();
            made->kind = K::Float;
            made->f = float(v.i);
        }
        break;
    case T::Double:
        if (v.kind == K::Int && std::abs(v.i) <= (int64_t(1) << 53)) {
            made.emplace();
            made->kind = K::Double;
            made->d = double(v.i);
        }
        break;
    case T::Money: made = money(v); break;
    case T::Numeric: made = decimal(v, scale); break;
    case T::DateTime:
        if (v.kind == K::Text) {
            made = date(v.bytes);
        } else if (v.kind == K::Double) {
            made.emplace(); // a stored value that is no date, as toSqlite gave it
            made->kind = K::Date;
            made->d = v.d;
        }
        break;
    case T::ExtDateTime:
        if (v.kind == K::Text)
            made = extDate(v.bytes, scale);
        break;
    case T::Guid:
        if (v.kind == K::Text)
            made = guid(v.bytes, store);
        break;
    case T::Text:
    case T::Memo:
    case T::Complex:
    case T::Binary:
    case T::Ole: break; // TEXT and BLOB, as they are
    }
    return made ? *made : v;
}

} // namespace ado::sql
