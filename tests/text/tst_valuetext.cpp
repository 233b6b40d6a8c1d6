// SPDX-License-Identifier: MIT
// The text of values under several regional settings, and reading dates and numbers back.
#include "jet/CivilDate.h"
#include "text/LocaleText.h"
#include "export/LocaleCsvWriter.h"
#include "export/JsonWriter.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Builds a value from a short description: "null", "b:1", "i:-5", "f:0.1", "d:444.555", "m:35000",
// "date:27293.5", "x:1974-09-21 12:00:00.0000000" (Date/Time Extended; "/3" after it: shown with
// three digits of the fraction), "t:text", "bin:00ff", "g:000102...",
// "dec:-,2,1234,0,0" (sign, scale, three 32-bit words, least significant first).
struct Made {
    jet::Value v;
    std::string storage;
};

Made make(const QString& recipe)
{
    Made m;
    const qsizetype colon = recipe.indexOf(u':');
    const QString kind = colon < 0 ? recipe : recipe.left(colon);
    const QString arg = colon < 0 ? QString() : recipe.mid(colon + 1);
    using K = jet::Value::Kind;
    if (kind == "null") {
        m.v.kind = K::Null;
    } else if (kind == "b") {
        m.v.kind = K::Bool;
        m.v.b = arg == "1";
    } else if (kind == "i") {
        m.v.kind = K::Int;
        m.v.i = arg.toLongLong();
    } else if (kind == "f") {
        m.v.kind = K::Float;
        m.v.f = arg.toFloat();
    } else if (kind == "d") {
        m.v.kind = K::Double;
        m.v.d = arg.toDouble();
    } else if (kind == "m") {
        m.v.kind = K::Money;
        m.v.i = arg.toLongLong();
    } else if (kind == "date") {
        m.v.kind = K::Date;
        m.v.d = arg.toDouble();
    } else if (kind == "x") {
        // "YYYY-MM-DD HH:MM:SS.fffffff[/digits]"
        const QStringList p = arg.split(u'/');
        const QString t = p[0];
        const int64_t day =
            jet::daysFromCivil(t.left(4).toInt(), t.mid(5, 2).toUInt(), t.mid(8, 2).toUInt()) - jet::kDay00010101;
        const int64_t secs = t.mid(11, 2).toInt() * 3600 + t.mid(14, 2).toInt() * 60 + t.mid(17, 2).toInt();
        m.v.kind = K::ExtDate;
        m.v.i = day * jet::kExtTicksPerDay + secs * 10000000 + t.mid(20, 7).toLongLong();
        m.v.dec.scale = uint8_t(p.size() > 1 ? p[1].toInt() : 7);
    } else if (kind == "t") {
        m.v.kind = K::Text;
        m.storage = arg.toStdString();
    } else if (kind == "bin" || kind == "g") {
        m.v.kind = kind == "g" ? K::Guid : K::Binary;
        const QByteArray b = QByteArray::fromHex(arg.toLatin1());
        m.storage.assign(b.constData(), size_t(b.size()));
    } else if (kind == "dec") {
        const QStringList p = arg.split(u',');
        m.v.kind = K::Decimal;
        m.v.dec.negative = p[0] == "-";
        m.v.dec.scale = uint8_t(p[1].toInt());
        for (int i = 0; i < 3; ++i)
            m.v.dec.words[i] = p[2 + i].toUInt();
    }
    m.v.bytes = m.storage;
    return m;
}

} // namespace

class ValueTextTest : public QObject {
    Q_OBJECT
private slots:
    void text_data();
    void text();
    void extremes();
    void longTime_data();
    void longTime();
    void patterns_data();
    void timePatterns_data();
    void timePatterns();
    void patterns();
    void parseDate_data();
    void parseDate();
    void halfSeconds();
    void roundTrip_data();
    void roundTrip();
    void parseNumber_data();
    void parseNumber();
    void variants();
    void csvFields_data();
    void csvFields();
    void csvSpecialAnywhere_data();
    void csvSpecialAnywhere();
    void csvRow();
    void complexItems();
    void json_data();
    void json();
};

void ValueTextTest::text_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    struct Row {
        const char* loc;
        const char* value;
        const char* expected;
    };
    const Row rows[] = {
        {"en_US", "null", ""},
        {"en_US", "b:1", "True"},
        {"de_DE", "b:0", "False"},
        {"de_DE", "i:-5", "-5"},
        {"ru_RU", "i:1234567", "1234567"}, // no group separators
        {"en_US", "d:444.555", "444.555"},
        {"de_DE", "d:444.555", "444,555"},
        {"fr_FR", "d:-2.5", "-2,5"},
        {"en_US", "d:0.30000000000000004", "0.3"}, // 15 significant digits
        {"en_US", "d:0.3333333333333333", "0.333333333333333"},
        {"en_US", "d:999999999999999", "999999999999999"},
        {"en_US", "d:1e15", "1E+15"},
        {"de_DE", "d:123456789012345678", "1,23456789012346E+17"},
        {"en_US", "d:0.00001", "0.00001"},
        {"en_US", "d:0.000001", "1E-06"},
        {"en_US", "d:-1.5e-7", "-1.5E-07"},
        {"en_US", "d:1e100", "1E+100"},
        {"en_US", "d:0", "0"},
        {"en_US", "d:-0", "0"},
        {"en_US", "d:100", "100"},
        {"en_US", "d:0.0001", "0.0001"},
        {"de_DE", "d:-1234.5678", "-1234,5678"},
        {"en_US", "d:99999999999.9999", "99999999999.9999"},
        {"en_US", "d:100000000000.5", "100000000000.5"},
        {"en_US", "d:9.9999999999999999", "10"}, // rounding carries into a new digit
        {"en_US", "f:0.1", "0.1"},               // 7 significant digits of the float
        {"de_DE", "f:444.555", "444,555"},
        {"en_US", "f:123456789", "123456800"},
        {"en_US", "f:0.33333334", "0.3333333"},
        {"en_US", "m:35000", "3.5"},
        {"de_DE", "m:-12345", "-1,2345"},
        {"en_US", "m:10000", "1"},
        {"en_US", "m:0", "0"},
        {"en_US", "m:1", "0.0001"},
        // Each length of the decimals once their trailing zeros are dropped.
        {"en_US", "m:1200", "0.12"},
        {"en_US", "m:50", "0.005"},
        {"en_US", "m:-99990", "-9.999"},
        {"de_DE", "m:123456780", "12345,678"},
        {"en_US", "m:9223372036854775807", "922337203685477.5807"},
        {"ar_EG", "m:15000", "1\u066B5"}, // a decimal sign of two bytes
        // Whole numbers at the edges of their digit counts.
        {"en_US", "i:9", "9"},
        {"en_US", "i:10", "10"},
        {"en_US", "i:99", "99"},
        {"en_US", "i:100", "100"},
        {"en_US", "i:9999", "9999"},
        {"en_US", "i:10000", "10000"},
        {"en_US", "i:-100000", "-100000"},
        {"en_US", "i:10001", "10001"},
        {"en_US", "i:1000000", "1000000"},
        {"en_US", "i:99999999", "99999999"},
        {"en_US", "i:100000000", "100000000"},
        {"en_US", "i:123456789012", "123456789012"},
        {"en_US", "i:9223372036854775807", "9223372036854775807"},
        {"en_US", "dec:-,2,1234,0,0", "-12.34"},
        {"de_DE", "dec:+,4,123400,0,0", "12,3400"}, // every scale digit stays
        {"en_US", "dec:+,2,5,0,0", "0.05"},
        {"en_US", "dec:-,0,0,0,0", "0"},
        {"en_US", "dec:+,0,0,0,2147483648", "39614081257132168796771975168"}, // 2^95
        {"en_US", "dec:+,28,4294967295,4294967295,4294967295", "7.9228162514264337593543950335"},
        {"C", "date:27293", "21 Sep 1974"},
        {"en_US", "date:27293", "9/21/1974"}, // "yy" widened to four digits
        {"de_DE", "date:27293", "21.09.1974"},
        {"fr_FR", "date:27293", "21/09/1974"},
        {"ru_RU", "date:27293", "21.09.1974"},
        {"en_US", "date:27293.5", "9/21/1974 12:00:00 PM"},
        {"de_DE", "date:27293.75", "21.09.1974 18:00:00"},
        {"en_US", "date:0.25", "6:00:00 AM"}, // day 0 with a time: the time alone
        {"de_DE", "date:0.5", "12:00:00"},
        {"en_US", "date:0", "12/30/1899"},                // day 0 at midnight: the date
        {"en_US", "date:-1.25", "12/29/1899 6:00:00 AM"}, // before day 0 the time still counts forward
        {"de_DE", "date:-0.5", "12:00:00"},
        {"en_US", "date:27293.99999999", "9/22/1974"}, // rounds to the next midnight
        {"en_US", "date:47123", "1/5/2029"},
        {"de_DE", "date:2958465", "31.12.9999"},
        {"en_US", "date:-657434", "1/1/0100"},
        {"en_US", "date:36526.000011574", "1/1/2000 12:00:01 AM"},
        // Month names and the halves of the day, each month and half written from its own texts.
        {"C", "date:36526", "1 Jan 2000"},
        {"C", "date:36525.999988425926", "31 Dec 1999 23:59:59"},
        {"C", "date:27112.5", "24 Mar 1974 12:00:00"},
        {"en_US", "date:36526.499988425926", "1/1/2000 11:59:59 AM"},
        {"en_US", "date:36526.5", "1/1/2000 12:00:00 PM"},
        {"en_US", "date:36526.999988425926", "1/1/2000 11:59:59 PM"},
        // The long time as the platform's regional defaults write it where CLDR differs.
        {"ja_JP", "date:27293.50358796", "1974/09/21 12:05:10"},
        {"ja_JP", "date:44361.53125", "2021/06/14 12:45:00"},
        {"ko_KR", "date:27293.5", "1974. 9. 21. 오후 12:00:00"},
        {"zh_CN", "date:27293.25", "1974/9/21 6:00:00"},
        {"fa_IR", "date:0.75", "06:00:00 بعدازظهر"},
        {"bg_BG", "date:27293", "21.09.1974 г."},
        // Date/Time Extended: the fraction after the seconds, with the locale's decimal sign, as many
        // digits as the column's "DecimalPlaces", rounded to them; midnight the date alone.
        {"en_US", "x:2021-06-14 22:45:12.3456789", "6/14/2021 10:45:12.3456789 PM"},
        {"de_DE", "x:2021-06-14 22:45:12.3456789", "14.06.2021 22:45:12,3456789"},
        {"en_US", "x:2021-06-14 22:45:12.3456789/3", "6/14/2021 10:45:12.346 PM"},
        {"en_US", "x:1974-09-21 12:00:00.0000000", "9/21/1974 12:00:00.0000000 PM"},
        {"de_DE", "x:1974-09-21 23:59:59.9000000/2", "21.09.1974 23:59:59,90"},
        {"en_US", "x:2021-06-14 23:59:59.9999999/1", "6/15/2021"}, // rounds to the next midnight
        {"en_US", "x:2021-06-14 00:00:00.0000000", "6/14/2021"},
        {"en_US", "x:2021-06-14 00:00:00.0000001", "6/14/2021 12:00:00.0000001 AM"},
        {"en_US", "x:0001-01-01 00:00:00.5000000/1", "1/1/0001 12:00:00.5 AM"},
        {"en_US", "x:9999-12-31 23:59:59.9999999/1", "12/31/9999 11:59:59.9 PM"}, // never past 9999
        {"en_US", "x:1899-12-30 06:00:00.2500000/2", "6:00:00.25 AM"},            // day 0 with a time: the time alone
        {"en_US", "t:Zürich, \"quoted\"", "Zürich, \"quoted\""},
        {"en_US", "bin:00ff10", "0x00ff10"},
        {"en_US", "bin:", "0x"},
        {"en_US", "g:000102030405060708090a0b0c0d0e0f", "{03020100-0504-0706-0809-0A0B0C0D0E0F}"},
        {"ar_EG", "d:1.5", "1٫5"}, // the locale's sign, ASCII digits
        {"sv_SE", "i:-3", "-3"},   // ASCII minus everywhere
    };
    for (const Row& r : rows)
        QTest::addRow("%s %s", r.loc, r.value) << r.loc << QString::fromUtf8(r.value) << QString::fromUtf8(r.expected);
}

void ValueTextTest::text()
{
    QFETCH(QString, locale);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    const ado::ValueFormat fmt{QLocale(locale)};
    const Made m = make(value);
    QCOMPARE(QString::fromStdString(fmt.text(m.v)), expected);
    QCOMPARE(fmt.toQString(m.v), expected);
    // Appending adds to what is there.
    std::string s = "x";
    fmt.append(s, m.v);
    QCOMPARE(QString::fromStdString(s), "x" + expected);
}

void ValueTextTest::extremes()
{
    const ado::ValueFormat fmt{QLocale(QLocale::English, QLocale::UnitedStates)};
    jet::Value v;
    v.kind = jet::Value::Kind::Int;
    v.i = std::numeric_limits<int64_t>::min();
    QCOMPARE(fmt.text(v), std::string("-9223372036854775808"));
    v.kind = jet::Value::Kind::Money;
    QCOMPARE(fmt.text(v), std::string("-922337203685477.5808"));
    v.kind = jet::Value::Kind::Double;
    v.d = std::numeric_limits<double>::quiet_NaN();
    QCOMPARE(fmt.text(v), std::string("NaN"));
    // A date beyond the calendar (a damaged file) is written as its number, not as garbage.
    v.kind = jet::Value::Kind::Date;
    v.d = 1e300;
    QCOMPARE(fmt.text(v), std::string("1E+300"));
    v.d = std::numeric_limits<double>::infinity();
    QCOMPARE(fmt.text(v), std::string("Inf"));
    // A GUID of the wrong length is shown as bytes.
    v.kind = jet::Value::Kind::Guid;
    v.bytes = std::string_view("\x01\x02", 2);
    QCOMPARE(fmt.text(v), std::string("0x0102"));
}

void ValueTextTest::longTime_data()
{
    // The long time of each locale for 09:05:07 and 21:05:07: the platform's regional default,
    // which is CLDR's for some locales and its own for others (the comment gives CLDR's text).
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("morning");
    QTest::addColumn<QString>("evening");
    struct Row {
        const char* loc;
        const char* morning;
        const char* evening;
    };
    const Row rows[] = {
        {"C", "09:05:07", "21:05:07"},
        {"en_US", "9:05:07 AM", "9:05:07 PM"},
        {"en_GB", "09:05:07", "21:05:07"},
        {"de_DE", "09:05:07", "21:05:07"},
        {"fr_FR", "09:05:07", "21:05:07"},
        {"pl_PL", "09:05:07", "21:05:07"},
        {"sv_SE", "09:05:07", "21:05:07"},
        {"ja_JP", "9:05:07", "21:05:07"},                               // 9時05分07秒
        {"ko_KR", "오전 9:05:07", "오후 9:05:07"},                      // 오전 9시 5분 7초
        {"zh_CN", "9:05:07", "21:05:07"},                               // 09:05:07
        {"ru_RU", "9:05:07", "21:05:07"},                               // 09:05:07
        {"nl_NL", "9:05:07", "21:05:07"},                               // 09:05:07
        {"bg_BG", "09:05:07", "21:05:07"},                              // 9:05:07 ч.
        {"fa_IR", "09:05:07 قبل‌ازظهر", "09:05:07 بعدازظهر"}, // 9:05:07
        {"ar_EG", "09:05:07 ص", "09:05:07 م"},                          // 9:05:07 ص
        {"hi_IN", "09:05:07", "21:05:07"},                              // 9:05:07 am
    };
    for (const Row& r : rows)
        QTest::newRow(r.loc) << r.loc << QString::fromUtf8(r.morning) << QString::fromUtf8(r.evening);
}

void ValueTextTest::longTime()
{
    QFETCH(QString, locale);
    QFETCH(QString, morning);
    QFETCH(QString, evening);
    const ado::ValueFormat fmt{QLocale(locale)};
    // Day 0 with a time: the long time alone.
    std::string out;
    fmt.appendDateSeconds(out, ado::secondsFromCivil(1899, 12, 30, 9, 5, 7));
    QCOMPARE(QString::fromStdString(out), morning);
    out.clear();
    fmt.appendDateSeconds(out, ado::secondsFromCivil(1899, 12, 30, 21, 5, 7));
    QCOMPARE(QString::fromStdString(out), evening);
    // And it reads back.
    QCOMPARE(fmt.parseDate(evening), std::optional<ado::DateSeconds>(21 * 3600 + 5 * 60 + 7));
}

void ValueTextTest::patterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected"); // the pattern's text for 1974-09-21 15:04:05, a Saturday
    QTest::newRow("widened year") << "M/d/yy"
                                  << "9/21/1974";
    QTest::newRow("four-digit year") << "yyyy-MM-dd"
                                     << "1974-09-21";
    QTest::newRow("quoted literal") << "d 'de' MMMM 'de' yyyy"
                                    << "21 de September de 1974";
    QTest::newRow("doubled quote") << "h 'o''clock' AP"
                                   << "3 o'clock PM";
    QTest::newRow("lower ap") << "hh:mm ap"
                              << "03:04 pm";
    QTest::newRow("24-hour h without AP") << "h:mm:ss"
                                          << "15:04:05";
    QTest::newRow("zone at end") << "HH:mm:ss t"
                                 << "15:04:05";
    QTest::newRow("zone at start") << "t HH:mm"
                                   << "15:04";
    QTest::newRow("zone in brackets") << "H:mm:ss (t)"
                                      << "15:04:05";
    QTest::newRow("day names") << "ddd dddd"
                               << "Sat Saturday";
    QTest::newRow("month names") << "MMM MMMM"
                                 << "Sep September";
    QTest::newRow("millis") << "ss.zzz"
                            << "05.000";
}

void ValueTextTest::patterns()
{
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    // The pattern as the short date, a marker as the long time: a date with a time writes both.
    const ado::ValueFormat fmt(QLocale::c(), pattern, QStringLiteral("'|'"));
    std::string out;
    fmt.appendDateSeconds(out, ado::secondsFromCivil(1974, 9, 21, 15, 4, 5));
    QVERIFY(out.size() >= 2 && out.compare(out.size() - 2, 2, " |") == 0);
    out.resize(out.size() - 2);
    QCOMPARE(QString::fromStdString(out), expected);
}

void ValueTextTest::timePatterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("morning"); // 1974-09-21 09:05:07 under the short date yyyy-MM-dd
    QTest::addColumn<QString>("evening"); // the time alone: 21:45:59 on day 0
    QTest::newRow("two-digit hours") << "HH:mm:ss"
                                     << "1974-09-21 09:05:07"
                                     << "21:45:59";
    QTest::newRow("one-digit hours") << "H:mm:ss"
                                     << "1974-09-21 9:05:07"
                                     << "21:45:59";
    QTest::newRow("dots") << "HH.mm.ss"
                          << "1974-09-21 09.05.07"
                          << "21.45.59";
    QTest::newRow("two separators") << "HH:mm'h'ss"
                                    << "1974-09-21 09:05h07"
                                    << "21:45h59";
    QTest::newRow("longer separator") << "HH' h 'mm:ss"
                                      << "1974-09-21 09 h 05:07"
                                      << "21 h 45:59";
    QTest::newRow("one-digit seconds") << "HH:mm:s"
                                       << "1974-09-21 09:05:7"
                                       << "21:45:59";
    QTest::newRow("with AM/PM") << "hh:mm:ss AP"
                                << "1974-09-21 09:05:07 AM"
                                << "09:45:59 PM";
}

void ValueTextTest::timePatterns()
{
    QFETCH(QString, pattern);
    QFETCH(QString, morning);
    QFETCH(QString, evening);
    const ado::ValueFormat fmt(QLocale::c(), QStringLiteral("yyyy-MM-dd"), pattern);
    std::string out;
    fmt.appendDateSeconds(out, ado::secondsFromCivil(1974, 9, 21, 9, 5, 7));
    QCOMPARE(QString::fromStdString(out), morning);
    out.clear();
    fmt.appendDateSeconds(out, ado::secondsFromCivil(1899, 12, 30, 21, 45, 59));
    QCOMPARE(QString::fromStdString(out), evening);
}

void ValueTextTest::parseDate_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // ISO, or "" for refused
    QTest::newRow("en_US short") << "en_US"
                                 << "9/21/1974"
                                 << "1974-09-21 00:00:00";
    QTest::newRow("en_US two-digit year 74") << "en_US"
                                             << "9/21/74"
                                             << "1974-09-21 00:00:00";
    QTest::newRow("en_US two-digit year 29") << "en_US"
                                             << "1/5/29"
                                             << "2029-01-05 00:00:00";
    QTest::newRow("en_US with time") << "en_US"
                                     << "9/21/1974 3:04:05 PM"
                                     << "1974-09-21 15:04:05";
    QTest::newRow("en_US 12 AM") << "en_US"
                                 << "9/21/1974 12:00:00 AM"
                                 << "1974-09-21 00:00:00";
    QTest::newRow("en_US time alone") << "en_US"
                                      << "6:00:00 AM"
                                      << "1899-12-30 06:00:00";
    QTest::newRow("en_US no seconds") << "en_US"
                                      << "9/21/1974 3:04 PM"
                                      << "1974-09-21 15:04:00";
    QTest::newRow("de_DE short") << "de_DE"
                                 << "21.09.1974"
                                 << "1974-09-21 00:00:00";
    QTest::newRow("de_DE unpadded") << "de_DE"
                                    << "21.9.74"
                                    << "1974-09-21 00:00:00";
    QTest::newRow("de_DE with time") << "de_DE"
                                     << "21.09.1974 18:00:00"
                                     << "1974-09-21 18:00:00";
    QTest::newRow("de_DE time alone") << "de_DE"
                                      << "12:30"
                                      << "1899-12-30 12:30:00";
    QTest::newRow("de_DE time with seconds is no date") << "de_DE"
                                                        << "21:05:07"
                                                        << "1899-12-30 21:05:07";
    QTest::newRow("de_DE other separator") << "de_DE"
                                           << "21/09/1974"
                                           << "1974-09-21 00:00:00";
    QTest::newRow("C month name") << "C"
                                  << "21 Sep 1974"
                                  << "1974-09-21 00:00:00";
    QTest::newRow("C month name case") << "C"
                                       << "21 sep 1974"
                                       << "1974-09-21 00:00:00";
    QTest::newRow("ISO") << "de_DE"
                         << "1974-09-21"
                         << "1974-09-21 00:00:00";
    QTest::newRow("ISO with time") << "fr_FR"
                                   << "1974-09-21 08:15:00"
                                   << "1974-09-21 08:15:00";
    QTest::newRow("en_US hour and PM") << "en_US"
                                       << "10 PM"
                                       << "1899-12-30 22:00:00";
    QTest::newRow("en_US month name and time") << "en_US"
                                               << "Sep 21 1974 10:30:15 pm"
                                               << "1974-09-21 22:30:15";
    QTest::newRow("en_US month and year") << "en_US"
                                          << "Sep 1974"
                                          << "1974-09-01 00:00:00";
    QTest::newRow("en_US long day and month names") << "en_US"
                                                    << "Saturday, 21 September 1974"
                                                    << "1974-09-21 00:00:00";
    QTest::newRow("ko_KR PM before the time") << "ko_KR"
                                              << "1974-9-21 오후 10:30"
                                              << "1974-09-21 22:30:00";
    QTest::newRow("ko_KR as written") << "ko_KR"
                                      << "1974. 9. 21. 오후 12:00:00"
                                      << "1974-09-21 12:00:00";
    QTest::newRow("fr_FR month name") << "fr_FR"
                                      << "21 septembre 1974"
                                      << "1974-09-21 00:00:00";
    QTest::newRow("ja_JP year first, two digits") << "ja_JP"
                                                  << "74/9/21"
                                                  << "1974-09-21 00:00:00";
    // A day and a month without the year: this year's, as the regional settings read it.
    QTest::newRow("en_US day and month alone")
        << "en_US"
        << "9/21" << QStringLiteral("%1-09-21 00:00:00").arg(QDate::currentDate().year());
    QTest::newRow("en_US two month names") << "en_US"
                                           << "Sep Oct 1974"
                                           << "";
    QTest::newRow("en_US five digits") << "en_US"
                                       << "19745/1/1"
                                       << "";
    QTest::newRow("en_US day first") << "en_US"
                                     << "21/9/1974"
                                     << "";
    QTest::newRow("en_US PM without a time") << "en_US"
                                             << "9/21/1974 PM"
                                             << "";
    QTest::newRow("no such day") << "de_DE"
                                 << "31.02.2020"
                                 << "";
    QTest::newRow("no such hour") << "de_DE"
                                  << "21.09.1974 25:00:00"
                                  << "";
    QTest::newRow("letters") << "en_US"
                             << "abc"
                             << "";
    QTest::newRow("empty") << "en_US"
                           << ""
                           << "";
    QTest::newRow("trailing junk") << "en_US"
                                   << "9/21/1974 x"
                                   << "";
    QTest::newRow("number alone") << "de_DE"
                                  << "12"
                                  << "";
}

void ValueTextTest::parseDate()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const ado::ValueFormat fmt{QLocale(locale)};
    const auto s = fmt.parseDate(text);
    if (expected.isEmpty()) {
        QVERIFY2(!s, "the text should be refused");
        return;
    }
    QVERIFY2(s, "the text should read as a date");
    const ado::CivilTime t = ado::civilFromSeconds(*s);
    QCOMPARE(QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second),
             expected);
}

// A date's time is rounded to the nearest second, halves away from midnight, also for the doubles
// on either side of a half second and on days before 1899-12-30 (whose time counts forward too).
void ValueTextTest::halfSeconds()
{
    for (double day : {0.0, 1.0, 27000.0, 2958465.0, -1.0, -657434.0})
        for (int second : {0, 1, 43199, 86398, 86399})
            for (double at : {double(second) + 0.5, double(second) + 0.25, double(second) + 0.75}) {
                const double frac = at / 86400.0;
                double d = day < 0 ? day - frac : day + frac;
                for (int step = 0; step < 5; ++step, d = std::nextafter(d, 0.0)) {
                    const auto s = ado::dateToSeconds(d);
                    QVERIFY(s);
                    const double whole = std::trunc(d);
                    int64_t secs = std::llround(std::fabs(d - whole) * 86400.0);
                    int64_t days = int64_t(whole);
                    if (secs >= 86400) {
                        secs -= 86400;
                        days += 1;
                    }
                    QCOMPARE(*s, days * 86400 + secs);
                }
            }
}

void ValueTextTest::roundTrip_data()
{
    QTest::addColumn<QString>("locale");
    for (const char* l : {"C", "en_US", "en_GB", "de_DE", "fr_FR", "ru_RU", "ja_JP", "ko_KR", "zh_CN", "nl_NL", "pl_PL",
                          "sv_SE", "bg_BG", "fa_IR", "ar_EG", "hi_IN"})
        QTest::newRow(l) << l;
}

void ValueTextTest::roundTrip()
{
    // Every text the format writes for a date reads back as the same second: the Find dialog
    // builds its date criteria from this text.
    QFETCH(QString, locale);
    const ado::ValueFormat fmt{QLocale(locale)};
    const double dates[] = {27293, 27293.5,        27293.000011574, 0.25,      0.75,
                            -1.25, 36526.99998843, 47123,           2958465.5, -657434};
    for (double d : dates) {
        jet::Value v;
        v.kind = jet::Value::Kind::Date;
        v.d = d;
        const std::string text = fmt.text(v);
        const auto back = fmt.parseDate(text);
        QVERIFY2(back, qPrintable("does not read back: " + QString::fromStdString(text)));
        QCOMPARE(*back, *ado::dateToSeconds(d));
        // The short date alone reads back as midnight of that day.
        const auto day = fmt.parseDate(fmt.shortDate(*ado::dateToSeconds(d)));
        QVERIFY2(day, qPrintable(fmt.shortDate(*ado::dateToSeconds(d))));
        const ado::CivilTime a = ado::civilFromSeconds(*day), b = ado::civilFromSeconds(*ado::dateToSeconds(d));
        QCOMPARE(a.year, b.year);
        QCOMPARE(a.month, b.month);
        QCOMPARE(a.day, b.day);
        QCOMPARE(a.hour, 0);
    }
}

void ValueTextTest::parseNumber_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::newRow("de comma") << "de_DE"
                              << "1,5" << true << 1.5;
    QTest::newRow("de point") << "de_DE"
                              << "1.5" << true << 1.5;
    QTest::newRow("en point") << "en_US"
                              << "-12.25" << true << -12.25;
    QTest::newRow("plus sign") << "en_US"
                               << "+3" << true << 3.0;
    QTest::newRow("exponent") << "fr_FR"
                              << "1,5E3" << true << 1500.0;
    QTest::newRow("blanks around") << "en_US"
                                   << " 42 " << true << 42.0;
    QTest::newRow("en comma is no number") << "en_US"
                                           << "1,5" << false << 0.0;
    QTest::newRow("group separators") << "de_DE"
                                      << "1.234,5" << false << 0.0;
    QTest::newRow("letters") << "en_US"
                             << "abc" << false << 0.0;
    QTest::newRow("inf") << "en_US"
                         << "inf" << false << 0.0;
    QTest::newRow("nan") << "en_US"
                         << "nan" << false << 0.0;
    QTest::newRow("empty") << "en_US"
                           << "" << false << 0.0;
    QTest::newRow("two signs") << "en_US"
                               << "+-1" << false << 0.0;
    QTest::newRow("arabic sign") << "ar_EG"
                                 << "1٫5" << true << 1.5;
}

void ValueTextTest::parseNumber()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);
    const ado::ValueFormat fmt{QLocale(locale)};
    const QByteArray u = text.toUtf8();
    const auto v = fmt.parseNumber(std::string_view(u.constData(), size_t(u.size())));
    QCOMPARE(bool(v), ok);
    if (ok)
        QCOMPARE(*v, value);
}

void ValueTextTest::variants()
{
    const ado::ValueFormat fmt{QLocale(QLocale::German, QLocale::Germany)};
    QCOMPARE(fmt.toQString(QVariant()), QString());
    QCOMPARE(fmt.toQString(QVariant(true)), QStringLiteral("True"));
    QCOMPARE(fmt.toQString(QVariant(2.5)), QStringLiteral("2,5"));
    QCOMPARE(fmt.toQString(QVariant(0.1f)), QStringLiteral("0,1"));
    QCOMPARE(fmt.toQString(QVariant(qlonglong(-7))), QStringLiteral("-7"));
    QCOMPARE(fmt.toQString(QVariant(QDateTime(QDate(1974, 9, 21), QTime(0, 0), Qt::UTC))),
             QStringLiteral("21.09.1974"));
    QCOMPARE(fmt.toQString(QVariant(QDateTime(QDate(1974, 9, 21), QTime(8, 5, 1), Qt::UTC))),
             QStringLiteral("21.09.1974 08:05:01"));
    QCOMPARE(fmt.toQString(QVariant(QByteArray("\x01\xab", 2))), QStringLiteral("0x01ab"));
    QCOMPARE(fmt.toQString(QVariant(QUuid(0x03020100, 0x0504, 0x0706, 8, 9, 10, 11, 12, 13, 14, 15))),
             QStringLiteral("{03020100-0504-0706-0809-0A0B0C0D0E0F}"));
    QCOMPARE(fmt.toQString(QVariant(QStringLiteral("text"))), QStringLiteral("text"));
}

void ValueTextTest::csvFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "Smith"
                           << "Smith";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blanks stay") << " a b "
                                 << " a b ";
    QTest::newRow("apostrophe stays") << "O'Neil"
                                      << "O'Neil";
    QTest::newRow("comma") << "Berlin, Germany"
                           << "\"Berlin, Germany\"";
    QTest::newRow("quote") << "say \"hi\""
                           << "\"say \"\"hi\"\"\"";
    QTest::newRow("line feed") << "a\nb"
                               << "\"a\nb\"";
    QTest::newRow("carriage return") << "a\rb"
                                     << "\"a\rb\"";
    QTest::newRow("lone quote") << "\""
                                << "\"\"\"\"";
    QTest::newRow("non-ASCII") << "Zürich"
                               << "Zürich";
}

void ValueTextTest::csvFields()
{
    QFETCH(QString, field);
    QFETCH(QString, expected);
    std::string out;
    ado::LocaleCsvWriter::appendField(out, field.toStdString());
    QCOMPARE(QString::fromStdString(out), expected);
}

void ValueTextTest::csvSpecialAnywhere_data()
{
    // Fields of each length up to two and a half blocks of 16 bytes, read in blocks and in overlapping parts: a character
    // that needs quotes is found at every place, and bytes like them (high bytes, "+", "#", "\f") are
    // no such character.
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("special");
    for (const char* special : {",", "\"", "\r", "\n"})
        for (int length = 1; length <= 40; ++length)
            QTest::addRow("%d bytes, 0x%02x", length, unsigned(special[0])) << length << QByteArray(special);
}

void ValueTextTest::csvSpecialAnywhere()
{
    QFETCH(int, length);
    QFETCH(QByteArray, special);
    const std::string lookalikes = "\xAC\xA2\x8D\x8A+#\f\x0C-!";
    std::string plain;
    for (int i = 0; i < length; ++i)
        plain += lookalikes[size_t(i) % lookalikes.size()];
    std::string out = "x";
    ado::LocaleCsvWriter::appendField(out, plain);
    QCOMPARE(out, "x" + plain);
    QVERIFY(!ado::LocaleCsvWriter::needsQuotes(plain));
    for (int at = 0; at < length; ++at) {
        std::string field = plain;
        field[size_t(at)] = special[0];
        std::string expected = "\"";
        for (char c : field) {
            if (c == '"')
                expected += '"';
            expected += c;
        }
        expected += '"';
        out.assign(1, 'x');
        ado::LocaleCsvWriter::appendField(out, field);
        QCOMPARE(out, "x" + expected);
        QVERIFY(ado::LocaleCsvWriter::needsQuotes(field));
    }
}

void ValueTextTest::csvRow()
{
    // The rows of the export's own example, then values whose text needs quotes under the locale.
    const ado::ValueFormat en{QLocale(QLocale::English, QLocale::UnitedStates)};
    const ado::LocaleCsvWriter csv(en);
    std::string out;
    csv.appendHeader(out, {"ID", "Name"});
    Made id1 = make("i:1"), smith = make("t:Smith"), id2 = make("i:2"), null = make("null");
    csv.appendRow(out, {id1.v, smith.v});
    csv.appendRow(out, {id2.v, null.v});
    QCOMPARE(out, std::string("ID,Name\r\n1,Smith\r\n2,\r\n"));

    const ado::ValueFormat de{QLocale(QLocale::German, QLocale::Germany)};
    const ado::LocaleCsvWriter csvDe(de);
    out.clear();
    Made half = make("d:2.5"), money = make("m:35000"), whole = make("d:3"), text = make("t:a,b");
    csvDe.appendRow(out, {half.v, money.v, whole.v, text.v});
    QCOMPARE(out, std::string("\"2,5\",\"3,5\",3,\"a,b\"\r\n"));
    out.clear();
    csvDe.appendHeader(out, {"Name, first", "x"});
    QCOMPARE(out, std::string("\"Name, first\",x\r\n"));
}

void ValueTextTest::json_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("null") << "null"
                          << "null";
    QTest::newRow("bool") << "b:1"
                          << "true";
    QTest::newRow("int") << "i:-42"
                         << "-42";
    QTest::newRow("double shortest") << "d:444.555"
                                     << "444.555";
    QTest::newRow("double tenth") << "d:0.1"
                                  << "0.1";
    QTest::newRow("double 17 digits") << "d:0.30000000000000004"
                                      << "0.30000000000000004";
    QTest::newRow("double whole") << "d:3"
                                  << "3";
    QTest::newRow("double huge") << "d:1e300"
                                 << "1e+300";
    QTest::newRow("single shortest") << "f:0.1"
                                     << "0.1";
    QTest::newRow("currency scale digits") << "m:35000"
                                           << "\"3.5000\"";
    QTest::newRow("currency negative") << "m:-1"
                                       << "\"-0.0001\"";
    QTest::newRow("decimal scale digits") << "dec:+,4,123400,0,0"
                                          << "\"12.3400\"";
    QTest::newRow("date") << "date:27293.5"
                          << "\"1974-09-21T12:00:00\"";
    QTest::newRow("date before day 0") << "date:-1.25"
                                       << "\"1899-12-29T06:00:00\"";
    QTest::newRow("ext date, all seven digits") << "x:2019-01-02 03:04:05.1234567/3"
                                                << "\"2019-01-02T03:04:05.1234567\"";
    QTest::newRow("ext date at midnight") << "x:2021-06-14 00:00:00.0000000"
                                          << "\"2021-06-14T00:00:00.0000000\"";
    QTest::newRow("ext date, a year before 100") << "x:0099-03-04 05:06:07.0000001"
                                                 << "\"0099-03-04T05:06:07.0000001\"";
    QTest::newRow("text escapes") << "t:a\"b\\c\n\x01"
                                  << "\"a\\\"b\\\\c\\n\\u0001\"";
    QTest::newRow("binary") << "bin:00ff"
                            << "\"0x00ff\"";
    QTest::newRow("guid") << "g:000102030405060708090a0b0c0d0e0f"
                          << "\"{03020100-0504-0706-0809-0A0B0C0D0E0F}\"";
}

void ValueTextTest::json()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    const Made m = make(value);
    std::string out;
    ado::appendJsonValue(out, m.v);
    QCOMPARE(QString::fromStdString(out), expected);
}

void ValueTextTest::complexItems()
{
    // A complex column's items: each by its own rule, joined by "; "; in JSON one string.
    const Made a = make("t:Zürich, Main"), five = make("d:2.5"), day = make("date:27293");
    const std::vector<jet::Value> list{a.v, five.v, day.v};
    jet::Value v;
    v.kind = jet::Value::Kind::Items;
    v.items = &list;
    const ado::ValueFormat de{QLocale(QLocale::German, QLocale::Germany)};
    QCOMPARE(QString::fromStdString(de.text(v)), QStringLiteral("Zürich, Main; 2,5; 21.09.1974"));
    std::string field;
    ado::LocaleCsvWriter(de).appendValue(field, v);
    QCOMPARE(QString::fromStdString(field), QStringLiteral("\"Zürich, Main; 2,5; 21.09.1974\""));
    std::string json;
    ado::appendJsonValue(json, v);
    QCOMPARE(QString::fromStdString(json), QStringLiteral("\"Zürich, Main; 2.5; 1974-09-21T00:00:00\""));
    const std::vector<jet::Value> empty;
    v.items = &empty;
    QCOMPARE(de.text(v), std::string());
}

QTEST_GUILESS_MAIN(ValueTextTest)
#include "tst_valuetext.moc"
