// SPDX-License-Identifier: MIT
#include "controls/Convert.h"

#include "platform/Errors.h"

#include <cmath>
#include <limits>
#include <optional>

namespace controls {
namespace {

// Turns text and doubles into four-place fixed-point amounts or whole numbers of 32 or 16 bits,
// and writes amounts back as text. The whole-number functions parse to a long double, round halves
// to even and then check the range. Amounts read from decimal text are built from their digits in
// integer arithmetic instead. The parsers return an empty optional for text they cannot read, so
// that a second decimal sign can be tried before a type mismatch is raised.
[[noreturn]] void typeMismatch() { throw platform::Error(err::TypeMismatch, QStringLiteral("Type mismatch")); }
[[noreturn]] void overflow() { throw platform::Error(err::Overflow, QStringLiteral("Overflow")); }

// Parses [sign] digits [decimal-sign digits] exactly, into value * 10^scale with the remaining
// digits rounded half-to-even. Nothing else is accepted (no exponent, no group separators).
std::optional<long double> parseDecimal(const QString& raw, QChar decimalSign)
{
    const QString s = raw.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    int i = 0;
    bool negative = false;
    if (s[i] == u'+' || s[i] == u'-') {
        negative = s[i] == u'-';
        ++i;
    }
    long double value = 0;
    long double scale = 1;
    bool digits = false, fraction = false;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c >= u'0' && c <= u'9') {
            digits = true;
            if (fraction) {
                scale /= 10;
                value += (c.unicode() - u'0') * scale;
            } else {
                value = value * 10 + (c.unicode() - u'0');
            }
        } else if (c == decimalSign && !fraction) {
            fraction = true;
        } else {
            return std::nullopt;
        }
    }
    // A lone sign or decimal sign is refused here, while "5." and ".5" each have a digit and pass.
    if (!digits)
        return std::nullopt;
    return negative ? -value : value;
}

std::optional<long double> parseNumber(const QString& text, const QLocale& locale)
{
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1String("&H"), Qt::CaseInsensitive)) {
        bool ok = false;
        const QString hex = t.mid(2);
        if (hex.isEmpty() || hex.size() > 8)
            return std::nullopt;
        const uint32_t v = hex.toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        // The cast wraps the upper half into negatives: "&HFFFFFFFF" is read as 4294967295 and
        // becomes -1.
        return static_cast<long double>(static_cast<int32_t>(v));
    }
    const QChar sign = locale.decimalPoint().isEmpty() ? QChar(u'.') : locale.decimalPoint().at(0);
    if (auto v = parseDecimal(t, sign))
        return v;
    // Under a comma locale "8.25" fails the first pass and is read here with the point.
    if (sign != u'.')
        return parseDecimal(t, u'.');
    return std::nullopt;
}

long double roundHalfEven(long double v)
{
    const long double fl = std::floor(v);
    const long double diff = v - fl;
    if (diff > 0.5L)
        return fl + 1;
    if (diff < 0.5L)
        return fl;
    // An exact half goes to the even neighbour: 2.5 has floor 2 and stays 2, 3.5 has floor 3 and
    // becomes 4, -2.5 has floor -3 and becomes -2.
    return std::fmod(fl, 2.0L) == 0 ? fl : fl + 1;
}

} // namespace

Currency Currency::fromDouble(double value)
{
    // NaN must be stopped here: both range comparisons below are false for it, so it would reach
    // the integer cast.
    if (!std::isfinite(value))
        overflow();
    const long double scaled = roundHalfEven(static_cast<long double>(value) * 10000.0L);
    if (scaled > static_cast<long double>(std::numeric_limits<int64_t>::max()) ||
        scaled < static_cast<long double>(std::numeric_limits<int64_t>::min()))
        overflow();
    return fromUnits(static_cast<int64_t>(scaled));
}

Currency Currency::fromText(const QString& text, const QLocale& locale)
{
    // Exact decimal digits: 8.25 never passes through a binary fraction.
    const QString t = text.trimmed();
    // Hexadecimal text is a whole number, so "&H10" gives 16 and 160000 units; widening to 64 bits
    // first keeps the product in range.
    if (t.startsWith(QLatin1String("&H"), Qt::CaseInsensitive))
        return fromUnits(int64_t(textToLong(t, locale)) * 10000);
    auto exact = [&](QChar decimalSign) -> std::optional<Currency> {
        QString whole = t, frac;
        const int at = t.indexOf(decimalSign);
        if (at >= 0) {
            whole = t.left(at);
            frac = t.mid(at + 1);
        }
        bool negative = false;
        if (whole.startsWith(u'-') || whole.startsWith(u'+')) {
            negative = whole.startsWith(u'-');
            whole = whole.mid(1);
        }
        if (whole.isEmpty() && frac.isEmpty())
            return std::nullopt;
        for (QChar c : whole + frac)
            if (c < u'0' || c > u'9')
                return std::nullopt;
        // Leading zeros go first, so that the length test below counts only digits that matter.
        while (whole.size() > 1 && whole.startsWith(u'0'))
            whole = whole.mid(1);
        // Fourteen digits times 10000 stay below 10^18, which leaves room in 64 bits for the
        // fraction and the rounding step.
        if (whole.size() > 14)
            overflow();
        int64_t units = (whole.isEmpty() ? 0 : whole.toLongLong()) * 10000;
        // Padding on the right gives each digit its place: "5" becomes 5000 units, "25" becomes
        // 2500.
        units += frac.left(4).leftJustified(4, u'0').toLongLong();
        // The digits past the fourth round the last place, halves to the even neighbour.
        const QString rest = frac.mid(4);
        if (!rest.isEmpty()) {
            const int first = rest[0].unicode() - u'0';
            bool tail = false;
            for (QChar c : rest.mid(1))
                tail = tail || c != u'0';
            // 0.00005 has 0 units, which is even, and stays 0; 0.00015 has 1 unit and becomes 2.
            // The sign is applied afterwards, so negative amounts round the same way.
            if (first > 5 || (first == 5 && (tail || (units % 2) != 0)))
                ++units;
        }
        return fromUnits(negative ? -units : units);
    };
    const QChar sign = locale.decimalPoint().isEmpty() ? QChar(u'.') : locale.decimalPoint().at(0);
    if (auto c = exact(sign))
        return *c;
    if (sign != u'.')
        if (auto c = exact(u'.'))
            return *c;
    typeMismatch();
}

QString Currency::toText(const QLocale& locale) const
{
    const int64_t u = m_units;
    const bool negative = u < 0;
    // Negating as unsigned also covers the lowest 64-bit value, whose magnitude does not fit the
    // signed type.
    const uint64_t mag = negative ? uint64_t(0) - uint64_t(u) : uint64_t(u);
    QString text = QString::number(mag / 10000);
    uint64_t frac = mag % 10000;
    if (frac != 0) {
        // The leading zeros must be put back: 500 units become "0500", then "05" after trimming,
        // so the text reads 0.05 and not 0.5.
        QString digits = QString::number(frac).rightJustified(4, u'0');
        while (digits.endsWith(u'0'))
            digits.chop(1);
        const QString sign = locale.decimalPoint().isEmpty() ? QStringLiteral(".") : locale.decimalPoint();
        text += sign + digits;
    }
    return negative ? QStringLiteral("-") + text : text;
}

int32_t textToLong(const QString& text, const QLocale& locale)
{
    const auto v = parseNumber(text, locale);
    if (!v)
        typeMismatch();
    const long double r = roundHalfEven(*v);
    // The range is tested after rounding: 2147483647.4 rounds down and passes, 2147483647.5 rounds
    // up and overflows.
    if (r > std::numeric_limits<int32_t>::max() || r < std::numeric_limits<int32_t>::min())
        overflow();
    return static_cast<int32_t>(r);
}

int16_t textToInteger(const QString& text, const QLocale& locale)
{
    const auto v = parseNumber(text, locale);
    if (!v)
        typeMismatch();
    const long double r = roundHalfEven(*v);
    // Hexadecimal text wraps at 32 bits, not 16: "&HFFFF" arrives as 65535 and overflows,
    // "&HFFFFFFFF" arrives as -1 and passes.
    if (r > std::numeric_limits<int16_t>::max() || r < std::numeric_limits<int16_t>::min())
        overflow();
    return static_cast<int16_t>(r);
}

} // namespace controls
