// SPDX-License-Identifier: MIT
// Value texts: the text rules, which text each kind of value gets in the regional settings of a
// ValueFormat. The numbers, the date patterns and the calendar they use are in LocaleNumbers.cpp,
// DatePatterns.cpp and Calendar.cpp.
#include "text/LocaleTextInternal.h"

#include <QDateTime>
#include <QUuid>

#include <algorithm>
#include <cstring>

namespace ado {

using namespace detail;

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
        {QLocale::Japanese, QLocale::Japan, "H:mm:ss"},       // CLDR: H時mm分ss秒
        {QLocale::Korean, QLocale::SouthKorea, "AP h:mm:ss"}, // CLDR: AP h시 m분 s초
        {QLocale::Chinese, QLocale::China, "H:mm:ss"},        // CLDR: HH:mm:ss
        {QLocale::Russian, QLocale::Russia, "H:mm:ss"},       // CLDR: HH:mm:ss
        {QLocale::Dutch, QLocale::Netherlands, "H:mm:ss"},    // CLDR: HH:mm:ss
        {QLocale::Bulgarian, QLocale::Bulgaria, "HH:mm:ss"},  // CLDR: H:mm:ss 'ч'.
        {QLocale::Persian, QLocale::Iran, "hh:mm:ss AP"},     // CLDR: H:mm:ss
        {QLocale::Arabic, QLocale::Egypt, "hh:mm:ss AP"},     // CLDR: h:mm:ss AP
        {QLocale::Hindi, QLocale::India, "HH:mm:ss"},         // CLDR: h:mm:ss AP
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
        dec.assign(1, '.'); // (a literal assignment here trips a false -Wrestrict of GCC 12)
    datePattern = parseDatePattern(loc.dateFormat(QLocale::ShortFormat));
    timePattern = parseDatePattern(platformLongTime(loc));
    longDatePattern = parseDatePattern(loc.dateFormat(QLocale::LongFormat));
    // The day name is left out, with what parts it from the date when it comes first.
    for (size_t i = 0; i < longDatePattern.size();) {
        const Token::Kind k = longDatePattern[i].kind;
        if (k != Token::DayShortName && k != Token::DayLongName) {
            ++i;
            continue;
        }
        const bool first = i == 0;
        longDatePattern.erase(longDatePattern.begin() + std::ptrdiff_t(i));
        if (first && i < longDatePattern.size() && longDatePattern[i].kind == Token::Literal)
            longDatePattern.erase(longDatePattern.begin() + std::ptrdiff_t(i));
    }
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
            text.pop_back(); // an abbreviation's dot is read as a separator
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
        // The nominative forms where a language declines its month names ("сентябрь").
        add(utf8(loc.standaloneMonthName(i + 1, QLocale::LongFormat)), DateWord::Month, i + 1);
        add(utf8(loc.standaloneMonthName(i + 1, QLocale::ShortFormat)), DateWord::Month, i + 1);
    }
    add("Sept", DateWord::Month, 9); // as English writes September short, too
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

ValueFormat::ValueFormat(const QLocale& locale, const QString& shortDate, const QString& longTime) : ValueFormat(locale)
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
    case K::Null: return;
    case K::Bool: {
        char buf[5];
        out.append(buf, writeBool(buf, v.b));
        return;
    }
    case K::Int: appendInt(out, v.i); return;
    case K::Float: appendSingle(out, v.f); return;
    case K::Double: appendDouble(out, v.d); return;
    case K::Money: appendCurrency(out, v.i); return;
    case K::Decimal: appendDecimal(out, v); return;
    case K::Date: appendDate(out, v.d); return;
    case K::ExtDate: appendExtDate(out, v); return;
    case K::Text: out += v.bytes; return;
    case K::Binary: appendHex(out, v.bytes); return;
    case K::Guid: appendGuid(out, v.bytes); return;
    case K::Items:
        if (v.items)
            for (size_t i = 0; i < v.items->size(); ++i) {
                if (i)
                    out += kItemSeparator;
                append(out, (*v.items)[i]);
            }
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
    case QMetaType::Bool: {
        char b[5];
        return QString::fromLatin1(b, qsizetype(writeBool(b, v.toBool()) - b));
    }
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong: appendInt(s, v.toLongLong()); break;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong: s = std::to_string(v.toULongLong()); break;
    case QMetaType::Float: appendSingle(s, v.toFloat()); break;
    case QMetaType::Double: appendDouble(s, v.toDouble()); break;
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
    default: return v.toString();
    }
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// ---- helpers -------------------------------------------------------------------------------------

char* writeHex(char* p, std::string_view bytes)
{
    static const char hex[] = "0123456789abcdef";
    *p++ = '0';
    *p++ = 'x';
    for (unsigned char c : bytes) {
        *p++ = hex[c >> 4];
        *p++ = hex[c & 15];
    }
    return p;
}

char* writeGuid(char* p, std::string_view b)
{
    if (b.size() != 16)
        return writeHex(p, b);
    // The first three groups are stored little-endian, as Windows keeps a GUID.
    static const char hex[] = "0123456789ABCDEF";
    static const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    const auto* u = reinterpret_cast<const unsigned char*>(b.data());
    *p++ = '{';
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *p++ = '-';
        *p++ = hex[u[order[i]] >> 4];
        *p++ = hex[u[order[i]] & 15];
    }
    *p++ = '}';
    return p;
}

void appendHex(std::string& out, std::string_view bytes)
{
    const size_t at = out.size();
    out.resize(at + 2 * bytes.size() + 2);
    out.resize(size_t(writeHex(out.data() + at, bytes) - out.data()));
}

void appendGuid(std::string& out, std::string_view bytes)
{
    const size_t at = out.size();
    out.resize(at + 2 * bytes.size() + 40);
    out.resize(size_t(writeGuid(out.data() + at, bytes) - out.data()));
}

std::optional<std::string> parseGuid(std::string_view text)
{
    std::string_view s = trimmed(text);
    if (s.size() >= 2 && s.front() == '{' && s.back() == '}')
        s = s.substr(1, s.size() - 2);
    if (s.size() != 36)
        return std::nullopt;
    std::string out = "{";
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return std::nullopt;
            out.push_back('-');
        } else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) {
            out.push_back(c);
        } else if (c >= 'a' && c <= 'f') {
            out.push_back(char(c - 'a' + 'A'));
        } else {
            return std::nullopt;
        }
    }
    out.push_back('}');
    return out;
}

std::optional<bool> parseYesNo(std::string_view text)
{
    const std::string_view s = trimmed(text);
    const auto is = [&](std::string_view word) {
        if (s.size() != word.size())
            return false;
        for (size_t i = 0; i < s.size(); ++i)
            if (jet::foldNameChar(s[i]) != word[i])
                return false;
        return true;
    };
    if (is("true") || is("yes") || is("-1"))
        return true;
    if (is("false") || is("no") || is("0"))
        return false;
    return std::nullopt;
}

} // namespace ado
