// SPDX-License-Identifier: MIT
// Helpers shared by the engine tests: values as comparable text.
#pragma once

#include "jet/Jet.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace jettest {

inline std::string hex(std::string_view b)
{
    static const char* digits = "0123456789abcdef";
    std::string s = "0x";
    for (unsigned char c : b) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

// "YYYY-MM-DDTHH:MM:SS"
inline std::string isoDate(double days)
{
    jet::CivilTime p = jet::dateParts(days);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
    return buf;
}

inline std::string money(int64_t v)
{
    bool neg = v < 0;
    uint64_t m = neg ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s%llu.%04llu", neg ? "-" : "", (unsigned long long)(m / 10000),
                  (unsigned long long)(m % 10000));
    return buf;
}

// Decimal text with trailing fraction zeros (and a bare point) removed, so "1.500" equals "1.5".
inline std::string trimDecimal(std::string s)
{
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    if (s == "-0")
        s = "0";
    return s;
}

} // namespace jettest
