// SPDX-License-Identifier: MIT
// Text conversions: Jet 4 UCS-2 and compressed Unicode to UTF-8 (Jet 3 code page text: CodePages.cpp);
// and the exact digits of a Decimal.
#include "jet/CivilDate.h"
#include "jet/Internal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace jet {

bool knownCodePage(int codePage)
{
    return codePage == 874 || codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 ||
        (codePage >= 1250 && codePage <= 1258);
}

namespace {

// The UTF-8 of `units` UCS-2 characters at p, written at o; returns the end of what it wrote.
// Never writes more than 3 bytes a unit: runs of ASCII go four units at a time, each written as
// the byte it is.
inline char* ucs2Run(const uint8_t* p, size_t units, char* o)
{
    size_t i = 0;
    while (i < units) {
        while (units - i >= 4) {
            uint64_t w = rd64(p + 2 * i);
            if (w & 0xFF80FF80FF80FF80u)
                break;
            // The low bytes of the four units, side by side.
            w = (w | (w >> 8)) & 0x0000FFFF0000FFFFu;
            const auto four = uint32_t(w | (w >> 16));
            std::memcpy(o, &four, 4);
            o += 4;
            i += 4;
        }
        if (i == units)
            break;
        uint32_t c = rd16(p + 2 * i);
        ++i;
        if (c < 0x80) {
            *o++ = char(c);
            continue;
        }
        if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3F));
            continue;
        }
        if (c >= 0xD800 && c < 0xE000) {
            const uint32_t lo = i < units ? rd16(p + 2 * i) : 0;
            if (c < 0xDC00 && lo >= 0xDC00 && lo < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
            } else {
                c = 0xFFFD;
            }
        }
        o = putUtf8(o, c);
    }
    return o;
}

// The first k bytes of w (k below 8), written at o; returns their end. Nothing past them is
// written: callers may hold views of what lies there.
inline char* putFew(char* o, uint64_t w, unsigned k)
{
    if (k & 4) {
        const auto four = uint32_t(w);
        std::memcpy(o, &four, 4);
        o += 4;
        w >>= 32;
    }
    if (k & 2) {
        const auto two = uint16_t(w);
        std::memcpy(o, &two, 2);
        o += 2;
        w >>= 16;
    }
    if (k & 1)
        *o++ = char(w);
    return o;
}

} // namespace

size_t ucs2ToUtf8(const uint8_t* p, size_t n, char* out) { return size_t(ucs2Run(p, n / 2, out) - out); }

size_t jet4TextToUtf8(const uint8_t* p, size_t n, char* out, size_t asciiEnd)
{
    if (n < 2 || p[0] != 0xFF || p[1] != 0xFE)
        return ucs2ToUtf8(p, n, out);
    // Compressed: segments of one byte per character (high byte zero) and of UCS-2 alternate,
    // each zero byte at a character boundary switching between them. The text starts compressed.
    char* o = out;
    size_t i = std::clamp<size_t>(asciiEnd, 2, n);
    for (size_t k = 2; k < i;) {
        const size_t left = i - k;
        if (left >= 8) {
            std::memcpy(o, p + k, 8);
            o += 8;
            k += 8;
        } else if (i >= 8) {
            o = putFew(o, rd64(p + i - 8) >> (8 * (8 - left)), unsigned(left));
            k = i;
        } else {
            *o++ = char(p[k++]);
        }
    }
    while (i < n) {
        // ASCII characters, up to eight at a time.
        if (n >= 8) {
            const size_t left = n - i;
            const uint64_t w = left >= 8 ? rd64(p + i) : rd64(p + n - 8) >> (8 * (8 - left));
            const unsigned k = std::min<size_t>(asciiLead(w), left);
            if (k == 8) {
                std::memcpy(o, &w, 8);
                o += 8;
                i += 8;
                continue;
            }
            o = putFew(o, w, k);
            i += k;
            if (i == n)
                break;
        }
        const uint8_t b = p[i++];
        if (b != 0) {
            o = putLatin1(o, b);
        } else {
            // A run of UCS-2 characters up to the next switch, converted at once so that
            // surrogate pairs stay together.
            size_t j = i;
            while (j + 1 < n && p[j] != 0)
                j += 2;
            o = ucs2Run(p + i, (j - i) / 2, o);
            if (j + 1 >= n)
                break;
            i = j + 1; // past the switch back to one byte a character
        }
    }
    return size_t(o - out);
}

std::string decimalToString(const Value& v)
{
    uint32_t w[3] = {v.dec.words[0], v.dec.words[1], v.dec.words[2]};
    char digits[40];
    int n = 0;
    while ((w[0] | w[1] | w[2]) != 0 && n < 40) {
        uint64_t rem = 0;
        for (int k = 2; k >= 0; --k) {
            uint64_t cur = (rem << 32) | w[k];
            w[k] = uint32_t(cur / 10);
            rem = cur % 10;
        }
        digits[n++] = char('0' + rem);
    }
    bool zero = n == 0;
    int scale = v.dec.scale;
    while (n <= scale)
        digits[n++] = '0';
    std::string s;
    s.reserve(size_t(n) + 3);
    if (v.dec.negative && !zero)
        s += '-';
    for (int k = n - 1; k >= 0; --k) {
        s += digits[k];
        if (k == scale && k > 0)
            s += '.';
    }
    return s;
}

} // namespace jet

namespace jet {

CivilTime dateParts(double days)
{
    if (!(days >= kFirstDate && days < kDateEnd)) // outside the years 1 to 9999 (and NaN)
        days = 0;
    double whole = days < 0 ? std::ceil(days) : std::floor(days);
    int64_t day = int64_t(whole);
    int64_t secs = std::llround(std::fabs(days - whole) * 86400.0);
    if (secs >= 86400) {
        secs -= 86400;
        day += 1;
    }
    CivilTime p;
    civilFromDays(day + kDay18991230, p.year, p.month, p.day);
    p.hour = int(secs / 3600);
    p.minute = int(secs / 60 % 60);
    p.second = int(secs % 60);
    return p;
}

} // namespace jet

namespace jet {

bool parseExtDate(const uint8_t* p, size_t len, int64_t& ticks)
{
    auto digits = [&](size_t at, size_t count, uint64_t& v) {
        v = 0;
        if (at + count > len)
            return false;
        for (size_t i = 0; i < count; ++i) {
            if (p[at + i] < '0' || p[at + i] > '9')
                return false;
            v = v * 10 + uint64_t(p[at + i] - '0');
        }
        return true;
    };
    uint64_t days, secs, frac;
    if (len < 39 || !digits(0, 19, days) || p[19] != ':' || !digits(20, 12, secs) || !digits(32, 7, frac) ||
        days > uint64_t(kExtLastDay) || secs >= 86400)
        return false;
    ticks = int64_t(days) * kExtTicksPerDay + int64_t(secs) * 10000000 + int64_t(frac);
    return true;
}

size_t formatExtDate(int64_t ticks, char* out)
{
    if (ticks < 0 || ticks / kExtTicksPerDay > kExtLastDay)
        return 0;
    int y, m, d;
    civilFromDays(ticks / kExtTicksPerDay + kDay00010101, y, m, d);
    const int64_t t = ticks % kExtTicksPerDay, secs = t / 10000000;
    const int k =
        std::snprintf(out, 48, "%04d-%02u-%02u %02u:%02u:%02u.%07u", y, unsigned(m), unsigned(d), unsigned(secs / 3600),
                      unsigned(secs / 60 % 60), unsigned(secs % 60), unsigned(t % 10000000));
    return k > 0 ? size_t(k) : 0;
}

} // namespace jet
