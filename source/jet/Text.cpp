// SPDX-License-Identifier: MIT
// Text conversions: Jet 3 code page text (through ICU's converters), Jet 4 UCS-2 and compressed
// Unicode, all to UTF-8; and the exact digits of a Decimal.
#include "jet/CivilDate.h"
#include "jet/Internal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <unicode/ucnv.h>

namespace jet {

namespace {

inline char* putUtf8(char* o, uint32_t c)
{
    if (c < 0x80) {
        *o++ = char(c);
    } else if (c < 0x800) {
        *o++ = char(0xC0 | (c >> 6));
        *o++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *o++ = char(0xE0 | (c >> 12));
        *o++ = char(0x80 | ((c >> 6) & 0x3F));
        *o++ = char(0x80 | (c & 0x3F));
    } else {
        *o++ = char(0xF0 | (c >> 18));
        *o++ = char(0x80 | ((c >> 12) & 0x3F));
        *o++ = char(0x80 | ((c >> 6) & 0x3F));
        *o++ = char(0x80 | (c & 0x3F));
    }
    return o;
}

bool isMultiByteCodePage(int cp) { return cp == 932 || cp == 936 || cp == 949 || cp == 950; }

// ICU's name of a Windows code page.
std::string converterName(int codePage) { return "windows-" + std::to_string(codePage); }

struct ConverterClose {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

Converter openConverter(const std::string& name)
{
    UErrorCode status = U_ZERO_ERROR;
    Converter c(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status))
        c.reset();
    return c;
}

// The converter of this thread for a multi-byte code page: a converter keeps state while it
// converts, so threads do not share one.
UConverter* threadConverter(const std::string& name)
{
    thread_local std::string openName;
    thread_local Converter converter;
    if (!converter || openName != name) {
        converter = openConverter(name);
        openName = name;
    }
    if (converter)
        ucnv_reset(converter.get());
    return converter.get();
}

} // namespace

bool knownCodePage(int codePage)
{
    return codePage == 874 || isMultiByteCodePage(codePage) || (codePage >= 1250 && codePage <= 1258);
}

void Charset::init(int codePage)
{
    if (codePage <= 0)
        codePage = 1252;
    converter = converterName(codePage);
    Converter c = openConverter(converter);
    if (!c) {
        // A code page ICU does not know: read as the header's usual one.
        converter = converterName(1252);
        c = openConverter(converter);
        codePage = 1252;
    }
    single = !isMultiByteCodePage(codePage);
    if (!single)
        return;
    if (c) {
        UErrorCode status = U_ZERO_ERROR;
        ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    }
    for (int b = 0x80; b < 0x100; ++b) {
        const char in = char(b);
        UChar unit[4];
        int32_t units = 0;
        if (c) {
            UErrorCode status = U_ZERO_ERROR;
            ucnv_reset(c.get());
            units = ucnv_toUChars(c.get(), unit, 4, &in, 1, &status);
            // A byte the code page leaves unmapped gives an error, or the substitute character.
            if (U_FAILURE(status) || units != 1 || unit[0] == 0x1A || unit[0] == 0xFFFD)
                units = 0;
        }
        // Unmapped in this code page: Latin-1 is the best guess.
        const uint32_t cp = units == 1 ? uint32_t(unit[0]) : uint32_t(b);
        char buf[8];
        char* o = putUtf8(buf, cp);
        const size_t len = size_t(o - buf);
        std::memcpy(table[b - 0x80], buf, len);
        tableLen[b - 0x80] = uint8_t(len);
    }
}

size_t Charset::toUtf8(const uint8_t* p, size_t n, char* out) const
{
    if (!single) {
        std::string s = decode(p, n);
        size_t m = std::min(s.size(), 3 * n + 4);
        std::memcpy(out, s.data(), m);
        return m;
    }
    char* o = out;
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = p[i];
        if (b < 0x80) {
            *o++ = char(b);
        } else {
            const char* t = table[b - 0x80];
            unsigned len = tableLen[b - 0x80];
            for (unsigned k = 0; k < len; ++k)
                *o++ = t[k];
        }
    }
    return size_t(o - out);
}

std::string Charset::decode(const uint8_t* p, size_t n) const
{
    if (single) {
        std::string s(3 * n + 4, '\0');
        s.resize(toUtf8(p, n, s.data()));
        return s;
    }
    UConverter* c = threadConverter(converter);
    if (!c || n > size_t(INT32_MAX / 2))
        return std::string(reinterpret_cast<const char*>(p), n);
    // A byte sequence the code page does not map reads as U+FFFD.
    std::u16string units(n + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t k = ucnv_toUChars(c, reinterpret_cast<UChar*>(units.data()), int32_t(units.size()),
                                    reinterpret_cast<const char*>(p), int32_t(n), &status);
    if (U_FAILURE(status))
        return std::string(reinterpret_cast<const char*>(p), n);
    std::string out(3 * size_t(k) + 4, '\0');
    out.resize(ucs2ToUtf8(reinterpret_cast<const uint8_t*>(units.data()), 2 * size_t(k), out.data()));
    return out;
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
