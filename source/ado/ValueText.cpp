#include "ValueText.h"

#include <QDateTime>
#include <QUuid>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace ado {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
// Days from 1970-01-01 back to 1899-12-30, the day Access counts from.
constexpr int64_t kEpochShift = 25569;

int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

void civilFromDays(int64_t z, int& y, int& m, int& d)
{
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

int daysInMonth(int y, int m)
{
    static const int dm[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0))
        return 29;
    return dm[m - 1];
}

// Two digits of v (0..99).
char* put2(char* p, int v)
{
    p[0] = char('0' + (v / 10) % 10);
    p[1] = char('0' + v % 10);
    return p + 2;
}

char* putUnpadded(char* p, int v)
{
    if (v >= 10)
        return put2(p, v);
    *p = char('0' + v);
    return p + 1;
}

char* putYear4(char* p, int y)
{
    if (y >= 1000 && y <= 9999) {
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

char* put(char* p, const std::string& s)
{
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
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

std::string utf8(const QString& s)
{
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void skipSpace(std::string_view& s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Also skips the UTF-8 no-break and narrow no-break spaces some locales put in their patterns.
void skipSpaceAndNbsp(std::string_view& s)
{
    for (;;) {
        skipSpace(s);
        if (s.size() >= 2 && uint8_t(s[0]) == 0xC2 && uint8_t(s[1]) == 0xA0) {
            s.remove_prefix(2);
        } else if (s.size() >= 3 && uint8_t(s[0]) == 0xE2 && uint8_t(s[1]) == 0x80 &&
                   (uint8_t(s[2]) == 0xAF || uint8_t(s[2]) == 0x8F || uint8_t(s[2]) == 0x8E)) {
            s.remove_prefix(3);   // narrow no-break space, and the bidi marks of some patterns
        } else {
            return;
        }
    }
}

bool readDigits(std::string_view& s, int maxDigits, int& value, int* count = nullptr)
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

bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (prefix.empty() || s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = s[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

// Mantissa digits and decimal exponent of x rounded to sig significant digits.
struct Rounded {
    bool negative = false;
    char digits[24];
    int count = 0;   // significant digits kept, trailing zeros removed
    int exponent = 0;
};

// Reads "[-]d[.ddd]e[+-]xx" as to_chars writes it in scientific form.
bool readScientific(const char* p, const char* end, Rounded& r)
{
    if (p < end && *p == '-') {
        r.negative = true;
        ++p;
    }
    int n = 0;
    for (; p < end && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9' && n < int(sizeof r.digits))
            r.digits[n++] = *p;
    if (p >= end || n == 0)
        return false;
    ++p;
    int e = 0;
    std::from_chars(*p == '+' ? p + 1 : p, end, e);
    while (n > 1 && r.digits[n - 1] == '0')
        --n;
    r.count = n;
    r.exponent = e;
    return true;
}

// Exact rounding of the binary value, by to_chars with a precision.
template <typename F>
bool roundTo(F x, int sig, Rounded& r)
{
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, sig - 1);
    if (res.ec != std::errc())
        return false;
    return readScientific(buf, res.ptr, r);
}

// The same rounding of a finite double to sig (at most 15) significant digits, from its shortest
// round-trip digits S, which is much cheaper than rounding the exact binary value. S is the decimal
// of its length nearest to x, less than half a unit of its last digit away, so when S has at most
// sig digits it is the rounded value itself, and otherwise rounding S gives the rounding of x unless
// the digits dropped from S are exactly a half ("5": x may lie on either side of the midpoint). A
// power of two has a narrower interval below it, where S need not be the nearest, and a subnormal
// has fewer digits of its own than sig; these cases, rare, take the exact path.
bool roundDouble(double x, int sig, Rounded& r)
{
    char buf[40];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    if (res.ec != std::errc() || !readScientific(buf, res.ptr, r)) {
        r = Rounded{};
        return roundTo(x, sig, r);
    }
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    if (r.count <= sig && (bits & (uint64_t(0x7FF) << 52)) != 0)
        return true;
    const bool subnormal = (bits & (uint64_t(0x7FF) << 52)) == 0;
    if (subnormal || (r.count == sig + 1 && r.digits[sig] == '5') || (bits & ((uint64_t(1) << 52) - 1)) == 0) {
        r = Rounded{};
        return roundTo(x, sig, r);
    }
    const bool up = r.digits[sig] >= '5';
    int n = sig;
    if (up) {
        int i = sig - 1;
        while (i >= 0 && r.digits[i] == '9')
            --i;
        if (i < 0) {
            // 99...9 rounds up to 1 followed by zeros: one digit, the next power of ten.
            r.digits[0] = '1';
            r.count = 1;
            ++r.exponent;
            return true;
        }
        ++r.digits[i];
        n = i + 1;   // the nines after it became zeros
    }
    while (n > 1 && r.digits[n - 1] == '0')
        --n;
    r.count = n;
    return true;
}

// The common case of a double that is a decimal of at most four decimals below 1E11 (prices,
// quantities, measures): m / 10^4 for a whole m below 10^15. When that decimal reads back as x it
// lies within half a unit in the last place of x, closer than any other decimal of 15 significant
// digits, so it is x rounded to 15 digits; no digit generation is needed.
bool roundShortDecimal(double x, Rounded& r)
{
    const double a = std::fabs(x);
    if (!(a < 1e11))
        return false;
    const auto m = uint64_t(a * 1e4 + 0.5);
    if (m >= 1000000000000000ull || double(m) / 1e4 != a)
        return false;
    r.negative = std::signbit(x);
    auto res = std::to_chars(r.digits, r.digits + sizeof r.digits, m);
    int n = int(res.ptr - r.digits);
    r.exponent = n - 1 - 4;
    while (n > 1 && r.digits[n - 1] == '0')
        --n;
    r.count = n;
    return true;
}

char* putFloating(char* p, const Rounded& r, const std::string& dec)
{
    if (r.count == 1 && r.digits[0] == '0') {
        *p = '0';
        return p + 1;
    }
    if (r.negative)
        *p++ = '-';
    const int e = r.exponent;
    if (e >= -5 && e < 15) {
        if (e >= 0) {
            if (r.count > e + 1) {
                std::memcpy(p, r.digits, size_t(e + 1));
                p += e + 1;
                p = put(p, dec);
                std::memcpy(p, r.digits + e + 1, size_t(r.count - e - 1));
                return p + (r.count - e - 1);
            }
            std::memcpy(p, r.digits, size_t(r.count));
            p += r.count;
            for (int i = r.count; i <= e; ++i)
                *p++ = '0';
            return p;
        }
        *p++ = '0';
        p = put(p, dec);
        for (int i = 0; i < -e - 1; ++i)
            *p++ = '0';
        std::memcpy(p, r.digits, size_t(r.count));
        return p + r.count;
    }
    *p++ = r.digits[0];
    if (r.count > 1) {
        p = put(p, dec);
        std::memcpy(p, r.digits + 1, size_t(r.count - 1));
        p += r.count - 1;
    }
    *p++ = 'E';
    *p++ = e < 0 ? '-' : '+';
    const int a = e < 0 ? -e : e;
    if (a < 10)
        *p++ = '0';
    return std::to_chars(p, p + 8, a).ptr;
}

template <typename F>
char* putNonFinite(char* p, F x)
{
    const char* s = std::isnan(x) ? "NaN" : (x < 0 ? "-Inf" : "Inf");
    const size_t n = std::strlen(s);
    std::memcpy(p, s, n);
    return p + n;
}

char* putDecimalDigits(char* p, const jet::Value& v, std::string_view dec)
{
    uint32_t w[3] = {v.dec.words[0], v.dec.words[1], v.dec.words[2]};
    char digits[32];
    int n = 0;
    while ((w[0] | w[1] | w[2]) != 0 && n < 32) {
        uint64_t rem = 0;
        for (int i = 2; i >= 0; --i) {
            const uint64_t cur = (rem << 32) | w[i];
            w[i] = uint32_t(cur / 10);
            rem = cur % 10;
        }
        digits[n++] = char('0' + rem);
    }
    const int scale = v.dec.scale;
    const bool zero = n == 0;
    if (v.dec.negative && !zero)
        *p++ = '-';
    auto putDec = [&] {
        std::memcpy(p, dec.data(), dec.size());
        p += dec.size();
    };
    // digits[] holds the magnitude least significant first.
    if (n <= scale) {
        *p++ = '0';
        if (scale > 0) {
            putDec();
            for (int i = 0; i < scale - n; ++i)
                *p++ = '0';
            for (int i = n - 1; i >= 0; --i)
                *p++ = digits[i];
        }
        return p;
    }
    for (int i = n - 1; i >= scale; --i)
        *p++ = digits[i];
    if (scale > 0) {
        putDec();
        for (int i = scale - 1; i >= 0; --i)
            *p++ = digits[i];
    }
    return p;
}

} // namespace

// ---- dates ---------------------------------------------------------------------------------------

std::optional<DateSeconds> dateToSeconds(double d)
{
    // Years 1 to 9999; Access itself keeps to 100-9999, damaged files may hold anything.
    if (!std::isfinite(d) || d < -693594.0 || d >= 2958466.0)
        return std::nullopt;
    const double whole = std::trunc(d);
    int64_t days = int64_t(whole);
    int64_t secs = std::llround(std::fabs(d - whole) * double(kSecondsPerDay));
    if (secs >= kSecondsPerDay) {
        secs -= kSecondsPerDay;
        days += 1;
    }
    return days * kSecondsPerDay + secs;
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

std::optional<DateSeconds> extDateToSeconds(std::string_view s)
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
    if (mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) || h > 23 || mi > 59 || sec > 59)
        return std::nullopt;
    return secondsFromCivil(y, mo, d, h, mi, sec) + (roundUp ? 1 : 0);
}

// ---- patterns ------------------------------------------------------------------------------------

std::vector<ValueFormat::Token> parseDatePattern(const QString& p)
{
    using Token = ValueFormat::Token;
    struct Raw { Token tok; bool zone = false; QString lit; };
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
        Raw* after = (k + 1 < raw.size() && !raw[k + 1].zone && raw[k + 1].tok.kind == Token::Literal) ? &raw[k + 1] : nullptr;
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

// ---- ValueFormat ---------------------------------------------------------------------------------

namespace {

// The long time pattern of a locale. Values are written as the regional settings of the platform
// the program comes from write them; where their default long time differs from CLDR's (Qt's),
// theirs is used, written in QDateTime's pattern letters ("tt" is "AP"). The others agree with
// CLDR once its time-zone field is dropped: C, en_US, en_GB, de_DE, fr_FR, pl_PL, sv_SE.
QString platformLongTime(const QLocale& loc)
{
    struct Platform {
        QLocale::Language language;
        QLocale::Territory territory;
        const char* pattern;
    };
    static const Platform platform[] = {
        {QLocale::Japanese, QLocale::Japan, "H:mm:ss"},          // CLDR: H時mm分ss秒
        {QLocale::Korean, QLocale::SouthKorea, "AP h:mm:ss"},    // CLDR: AP h시 m분 s초
        {QLocale::Chinese, QLocale::China, "H:mm:ss"},           // CLDR: HH:mm:ss
        {QLocale::Russian, QLocale::Russia, "H:mm:ss"},          // CLDR: HH:mm:ss
        {QLocale::Dutch, QLocale::Netherlands, "H:mm:ss"},       // CLDR: HH:mm:ss
        {QLocale::Bulgarian, QLocale::Bulgaria, "HH:mm:ss"},     // CLDR: H:mm:ss 'ч'.
        {QLocale::Persian, QLocale::Iran, "hh:mm:ss AP"},        // CLDR: H:mm:ss
        {QLocale::Arabic, QLocale::Egypt, "hh:mm:ss AP"},        // CLDR: h:mm:ss AP
        {QLocale::Hindi, QLocale::India, "HH:mm:ss"},            // CLDR: h:mm:ss AP
    };
    for (const Platform& p : platform)
        if (loc.language() == p.language && loc.territory() == p.territory)
            return QString::fromLatin1(p.pattern);
    return loc.timeFormat(QLocale::LongFormat);
}

} // namespace

ValueFormat::ValueFormat() : ValueFormat(QLocale::system()) {}

ValueFormat::ValueFormat(const QLocale& locale) : loc(locale)
{
    dec = utf8(loc.decimalPoint());
    if (dec.empty())
        dec = ".";
    datePattern = parseDatePattern(loc.dateFormat(QLocale::ShortFormat));
    timePattern = parseDatePattern(platformLongTime(loc));
    am = utf8(loc.amText());
    pm = utf8(loc.pmText());
    amLower = utf8(loc.amText().toLower());
    pmLower = utf8(loc.pmText().toLower());
    amUpper = utf8(loc.amText().toUpper());
    pmUpper = utf8(loc.pmText().toUpper());
    for (int i = 0; i < 12; ++i) {
        monthShort[i] = utf8(loc.monthName(i + 1, QLocale::ShortFormat));
        monthLong[i] = utf8(loc.monthName(i + 1, QLocale::LongFormat));
    }
    for (int i = 0; i < 7; ++i) {
        dayShort[i] = utf8(loc.dayName(i + 1, QLocale::ShortFormat));
        dayLong[i] = utf8(loc.dayName(i + 1, QLocale::LongFormat));
    }
    collectDateWords();
    measure();
}

void ValueFormat::collectDateWords()
{
    // The locale's names, then the English ones, which the regional settings also read.
    const QLocale english = QLocale::c();
    auto add = [&](std::string text, DateWord::Kind kind, int month) {
        if (!text.empty() && text.back() == '.')
            text.pop_back();   // an abbreviation's dot is read as a separator
        if (text.empty() || (text[0] >= '0' && text[0] <= '9'))
            return;
        for (const DateWord& w : dateWords)
            if (w.text == text && w.kind == kind)
                return;
        dateWords.push_back(DateWord{std::move(text), kind, month});
    };
    for (int i = 0; i < 12; ++i) {
        add(monthLong[i], DateWord::Month, i + 1);
        add(monthShort[i], DateWord::Month, i + 1);
        add(utf8(english.monthName(i + 1, QLocale::LongFormat)), DateWord::Month, i + 1);
        add(utf8(english.monthName(i + 1, QLocale::ShortFormat)), DateWord::Month, i + 1);
    }
    for (int i = 0; i < 7; ++i) {
        add(dayLong[i], DateWord::Day, 0);
        add(dayShort[i], DateWord::Day, 0);
        add(utf8(english.dayName(i + 1, QLocale::LongFormat)), DateWord::Day, 0);
        add(utf8(english.dayName(i + 1, QLocale::ShortFormat)), DateWord::Day, 0);
    }
    add(am, DateWord::Am, 0);
    add(pm, DateWord::Pm, 0);
    add("AM", DateWord::Am, 0);
    add("PM", DateWord::Pm, 0);
    // The longest first, so that "September" is not read as "Sep" and a rest.
    std::stable_sort(dateWords.begin(), dateWords.end(),
                     [](const DateWord& a, const DateWord& b) { return a.text.size() > b.text.size(); });
}

ValueFormat::ValueFormat(const QLocale& locale, const QString& shortDate, const QString& longTime)
    : ValueFormat(locale)
{
    datePattern = parseDatePattern(shortDate);
    timePattern = parseDatePattern(longTime);
    measure();
}

const ValueFormat& ValueFormat::system()
{
    static const ValueFormat f;
    return f;
}

void ValueFormat::append(std::string& out, const jet::Value& v) const
{
    using K = jet::Value::Kind;
    switch (v.kind) {
    case K::Null:
        return;
    case K::Bool:
        out += v.b ? "True" : "False";
        return;
    case K::Int:
        appendInt(out, v.i);
        return;
    case K::Float:
        appendSingle(out, v.f);
        return;
    case K::Double:
        appendDouble(out, v.d);
        return;
    case K::Money:
        appendCurrency(out, v.i);
        return;
    case K::Decimal:
        appendDecimal(out, v);
        return;
    case K::Date:
        appendDate(out, v.d);
        return;
    case K::ExtDate:
        if (auto s = extDateToSeconds(v.bytes))
            appendDateSeconds(out, *s);
        else
            out += v.bytes;
        return;
    case K::Text:
        out += v.bytes;
        return;
    case K::Binary:
        appendHex(out, v.bytes);
        return;
    case K::Guid:
        appendGuid(out, v.bytes);
        return;
    }
}

std::string ValueFormat::text(const jet::Value& v) const
{
    std::string s;
    append(s, v);
    return s;
}

QString ValueFormat::toQString(const jet::Value& v) const
{
    if (v.kind == jet::Value::Kind::Text)
        return QString::fromUtf8(v.bytes.data(), qsizetype(v.bytes.size()));
    std::string s;
    append(s, v);
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QString ValueFormat::toQString(const QVariant& v) const
{
    if (v.isNull() || !v.isValid())
        return {};
    std::string s;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        appendInt(s, v.toLongLong());
        break;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        s = std::to_string(v.toULongLong());
        break;
    case QMetaType::Float:
        appendSingle(s, v.toFloat());
        break;
    case QMetaType::Double:
        appendDouble(s, v.toDouble());
        break;
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        const QDate d = dt.date();
        const QTime t = dt.time();
        appendDateSeconds(s, secondsFromCivil(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()));
        break;
    }
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        appendDateSeconds(s, secondsFromCivil(d.year(), d.month(), d.day()));
        break;
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        appendDateSeconds(s, t.hour() * 3600 + t.minute() * 60 + t.second());
        break;
    }
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        appendHex(s, std::string_view(b.constData(), size_t(b.size())));
        break;
    }
    case QMetaType::QUuid: {
        const QUuid u = v.toUuid();
        return u.toString(QUuid::WithBraces).toUpper();
    }
    default:
        return v.toString();
    }
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

void ValueFormat::appendDouble(std::string& out, double x) const
{
    appendWith(out, numberRoomBytes, [&](char* p) { return writeDouble(p, x); });
}

void ValueFormat::appendSingle(std::string& out, float x) const
{
    appendWith(out, numberRoomBytes, [&](char* p) { return writeSingle(p, x); });
}

void ValueFormat::appendCurrency(std::string& out, int64_t scaled) const
{
    appendWith(out, numberRoomBytes, [&](char* p) { return writeCurrency(p, scaled); });
}

void ValueFormat::appendDecimal(std::string& out, const jet::Value& v) const
{
    appendWith(out, decimalRoom(v), [&](char* p) { return writeDecimal(p, v); });
}

void ValueFormat::appendDate(std::string& out, double oleDate) const
{
    appendWith(out, dateRoomBytes, [&](char* p) { return writeDate(p, oleDate); });
}

void ValueFormat::appendDateSeconds(std::string& out, DateSeconds s) const
{
    appendWith(out, dateRoomBytes, [&](char* p) { return writeDateSeconds(p, s); });
}

char* ValueFormat::writeDouble(char* p, double x) const
{
    if (!std::isfinite(x))
        return putNonFinite(p, x);
    Rounded r;
    if (!roundShortDecimal(x, r) && !roundDouble(x, 15, r))
        return p;
    return putFloating(p, r, dec);
}

char* ValueFormat::writeSingle(char* p, float x) const
{
    if (!std::isfinite(x))
        return putNonFinite(p, x);
    Rounded r;
    if (!roundTo(x, 7, r))
        return p;
    return putFloating(p, r, dec);
}

char* ValueFormat::writeCurrency(char* p, int64_t scaled) const
{
    const uint64_t mag = scaled < 0 ? uint64_t(0) - uint64_t(scaled) : uint64_t(scaled);
    if (scaled < 0)
        *p++ = '-';
    p = std::to_chars(p, p + 24, mag / 10000).ptr;
    unsigned frac = unsigned(mag % 10000);
    if (frac == 0)
        return p;
    p = put(p, dec);
    // Up to four decimals, without the trailing zeros.
    int len = 4;
    while (frac % 10 == 0) {
        frac /= 10;
        --len;
    }
    for (int i = len - 1; i >= 0; --i) {
        p[i] = char('0' + frac % 10);
        frac /= 10;
    }
    return p + len;
}

char* ValueFormat::writeDecimal(char* p, const jet::Value& v) const
{
    return putDecimalDigits(p, v, dec);
}

char* ValueFormat::writeDate(char* p, double oleDate, DateTextCache* cache) const
{
    if (auto s = dateToSeconds(oleDate))
        return writeDateSeconds(p, *s, cache);
    return writeDouble(p, oleDate);
}

char* ValueFormat::writePattern(char* p, const std::vector<Token>& pattern, const CivilTime& t, int weekday) const
{
    for (const Token& tok : pattern) {
        switch (tok.kind) {
        case Token::Literal:
            if (tok.text.size() == 1)
                *p++ = tok.text[0];   // the usual separator: no copy call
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
        case Token::Second: p = putUnpadded(p, t.second); break;
        case Token::Second2: p = put2(p, t.second); break;
        case Token::Millis: *p++ = '0'; break;
        case Token::Millis3: std::memcpy(p, "000", 3); p += 3; break;
        case Token::AmPmUpper: p = put(p, t.hour < 12 ? amUpper : pmUpper); break;
        case Token::AmPmLower: p = put(p, t.hour < 12 ? amLower : pmLower); break;
        case Token::AmPmAsIs: p = put(p, t.hour < 12 ? am : pm); break;
        }
    }
    return p;
}

char* ValueFormat::writeDateSeconds(char* p, DateSeconds s, DateTextCache* cache) const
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
        c.weekday = int(((days - kEpochShift + 3) % 7 + 7) % 7);   // 1970-01-01 was a Thursday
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
    if (sod == 0)
        return date();
    if (days == 0)
        return writePattern(p, timePattern, t, weekday);
    p = date();
    *p++ = ' ';
    return writePattern(p, timePattern, t, weekday);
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
    const size_t ampm = std::max({am.size(), pm.size(), amLower.size(), pmLower.size(), amUpper.size(), pmUpper.size()});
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
    dateRoomBytes = std::max(numberRoomBytes, patternRoom(datePattern) + 1 + patternRoom(timePattern));
    dateShowsTime = false;
    for (const Token& tok : datePattern)
        dateShowsTime |= tok.kind >= Token::Hour;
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

bool ValueFormat::parsePattern(std::string_view& s, const std::vector<Token>& pattern, int& y, int& mo, int& d,
                               int& h, int& mi, int& sec, bool& sawDate, bool& sawTime) const
{
    bool gotY = false, gotMo = false, gotD = false, gotH = false, gotMi = false;
    int pmFlag = -1;   // -1 no AM/PM text read, 0 AM, 1 PM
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
                l.remove_suffix(3);   // trailing bidi marks
            if (l.empty())
                break;
            if (s.substr(0, l.size()) == l) {
                s.remove_prefix(l.size());
            } else if (k + 1 < pattern.size() && (pattern[k + 1].kind == Token::Second ||
                                                  pattern[k + 1].kind == Token::Second2) &&
                       !(s.front() >= '0' && s.front() <= '9')) {
                ++k;   // the seconds are left out: "3:04 PM"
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
                s.remove_prefix(1);   // an abbreviation's dot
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
        case Token::Hour12_2:
            twelveHour = true;
            [[fallthrough]];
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
            } else if (startsWithNoCase(s, pmLower) || startsWithNoCase(s, pmUpper) ||
                       s.substr(0, pm.size()) == pm) {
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
    auto valid = [](int y, int mo, int d, int h, int mi, int sec) {
        return y >= 100 && y <= 9999 && mo >= 1 && mo <= 12 && d >= 1 && d <= daysInMonth(y, mo) && h >= 0 &&
               h <= 23 && mi >= 0 && mi <= 59 && sec >= 0 && sec <= 59;
    };
    // ISO first: it cannot be mistaken for a locale form because it starts with four digits and '-'.
    if (t.size() >= 10 && t[4] == '-' && t[7] == '-') {
        if (auto s = extDateToSeconds(t))
            return s;
    }
    struct Attempt { const std::vector<Token>* first; const std::vector<Token>* second; };
    const Attempt attempts[] = {{&datePattern, &timePattern}, {&timePattern, nullptr}};
    for (const Attempt& a : attempts) {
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
        if (!valid(y, mo, d, h, mi, sec))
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
        int value = 0;    // the number, or the month
        int digits = 0;   // of a number
    };
    std::vector<Piece> pieces;
    std::string_view s = t;
    for (;;) {
        skipSpaceAndNbsp(s);
        if (s.size() >= 2 && uint8_t(s[0]) == 0xD8 && uint8_t(s[1]) == 0x9C) {
            s.remove_prefix(2);   // the Arabic letter mark of some patterns
            continue;
        }
        if (s.empty())
            break;
        const char c = s.front();
        if (c >= '0' && c <= '9') {
            int v = 0, n = 0;
            if (!readDigits(s, 4, v, &n) || (!s.empty() && s.front() >= '0' && s.front() <= '9'))
                return std::nullopt;   // five digits or more: no part of a date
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
        if (!word)
            return std::nullopt;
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
    size_t from = 0, to = 0;   // the time's pieces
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
                return std::nullopt;   // at the start, or two in a row
            separated = true;
            break;
        default:
            return std::nullopt;   // a colon or AM/PM that belongs to no time
        }
    }
    auto widen = [](const Piece& p) {
        return p.digits <= 2 ? p.value + (p.value < 30 ? 2000 : 1900) : p.value;
    };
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
            y = parts[0].value;   // "Sep 1974": its first day
            d = 1;
        } else {
            return std::nullopt;
        }
    } else if (parts.size() == 3) {
        DateOrder order = parts[0].digits >= 3 ? DateOrder::YMD : dateOrder;
        const Piece* yp = nullptr;
        const Piece* mp = nullptr;
        const Piece* dp = nullptr;
        switch (order) {
        case DateOrder::YMD: yp = &parts[0]; mp = &parts[1]; dp = &parts[2]; break;
        case DateOrder::DMY: dp = &parts[0]; mp = &parts[1]; yp = &parts[2]; break;
        case DateOrder::MDY: mp = &parts[0]; dp = &parts[1]; yp = &parts[2]; break;
        }
        if (mp->digits > 2 || dp->digits > 2)
            return std::nullopt;
        y = widen(*yp);
        mo = mp->value;
        d = dp->value;
    } else if (!parts.empty() || !sawTime) {
        return std::nullopt;
    }
    if (!(y >= 100 && y <= 9999 && mo >= 1 && mo <= 12 && d >= 1 && d <= daysInMonth(y, mo) && h >= 0 &&
          h <= 23 && mi >= 0 && mi <= 59 && sec >= 0 && sec <= 59))
        return std::nullopt;
    return secondsFromCivil(y, mo, d, h, mi, sec);
}

std::optional<DateSeconds> ValueFormat::parseDate(const QString& text) const
{
    const QByteArray b = text.toUtf8();
    return parseDate(std::string_view(b.constData(), size_t(b.size())));
}

std::optional<double> ValueFormat::parseNumber(std::string_view text) const
{
    std::string s(trimmed(text));
    if (s.empty())
        return std::nullopt;
    if (dec != ".") {
        const size_t at = s.find(dec);
        if (at != std::string::npos)
            s.replace(at, dec.size(), ".");
    }
    size_t start = 0;
    if (s[0] == '+')
        start = 1;
    for (size_t i = start; i < s.size(); ++i) {
        const char c = s[i];
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+'))
            return std::nullopt;
    }
    if (start < s.size() && s[start] == '-' && start == 1)
        return std::nullopt;   // "+-1"
    double v = 0;
    auto r = std::from_chars(s.data() + start, s.data() + s.size(), v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return std::nullopt;
    return v;
}

std::optional<std::string> ValueFormat::wholeNumberText(std::string_view text) const
{
    std::string_view s = text;
    skipSpaceAndNbsp(s);
    // Blanks at the end, no-break spaces included.
    for (;;) {
        while (!s.empty() && isSpace(s.back()))
            s.remove_suffix(1);
        if (s.size() >= 2 && uint8_t(s[s.size() - 2]) == 0xC2 && uint8_t(s.back()) == 0xA0)
            s.remove_suffix(2);
        else if (s.size() >= 3 && uint8_t(s[s.size() - 3]) == 0xE2 && uint8_t(s[s.size() - 2]) == 0x80 &&
                 uint8_t(s.back()) == 0xAF)
            s.remove_suffix(3);
        else
            break;
    }
    std::string out;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        if (s.front() == '-')
            out.push_back('-');
        s.remove_prefix(1);
    }
    // The thousands separators: the locale's, and any blank where the locale's is a space.
    const std::string group = utf8(loc.groupSeparator());
    const bool spaceGroup = group == " " || group == "\xC2\xA0" || group == "\xE2\x80\xAF";
    auto separatorAt = [&](std::string_view v) -> size_t {
        if (!group.empty() && group != dec && v.substr(0, group.size()) == group)
            return group.size();
        if (spaceGroup) {
            if (!v.empty() && v[0] == ' ')
                return 1;
            if (v.size() >= 2 && uint8_t(v[0]) == 0xC2 && uint8_t(v[1]) == 0xA0)
                return 2;
            if (v.size() >= 3 && uint8_t(v[0]) == 0xE2 && uint8_t(v[1]) == 0x80 && uint8_t(v[2]) == 0xAF)
                return 3;
        }
        return 0;
    };
    auto digitsAt = [](std::string_view v) {
        size_t n = 0;
        while (n < v.size() && v[n] >= '0' && v[n] <= '9')
            ++n;
        return n;
    };
    // The whole part: 1 to 3 digits, then groups of a separator and three digits.
    size_t lead = digitsAt(s);
    if (lead >= 1 && lead <= 3) {
        std::string whole(s.substr(0, lead));
        std::string_view rest = s.substr(lead);
        bool grouped = false;
        for (;;) {
            const size_t sep = separatorAt(rest);
            if (sep == 0 || digitsAt(rest.substr(sep)) != 3)
                break;
            whole.append(rest.substr(sep, 3));
            rest.remove_prefix(sep + 3);
            grouped = true;
        }
        // A run of digits right after a group means the group was none ("1,2345").
        if (grouped && digitsAt(rest) == 0) {
            out += whole;
            out.append(rest);
            if (!parseNumber(out))
                return std::nullopt;
            return out;
        }
    }
    out.append(s);
    if (s.empty() || s.front() == '+' || s.front() == '-' || !parseNumber(out))
        return std::nullopt;
    return out;
}

// ---- helpers -------------------------------------------------------------------------------------

void appendInt(std::string& out, int64_t v)
{
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void appendHex(std::string& out, std::string_view bytes)
{
    static const char hex[] = "0123456789abcdef";
    out += "0x";
    const size_t at = out.size();
    out.resize(at + bytes.size() * 2);
    char* p = out.data() + at;
    for (unsigned char c : bytes) {
        *p++ = hex[c >> 4];
        *p++ = hex[c & 15];
    }
}

void appendGuid(std::string& out, std::string_view b)
{
    if (b.size() != 16) {
        appendHex(out, b);
        return;
    }
    static const char hex[] = "0123456789ABCDEF";
    auto put = [&](unsigned char c) {
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    };
    // The first three groups are stored little-endian, as Windows keeps a GUID.
    const auto* u = reinterpret_cast<const unsigned char*>(b.data());
    out.push_back('{');
    put(u[3]); put(u[2]); put(u[1]); put(u[0]);
    out.push_back('-');
    put(u[5]); put(u[4]);
    out.push_back('-');
    put(u[7]); put(u[6]);
    out.push_back('-');
    put(u[8]); put(u[9]);
    out.push_back('-');
    for (int i = 10; i < 16; ++i)
        put(u[i]);
    out.push_back('}');
}

void appendDecimalDigits(std::string& out, const jet::Value& v, std::string_view decimalSign)
{
    appendWith(out, 34 + decimalSign.size() + v.dec.scale, [&](char* p) { return putDecimalDigits(p, v, decimalSign); });
}

} // namespace ado
