// SPDX-License-Identifier: MIT
#include "text/NeutralText.h"

#include "text/LocaleText.h"

#include <charconv>
#include <cmath>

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

} // namespace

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
