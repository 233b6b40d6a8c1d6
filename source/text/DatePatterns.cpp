// SPDX-License-Identifier: MIT
// Value texts: date patterns. The regional short date and long time read as patterns, dates
// written by them, and dates read back by them (or loosely, as the regional settings read them).
#include "text/LocaleTextInternal.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ado {

using namespace detail;

std::vector<ValueFormat::Token> parseDatePattern(const QString& p)
{
    using Token = ValueFormat::Token;
    struct Raw {
        Token tok;
        bool zone = false;
        QString lit;
    };
    std::vector<Raw> raw;
    auto addLit = [&](const QString& s) {
        if (!raw.empty() && !raw.back().zone && raw.back().tok.kind == Token::Literal)
            raw.back().lit += s;
        else
            raw.push_back(Raw{Token{}, false, s});
    };
    auto add = [&](Token::Kind k) { raw.push_back(Raw{Token{k, {}}, false, {}}); };
    bool hasAmPm = false;
    const qsizetype n = p.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = p[i];
        if (c == u'\'') {
            if (i + 1 < n && p[i + 1] == u'\'') {
                addLit(QStringLiteral("'"));
                i += 2;
                continue;
            }
            QString lit;
            qsizetype j = i + 1;
            while (j < n) {
                if (p[j] == u'\'') {
                    if (j + 1 < n && p[j + 1] == u'\'') {
                        lit += u'\'';
                        j += 2;
                        continue;
                    }
                    break;
                }
                lit += p[j++];
            }
            addLit(lit);
            i = j + 1;
            continue;
        }
        qsizetype r = 1;
        while (i + r < n && p[i + r] == c)
            ++r;
        const char16_t ch = c.unicode();
        switch (ch) {
        case u'd': {
            const int take = int(std::min<qsizetype>(r, 4));
            static const Token::Kind k[] = {Token::Day, Token::Day2, Token::DayShortName, Token::DayLongName};
            add(k[take - 1]);
            i += take;
            break;
        }
        case u'M': {
            const int take = int(std::min<qsizetype>(r, 4));
            static const Token::Kind k[] = {Token::Month, Token::Month2, Token::MonthShortName, Token::MonthLongName};
            add(k[take - 1]);
            i += take;
            break;
        }
        case u'y':
            // Every year is written with four digits: a two-digit year loses the century.
            add(Token::Year);
            i += r >= 4 ? 4 : (r >= 2 ? 2 : 1);
            break;
        case u'h':
            add(r >= 2 ? Token::Hour12_2 : Token::Hour12);
            i += std::min<qsizetype>(r, 2);
            break;
        case u'H':
            add(r >= 2 ? Token::Hour2 : Token::Hour);
            i += std::min<qsizetype>(r, 2);
            break;
        case u'm':
            add(r >= 2 ? Token::Minute2 : Token::Minute);
            i += std::min<qsizetype>(r, 2);
            break;
        case u's':
            add(r >= 2 ? Token::Second2 : Token::Second);
            i += std::min<qsizetype>(r, 2);
            break;
        case u'z':
            add(r >= 3 ? Token::Millis3 : Token::Millis);
            i += r >= 3 ? 3 : 1;
            break;
        case u'A':
        case u'a': {
            hasAmPm = true;
            const bool two = i + 1 < n && (p[i + 1] == u'P' || p[i + 1] == u'p');
            const bool upper1 = ch == u'A';
            if (two) {
                const bool upper2 = p[i + 1] == u'P';
                add(upper1 && upper2 ? Token::AmPmUpper : (!upper1 && !upper2 ? Token::AmPmLower : Token::AmPmAsIs));
                i += 2;
            } else {
                add(upper1 ? Token::AmPmUpper : Token::AmPmLower);
                i += 1;
            }
            break;
        }
        case u't':
            raw.push_back(Raw{Token{}, true, {}});
            i += r;
            break;
        default:
            addLit(QString(c));
            ++i;
            break;
        }
    }

    // Drop the time-zone fields with the blanks and brackets that framed them.
    for (size_t k = 0; k < raw.size(); ++k) {
        if (!raw[k].zone)
            continue;
        Raw* before = (k > 0 && !raw[k - 1].zone && raw[k - 1].tok.kind == Token::Literal) ? &raw[k - 1] : nullptr;
        Raw* after =
            (k + 1 < raw.size() && !raw[k + 1].zone && raw[k + 1].tok.kind == Token::Literal) ? &raw[k + 1] : nullptr;
        if (before && after && before->lit.endsWith(u'(') && after->lit.startsWith(u')')) {
            before->lit.chop(1);
            after->lit.remove(0, 1);
        }
        const bool atEnd = k + 1 >= raw.size() || (after && after->lit.isEmpty() && k + 2 >= raw.size());
        const bool atStart = k == 0 || (before && before->lit.isEmpty() && k == 1);
        if (before && (atEnd || (after && !after->lit.isEmpty() && after->lit.front().isSpace())))
            while (!before->lit.isEmpty() && before->lit.back().isSpace())
                before->lit.chop(1);
        if (after && atStart)
            while (!after->lit.isEmpty() && after->lit.front().isSpace())
                after->lit.remove(0, 1);
    }

    std::vector<Token> out;
    for (Raw& r : raw) {
        if (r.zone)
            continue;
        if (r.tok.kind == Token::Literal) {
            if (r.lit.isEmpty())
                continue;
            if (!out.empty() && out.back().kind == Token::Literal) {
                out.back().text += utf8(r.lit);
                continue;
            }
            r.tok.text = utf8(r.lit);
        }
        if (!hasAmPm && r.tok.kind == Token::Hour12)
            r.tok.kind = Token::Hour;
        if (!hasAmPm && r.tok.kind == Token::Hour12_2)
            r.tok.kind = Token::Hour2;
        out.push_back(std::move(r.tok));
    }
    return out;
}

void ValueFormat::appendDate(std::string& out, double oleDate) const
{
    appendWith(out, dateRoomBytes, [&](char* p) { return writeDate(p, oleDate); });
}

void ValueFormat::appendDateSeconds(std::string& out, DateSeconds s) const
{
    appendWith(out, dateRoomBytes, [&](char* p) { return writeDateSeconds(p, s); });
}

char* ValueFormat::writePattern(char* p, const std::vector<Token>& pattern, const CivilTime& t, int weekday,
                                const DateFraction& fraction) const
{
    // The fraction of the second follows the seconds.
    auto putFraction = [&](char* q) {
        if (fraction.digits <= 0)
            return q;
        q = put(q, dec);
        uint32_t u = fraction.units;
        for (int i = fraction.digits - 1; i >= 0; --i) {
            q[i] = char('0' + u % 10);
            u /= 10;
        }
        return q + fraction.digits;
    };
    for (const Token& tok : pattern) {
        switch (tok.kind) {
        case Token::Literal:
            if (tok.text.size() == 1)
                *p++ = tok.text[0]; // the usual separator: no copy call
            else
                p = put(p, tok.text);
            break;
        case Token::Day: p = putUnpadded(p, t.day); break;
        case Token::Day2: p = put2(p, t.day); break;
        case Token::DayShortName: p = put(p, dayShort[weekday]); break;
        case Token::DayLongName: p = put(p, dayLong[weekday]); break;
        case Token::Month: p = putUnpadded(p, t.month); break;
        case Token::Month2: p = put2(p, t.month); break;
        case Token::MonthShortName: p = put(p, monthShort[t.month - 1]); break;
        case Token::MonthLongName: p = put(p, monthLong[t.month - 1]); break;
        case Token::Year: p = putYear4(p, t.year); break;
        case Token::Hour: p = putUnpadded(p, t.hour); break;
        case Token::Hour2: p = put2(p, t.hour); break;
        case Token::Hour12: p = putUnpadded(p, t.hour % 12 == 0 ? 12 : t.hour % 12); break;
        case Token::Hour12_2: p = put2(p, t.hour % 12 == 0 ? 12 : t.hour % 12); break;
        case Token::Minute: p = putUnpadded(p, t.minute); break;
        case Token::Minute2: p = put2(p, t.minute); break;
        case Token::Second: p = putFraction(putUnpadded(p, t.second)); break;
        case Token::Second2: p = putFraction(put2(p, t.second)); break;
        case Token::Millis: *p++ = '0'; break;
        case Token::Millis3:
            std::memcpy(p, "000", 3);
            p += 3;
            break;
        case Token::AmPmUpper: p = put(p, t.hour < 12 ? amUpper : pmUpper); break;
        case Token::AmPmLower: p = put(p, t.hour < 12 ? amLower : pmLower); break;
        case Token::AmPmAsIs: p = put(p, t.hour < 12 ? am : pm); break;
        }
    }
    return p;
}

void ValueFormat::compile(const std::vector<Token>& pattern, Compiled& c) const
{
    c.fields = -1;
    for (int variant = 0; variant < 24; ++variant) {
        const int month = variant % 12;
        const bool afternoon = variant >= 12;
        std::string run;
        int f = 0;
        auto field = [&](Compiled::Source source, bool padded) {
            if (run.size() > sizeof Compiled::Run::text || f >= Compiled::kMaxFields)
                return false;
            Compiled::Run& r = c.runs[variant][f];
            std::memcpy(r.text, run.data(), run.size());
            r.size = uint8_t(run.size());
            run.clear();
            c.field[f++] = Compiled::Field{uint8_t(8 * source), uint8_t(padded ? 1 : 0)};
            return true;
        };
        bool ok = true;
        for (const Token& tok : pattern) {
            switch (tok.kind) {
            case Token::Literal: run += tok.text; break;
            case Token::Day: ok = field(Compiled::Day, false); break;
            case Token::Day2: ok = field(Compiled::Day, true); break;
            case Token::DayShortName:
            case Token::DayLongName: return;
            case Token::Month: ok = field(Compiled::Month, false); break;
            case Token::Month2: ok = field(Compiled::Month, true); break;
            case Token::MonthShortName: run += monthShort[month]; break;
            case Token::MonthLongName: run += monthLong[month]; break;
            case Token::Year: ok = field(Compiled::Century, true) && field(Compiled::YearOfCentury, true); break;
            case Token::Hour: ok = field(Compiled::Hour, false); break;
            case Token::Hour2: ok = field(Compiled::Hour, true); break;
            case Token::Hour12: ok = field(Compiled::Hour12, false); break;
            case Token::Hour12_2: ok = field(Compiled::Hour12, true); break;
            case Token::Minute: ok = field(Compiled::Minute, false); break;
            case Token::Minute2: ok = field(Compiled::Minute, true); break;
            case Token::Second: ok = field(Compiled::Second, false); break;
            case Token::Second2: ok = field(Compiled::Second, true); break;
            case Token::Millis: run += '0'; break; // times are kept to the second
            case Token::Millis3: run += "000"; break;
            case Token::AmPmUpper: run += afternoon ? pmUpper : amUpper; break;
            case Token::AmPmLower: run += afternoon ? pmLower : amLower; break;
            case Token::AmPmAsIs: run += afternoon ? pm : am; break;
            }
            if (!ok)
                return;
        }
        if (run.size() > sizeof Compiled::Run::text)
            return;
        Compiled::Run& last = c.runs[variant][f];
        std::memcpy(last.text, run.data(), run.size());
        last.size = uint8_t(run.size());
        if (variant == 23)
            c.fields = f;
    }
}

inline uint64_t ValueFormat::packFields(int year, int month, int day, int hour, int minute, int second)
{
    static constexpr uint8_t kHour12[24] = {12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
                                            12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const auto y = unsigned(year), h = unsigned(hour);
    const unsigned h12 = kHour12[h];
    return uint64_t(unsigned(day)) | uint64_t(unsigned(month)) << 8 | uint64_t(y / 100) << 16 |
        uint64_t(y % 100) << 24 | uint64_t(h) << 32 | uint64_t(h12) << 40 | uint64_t(unsigned(minute)) << 48 |
        uint64_t(unsigned(second)) << 56;
}

namespace {

// The text of a number below 100 as a compiled pattern shows it, [unpadded, padded][number]: its
// two bytes (a one-digit number's digit first) and, above them, how many of them count.
struct FieldDigits {
    uint32_t text[2][100];
    constexpr FieldDigits() : text{}
    {
        for (unsigned v = 0; v < 100; ++v) {
            const unsigned tens = '0' + v / 10, ones = '0' + v % 10;
            text[1][v] = tens | ones << 8 | 2u << 16;
            text[0][v] = v < 10 ? ones | 1u << 16 : text[1][v];
        }
    }
};
constexpr FieldDigits kFieldDigits;

// The runs and fields of a compiled pattern of n fields, unrolled: each run and each number is
// stored whole, and the place moves on by its length.
template <size_t n, typename Run, typename Field>
[[gnu::always_inline]] inline char* putRunsAndFields(char* p, const Run* run, const Field* field, uint64_t fields)
{
#pragma GCC unroll 16
    for (size_t i = 0; i < n; ++i) {
        std::memcpy(p, &run[i], sizeof(Run));
        p += run[i].size;
        const uint32_t digits = kFieldDigits.text[field[i].padded][size_t(fields >> field[i].shift) & 0xFF];
        std::memcpy(p, &digits, 2);
        p += digits >> 16;
    }
    std::memcpy(p, &run[n], sizeof(Run));
    return p + run[n].size;
}

} // namespace

inline char* ValueFormat::writeCompiled(char* p, const Compiled& c, uint64_t fields)
{
    const unsigned month = unsigned(fields >> 8) & 0xFF, hour = unsigned(fields >> 32) & 0xFF;
    const Compiled::Run* run = c.runs[month - 1 + (hour >= 12 ? 12 : 0)];
    static_assert(Compiled::kMaxFields == 10);
    switch (c.fields) {
    case 0: return putRunsAndFields<0>(p, run, c.field, fields);
    case 1: return putRunsAndFields<1>(p, run, c.field, fields);
    case 2: return putRunsAndFields<2>(p, run, c.field, fields);
    case 3: return putRunsAndFields<3>(p, run, c.field, fields);
    case 4: return putRunsAndFields<4>(p, run, c.field, fields);
    case 5: return putRunsAndFields<5>(p, run, c.field, fields);
    case 6: return putRunsAndFields<6>(p, run, c.field, fields);
    case 7: return putRunsAndFields<7>(p, run, c.field, fields);
    case 8: return putRunsAndFields<8>(p, run, c.field, fields);
    case 9: return putRunsAndFields<9>(p, run, c.field, fields);
    case 10: return putRunsAndFields<10>(p, run, c.field, fields);
    }
    return p;
}

// The text of the second sod (0 to 86399) of a day (since 1899-12-30) by the compiled patterns, or
// null when they do not serve.
inline char* ValueFormat::writeDayAndSecond(char* p, int64_t day, int sod) const
{
    if (compiledDateTime.fields < 0) [[unlikely]]
        return nullptr;
    int y, m, d;
    civilFromDays(day - kEpochShift, y, m, d);
    if (y < 0 || y > 9999) [[unlikely]]
        return nullptr;
    const unsigned minutes = unsigned(sod) / 60;
    return writeCompiled(p, sod == 0 ? compiledDate : (day == 0 ? compiledTime : compiledDateTime),
                         packFields(y, m, d, int(minutes / 60), int(minutes % 60), int(unsigned(sod) - minutes * 60)));
}

inline char* ValueFormat::writeSeconds(char* p, DateSeconds s, DateTextCache* cache, DateFraction fraction) const
{
    if (fraction.digits <= 0) [[likely]] {
        const int64_t day = floorDiv(s, kSecondsPerDay);
        if (char* end = writeDayAndSecond(p, day, int(s - day * kSecondsPerDay))) [[likely]]
            return end;
    }
    return writeTokens(p, s, cache, fraction);
}

char* ValueFormat::writeDateSeconds(char* p, DateSeconds s, DateTextCache* cache, const DateFraction& fraction) const
{
    return writeSeconds(p, s, cache, fraction);
}

char* ValueFormat::writeDate(char* p, double oleDate, DateTextCache* cache) const
{
    int64_t day;
    int second;
    if (!dateValueParts(oleDate, day, second)) [[unlikely]]
        return writeDouble(p, oleDate);
    if (char* end = writeDayAndSecond(p, day, second)) [[likely]]
        return end;
    return writeTokens(p, day * kSecondsPerDay + second, cache, {});
}

[[gnu::noinline]] char* ValueFormat::writeTokens(char* p, DateSeconds s, DateTextCache* cache,
                                                 DateFraction fraction) const
{
    const int64_t days = floorDiv(s, kSecondsPerDay);
    const int sod = int(s - days * kSecondsPerDay);
    CivilTime t;
    int weekday;
    DateTextCache local;
    DateTextCache& c = cache ? *cache : local;
    if (c.day != days || !c.valid) {
        civilFromDays(days - kEpochShift, t.year, t.month, t.day);
        c.day = days;
        c.valid = true;
        c.year = t.year;
        c.month = t.month;
        c.dayOfMonth = t.day;
        c.weekday = showsWeekday ? int(((days - kEpochShift + 3) % 7 + 7) % 7) : 0; // 1970-01-01 was a Thursday
        c.length = -1;
    } else {
        t.year = c.year;
        t.month = c.month;
        t.day = c.dayOfMonth;
    }
    weekday = c.weekday;
    t.hour = sod / 3600;
    t.minute = sod / 60 % 60;
    t.second = sod % 60;
    auto date = [&] {
        if (c.length >= 0) {
            std::memcpy(p, c.text, size_t(c.length));
            return p + c.length;
        }
        char* end = writePattern(p, datePattern, t, weekday);
        // The short date's text depends on the day alone unless its pattern shows the time.
        if (!dateShowsTime && size_t(end - p) <= sizeof c.text) {
            c.length = int(end - p);
            std::memcpy(c.text, p, size_t(c.length));
        }
        return end;
    };
    auto time = [&] { return writePattern(p, timePattern, t, weekday, fraction); };
    if (sod == 0 && fraction.units == 0)
        return date();
    if (days == 0)
        return time();
    p = date();
    *p++ = ' ';
    return time();
}

char* ValueFormat::writeExtDate(char* p, const jet::Value& v, DateTextCache* cache) const
{
    static constexpr int64_t kPow10[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    const int digits = v.dec.scale >= 1 && v.dec.scale <= 7 ? v.dec.scale : 7;
    const int64_t unit = kPow10[7 - digits];
    // Rounded to the digits shown, unless that would pass the last day of the kind.
    jet::Value r = v;
    r.i = (v.i + unit / 2) / unit * unit;
    if (jet::extDays(r) > jet::kExtLastDay)
        r.i = v.i / unit * unit;
    return writeSeconds(p, extDateSeconds(r), cache, DateFraction{uint32_t(extDateFraction(r) / unit), digits});
}

void ValueFormat::appendExtDate(std::string& out, const jet::Value& v) const
{
    appendWith(out, extDateRoom(), [&](char* p) { return writeExtDate(p, v); });
}

void ValueFormat::appendShortDate(std::string& out, DateSeconds s) const
{
    const int64_t days = floorDiv(s, kSecondsPerDay);
    const int weekday = int(((days - kEpochShift + 3) % 7 + 7) % 7);
    const CivilTime t = civilFromSeconds(s);
    appendWith(out, dateRoomBytes, [&](char* p) { return writePattern(p, datePattern, t, weekday); });
}

QString ValueFormat::shortDate(DateSeconds s) const
{
    std::string out;
    appendShortDate(out, s);
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

size_t ValueFormat::patternRoom(const std::vector<Token>& pattern) const
{
    auto longest = [](const std::string* names, int count) {
        size_t n = 0;
        for (int i = 0; i < count; ++i)
            n = std::max(n, names[i].size());
        return n;
    };
    const size_t ampm =
        std::max({am.size(), pm.size(), amLower.size(), pmLower.size(), amUpper.size(), pmUpper.size()});
    size_t n = 0;
    for (const Token& tok : pattern) {
        switch (tok.kind) {
        case Token::Literal: n += tok.text.size(); break;
        case Token::DayShortName: n += longest(dayShort, 7); break;
        case Token::DayLongName: n += longest(dayLong, 7); break;
        case Token::MonthShortName: n += longest(monthShort, 12); break;
        case Token::MonthLongName: n += longest(monthLong, 12); break;
        case Token::Year: n += 12; break;
        case Token::Millis3: n += 3; break;
        case Token::AmPmUpper:
        case Token::AmPmLower:
        case Token::AmPmAsIs: n += ampm; break;
        default: n += 2; break;
        }
    }
    return n;
}

void ValueFormat::measure()
{
    // Sign, 17 digits, up to five leading zeros or an exponent, and the decimal sign.
    numberRoomBytes = 40 + dec.size();
    dateRoomBytes = std::max(numberRoomBytes, patternRoom(datePattern) + 1 + patternRoom(timePattern)) + kRunSlack;
    dateShowsTime = false;
    for (const Token& tok : datePattern)
        dateShowsTime |= tok.kind >= Token::Hour;
    showsWeekday = false;
    for (const auto* pattern : {&datePattern, &timePattern})
        for (const Token& tok : *pattern)
            showsWeekday |= tok.kind == Token::DayShortName || tok.kind == Token::DayLongName;
    compile(datePattern, compiledDate);
    compile(timePattern, compiledTime);
    std::vector<Token> both = datePattern;
    both.push_back(Token{Token::Literal, " "});
    both.insert(both.end(), timePattern.begin(), timePattern.end());
    compile(both, compiledDateTime);
    if (compiledDate.fields < 0 || compiledTime.fields < 0)
        compiledDateTime.fields = -1; // the three are used together
    // The order of day, month and year in the short date, for dates typed as three numbers.
    int day = -1, month = -1, year = -1;
    for (size_t i = 0; i < datePattern.size(); ++i) {
        const Token::Kind k = datePattern[i].kind;
        if ((k == Token::Day || k == Token::Day2) && day < 0)
            day = int(i);
        else if (k >= Token::Month && k <= Token::MonthLongName && month < 0)
            month = int(i);
        else if (k == Token::Year && year < 0)
            year = int(i);
    }
    if (day < 0 || month < 0 || year < 0)
        dateOrder = DateOrder::MDY;
    else if (year < month && year < day)
        dateOrder = DateOrder::YMD;
    else
        dateOrder = day < month ? DateOrder::DMY : DateOrder::MDY;
}

// ---- reading back --------------------------------------------------------------------------------

bool ValueFormat::parsePattern(std::string_view& s, const std::vector<Token>& pattern, int& y, int& mo, int& d, int& h,
                               int& mi, int& sec, bool& sawDate, bool& sawTime) const
{
    bool gotY = false, gotMo = false, gotD = false, gotH = false, gotMi = false;
    int pmFlag = -1; // -1 no AM/PM text read, 0 AM, 1 PM
    bool twelveHour = false;
    for (size_t k = 0; k < pattern.size(); ++k) {
        const Token& tok = pattern[k];
        skipSpaceAndNbsp(s);
        if (s.empty()) {
            // The rest may be left out: the seconds of a time, or the AM/PM text of a 24-hour time.
            break;
        }
        int v = 0, cnt = 0;
        switch (tok.kind) {
        case Token::Literal: {
            std::string_view lit = trimmed(tok.text);
            std::string_view l = lit;
            skipSpaceAndNbsp(l);
            while (!l.empty() && (uint8_t(l.back()) == 0x8F || uint8_t(l.back()) == 0x8E) && l.size() >= 3 &&
                   uint8_t(l[l.size() - 3]) == 0xE2)
                l.remove_suffix(3); // trailing bidi marks
            if (l.empty())
                break;
            if (s.substr(0, l.size()) == l) {
                s.remove_prefix(l.size());
            } else if (k + 1 < pattern.size() &&
                       (pattern[k + 1].kind == Token::Second || pattern[k + 1].kind == Token::Second2) &&
                       !(s.front() >= '0' && s.front() <= '9')) {
                ++k; // the seconds are left out: "3:04 PM"
            } else if (k + 1 < pattern.size() &&
                       (pattern[k + 1].kind >= Token::Hour && pattern[k + 1].kind <= Token::Second2
                            ? (s.front() == ':' || s.front() == '.')
                            : (pattern[k + 1].kind >= Token::Day && pattern[k + 1].kind <= Token::Year &&
                               (s.front() == '.' || s.front() == '/' || s.front() == '-' || s.front() == ',')))) {
                // Another separator than the pattern's: a time's before a part of a time, a date's
                // before a part of a date, so that "21:05:07" is no date and "9/21" no time.
                s.remove_prefix(1);
            } else {
                return false;
            }
            break;
        }
        case Token::Day:
        case Token::Day2:
            if (!readDigits(s, 2, d))
                return false;
            gotD = true;
            break;
        case Token::DayShortName:
        case Token::DayLongName: {
            bool matched = false;
            for (int i = 0; i < 7 && !matched; ++i) {
                for (const std::string* name : {&dayLong[i], &dayShort[i]}) {
                    if (startsWithNoCase(s, *name)) {
                        s.remove_prefix(name->size());
                        matched = true;
                        break;
                    }
                }
            }
            if (!matched)
                return false;
            break;
        }
        case Token::Month:
        case Token::Month2:
        case Token::MonthShortName:
        case Token::MonthLongName:
            if (readDigits(s, 2, mo)) {
                gotMo = true;
                break;
            }
            for (int i = 0; i < 12 && !gotMo; ++i) {
                for (const std::string* name : {&monthLong[i], &monthShort[i]}) {
                    if (startsWithNoCase(s, *name)) {
                        s.remove_prefix(name->size());
                        mo = i + 1;
                        gotMo = true;
                        break;
                    }
                }
            }
            if (!gotMo)
                return false;
            if (!s.empty() && s.front() == '.' && (k + 1 >= pattern.size() || pattern[k + 1].kind != Token::Literal))
                s.remove_prefix(1); // an abbreviation's dot
            break;
        case Token::Year:
            if (!readDigits(s, 4, v, &cnt))
                return false;
            if (cnt <= 2)
                v += v < 30 ? 2000 : 1900;
            y = v;
            gotY = true;
            break;
        case Token::Hour12:
        case Token::Hour12_2: twelveHour = true; [[fallthrough]];
        case Token::Hour:
        case Token::Hour2:
            if (!readDigits(s, 2, h))
                return false;
            gotH = true;
            break;
        case Token::Minute:
        case Token::Minute2:
            if (!readDigits(s, 2, mi))
                return false;
            gotMi = true;
            break;
        case Token::Second:
        case Token::Second2:
            if (!readDigits(s, 2, sec))
                return false;
            break;
        case Token::Millis:
        case Token::Millis3:
            if (!readDigits(s, 3, v))
                return false;
            break;
        case Token::AmPmUpper:
        case Token::AmPmLower:
        case Token::AmPmAsIs:
            if (startsWithNoCase(s, amLower) || startsWithNoCase(s, amUpper) || s.substr(0, am.size()) == am) {
                s.remove_prefix(am.size());
                pmFlag = 0;
            } else if (startsWithNoCase(s, pmLower) || startsWithNoCase(s, pmUpper) || s.substr(0, pm.size()) == pm) {
                s.remove_prefix(pm.size());
                pmFlag = 1;
            } else if (startsWithNoCase(s, "am")) {
                s.remove_prefix(2);
                pmFlag = 0;
            } else if (startsWithNoCase(s, "pm")) {
                s.remove_prefix(2);
                pmFlag = 1;
            } else {
                return false;
            }
            break;
        }
    }
    if (gotY || gotMo || gotD) {
        if (!(gotY && gotMo && gotD))
            return false;
        sawDate = true;
    }
    if (gotH) {
        if (!gotMi)
            return false;
        if (twelveHour && pmFlag >= 0) {
            if (h < 1 || h > 12)
                return false;
            h = h % 12 + (pmFlag == 1 ? 12 : 0);
        }
        sawTime = true;
    }
    return sawDate || sawTime;
}

std::optional<DateSeconds> ValueFormat::parseDate(std::string_view text) const
{
    const std::string_view t = trimmed(text);
    if (t.empty())
        return std::nullopt;
    // ISO first: it cannot be mistaken for a locale form because it starts with four digits and '-'.
    if (t.size() >= 10 && t[4] == '-' && t[7] == '-') {
        if (auto s = isoDateToSeconds(t))
            return s;
    }
    struct Attempt {
        const std::vector<Token>* first;
        const std::vector<Token>* second;
    };
    const Attempt attempts[] = {
        {&datePattern, &timePattern}, {&longDatePattern, &timePattern}, {&timePattern, nullptr}};
    for (const Attempt& a : attempts) {
        if (a.first->empty())
            continue;
        std::string_view s = t;
        int y = 1899, mo = 12, d = 30, h = 0, mi = 0, sec = 0;
        bool sawDate = false, sawTime = false;
        if (!parsePattern(s, *a.first, y, mo, d, h, mi, sec, sawDate, sawTime))
            continue;
        skipSpaceAndNbsp(s);
        if (!s.empty() && a.second) {
            bool sd2 = false, st2 = false;
            int y2 = y, mo2 = mo, d2 = d;
            if (!parsePattern(s, *a.second, y2, mo2, d2, h, mi, sec, sd2, st2) || !st2)
                continue;
            sawTime = true;
        }
        skipSpaceAndNbsp(s);
        if (!s.empty())
            continue;
        if (!validCivil(y, mo, d, h, mi, sec))
            continue;
        return secondsFromCivil(y, mo, d, h, mi, sec);
    }
    return parseLooseDate(t);
}

std::optional<DateSeconds> ValueFormat::parseLooseDate(std::string_view t) const
{
    // The text as numbers, names and separators.
    struct Piece {
        enum Kind : uint8_t { Number, Month, Am, Pm, Colon, Separator } kind;
        int value = 0;  // the number, or the month
        int digits = 0; // of a number
    };
    std::vector<Piece> pieces;
    std::string_view s = t;
    for (;;) {
        skipSpaceAndNbsp(s);
        if (s.size() >= 2 && uint8_t(s[0]) == 0xD8 && uint8_t(s[1]) == 0x9C) {
            s.remove_prefix(2); // the Arabic letter mark of some patterns
            continue;
        }
        if (s.empty())
            break;
        const char c = s.front();
        if (c >= '0' && c <= '9') {
            int v = 0, n = 0;
            if (!readDigits(s, 4, v, &n) || (!s.empty() && s.front() >= '0' && s.front() <= '9'))
                return std::nullopt; // five digits or more: no part of a date
            pieces.push_back(Piece{Piece::Number, v, n});
            continue;
        }
        if (c == ':') {
            pieces.push_back(Piece{Piece::Colon});
            s.remove_prefix(1);
            continue;
        }
        if (c == '/' || c == '-' || c == '.' || c == ',') {
            pieces.push_back(Piece{Piece::Separator, c});
            s.remove_prefix(1);
            continue;
        }
        const DateWord* word = nullptr;
        for (const DateWord& w : dateWords) {
            if (!startsWithNoCase(s, w.text) && s.substr(0, w.text.size()) != w.text)
                continue;
            // A whole word: no Latin letter right after it.
            const char next = s.size() > w.text.size() ? s[w.text.size()] : ' ';
            if ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z'))
                continue;
            word = &w;
            break;
        }
        if (!word) {
            // The year, month and day marks of Chinese, Japanese and Korean dates part the
            // numbers as separators do ("1974年9月21日").
            static constexpr std::string_view marks[] = {"\u5E74", "\u6708", "\u65E5", "\uB144", "\uC6D4", "\uC77C"};
            bool mark = false;
            for (std::string_view m : marks) {
                if (s.substr(0, m.size()) == m) {
                    s.remove_prefix(m.size());
                    pieces.push_back(Piece{Piece::Separator, '.'});
                    mark = true;
                    break;
                }
            }
            if (mark)
                continue;
            // Russian "г." (year) after the year is passed over.
            if (s.substr(0, 2) == "\u0433" && !pieces.empty() && pieces.back().kind == Piece::Number &&
                pieces.back().digits >= 3 && (s.size() == 2 || uint8_t(s[2]) < 0x80)) {
                s.remove_prefix(2);
                continue;
            }
            return std::nullopt;
        }
        s.remove_prefix(word->text.size());
        if (word->kind == DateWord::Day) {
            // A day name is passed over, with the separator after it ("Saturday, September 21").
            skipSpaceAndNbsp(s);
            if (!s.empty() && (s.front() == ',' || s.front() == '.'))
                s.remove_prefix(1);
            continue;
        }
        if (word->kind == DateWord::Month)
            pieces.push_back(Piece{Piece::Month, word->month});
        else if (word->kind != DateWord::Day)
            pieces.push_back(Piece{word->kind == DateWord::Am ? Piece::Am : Piece::Pm});
    }

    // The time: H:MM[:SS], or an hour with AM/PM, which may stand before or after it.
    int h = 0, mi = 0, sec = 0, ampm = -1;
    bool sawTime = false;
    size_t from = 0, to = 0; // the time's pieces
    for (size_t i = 0; i + 2 < pieces.size() && !sawTime; ++i) {
        if (pieces[i].kind == Piece::Number && pieces[i + 1].kind == Piece::Colon &&
            pieces[i + 2].kind == Piece::Number) {
            if (pieces[i].digits > 2 || pieces[i + 2].digits > 2)
                return std::nullopt;
            h = pieces[i].value;
            mi = pieces[i + 2].value;
            from = i;
            to = i + 3;
            if (to + 1 < pieces.size() && pieces[to].kind == Piece::Colon && pieces[to + 1].kind == Piece::Number) {
                if (pieces[to + 1].digits > 2)
                    return std::nullopt;
                sec = pieces[to + 1].value;
                to += 2;
            }
            sawTime = true;
        }
    }
    if (!sawTime) {
        for (size_t i = 0; i + 1 < pieces.size(); ++i) {
            if (pieces[i].kind == Piece::Number && pieces[i].digits <= 2 &&
                (pieces[i + 1].kind == Piece::Am || pieces[i + 1].kind == Piece::Pm)) {
                h = pieces[i].value;
                from = i;
                to = i + 1;
                sawTime = true;
                break;
            }
        }
    }
    if (sawTime) {
        if (to < pieces.size() && (pieces[to].kind == Piece::Am || pieces[to].kind == Piece::Pm))
            ampm = pieces[to++].kind == Piece::Pm ? 1 : 0;
        else if (from > 0 && (pieces[from - 1].kind == Piece::Am || pieces[from - 1].kind == Piece::Pm))
            ampm = pieces[--from].kind == Piece::Pm ? 1 : 0;
        if (ampm >= 0) {
            if (h < 1 || h > 12)
                return std::nullopt;
            h = h % 12 + (ampm == 1 ? 12 : 0);
        }
        pieces.erase(pieces.begin() + std::ptrdiff_t(from), pieces.begin() + std::ptrdiff_t(to));
    }

    // The date: numbers and at most one month name, one separator at most between two of them.
    // A separator may also close the date ("21. 9. 1974.", "September 21, 1974, 10:30").
    std::vector<Piece> parts;
    int month = 0;
    bool separated = true;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        switch (p.kind) {
        case Piece::Number:
            parts.push_back(p);
            separated = false;
            break;
        case Piece::Month:
            if (month != 0)
                return std::nullopt;
            month = p.value;
            separated = false;
            break;
        case Piece::Separator:
            if (separated)
                return std::nullopt; // at the start, or two in a row
            separated = true;
            break;
        default: return std::nullopt; // a colon or AM/PM that belongs to no time
        }
    }
    auto widen = [](const Piece& p) { return p.digits <= 2 ? p.value + (p.value < 30 ? 2000 : 1900) : p.value; };
    int y = 1899, mo = 12, d = 30;
    if (month != 0) {
        mo = month;
        if (parts.size() == 2) {
            // The year is the one with three or four digits, or else the last.
            const bool yearFirst = parts[0].digits >= 3;
            y = widen(parts[yearFirst ? 0 : 1]);
            d = parts[yearFirst ? 1 : 0].value;
            if (parts[yearFirst ? 1 : 0].digits > 2)
                return std::nullopt;
        } else if (parts.size() == 1 && parts[0].digits >= 3) {
            y = parts[0].value; // "Sep 1974": its first day
            d = 1;
        } else if (parts.size() == 1) {
            y = QDate::currentDate().year(); // "21 сентября": a day of this year
            d = parts[0].value;
        } else {
            return std::nullopt;
        }
    } else if (parts.size() == 3) {
        DateOrder order = parts[0].digits >= 3 ? DateOrder::YMD : dateOrder;
        const Piece* yp = nullptr;
        const Piece* mp = nullptr;
        const Piece* dp = nullptr;
        switch (order) {
        case DateOrder::YMD:
            yp = &parts[0];
            mp = &parts[1];
            dp = &parts[2];
            break;
        case DateOrder::DMY:
            dp = &parts[0];
            mp = &parts[1];
            yp = &parts[2];
            break;
        case DateOrder::MDY:
            mp = &parts[0];
            dp = &parts[1];
            yp = &parts[2];
            break;
        }
        if (mp->digits > 2 || dp->digits > 2)
            return std::nullopt;
        y = widen(*yp);
        mo = mp->value;
        d = dp->value;
    } else if (parts.size() == 2 && parts[0].digits <= 2 && parts[1].digits <= 2) {
        // A day and a month without the year ("9/21", "21.9."): this year's, in the order of
        // the short date.
        const bool dayFirst = dateOrder == DateOrder::DMY;
        y = QDate::currentDate().year();
        mo = parts[dayFirst ? 1 : 0].value;
        d = parts[dayFirst ? 0 : 1].value;
    } else if (!parts.empty() || !sawTime) {
        return std::nullopt;
    }
    if (!validCivil(y, mo, d, h, mi, sec))
        return std::nullopt;
    return secondsFromCivil(y, mo, d, h, mi, sec);
}

std::optional<DateSeconds> ValueFormat::parseDate(const QString& text) const
{
    const QByteArray b = text.toUtf8();
    return parseDate(std::string_view(b.constData(), size_t(b.size())));
}

} // namespace ado
