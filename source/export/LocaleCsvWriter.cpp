// SPDX-License-Identifier: MIT
#include "export/LocaleCsvWriter.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ado {

namespace {

struct SpecialTable {
    bool special[256] = {};
    SpecialTable()
    {
        special[uint8_t(',')] = special[uint8_t('"')] = special[uint8_t('\r')] = special[uint8_t('\n')] = true;
    }
};
const SpecialTable table;

bool anySpecial(std::string_view s)
{
    for (char c : s)
        if (table.special[uint8_t(c)])
            return true;
    return false;
}

#if !defined(__SSE2__)
// Whether any of the eight bytes of w is one of the four that need quotes (exact: a byte is zero
// after the xor only where it equalled the character).
inline bool wordHasSpecial(uint64_t w)
{
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    auto zeroByte = [](uint64_t x) { return (x - ones) & ~x & highs; };
    return (zeroByte(w ^ (ones * ',')) | zeroByte(w ^ (ones * '"')) | zeroByte(w ^ (ones * '\r')) |
            zeroByte(w ^ (ones * '\n'))) != 0;
}
#endif

// Whether any of the n bytes at src needs quotes, copying them to dst on the way when Copy (the
// copy may stop at the first such byte). Sixteen bytes a step; a short text is read as two parts
// that may overlap, with zero bytes (no special character) above them.
template <bool Copy>
inline bool scanSpecial(const char* src, size_t n, char* dst)
{
#if defined(__SSE2__)
    auto any = [](__m128i v) {
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(',')), _mm_cmpeq_epi8(v, _mm_set1_epi8('"'))),
                         _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
        return _mm_movemask_epi8(hit) != 0;
    };
    if (n >= 16) {
        for (size_t i = 0; i + 16 <= n; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            if (Copy)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
            if (any(v))
                return true;
        }
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + n - 16));
        if (Copy)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + n - 16), v);
        return any(v);
    }
    uint64_t lo = 0, hi = 0;
    if (n >= 8) {
        std::memcpy(&lo, src, 8);
        std::memcpy(&hi, src + n - 8, 8);
        if (Copy) {
            std::memcpy(dst, &lo, 8);
            std::memcpy(dst + n - 8, &hi, 8);
        }
    } else if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, src, 4);
        std::memcpy(&b, src + n - 4, 4);
        if (Copy) {
            std::memcpy(dst, &a, 4);
            std::memcpy(dst + n - 4, &b, 4);
        }
        lo = a | uint64_t(b) << 32;
    } else if (n >= 2) {
        uint16_t a, b;
        std::memcpy(&a, src, 2);
        std::memcpy(&b, src + n - 2, 2);
        if (Copy) {
            std::memcpy(dst, &a, 2);
            std::memcpy(dst + n - 2, &b, 2);
        }
        lo = a | uint64_t(b) << 16;
    } else if (n == 1) {
        if (Copy)
            *dst = *src;
        lo = uint8_t(*src);
    }
    return any(_mm_set_epi64x(int64_t(hi), int64_t(lo)));
#else
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, src + i, 8);
        if (Copy)
            std::memcpy(dst + i, &w, 8);
        if (wordHasSpecial(w))
            return true;
    }
    for (; i < n; ++i) {
        if (table.special[uint8_t(src[i])])
            return true;
        if (Copy)
            dst[i] = src[i];
    }
    return false;
#endif
}

// The field of s with its inner quotes doubled, in quotes. Room: 2 * size + 2.
char* putQuoted(char* p, std::string_view s)
{
    *p++ = '"';
    for (char c : s) {
        if (c == '"')
            *p++ = '"';
        *p++ = c;
    }
    *p++ = '"';
    return p;
}

// Copies s to p and looks for the characters that need quotes on the way; in the rare case it
// finds one, the field is written again, quoted. Room: 2 * size + 2.
char* putField(char* p, std::string_view s)
{
    return scanSpecial<true>(s.data(), s.size(), p) ? putQuoted(p, s) : p + s.size();
}

// A value whose text was written at p + 1 .. end (one byte of room kept in front) becomes its field:
// moved down to p when it needs no quotes, else quoted in place. Room: 2 * (end - p) + 2.
char* settleField(char* p, char* end)
{
    const std::string_view text(p + 1, size_t(end - p - 1));
    if (!anySpecial(text)) {
        std::memmove(p, p + 1, text.size());
        return end - 1;
    }
    if (text.find('"') == std::string_view::npos) {
        *p = '"';
        *end = '"';
        return end + 1;
    }
    char tmp[512];
    std::string copy;
    std::string_view from = text;
    if (text.size() <= sizeof tmp) {
        std::memcpy(tmp, text.data(), text.size());
        from = std::string_view(tmp, text.size());
    } else {
        copy.assign(text);
        from = copy;
    }
    return putQuoted(p, from);
}

} // namespace

namespace {

// A complex column's items: their joined text made apart, so that the rows of the other kinds need
// no string of their own on the way (kept out of line).
[[gnu::noinline]] size_t itemsRoom(const ValueFormat& fmt, const jet::Value& v) { return 2 * fmt.text(v).size() + 2; }
[[gnu::noinline]] char* putItems(char* p, const ValueFormat& fmt, const jet::Value& v)
{
    return putField(p, fmt.text(v));
}

} // namespace

bool LocaleCsvWriter::needsQuotes(std::string_view f) { return scanSpecial<false>(f.data(), f.size(), nullptr); }

LocaleCsvWriter::LocaleCsvWriter(const ValueFormat& format) : fmt(format)
{
    numbersMayNeedQuotes = anySpecial(fmt.decimalSign());
    bool dates = false;
    // Every literal and name a date or time can show: a date with a time in the afternoon and in
    // the morning, on each day of a week and in each month.
    for (int m = 1; m <= 12 && !dates; ++m)
        for (int h : {1, 13}) {
            std::string s;
            fmt.appendDateSeconds(s, secondsFromCivil(2001, m, m, h, 1, 1));
            dates |= anySpecial(s);
        }
    for (int d = 1; d <= 7 && !dates; ++d) {
        std::string s;
        fmt.appendDateSeconds(s, secondsFromCivil(2001, 1, d, 1, 1, 1));
        dates |= anySpecial(s);
    }
    std::string s;
    fmt.appendDateSeconds(s, 3600); // the time alone
    datesMayNeedQuotes = dates || anySpecial(s);
    plainRoom = std::max({size_t(256), 2 * fmt.numberRoom() + 2, 2 * fmt.dateRoom() + 2, 2 * fmt.extDateRoom() + 2});
    shortBytes = (plainRoom - 40) / 2; // a GUID or binary value's room is twice its bytes and 40
}

void LocaleCsvWriter::appendField(std::string& out, std::string_view f)
{
    const size_t at = out.size();
    out.resize(at + 2 * f.size() + 2);
    char* end = putField(out.data() + at, f);
    out.resize(size_t(end - out.data()));
}

size_t LocaleCsvWriter::fieldRoom(const jet::Value& v) const
{
    using K = jet::Value::Kind;
    switch (v.kind) {
    case K::Null: return 0;
    case K::Bool: return 5;
    case K::Int: return 20;
    case K::Float:
    case K::Double:
    case K::Money: return 2 * fmt.numberRoom() + 2;
    case K::Decimal: return 2 * fmt.decimalRoom(v) + 2;
    case K::Date: return 2 * fmt.dateRoom() + 2;
    case K::ExtDate: return 2 * fmt.extDateRoom() + 2;
    case K::Text: return 2 * v.bytes.size() + 2;
    case K::Binary:
    case K::Guid: return 2 * v.bytes.size() + 40;
    case K::Items: return itemsRoom(fmt, v);
    }
    return 2 * v.bytes.size() + 64;
}

template <typename Room>
[[gnu::always_inline]] inline char* LocaleCsvWriter::putValue(char* p, const jet::Value& v, DateTextCache* cache,
                                                              Room&& room) const
{
    // room(p, v) gives the place to write a value of the kinds that may need more room than
    // plainRoom; the others are written at p.
    using K = jet::Value::Kind;
    switch (v.kind) {
    case K::Text: return putField(room(p, v), v.bytes);
    case K::Null: return p;
    case K::Bool: return writeBool(p, v.b);
    case K::Int: return writeInt(p, v.i);
    case K::Binary: return writeHex(room(p, v), v.bytes); // never a special character
    case K::Guid: return writeGuid(room(p, v), v.bytes);
    case K::Items: return putItems(room(p, v), fmt, v);
    case K::Float:
        if (!numbersMayNeedQuotes)
            return fmt.writeSingle(p, v.f);
        return settleField(p, fmt.writeSingle(p + 1, v.f));
    case K::Double:
        if (!numbersMayNeedQuotes)
            return fmt.writeDouble(p, v.d);
        return settleField(p, fmt.writeDouble(p + 1, v.d));
    case K::Money:
        if (!numbersMayNeedQuotes)
            return fmt.writeCurrency(p, v.i);
        return settleField(p, fmt.writeCurrency(p + 1, v.i));
    case K::Decimal:
        p = room(p, v);
        if (!numbersMayNeedQuotes)
            return fmt.writeDecimal(p, v);
        return settleField(p, fmt.writeDecimal(p + 1, v));
    case K::Date:
        if (!datesMayNeedQuotes)
            return fmt.writeDate(p, v.d, cache);
        return settleField(p, fmt.writeDate(p + 1, v.d, cache));
    case K::ExtDate:
        if (!datesMayNeedQuotes && !numbersMayNeedQuotes)
            return fmt.writeExtDate(p, v, cache);
        return settleField(p, fmt.writeExtDate(p + 1, v, cache));
    }
    return p;
}

char* LocaleCsvWriter::writeValue(char* p, const jet::Value& v, DateTextCache* cache) const
{
    return putValue(p, v, cache, [](char* q, const jet::Value&) { return q; });
}

char* LocaleCsvWriter::writeFields(char* p, const std::vector<jet::Value>& row, DateTextCache* cache, MoreRoom more,
                                   void* buffer) const
{
    // Before each value the room left holds plainRoom and a separator for it and for each after it,
    // and the line's end; a value that may need more asks for its own room first.
    // The row's place and size in locals: the writes through p could otherwise be taken to change them.
    const jet::Value* const values = row.data();
    const size_t n = row.size();
    for (size_t i = 0; i < n; ++i) {
        auto room = [&](char* q, const jet::Value& v) {
            if (v.bytes.size() > shortBytes || ((1u << unsigned(v.kind)) & kOwnRoomKinds) != 0) [[unlikely]]
                return more(buffer, q, fieldRoom(v) + (n - i) * (plainRoom + 1) + 2);
            return q;
        };
        p = putValue(p, values[i], cache, room);
        *p++ = ',';
    }
    if (n != 0)
        --p; // the last separator gives way to the line's end
    p[0] = '\r';
    p[1] = '\n';
    return p + 2;
}

void LocaleCsvWriter::appendValue(std::string& out, const jet::Value& v) const
{
    const size_t at = out.size();
    out.resize(at + fieldRoom(v));
    char* end = writeValue(out.data() + at, v);
    out.resize(size_t(end - out.data()));
}

void LocaleCsvWriter::appendHeader(std::string& out, const std::vector<std::string>& names) const
{
    for (size_t i = 0; i < names.size(); ++i) {
        if (i)
            out.push_back(',');
        appendField(out, names[i]);
    }
    out += "\r\n";
}

size_t LocaleCsvWriter::rowRoom(const std::vector<jet::Value>& row) const
{
    // One bound for the plain kinds rather than each value's own: the row's room is only reserved.
    size_t n = row.size() * (plainRoom + 1) + 2;
    for (const jet::Value& v : row)
        if (v.bytes.size() > shortBytes || ((1u << unsigned(v.kind)) & kOwnRoomKinds) != 0)
            n += fieldRoom(v);
    return n;
}

namespace {

// The room of a row measured beforehand (rowRoom), or grown in a string.
struct Measured {
    char* p;
    char* reserve(size_t) const { return p; }
    void commit(char* end) { p = end; }
};
struct InString {
    std::string& s;
    size_t used;
    char* reserve(size_t need)
    {
        if (s.size() < used + need)
            s.resize(used + need);
        return s.data() + used;
    }
    void commit(char* end) { used = size_t(end - s.data()); }
};

} // namespace

char* LocaleCsvWriter::writeRow(char* p, const std::vector<jet::Value>& row, DateTextCache* cache) const
{
    Measured room{p};
    writeRow(room, row, cache);
    return room.p;
}

void LocaleCsvWriter::appendRow(std::string& out, const std::vector<jet::Value>& row) const
{
    InString room{out, out.size()};
    writeRow(room, row);
    out.resize(room.used);
}

} // namespace ado
