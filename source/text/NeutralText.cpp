// SPDX-License-Identifier: MIT
#include "text/NeutralText.h"

#include "text/LocaleText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <locale.h>

namespace ado {

namespace {

template <typename F>
void shortest(std::string& out, F x)
{
    if (std::isnan(x)) {
        out += "NaN";
        return;
    }
    if (std::isinf(x)) {
        out += x < 0 ? "-Infinity" : "Infinity";
        return;
    }
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, x);
    out.append(buf, r.ptr);
}

char* two(char* p, int v)
{
    p[0] = char('0' + v / 10);
    p[1] = char('0' + v % 10);
    return p + 2;
}

// "YYYY-MM-DD HH:MM:SS" (years 1 to 9999).
void appendIsoSeconds(std::string& out, DateSeconds s)
{
    const CivilTime t = civilFromSeconds(s);
    char buf[20];
    char* p = two(two(buf, t.year / 100), t.year % 100);
    *p++ = '-';
    p = two(p, t.month);
    *p++ = '-';
    p = two(p, t.day);
    *p++ = ' ';
    p = two(p, t.hour);
    *p++ = ':';
    p = two(p, t.minute);
    *p++ = ':';
    p = two(p, t.second);
    out.append(buf, p);
}

// The C locale, for strftime_l: made once, kept for the life of the process.
locale_t cLocale()
{
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

} // namespace

void appendDateByPattern(std::string& out, const jet::Value& v, const std::string& pattern)
{
    std::optional<DateSeconds> s;
    if (v.kind == jet::Value::Kind::Date)
        s = dateToSeconds(v.d);
    else if (v.kind == jet::Value::Kind::ExtDate && jet::extDays(v) >= 0 && jet::extDays(v) <= jet::kExtLastDay)
        s = extDateSeconds(v);
    if (!s || !cLocale()) {
        appendNeutralText(out, v);
        return;
    }
    const CivilTime t = civilFromSeconds(*s);
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    // 1899-12-30, day 0, was a Saturday.
    const DateSeconds day = (*s - (t.hour * 3600 + t.minute * 60 + t.second)) / 86400;
    tm.tm_wday = int(((day + 6) % 7 + 7) % 7);
    tm.tm_yday = int(day - secondsFromCivil(t.year, 1, 1) / 86400);
    tm.tm_isdst = 0;
    tm.tm_gmtoff = 0;
    tm.tm_zone = "";
    // strftime gives 0 both when the room is too small and when the text is empty: the room grows a
    // few times, then an empty text it is.
    thread_local std::string buf;
    buf.resize(std::max(buf.size(), pattern.size() * 4 + 64));
    for (int tries = 0; tries < 6; ++tries, buf.resize(buf.size() * 4)) {
        if (const size_t n = ::strftime_l(buf.data(), buf.size(), pattern.c_str(), &tm, cLocale())) {
            out.append(buf.data(), n);
            return;
        }
    }
}

void appendShortest(std::string& out, double x) { shortest(out, x); }
void appendShortest(std::string& out, float x) { shortest(out, x); }

void appendNeutralText(std::string& out, const jet::Value& v, std::string_view hexPrefix)
{
    using K = jet::Value::Kind;
    switch (v.kind) {
    case K::Null: return;
    case K::Bool: out += v.b ? "true" : "false"; return;
    case K::Int: appendInt(out, v.i); return;
    case K::Float: shortest(out, v.f); return;
    case K::Double: shortest(out, v.d); return;
    case K::Money: {
        const uint64_t mag = v.i < 0 ? uint64_t(0) - uint64_t(v.i) : uint64_t(v.i);
        char buf[32];
        char* p = buf;
        if (v.i < 0)
            *p++ = '-';
        p = std::to_chars(p, buf + sizeof buf, mag / 10000).ptr;
        *p++ = '.';
        const unsigned frac = unsigned(mag % 10000);
        p = two(two(p, int(frac / 100)), int(frac % 100));
        out.append(buf, p);
        return;
    }
    case K::Decimal: appendDecimalDigits(out, v, "."); return;
    case K::Date:
        if (auto s = dateToSeconds(v.d)) {
            appendIsoSeconds(out, *s);
        } else {
            shortest(out, v.d);
        }
        return;
    case K::ExtDate: {
        char buf[48];
        const size_t n = jet::formatExtDate(v.i, buf);
        if (n)
            out.append(buf, n);
        else
            appendInt(out, v.i); // out of the kind's years (damage): its stored count
        return;
    }
    case K::Text: out.append(v.bytes); return;
    case K::Binary: {
        const size_t at = out.size();
        appendHex(out, v.bytes); // "0x" and the digits
        out.replace(at, 2, hexPrefix);
        return;
    }
    case K::Guid: appendGuid(out, v.bytes); return;
    case K::Items:
        // A complex column's items: their texts joined by "; ".
        if (v.items)
            for (size_t i = 0; i < v.items->size(); ++i) {
                if (i)
                    out += kItemSeparator;
                appendNeutralText(out, (*v.items)[i], hexPrefix);
            }
        return;
    }
}

} // namespace ado
