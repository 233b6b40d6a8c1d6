// SPDX-License-Identifier: MIT
#include "data/Criteria.h"
#include "data/Errors.h"

#include <QChar>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace ado {

namespace {

[[noreturn]] void refuse() { throw Error(err::BadArgument, err::badArgument()); }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void skipSpace(std::string_view& s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
}

// Decodes one code point; invalid sequences give U+FFFD and consume one byte.
char32_t decodeUtf8(const unsigned char*& p, const unsigned char* end)
{
    const unsigned char c = *p;
    if (c < 0x80) {
        ++p;
        return c;
    }
    int len = 0;
    char32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
    } else {
        ++p;
        return 0xFFFD;
    }
    if (end - p < len) {
        ++p;
        return 0xFFFD;
    }
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            ++p;
            return 0xFFFD;
        }
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    p += len;
    return cp;
}

inline char32_t fold(char32_t c)
{
    if (c < 0x80)
        return char32_t(jet::foldNameChar(char(c)));
    return QChar::toCaseFolded(c);
}

// value = digits x 10^exp with no leading or trailing zeros in digits; zero is "0".
std::string canonicalNumber(bool negative, std::string digits, int exp)
{
    size_t lead = 0;
    while (lead < digits.size() && digits[lead] == '0')
        ++lead;
    digits.erase(0, lead);
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
        ++exp;
    }
    if (digits.empty())
        return "0";
    return std::string(negative ? "-" : "+") + digits + "e" + std::to_string(exp);
}

// The canonical form of a number text with "." as its decimal point ("-12.50", "1e3").
bool canonicalFromText(std::string_view t, std::string& out)
{
    bool neg = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        neg = t[0] == '-';
        t.remove_prefix(1);
    }
    std::string digits;
    int exp = 0;
    bool seenPoint = false, any = false;
    while (!t.empty() && ((t[0] >= '0' && t[0] <= '9') || t[0] == '.')) {
        if (t[0] == '.') {
            if (seenPoint)
                return false;
            seenPoint = true;
        } else {
            digits.push_back(t[0]);
            any = true;
            if (seenPoint)
                --exp;
        }
        t.remove_prefix(1);
    }
    if (!any)
        return false;
    if (!t.empty()) {
        if (t[0] != 'e' && t[0] != 'E')
            return false;
        t.remove_prefix(1);
        if (!t.empty() && t[0] == '+')
            t.remove_prefix(1);
        int e = 0;
        auto r = std::from_chars(t.data(), t.data() + t.size(), e);
        if (r.ec != std::errc() || r.ptr != t.data() + t.size() || e > 100000 || e < -100000)
            return false;
        exp += e;
    }
    out = canonicalNumber(neg, std::move(digits), exp);
    return true;
}

// The canonical number times 10^scale as a 64-bit integer, when it is one exactly.
bool scaledFromCanonical(const std::string& canonical, int scale, int64_t& out)
{
    if (canonical == "0") {
        out = 0;
        return true;
    }
    const size_t e = canonical.find('e');
    if (canonical.size() < 4 || e == std::string::npos)
        return false;
    const bool negative = canonical[0] == '-';
    const std::string_view digits = std::string_view(canonical).substr(1, e - 1);
    const int zeros = std::atoi(canonical.c_str() + e + 1) + scale;
    if (zeros < 0 || size_t(zeros) + digits.size() > 19)
        return false;
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    uint64_t v = 0;
    auto push = [&](int digit) {
        if (v > (limit - uint64_t(digit)) / 10)
            return false;
        v = v * 10 + uint64_t(digit);
        return true;
    };
    for (char c : digits)
        if (!push(c - '0'))
            return false;
    for (int i = 0; i < zeros; ++i)
        if (!push(0))
            return false;
    out = negative ? int64_t(0 - v) : int64_t(v);
    return true;
}

std::string canonicalFromDecimal(const jet::Value& v)
{
    std::string s;
    appendDecimalDigits(s, v, ".");
    std::string c;
    canonicalFromText(s, c);
    return c;
}

// True when a and b agree to sig significant digits.
template <typename F>
bool sameRounded(F a, F b, int sig)
{
    if (a == b)
        return true;
    const double da = double(a), db = double(b);
    if (!std::isfinite(da) || !std::isfinite(db))
        return false;
    const double scale = std::max(std::fabs(da), std::fabs(db));
    if (std::fabs(da - db) > scale * 1e-5)
        return false;
    char ba[40], bb[40];
    auto ra = std::to_chars(ba, ba + sizeof ba, a, std::chars_format::scientific, sig - 1);
    auto rb = std::to_chars(bb, bb + sizeof bb, b, std::chars_format::scientific, sig - 1);
    return (ra.ptr - ba) == (rb.ptr - bb) && std::memcmp(ba, bb, size_t(ra.ptr - ba)) == 0;
}

} // namespace

void foldUtf8(std::string_view s, std::u32string& out)
{
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end)
        out.push_back(fold(decodeUtf8(p, end)));
}

Criteria parseCriteria(std::string_view text, const ValueFormat& format)
{
    Criteria c;
    std::string_view s = text;
    skipSpace(s);
    if (s.empty())
        refuse();
    // The column.
    if (s[0] == '[') {
        const size_t close = s.find(']');
        if (close == std::string_view::npos || close == 1)
            refuse();
        c.column = std::string(s.substr(1, close - 1));
        s.remove_prefix(close + 1);
    } else {
        size_t n = 0;
        while (n < s.size() && !isSpace(s[n]) && s[n] != '=' && s[n] != '<' && s[n] != '>' && s[n] != '\'' &&
               s[n] != '#' && s[n] != '[' && s[n] != ']')
            ++n;
        if (n == 0)
            refuse();
        c.column = std::string(s.substr(0, n));
        s.remove_prefix(n);
    }
    skipSpace(s);
    // The operator.
    if (!s.empty() && s[0] == '=') {
        c.op = Criteria::Op::Equal;
        s.remove_prefix(1);
    } else if (s.size() > 4 && (s[0] == 'L' || s[0] == 'l') && (s[1] == 'I' || s[1] == 'i') &&
               (s[2] == 'K' || s[2] == 'k') && (s[3] == 'E' || s[3] == 'e') && (isSpace(s[4]) || s[4] == '\'')) {
        c.op = Criteria::Op::Like;
        s.remove_prefix(4);
    } else {
        refuse();
    }
    skipSpace(s);
    if (s.empty())
        refuse();
    // The value.
    if (s[0] == '\'' || s[0] == '"') {
        const char q = s[0];
        s.remove_prefix(1);
        std::string lit;
        bool closed = false;
        while (!s.empty()) {
            if (s[0] == q) {
                if (s.size() > 1 && s[1] == q) {
                    lit.push_back(q);
                    s.remove_prefix(2);
                    continue;
                }
                s.remove_prefix(1);
                closed = true;
                break;
            }
            lit.push_back(s[0]);
            s.remove_prefix(1);
        }
        if (!closed)
            refuse();
        c.literal = Criteria::Literal::Text;
        c.text = std::move(lit);
    } else if (c.op == Criteria::Op::Like) {
        refuse();
    } else if (s[0] == '#') {
        const size_t close = s.find('#', 1);
        if (close == std::string_view::npos)
            refuse();
        c.text = std::string(s.substr(1, close - 1));
        s.remove_prefix(close + 1);
        // A fraction of the second after the seconds (as a Date/Time Extended value shows one) is
        // taken apart from the date and time.
        std::string dateText = c.text;
        for (const std::string_view sign : {std::string_view(format.decimalSign()), std::string_view(".")}) {
            // Only right after the seconds, ":SS" (a date's own dots are left alone).
            auto digit = [&](size_t i) { return dateText[i] >= '0' && dateText[i] <= '9'; };
            const size_t at = dateText.rfind(sign);
            if (at == std::string::npos || at < 3 || dateText[at - 3] != ':' || !digit(at - 2) || !digit(at - 1))
                continue;
            size_t end = at + sign.size(), n = 0;
            while (end + n < dateText.size() && dateText[end + n] >= '0' && dateText[end + n] <= '9')
                ++n;
            if (n == 0 || n > 7)
                continue;
            c.fractionDigits = int(n);
            c.fraction = uint32_t(std::stoul(dateText.substr(end, n)));
            dateText.erase(at, sign.size() + n);
            break;
        }
        const auto d = format.parseDate(dateText);
        if (!d)
            refuse();
        c.literal = Criteria::Literal::Date;
        c.date = *d;
    } else {
        // A number runs to the end of the criteria.
        std::string_view num = s;
        while (!num.empty() && isSpace(num.back()))
            num.remove_suffix(1);
        const auto v = format.parseNumber(num);
        if (!v)
            refuse();
        c.literal = Criteria::Literal::Number;
        c.text = std::string(num);
        c.number = *v;
        s = {};
    }
    skipSpace(s);
    if (!s.empty())
        refuse();
    return c;
}

CriteriaMatcher::CriteriaMatcher(const Criteria& c, const ValueFormat& format) : crit(c), fmt(format)
{
    if (crit.literal == Criteria::Literal::Number) {
        // The literal in "." form, for the exact comparisons.
        std::string t = crit.text;
        if (format.decimalSign() != ".") {
            const size_t at = t.find(format.decimalSign());
            if (at != std::string::npos)
                t.replace(at, format.decimalSign().size(), 1,
                          '.'); // a char, not a text: GCC 12 warns falsely (-Wrestrict) on the text
        }
        if (!t.empty() && t[0] == '+')
            t.erase(0, 1);
        if (!canonicalFromText(t, canonical))
            canonical.clear();
        // Whole and currency forms, when the literal is exactly one: read from its digits, so
        // that the extremes of a 64-bit column (past a double's 53 bits) are exact too.
        if (!canonical.empty()) {
            wholeExact = scaledFromCanonical(canonical, 0, whole);
            moneyExact = scaledFromCanonical(canonical, 4, money);
        }
    }
    if (crit.literal == Criteria::Literal::Text || crit.op == Criteria::Op::Like) {
        std::u32string folded;
        foldUtf8(crit.text, folded);
        if (crit.op == Criteria::Op::Like) {
            // "*" and "%" are the wildcards; "_" and "?" stand for themselves.
            const auto wild = [](char32_t ch) { return ch == U'*' || ch == U'%'; };
            anchoredStart = folded.empty() || !wild(folded.front());
            anchoredEnd = folded.empty() || !wild(folded.back());
            std::u32string seg;
            for (char32_t ch : folded) {
                if (wild(ch)) {
                    if (!seg.empty())
                        segments.push_back(seg);
                    seg.clear();
                } else {
                    seg.push_back(ch);
                }
            }
            if (!seg.empty())
                segments.push_back(seg);
        } else {
            segments.push_back(folded);
        }
    }
}

bool CriteriaMatcher::matchNumber(const jet::Value& v) const
{
    using K = jet::Value::Kind;
    switch (v.kind) {
    case K::Bool: return wholeExact && whole == (v.b ? -1 : 0);
    case K::Int: return wholeExact && whole == v.i;
    case K::Money: return moneyExact && money == v.i;
    case K::Float: return sameRounded(v.f, float(crit.number), 7);
    case K::Double: return sameRounded(v.d, crit.number, 15);
    case K::Decimal: return !canonical.empty() && canonicalFromDecimal(v) == canonical;
    case K::Null:
    case K::Date:
    case K::ExtDate:
    case K::Text:
    case K::Binary:
    case K::Guid:
    case K::Items: return false;
    }
    return false;
}

bool CriteriaMatcher::equalText(std::string_view text) const
{
    const std::u32string& want = segments.empty() ? std::u32string() : segments.front();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    size_t i = 0;
    while (p < end) {
        if (i >= want.size() || fold(decodeUtf8(p, end)) != want[i])
            return false;
        ++i;
    }
    return i == want.size();
}

bool CriteriaMatcher::matchText(std::string_view text) const
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    // The common case, "prefix*": compare while decoding, stop at the first difference.
    if (anchoredStart && !anchoredEnd && segments.size() <= 1) {
        if (segments.empty())
            return true;
        const std::u32string& pre = segments.front();
        for (char32_t want : pre) {
            if (p >= end || fold(decodeUtf8(p, end)) != want)
                return false;
        }
        return true;
    }
    foldUtf8(text, scratch);
    const std::u32string_view t(scratch);
    if (segments.empty())
        return !(anchoredStart && anchoredEnd) || t.empty();
    size_t pos = 0;
    for (size_t k = 0; k < segments.size(); ++k) {
        const std::u32string& seg = segments[k];
        const bool first = k == 0, last = k + 1 == segments.size();
        if (first && anchoredStart) {
            if (t.substr(0, seg.size()) != seg)
                return false;
            pos = seg.size();
            if (last && anchoredEnd)
                return pos == t.size();
            continue;
        }
        if (last && anchoredEnd) {
            if (t.size() < pos + seg.size())
                return false;
            return t.substr(t.size() - seg.size()) == seg;
        }
        const size_t at = t.find(seg, pos);
        if (at == std::u32string_view::npos)
            return false;
        pos = at + seg.size();
    }
    return true;
}

bool CriteriaMatcher::matches(const jet::Value& v) const
{
    using K = jet::Value::Kind;
    if (v.kind == K::Null)
        return false;
    if (crit.op == Criteria::Op::Like || crit.literal == Criteria::Literal::Text) {
        std::string_view text;
        if (v.kind == K::Text) {
            text = v.bytes;
        } else {
            textScratch.clear();
            fmt.append(textScratch, v);
            text = textScratch;
        }
        return crit.op == Criteria::Op::Like ? matchText(text) : equalText(text);
    }
    if (crit.literal == Criteria::Literal::Date) {
        if (v.kind == K::Date) {
            const auto s = dateToSeconds(v.d);
            return s && *s == crit.date && crit.fraction == 0;
        }
        if (v.kind == K::ExtDate) {
            // Without a fraction: every value within the second. With one: the values that show it,
            // rounded to its digits.
            if (crit.fractionDigits == 0)
                return extDateSeconds(v) == crit.date;
            static constexpr int64_t kPow10[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
            const int64_t unit = kPow10[7 - crit.fractionDigits];
            jet::Value r = v;
            r.i = (v.i + unit / 2) / unit * unit;
            return extDateSeconds(r) == crit.date && extDateFraction(r) / unit == crit.fraction;
        }
        if (v.kind == K::Text) {
            const auto s = fmt.parseDate(v.bytes);
            return s && *s == crit.date;
        }
        return false;
    }
    // Number.
    if (v.kind == K::Text) {
        const auto n = fmt.parseNumber(v.bytes);
        return n && *n == crit.number;
    }
    return matchNumber(v);
}

} // namespace ado
