// SPDX-License-Identifier: MIT
// The text of a value under the system's regional settings.
//
// The grid, the export, printing and the Find dialog's date criteria all write values through this
// one module, so a value reads the same everywhere. A ValueFormat reads the locale once (decimal
// sign, short date and long time patterns, month and day names, AM/PM texts) and afterwards writes
// values without calling into QLocale or building a QString: append() adds UTF-8 text to a
// std::string, and the write*() functions put the same text at a raw pointer, which is what the
// export and jetcat use on their hot path. A ValueFormat holds no mutable state once made, so any
// number of threads may write through one.
//
// The rules:
//   Null               empty text
//   Yes/No             "True" / "False"
//   whole numbers      decimal digits
//   Single / Double    up to 7 / 15 significant digits, the locale's decimal sign, no group separators,
//                      no exponent for magnitudes from 1E-5 up to (not including) 1E15
//   Currency           up to 4 decimals, trailing zeros dropped
//   Decimal            its exact digits, all its scale digits
//   Date/Time          midnight: the short date; day 0 (1899-12-30) with a time: the long time alone;
//                      otherwise the short date, a blank and the long time. Always to the second.
//                      The short date always shows a four-digit year (a two-digit "yy" is widened).
//                      A time-zone field in the locale's long time is dropped: stored times have none.
//                      The long time is the platform's regional default where it differs from
//                      CLDR's (ja_JP "H:mm:ss", not "H時mm分ss秒"; see platformLongTime).
//   Date/Time Extended as Date/Time, with the fraction of the second after the seconds: the
//                      locale's decimal sign and as many digits as the column's "DecimalPlaces"
//                      (1 to 7, the value rounded to them). Midnight shows the date alone.
//   GUID               "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case
//   Binary / OLE       "0x" and lowercase hex
//   complex items      the texts of the items (attachments: their file names) joined by "; "
// Digits and the minus sign are always ASCII, so the text reads back under every locale.
#pragma once

#include "jet/Jet.h"

#include <QLocale>
#include <QString>
#include <QVariant>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ado {

// Between the texts of a complex column's items.
inline constexpr std::string_view kItemSeparator = "; ";

// Seconds since 1899-12-30 00:00:00 (the day Access counts from), negative before it.
using DateSeconds = int64_t;

// Days since 1899-12-30 (the stored Date/Time value) to seconds, rounded to the nearest second.
// Negative stored values keep their time of day as a positive fraction, as Access does.
// Returns nothing for values that are no date at all (not finite or beyond the years 1-9999).
std::optional<DateSeconds> dateToSeconds(double oleDate);
double secondsToDate(DateSeconds s);
// Seconds of an ISO date/time text "YYYY-MM-DD[ HH:MM[:SS[.fffffff]]]", rounded to the second.
std::optional<DateSeconds> isoDateToSeconds(std::string_view text);
// A Date/Time Extended value (jet::Value::Kind::ExtDate): the second it lies in, and the 100 ns units
// within that second (0 to 9,999,999).
DateSeconds extDateSeconds(const jet::Value& v);
inline uint32_t extDateFraction(const jet::Value& v) { return uint32_t(jet::extTicks(v) % 10000000); }
// The fraction as it is shown: digits (1 to 7) of the 100 ns units, after the seconds.
struct DateFraction {
    uint32_t units = 0; // 0 .. 10^digits - 1
    int digits = 0;     // 0: no fraction shown
};
// Calendar fields of a second count.
using jet::CivilTime;
CivilTime civilFromSeconds(DateSeconds s);
DateSeconds secondsFromCivil(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// The calendar date and the short date text of the last day a writer wrote, so that the rows of one
// day (consecutive rows often share one) compute them once. One per writer thread; never shared.
struct DateTextCache {
    int64_t day = 0;
    bool valid = false;
    int year = 0, month = 0, dayOfMonth = 0, weekday = 0;
    int length = -1; // of text, -1 while not kept
    char text[120];
};

class ValueFormat {
public:
    ValueFormat(); // QLocale::system()
    explicit ValueFormat(const QLocale& locale);
    // The locale's numbers and names with other date and time patterns (QDateTime's pattern letters).
    ValueFormat(const QLocale& locale, const QString& shortDatePattern, const QString& longTimePattern);

    // The format of QLocale::system(), made once on first use.
    static const ValueFormat& system();

    // Appends the UTF-8 text of v to out.
    void append(std::string& out, const jet::Value& v) const;
    std::string text(const jet::Value& v) const;
    QString toQString(const jet::Value& v) const;
    // The same rules for a field value as a QVariant (as Field::Value gives it).
    QString toQString(const QVariant& v) const;

    // Pieces, for callers that hold the parts of a value.
    void appendDouble(std::string& out, double x) const;
    void appendSingle(std::string& out, float x) const;
    void appendCurrency(std::string& out, int64_t scaled) const;
    void appendDecimal(std::string& out, const jet::Value& v) const;
    void appendDate(std::string& out, double oleDate) const;
    void appendDateSeconds(std::string& out, DateSeconds s) const;
    // The short date alone (the "Short Date" named format), whatever the time.
    void appendShortDate(std::string& out, DateSeconds s) const;
    QString shortDate(DateSeconds s) const;

    // Raw writers, for the export's hot path: each writes the same text as its append* counterpart at
    // p and returns the end of what it wrote. The caller provides the room: numberRoom() bytes for
    // Double, Single and Currency, decimalRoom(v) for a Decimal, dateRoom() for dates. The cache,
    // when given, belongs to the calling thread.
    char* writeDouble(char* p, double x) const;
    char* writeSingle(char* p, float x) const;
    char* writeCurrency(char* p, int64_t scaled) const;
    char* writeDecimal(char* p, const jet::Value& v) const;
    char* writeDate(char* p, double oleDate, DateTextCache* cache = nullptr) const;
    char* writeDateSeconds(char* p, DateSeconds s, DateTextCache* cache = nullptr,
                           const DateFraction& fraction = {}) const;
    // A Date/Time Extended value; needs extDateRoom() bytes.
    char* writeExtDate(char* p, const jet::Value& v, DateTextCache* cache = nullptr) const;
    void appendExtDate(std::string& out, const jet::Value& v) const;
    size_t numberRoom() const { return numberRoomBytes; }
    size_t dateRoom() const { return dateRoomBytes; }
    size_t extDateRoom() const { return dateRoomBytes + dec.size() + 8; }
    size_t decimalRoom(const jet::Value& v) const { return numberRoomBytes + 32 + v.dec.scale; }

    // Reading text back, under the same settings.
    // A date, a date and a time, or a time alone, as the regional settings read one:
    //   - the locale's short date and long time forms (separators and the seconds may be left out);
    //   - ISO "YYYY-MM-DD[ HH:MM[:SS]]";
    //   - three numbers in the locale's day, month and year order, or year first when the first
    //     has three or four digits ("1974/09/21"), with "/", "-", ".", "," or blanks between them;
    //   - a month name, long or short, the locale's or English, with the day and the year
    //     ("September 21, 1974", "21 Sep 1974", "Sep 21 1974", "21-Sep-1974"); a day name is
    //     passed over;
    //   - with any of these, a time "H:MM[:SS]" or "H AM", with AM/PM (the locale's or English)
    //     before or after it.
    // A two-digit year counts 30..99 as 1930..1999 and 00..29 as 2000..2029.
    std::optional<DateSeconds> parseDate(std::string_view text) const;
    std::optional<DateSeconds> parseDate(const QString& text) const;
    // A number with the locale's decimal sign, or with "." as the decimal point; an optional sign and
    // exponent; no group separators.
    std::optional<double> parseNumber(std::string_view text) const;
    // A number as a user types one under the regional settings, read by one rule for every kind of
    // number: blanks around it, a leading sign, the whole part with the locale's group separator
    // between groups of three digits or without any (where the separator is a space, a blank or a
    // no-break space does as well), the locale's decimal sign and the decimals, an exponent ("E", a
    // sign, digits). Gives the number with "." as its decimal point and without blanks, "+" or
    // separators, as parseNumber reads it in every locale ("-1,234.5" in English and "-1.234,5" in
    // German both give "-1234.5"). Nothing when the text is no number there: a separator that
    // parts no group of three ("1,50"; "1.01" in German), another decimal sign, anything else.
    std::optional<std::string> numberText(std::string_view text) const;

    const std::string& decimalSign() const { return dec; }
    const QLocale& locale() const { return loc; }

    // One element of a parsed date or time pattern.
    struct Token {
        enum Kind : uint8_t {
            Literal,
            Day,
            Day2,
            DayShortName,
            DayLongName,
            Month,
            Month2,
            MonthShortName,
            MonthLongName,
            Year,
            Hour,
            Hour2,
            Hour12,
            Hour12_2,
            Minute,
            Minute2,
            Second,
            Second2,
            Millis,
            Millis3,
            AmPmUpper,
            AmPmLower,
            AmPmAsIs
        };
        Kind kind = Literal;
        std::string text; // Literal only
    };
    const std::vector<Token>& shortDatePattern() const { return datePattern; }
    const std::vector<Token>& longTimePattern() const { return timePattern; }

private:
    // A pattern made ready for the writers: the numbers it shows, in order, and the text before,
    // between and after them (its literals and names joined) for each month and half of the day, so
    // that a date is written as a few short runs of bytes and a few numbers of two digits (a year is
    // two of them). Not made (fields < 0) for a pattern that names the day of the week, has more
    // numbers than kMaxFields or a run longer than a Run holds; such a pattern is written token by
    // token.
    struct Compiled {
        static constexpr int kMaxFields = 10;
        struct Run {
            char text[15];
            uint8_t size; // the 16 bytes are copied at once: a writer keeps kRunSlack bytes of room
        };
        // What a field shows: the byte of the values writeCompiled packs (see packFields).
        enum Source : uint8_t { Day, Month, Century, YearOfCentury, Hour, Hour12, Minute, Second };
        struct Field {
            uint8_t shift;  // 8 * Source
            uint8_t padded; // 1: always two digits; 0: a one-digit number has no leading zero
        };
        int fields = -1;
        Field field[kMaxFields] = {};
        Run runs[24][kMaxFields + 1] = {}; // [month - 1, + 12 in the afternoon][before field i]
    };
    static constexpr size_t kRunSlack = sizeof(Compiled::Run);
    void compile(const std::vector<Token>& pattern, Compiled& out) const;
    // The text by c of the values packFields gives (the year 0 to 9999).
    static uint64_t packFields(int year, int month, int day, int hour, int minute, int second);
    static char* writeCompiled(char* p, const Compiled& c, uint64_t fields);
    // writeDateSeconds: by the compiled patterns where they serve, else by writeTokens.
    char* writeDayAndSecond(char* p, int64_t day, int sod) const;
    char* writeSeconds(char* p, DateSeconds s, DateTextCache* cache, DateFraction fraction) const;
    char* writeTokens(char* p, DateSeconds s, DateTextCache* cache, DateFraction fraction) const;
    char* writePattern(char* p, const std::vector<Token>& pattern, const CivilTime& t, int weekday,
                       const DateFraction& fraction = {}) const;
    size_t patternRoom(const std::vector<Token>& pattern) const;
    void measure(); // the room sizes, once the patterns and names are known
    bool parsePattern(std::string_view& s, const std::vector<Token>& pattern, int& y, int& mo, int& d, int& h, int& mi,
                      int& sec, bool& sawDate, bool& sawTime) const;
    std::optional<DateSeconds> parseLooseDate(std::string_view text) const;
    void collectDateWords();

    // Names that a date text may hold: month names (value 1..12), day names, AM and PM texts.
    struct DateWord {
        enum Kind : uint8_t { Month, Day, Am, Pm };
        std::string text;
        Kind kind;
        int month;
    };

    QLocale loc;
    std::string dec;
    std::vector<Token> datePattern, timePattern;
    // The locale's long date without its day name, as the locale writes a date in words
    // ("21 сентября 1974 г.", "1974年9月21日"); read back besides the short date.
    std::vector<Token> longDatePattern;
    std::string am, pm, amLower, pmLower, amUpper, pmUpper;
    std::string monthShort[12], monthLong[12], dayShort[7], dayLong[7];          // days from Monday
    std::vector<DateWord> dateWords;                                             // longest first
    enum class DateOrder : uint8_t { DMY, MDY, YMD } dateOrder = DateOrder::MDY; // of the short date
    size_t numberRoomBytes = 64, dateRoomBytes = 64;
    bool dateShowsTime = false; // the short date pattern holds time fields
    bool showsWeekday = false;  // a pattern holds a day name
    // Of datePattern, of timePattern, and of the two with a blank between them.
    Compiled compiledDate, compiledTime, compiledDateTime;
};

// Splits a QDateTime-style pattern into tokens. A two-digit year becomes a four-digit one, and a
// time-zone field is dropped together with the blanks or brackets that only framed it.
std::vector<ValueFormat::Token> parseDatePattern(const QString& pattern);

// Helpers shared with the JSON writer and the tests.
void appendInt(std::string& out, int64_t v);

namespace detail {
// "00" to "99": the two digits of a number below 100 at twice its value.
inline constexpr char kDigitPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
} // namespace detail

// Raw forms of the two plainest rules: a whole number (20 bytes of room) and a Yes/No (5 bytes).
namespace detail {
// v below 10,000 without leading zeros, and v below 10,000 as four digits. Four bytes of room.
inline char* putBelow10000(char* p, unsigned v)
{
    if (v < 100) {
        const unsigned skip = v < 10;
        std::memcpy(p, kDigitPairs + 2 * v + skip, 2);
        return p + 2 - skip;
    }
    const unsigned high = v / 100, skip = high < 10;
    std::memcpy(p, kDigitPairs + 2 * high + skip, 2);
    std::memcpy(p + 2 - skip, kDigitPairs + 2 * (v % 100), 2);
    return p + 4 - skip;
}
inline char* put4(char* p, unsigned v)
{
    std::memcpy(p, kDigitPairs + 2 * (v / 100), 2);
    std::memcpy(p + 2, kDigitPairs + 2 * (v % 100), 2);
    return p + 4;
}
// v of nine digits or more (out of line: the short numbers' path stays small enough to inline).
[[gnu::noinline]] inline char* putLongUnsigned(char* p, uint64_t v)
{
    unsigned n = 1;
    for (uint64_t t = v;; t /= 10000, n += 4) {
        if (t < 10)
            break;
        if (t < 100) {
            n += 1;
            break;
        }
        if (t < 1000) {
            n += 2;
            break;
        }
        if (t < 10000) {
            n += 3;
            break;
        }
    }
    char* q = p + n;
    while (v >= 100) {
        q -= 2;
        std::memcpy(q, detail::kDigitPairs + 2 * (v % 100), 2);
        v /= 100;
    }
    if (v >= 10)
        std::memcpy(q - 2, detail::kDigitPairs + 2 * v, 2);
    else
        q[-1] = char('0' + v);
    return p + n;
}
} // namespace detail

inline char* writeUnsigned(char* p, uint64_t v)
{
    // Below 10^8 (counts, quantities, the whole part of most prices) as groups of four digits.
    if (v < 10000)
        return detail::putBelow10000(p, unsigned(v));
    if (v < 100000000)
        return detail::put4(detail::putBelow10000(p, unsigned(v / 10000)), unsigned(v % 10000));
    return detail::putLongUnsigned(p, v);
}
inline char* writeInt(char* p, int64_t v)
{
    if (v < 0) {
        *p++ = '-';
        return writeUnsigned(p, uint64_t(0) - uint64_t(v));
    }
    return writeUnsigned(p, uint64_t(v));
}
inline char* writeBool(char* p, bool b)
{
    std::memcpy(p, b ? "True" : "False", b ? 4 : 5);
    return p + (b ? 4 : 5);
}
// A Yes/No value typed back: the words it is shown by ("True", "False"), "Yes" and "No", or its
// numbers -1 and 0; any case, blanks around. Nothing for any other text.
std::optional<bool> parseYesNo(std::string_view text);
// "0x" and lowercase hex. The raw form needs 2 * size + 2 bytes.
void appendHex(std::string& out, std::string_view bytes);
char* writeHex(char* p, std::string_view bytes);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" of the 16 bytes as stored; bytes of another length as hex.
// The raw form needs 2 * size + 40 bytes.
void appendGuid(std::string& out, std::string_view bytes);
char* writeGuid(char* p, std::string_view bytes);
// A GUID typed back: its 32 hex digits in groups of 8-4-4-4-12, in braces or without, any case,
// blanks around. Gives it as appendGuid writes it; nothing for any other text.
std::optional<std::string> parseGuid(std::string_view text);
// The exact digits of a Decimal with all its scale digits and the given decimal sign.
void appendDecimalDigits(std::string& out, const jet::Value& v, std::string_view decimalSign);

} // namespace ado
