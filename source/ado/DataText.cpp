#include "DataText.h"

#include "ValueText.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace ado {

namespace {

// to_chars without a precision gives the fewest digits that read back as the same F, so a float
// must not be widened first: 0.1f gives 0.1, but as a double it would give 0.10000000149011612.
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

} // namespace

void appendShortest(std::string& out, double x) { shortest(out, x); }
void appendShortest(std::string& out, float x) { shortest(out, x); }

void appendDataText(std::string& out, const jet::Value& v, std::string_view hexPrefix)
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
        const int n = std::snprintf(buf, sizeof buf, "%s%llu.%04u", v.i < 0 ? "-" : "",
                                    static_cast<unsigned long long>(mag / 10000), unsigned(mag % 10000));
        out.append(buf, size_t(n));
        return;
    }
    case K::Decimal: appendDecimalDigits(out, v, "."); return;
    case K::Date:
        if (auto s = dateToSeconds(v.d)) {
            const CivilTime t = civilFromSeconds(*s);
            char buf[32];
            const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                                        t.hour, t.minute, t.second);
            out.append(buf, size_t(n));
        } else {
            shortest(out, v.d);
        }
        return;
    case K::ExtDate:
    case K::Text: out.append(v.bytes); return;
    case K::Binary: {
        const size_t at = out.size();
        appendHex(out, v.bytes); // "0x" and the digits
        out.replace(at, 2, hexPrefix);
        return;
    }
    case K::Guid: appendGuid(out, v.bytes); return;
    }
}

} // namespace ado
