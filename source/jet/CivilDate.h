// SPDX-License-Identifier: MIT
// Dates of the proleptic Gregorian calendar as day counts from 1970-01-01: the one day-count
// arithmetic the engine (Date values, the extended date/time) and the data layer (value texts,
// dates read back) share.
#pragma once

#include <cstdint>

namespace jet {

// Day counts, from 1970-01-01, of the days others count from.
constexpr int64_t kDay18991230 = -25569;  // Access's Date values
constexpr int64_t kDay00010101 = -719162; // ACE's extended date/time

// Days since 1970-01-01 of a date (month 1..12, day 1..31).
constexpr int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

// The date of day z since 1970-01-01.
constexpr void civilFromDays(int64_t z, int& y, int& m, int& d)
{
    // Within some 35,000 years of 1970 (every date a file can hold): Neri and Schneider's
    // arithmetic in 32 bits, a day count shifted by whole 400-year eras so that it is positive, with
    // the divisions by the lengths of centuries, years and months as multiplications and shifts.
    constexpr uint32_t eras = 82;
    constexpr int64_t shift = 719468 + 146097 * int64_t(eras);
    if (z >= -shift && z < (int64_t(1) << 30) - shift) [[likely]] {
        const uint32_t n = uint32_t(z + shift);
        const uint32_t n1 = 4 * n + 3;
        const uint32_t century = n1 / 146097;
        const uint32_t ofCentury = n1 % 146097 / 4;
        const uint64_t p2 = uint64_t(2939745) * (4 * ofCentury + 3);
        const uint32_t ofYear = uint32_t(p2) / 2939745 / 4; // from March 1st
        const uint32_t n3 = 2141 * ofYear + 197913;
        const bool janFeb = ofYear >= 306;
        y = int(int64_t(100 * century + uint32_t(p2 >> 32)) - 400 * int64_t(eras) + janFeb);
        m = int((n3 >> 16) - (janFeb ? 12 : 0));
        d = int((n3 & 0xFFFF) / 2141 + 1);
        return;
    }
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yy + (m <= 2));
}

constexpr int daysInMonth(int y, int m)
{
    constexpr int dm[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0))
        return 29;
    return dm[m - 1];
}

// Whether the fields are a date and time of the calendar, in the years firstYear to 9999 (Access
// takes dates from the year 100; the extended date/time from the year 1).
constexpr bool validCivil(int y, int mo, int d, int h, int mi, int sec, int firstYear = 100)
{
    return y >= firstYear && y <= 9999 && mo >= 1 && mo <= 12 && d >= 1 && d <= daysInMonth(y, mo) && h >= 0 &&
        h <= 23 && mi >= 0 && mi <= 59 && sec >= 0 && sec <= 59;
}

// The Date values (days since 1899-12-30) of the years 1 to 9999 lie in [kFirstDate, kDateEnd).
constexpr double kFirstDate = -693594.0; // 0001-01-01
constexpr double kDateEnd = 2958466.0;   // 10000-01-01

} // namespace jet
