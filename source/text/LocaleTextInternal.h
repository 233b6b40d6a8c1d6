// SPDX-License-Identifier: MIT
#pragma once
// Helpers shared by the units that write and read value texts: the text rules (LocaleText.cpp),
// numbers (LocaleNumbers.cpp), date patterns (DatePatterns.cpp) and the calendar (Calendar.cpp).
// Not part of the data layer's interface.
#include "text/LocaleText.h"

#include "jet/CivilDate.h"

#include <QByteArray>
#include <QString>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace ado::detail {

constexpr int64_t kSecondsPerDay = 86400;
// Days from 1970-01-01 back to 1899-12-30, the day Access counts from.
constexpr int64_t kEpochShift = -jet::kDay18991230;

inline int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// dateToSeconds, inline for the writers, as the day (since 1899-12-30) and the second of that day
// (0 to 86399): false for a value that is no date.
inline bool dateValueParts(double d, int64_t& day, int& second)
{
    // Years 1 to 9999 (a NaN fails the test as well); Access itself keeps to 100-9999, damaged
    // files may hold anything.
    if (!(d >= jet::kFirstDate && d < jet::kDateEnd))
        return false;
    int64_t days = int64_t(d); // toward zero: the day, its fraction the time even before day 0
    // Rounded half away from zero, as llround does; the whole seconds are split off exactly.
    const double x = std::fabs(d - double(days)) * double(kSecondsPerDay);
    int secs = int(x);
    secs += x - double(secs) >= 0.5;
    if (secs >= kSecondsPerDay) {
        secs -= int(kSecondsPerDay);
        days += 1;
    }
    day = days;
    second = secs;
    return true;
}

inline bool dateValueSeconds(double d, int64_t& out)
{
    int64_t day;
    int second;
    if (!dateValueParts(d, day, second))
        return false;
    out = day * kSecondsPerDay + second;
    return true;
}

// The day count of a date and back (days since 1970-01-01), as the engine reckons them.
using jet::civilFromDays;
using jet::daysFromCivil;
using jet::daysInMonth;
using jet::validCivil;

// Two digits of v (0..99).
inline char* put2(char* p, int v)
{
    std::memcpy(p, kDigitPairs + 2 * v, 2);
    return p + 2;
}

// v (0..99) without a leading zero. Two bytes of room.
inline char* putUnpadded(char* p, int v)
{
    const int skip = v < 10;
    std::memcpy(p, kDigitPairs + 2 * v + skip, 2);
    return p + 2 - skip;
}

// A year of four digits (leading zeros for the years before 1000), or more when it has more.
inline char* putYear4(char* p, int y)
{
    if (y >= 0 && y <= 9999) [[likely]] {
        p = put2(p, y / 100);
        return put2(p, y % 100);
    }
    if (y < 0) {
        *p++ = '-';
        y = -y;
    }
    char buf[12];
    auto r = std::to_chars(buf, buf + sizeof buf, y);
    for (ptrdiff_t n = r.ptr - buf; n < 4; ++n)
        *p++ = '0';
    std::memcpy(p, buf, size_t(r.ptr - buf));
    return p + (r.ptr - buf);
}

inline char* put(char* p, const std::string& s)
{
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

// The decimal sign: mostly one byte, which needs no copy call.
inline char* putSign(char* p, const std::string& sign)
{
    if (sign.size() == 1) [[likely]] {
        *p = sign[0];
        return p + 1;
    }
    return put(p, sign);
}

// Runs a raw writer on room bytes at the end of out.
template <typename F>
void appendWith(std::string& out, size_t room, F&& write)
{
    const size_t at = out.size();
    out.resize(at + room);
    char* end = write(out.data() + at);
    out.resize(size_t(end - out.data()));
}

inline std::string utf8(const QString& s)
{
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

inline void skipSpace(std::string_view& s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
}

inline std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Also skips the UTF-8 no-break and narrow no-break spaces some locales put in their patterns.
inline void skipSpaceAndNbsp(std::string_view& s)
{
    for (;;) {
        skipSpace(s);
        if (s.size() >= 2 && uint8_t(s[0]) == 0xC2 && uint8_t(s[1]) == 0xA0) {
            s.remove_prefix(2);
        } else if (s.size() >= 3 && uint8_t(s[0]) == 0xE2 && uint8_t(s[1]) == 0x80 &&
                   (uint8_t(s[2]) == 0xAF || uint8_t(s[2]) == 0x8F || uint8_t(s[2]) == 0x8E)) {
            s.remove_prefix(3); // narrow no-break space, and the bidi marks of some patterns
        } else {
            return;
        }
    }
}

inline bool readDigits(std::string_view& s, int maxDigits, int& value, int* count = nullptr)
{
    int n = 0, v = 0;
    while (n < maxDigits && n < int(s.size()) && s[size_t(n)] >= '0' && s[size_t(n)] <= '9') {
        v = v * 10 + (s[size_t(n)] - '0');
        ++n;
    }
    if (n == 0)
        return false;
    s.remove_prefix(size_t(n));
    value = v;
    if (count)
        *count = n;
    return true;
}

inline bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (prefix.empty() || s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (jet::foldNameChar(s[i]) != jet::foldNameChar(prefix[i]))
            return false;
    return true;
}

} // namespace ado::detail
