// SPDX-License-Identifier: MIT
// Value texts: the calendar. Dates as seconds since 1899-12-30, the day Access counts from;
// civil dates of the proleptic Gregorian calendar; the extended date/time of ACE 2019.
#include "text/LocaleTextInternal.h"

#include <cmath>
#include <optional>

namespace ado {

using namespace detail;

std::optional<DateSeconds> dateToSeconds(double d)
{
    DateSeconds s;
    if (!dateValueSeconds(d, s))
        return std::nullopt;
    return s;
}

double secondsToDate(DateSeconds s)
{
    const int64_t days = floorDiv(s, kSecondsPerDay);
    const double frac = double(s - days * kSecondsPerDay) / double(kSecondsPerDay);
    return days >= 0 ? double(days) + frac : double(days) - frac;
}

CivilTime civilFromSeconds(DateSeconds s)
{
    const int64_t days = floorDiv(s, kSecondsPerDay);
    const int64_t sod = s - days * kSecondsPerDay;
    CivilTime t{};
    civilFromDays(days - kEpochShift, t.year, t.month, t.day);
    t.hour = int(sod / 3600);
    t.minute = int(sod / 60 % 60);
    t.second = int(sod % 60);
    return t;
}

DateSeconds secondsFromCivil(int year, int month, int day, int hour, int minute, int second)
{
    const int64_t days = daysFromCivil(year, unsigned(month), unsigned(day)) + kEpochShift;
    return days * kSecondsPerDay + int64_t(hour) * 3600 + int64_t(minute) * 60 + second;
}

DateSeconds extDateSeconds(const jet::Value& v)
{
    return (jet::extDays(v) + jet::kDay00010101 + kEpochShift) * kSecondsPerDay + jet::extTicks(v) / 10000000;
}

std::optional<DateSeconds> isoDateToSeconds(std::string_view s)
{
    // "YYYY-MM-DD HH:MM:SS.fffffff"; the fraction is optional.
    int y, mo, d, h = 0, mi = 0, sec = 0;
    std::string_view t = trimmed(s);
    int n = 0;
    if (!readDigits(t, 4, y, &n) || n != 4 || t.empty() || t[0] != '-')
        return std::nullopt;
    t.remove_prefix(1);
    if (!readDigits(t, 2, mo) || t.empty() || t[0] != '-')
        return std::nullopt;
    t.remove_prefix(1);
    if (!readDigits(t, 2, d))
        return std::nullopt;
    bool roundUp = false;
    if (!t.empty()) {
        if (t[0] != ' ' && t[0] != 'T')
            return std::nullopt;
        t.remove_prefix(1);
        if (!readDigits(t, 2, h) || t.empty() || t[0] != ':')
            return std::nullopt;
        t.remove_prefix(1);
        if (!readDigits(t, 2, mi))
            return std::nullopt;
        if (!t.empty() && t[0] == ':') {
            t.remove_prefix(1);
            if (!readDigits(t, 2, sec))
                return std::nullopt;
        }
        if (!t.empty() && t[0] == '.') {
            t.remove_prefix(1);
            if (!t.empty() && t[0] >= '5' && t[0] <= '9')
                roundUp = true;
            while (!t.empty() && t[0] >= '0' && t[0] <= '9')
                t.remove_prefix(1);
        }
        if (!t.empty())
            return std::nullopt;
    }
    if (!validCivil(y, mo, d, h, mi, sec, 1))
        return std::nullopt;
    return secondsFromCivil(y, mo, d, h, mi, sec) + (roundUp ? 1 : 0);
}

} // namespace ado
