// SPDX-License-Identifier: MIT
// Conversions at the heart of value decoding: Jet 4 text (UCS-2 and compressed Unicode), Jet 3
// code page text, exact decimal digits, calendar fields of dates and the ACE extended date/time.
#include "jet/CivilDate.h"
#include "jet/Internal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace jet;

namespace {
// Takes ints because char is signed on some platforms, where 0xFF in a list of chars would be a
// narrowing error. The length comes from the list, so zero bytes count as data like the others and
// do not end the array.
QByteArray bytes(std::initializer_list<int> b)
{
    QByteArray r;
    for (int x : b)
        r += char(x);
    return r;
}
} // namespace

class ValuesTest : public QObject {
    Q_OBJECT
private slots:
    void jet4Text_data();
    void jet4Text();
    void codePages_data();
    void codePages();
    void fileCodePage_data();
    void fileCodePage();
    void decimals_data();
    void decimals();
    void dates_data();
    void dates();
    void extendedDates_data();
    void extendedDates();
    void calendar_data();
    void calendar();
};

void ValuesTest::jet4Text_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("text");
    QTest::newRow("UCS-2") << bytes({0x41, 0, 0x42, 0}) << "AB";
    // Three bytes make one whole unit, 0x0041. The 0x42 left over has no partner and is dropped.
    QTest::newRow("UCS-2 odd trailing byte") << bytes({0x41, 0, 0x42}) << "A";
    // Units are little-endian: D834 and DD1E join as 0x10000 + (0x34 << 10) + 0x11E = 0x1D11E.
    QTest::newRow("UCS-2 surrogate pair") << bytes({0x34, 0xD8, 0x1E, 0xDD}) << QString::fromUtf8("\U0001D11E");
    // A high surrogate with no low one after it becomes U+FFFD by itself. The unit that follows is
    // not swallowed with it, so the A still appears.
    QTest::newRow("UCS-2 lone surrogate") << bytes({0x34, 0xD8, 0x41, 0}) << QString::fromUtf8("\uFFFDA");
    QTest::newRow("compressed ASCII") << bytes({0xFF, 0xFE, 'a', 'b', 'c'}) << "abc";
    QTest::newRow("compressed Latin-1") << bytes({0xFF, 0xFE, 0xE4, 'x'}) << QString::fromUtf8("äx");
    // After the marker FF FE each byte is one character until a zero byte, which switches to
    // two-byte units, and another zero switches back. Here 22 6F and 57 5B are read as U+6F22 and
    // U+5B57, then B is a single byte again.
    QTest::newRow("compressed, then UCS-2, then compressed")
        << bytes({0xFF, 0xFE, 'A', 0, 0x22, 0x6F, 0x57, 0x5B, 0, 'B'}) << QString::fromUtf8("A漢字B");
    QTest::newRow("surrogate pair in a UCS-2 segment")
        << bytes({0xFF, 0xFE, 'x', 0, 0x34, 0xD8, 0x1E, 0xDD}) << QString::fromUtf8("x\U0001D11E");
    // Long ASCII runs, ended at different places within eight bytes.
    QTest::newRow("compressed, Latin-1 letter after ten ASCII")
        << bytes({0xFF, 0xFE, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 0xE4,
                  'k',  'l',  'm', 'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v'})
        << QString::fromUtf8("abcdefghijäklmnopqrstuv");
    // "Order 1" takes seven bytes, so the zero is the eighth after the marker. A reader taking
    // eight bytes at once must not pass it as ASCII, or the dash 13 20 would be read as two
    // characters.
    QTest::newRow("compressed, switch at the eighth byte")
        << bytes({0xFF, 0xFE, 'O', 'r', 'd', 'e', 'r', ' ', '1', 0,   0x13, 0x20,
                  0,    ' ',  'u', 'r', 'g', 'e', 'n', 't', ' ', 'n', 'o',  'w'})
        << QString::fromUtf8("Order 1– urgent now");
    // The eight ASCII letters fill one whole word, so the accented letter is all that is left for
    // the tail.
    QTest::newRow("compressed, Latin-1 letter last")
        << bytes({0xFF, 0xFE, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0xE9}) << QString::fromUtf8("abcdefghé");
    // ASCII taken four UCS-2 characters or eight compressed bytes at a time: the run ended at each
    // place within its word, and texts whose last word is a short one.
    QTest::newRow("UCS-2 ASCII, then two- and three-byte characters")
        << bytes({'a', 0, 'b', 0, 'c', 0, 'd', 0, 'e', 0, 0xE9, 0, 0x13, 0x20, 'f', 0, 'g', 0, 'h', 0, 'i', 0})
        << QString::fromUtf8("abcdeé–fghi");
    QTest::newRow("UCS-2 surrogate pair after four ASCII")
        << bytes({'a', 0, 'b', 0, 'c', 0, 'd', 0, 0x34, 0xD8, 0x1E, 0xDD, 'e', 0})
        << QString::fromUtf8("abcd\U0001D11Ee");
    QTest::newRow("UCS-2 lone low surrogate after four ASCII")
        << bytes({'a', 0, 'b', 0, 'c', 0, 'd', 0, 0x1E, 0xDD}) << QString::fromUtf8("abcd\uFFFD");
    // After the word a to h only three bytes remain, with the letter above 0x7F in the middle of
    // them.
    QTest::newRow("compressed, Latin-1 letter in the last short word")
        << bytes({0xFF, 0xFE, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 0xFC, 'j'})
        << QString::fromUtf8("abcdefghiüj");
    QTest::newRow("compressed, Latin-1 letter first")
        << bytes({0xFF, 0xFE, 0xC5, 'r', 'e', 'a', 'b', 'c', 'd', 'e', 'f'}) << QString::fromUtf8("Åreabcdef");
    QTest::newRow("compressed, short, Latin-1 letter second")
        << bytes({0xFF, 0xFE, 'Z', 0xFC, 'r', 'i', 'c', 'h'}) << QString::fromUtf8("Zürich");
    // The text may end without switching back to single bytes.
    QTest::newRow("compressed, UCS-2 to the end")
        << bytes({0xFF, 0xFE, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 0, 0x13, 0x20, 0x14, 0x20})
        << QString::fromUtf8("abcdefghi–—");
    // A closing zero byte has nothing to switch and adds no character.
    QTest::newRow("compressed, a switch last")
        << bytes({0xFF, 0xFE, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 0}) << "abcdefghij";
    QTest::newRow("marker only") << bytes({0xFF, 0xFE}) << "";
    QTest::newRow("empty") << QByteArray() << "";
}

void ValuesTest::jet4Text()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, text);
    const auto* p = reinterpret_cast<const uint8_t*>(stored.constData());
    const size_t n = size_t(stored.size());
    // Nothing past the text is written: the row reader keeps earlier values' text right after it.
    auto convert = [&](size_t asciiEnd) {
        // Three output bytes for each stored byte are enough: a two-byte unit gives at most three,
        // a compressed byte at most two. The filler 0x7E is in none of the expected texts, so a
        // stray write shows.
        std::string out(3 * n + 4, '\x7E');
        const size_t k = jet4TextToUtf8(p, n, out.data(), asciiEnd);
        // Must come before substr(k), which throws when k is past the end. A failed check returns
        // from the lambda alone, and jet4Text goes on to its next call.
        QVERIFY(k <= out.size());
        QCOMPARE(out.substr(k), std::string(out.size() - k, '\x7E'));
        QCOMPARE(QString::fromStdString(out.substr(0, k)), text);
    };
    // The second argument is an offset into the stored bytes, not a count of characters. 2 claims
    // no ASCII beyond the marker's place, and texts without a marker are given it too.
    convert(2);
    // The same when the opening ASCII characters were counted first, as the row reader does.
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        const size_t ascii = compressedAsciiEnd(p, 2, n);
        convert(ascii);
        // Counted with the row's bytes after the text readable too (ASCII here): the same end.
        const QByteArray inRow = stored + QByteArray(8, 'x');
        // The last argument is how far bytes may be read, n how far the text goes. The eight added
        // x are ASCII, so a count that ran on past the text would come out larger than the first
        // one.
        QCOMPARE(compressedAsciiEnd(reinterpret_cast<const uint8_t*>(inRow.constData()), 2, n, n + 8), ascii);
    }
}

void ValuesTest::codePages_data()
{
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("text");
    QTest::newRow("1252 euro and pound") << 1252 << QByteArray("\x80 \xA3") << QString::fromUtf8("€ £");
    QTest::newRow("0 means 1252") << 0 << QByteArray("caf\xE9") << QString::fromUtf8("café");
    QTest::newRow("1251 Cyrillic") << 1251 << QByteArray("\xCC\xE8\xF0") << QString::fromUtf8("Мир");
    QTest::newRow("1253 Greek") << 1253 << QByteArray("\xE1\xE2") << QString::fromUtf8("αβ");
    QTest::newRow("932 Japanese") << 932 << QByteArray("\x82\xA0\x82\xA2") << QString::fromUtf8("あい");
    QTest::newRow("1252 unmapped byte") << 1252 << QByteArray("\x81") << QString::fromUtf8("\u0081");
    QTest::newRow("936 Simplified Chinese") << 936 << QByteArray("GBK\xB1\xE0\xC2\xEB") << QString::fromUtf8("GBK编码");
    QTest::newRow("950 Traditional Chinese") << 950 << QByteArray("\xA4\xA4\xA4\xE5") << QString::fromUtf8("中文");
    QTest::newRow("949 Korean") << 949 << QByteArray("\xC7\xD1\xB1\xB9") << QString::fromUtf8("한국");
    QTest::newRow("874 Thai") << 874 << QByteArray("\xA1\xD2") << QString::fromUtf8("กา");
    QTest::newRow("1250 Central European") << 1250
                                           << QByteArray("\xB3\xF3"
                                                         "d\x9F")
                                           << QString::fromUtf8("łódź");
    QTest::newRow("1258 Vietnamese") << 1258 << QByteArray("Vi\xD2t") << QString::fromUtf8("Vi\u0309t");
    QTest::newRow("936 cut inside a character") << 936 << QByteArray("a\xB1") << QString::fromUtf8("a\uFFFD");
    QTest::newRow("a code page ICU lacks reads as 1252") << 1361 << QByteArray("\xE9") << QString::fromUtf8("é");
}

void ValuesTest::fileCodePage_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QString>("text");
    // "hijklmnop" of an Access 97 file's first table rewritten as Windows 936 text of the same
    // length, as a Chinese system writes it (the header still says 1252).
    QTest::newRow("the header's code page") << "testV1997.mdb" << 0 << QString::fromUtf8("GBK±àÂëab");
    QTest::newRow("936") << "testV1997.mdb" << 936 << QString::fromUtf8("GBK编码ab");
    QTest::newRow("1252 asked for") << "testV1997.mdb" << 1252 << QString::fromUtf8("GBK±àÂëab");
    // Jet 4 text is Unicode: a code page changes nothing.
    QTest::newRow("Jet 4 takes no notice") << "testV2000.mdb" << 936 << QString("hijklmnop");
}

void ValuesTest::fileCodePage()
{
    QFETCH(QString, source);
    QFETCH(int, codePage);
    QFETCH(QString, text);
    QFile in(QDir(QStringLiteral(QUARVEL_CORPUS_DIR)).filePath(source));
    if (!in.open(QIODevice::ReadOnly))
        QSKIP("no corpus");
    QByteArray data = in.readAll();
    if (source == "testV1997.mdb") {
        const qsizetype at = data.indexOf("hijklmnop");
        QVERIFY(at > 0);
        QCOMPARE(data.indexOf("hijklmnop", at + 1), qsizetype(-1));
        data.replace(at, 9,
                     QByteArray("GBK\xB1\xE0\xC2\xEB"
                                "ab"));
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(source);
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(data), data.size());
    out.close();
    const auto db = Database::open(file.toStdString(), {}, codePage);
    QCOMPARE(db->info().codePage, 1252);
    QCOMPARE(db->info().textCodePage, source == "testV1997.mdb" && codePage ? codePage : 1252);
    RowReader reader(db->table("Table1"));
    Value v;
    reader.read(source == "testV1997.mdb" ? 1 : 0, 1, v); // the second row of one, the first of the other
    QCOMPARE(QString::fromUtf8(v.bytes.data(), qsizetype(v.bytes.size())), text);
    // A number that is no Windows code page of a Jet 3 file is refused, whatever the file.
    try {
        Database::open(file.toStdString(), {}, 1234);
        QFAIL("opened with code page 1234");
    } catch (const Error& e) {
        QCOMPARE(e.number, err::BadArgument);
        QCOMPARE(QString(e.what()),
                 QString("Unknown code page 1234: the code pages are 874, 932, 936, 949, 950 and 1250 to 1258."));
    }
}

void ValuesTest::codePages()
{
    QFETCH(int, codePage);
    QFETCH(QByteArray, stored);
    QFETCH(QString, text);
    Charset cs;
    // The code page has to be set before either conversion. Both must give the same text: decode
    // returns a string of its own, toUtf8 fills the caller's buffer and returns the length.
    cs.init(codePage);
    const auto* p = reinterpret_cast<const uint8_t*>(stored.constData());
    QCOMPARE(QString::fromStdString(cs.decode(p, size_t(stored.size()))), text);
    // Three bytes for each stored one can really be needed: the euro sign is the single byte 0x80
    // in 1252 and E2 82 AC in UTF-8.
    std::string out(size_t(3 * stored.size() + 4), '\0');
    out.resize(cs.toUtf8(p, size_t(stored.size()), out.data()));
    QCOMPARE(QString::fromStdString(out), text);
}

void ValuesTest::decimals_data()
{
    QTest::addColumn<bool>("negative");
    QTest::addColumn<int>("scale");
    // w0 is the lowest 32 bits of the unscaled number and w2 the highest. The scale is the number
    // of digits after the point.
    QTest::addColumn<quint32>("w0");
    QTest::addColumn<quint32>("w1");
    QTest::addColumn<quint32>("w2");
    QTest::addColumn<QString>("text");
    // 123400 with four decimals is 12.3400: trailing zeros stay, since the scale sets how many
    // digits are shown.
    QTest::newRow("negative with scale") << true << 4 << 123400u << 0u << 0u << "-12.3400";
    QTest::newRow("below one") << false << 3 << 5u << 0u << 0u << "0.005";
    // A zero loses its sign but keeps its two decimals.
    QTest::newRow("negative zero") << true << 2 << 0u << 0u << 0u << "0.00";
    QTest::newRow("whole") << false << 0 << 42u << 0u << 0u << "42";
    QTest::newRow("96-bit maximum") << false << 0 << 0xFFFFFFFFu << 0xFFFFFFFFu << 0xFFFFFFFFu
                                    << "79228162514264337593543950335";
    QTest::newRow("scale 28") << false << 28 << 1u << 0u << 0u << "0.0000000000000000000000000001";
    // w1 = 1 stands for 4294967296, and one decimal makes it 429496729.6. This shows that the
    // words are carried into each other.
    QTest::newRow("middle word") << true << 1 << 0u << 1u << 0u << "-429496729.6";
}

void ValuesTest::decimals()
{
    QFETCH(bool, negative);
    QFETCH(int, scale);
    QFETCH(quint32, w0);
    QFETCH(quint32, w1);
    QFETCH(quint32, w2);
    QFETCH(QString, text);
    Value v;
    v.kind = Value::Kind::Decimal;
    v.dec.negative = negative;
    v.dec.scale = uint8_t(scale);
    v.dec.words[0] = w0;
    v.dec.words[1] = w1;
    v.dec.words[2] = w2;
    QCOMPARE(QString::fromStdString(decimalToString(v)), text);
}

void ValuesTest::dates_data()
{
    QTest::addColumn<double>("days");
    QTest::addColumn<QString>("text");
    QTest::newRow("day zero") << 0.0 << "1899-12-30 00:00:00";
    // The whole part picks the day and the fraction counts forward within it, even below zero: -1
    // is 1899-12-29 and .25 is 06:00. Plain addition would give 18:00 on the 28th.
    QTest::newRow("before day zero keeps the time") << -1.25 << "1899-12-29 06:00:00";
    // By the same rule -0.5 is noon of day zero, the same moment as 0.5.
    QTest::newRow("half a day before") << -0.5 << "1899-12-30 12:00:00";
    QTest::newRow("1900-01-01 noon") << 2.5 << "1900-01-01 12:00:00";
    // The time is about 9 microseconds short of midnight. Rounding to whole seconds must carry
    // into the date, giving 36526, and not show 24:00:00.
    QTest::newRow("rounds up to midnight") << 36525.9999999999 << "2000-01-01 00:00:00";
    QTest::newRow("leap day") << 36585.0 << "2000-02-29 00:00:00";
    QTest::newRow("last day") << 2958465.99998843 << "9999-12-31 23:59:59";
    QTest::newRow("year 100") << -657434.0 << "0100-01-01 00:00:00";
    // 1100 is no leap year in the Gregorian rules, which are applied backwards here. The fraction
    // is just under one second and rounds to 1.
    QTest::newRow("1100 before Gregorian") << -292134.000011574 << "1100-02-28 00:00:01";
}

void ValuesTest::dates()
{
    QFETCH(double, days);
    QFETCH(QString, text);
    CivilTime p = dateParts(days);
    QCOMPARE(QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second),
             text);
}

void ValuesTest::extendedDates_data()
{
    // A value is 19 digits of days since 0001-01-01, a colon, 19 digits of 100 ns steps within the
    // day, then ":7" and a zero byte, 42 bytes in all. The length is passed because QByteArray
    // would otherwise stop at that zero.
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("text");
    QTest::newRow("first day") << QByteArray("0000000000000000000:0000000000000000000:7\0", 42)
                               << "0001-01-01 00:00:00.0000000";
    // 36611234567 steps are 3661.1234567 seconds, so 01:01:01 and the fraction.
    QTest::newRow("2023 with fraction") << QByteArray("0000000000000738520:0000000036611234567:7\0", 42)
                                        << "2023-01-01 01:01:01.1234567";
    QTest::newRow("last 100 ns of 9999") << QByteArray("0000000000003652058:0000000863999999999:7\0", 42)
                                         << "9999-12-31 23:59:59.9999999";
    QTest::newRow("year 1, late") << QByteArray("0000000000000000364:0000000000000000001:7\0", 42)
                                  << "0001-12-31 00:00:00.0000001";
    // No such value: an empty text.
    QTest::newRow("not digits") << QByteArray("garbage\x01", 8) << "";
    // Day 3652058 is 9999-12-31, so this is the first day too many.
    QTest::newRow("past 9999") << QByteArray("0000000000003652059:0000000000000000000:7\0", 42) << "";
    // 864000000000 steps are a full day; the largest time allowed is one less.
    QTest::newRow("a day of 86400 seconds") << QByteArray("0000000000000738520:0000000864000000000:7\0", 42) << "";
    QTest::newRow("cut short") << QByteArray("0000000000000738520:00000000366", 31) << "";
}

void ValuesTest::extendedDates()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, text);
    char out[48];
    int64_t ticks = -1;
    // Stays 0 when the value is refused, so the comparison sees an empty text and never reads the
    // unset buffer.
    size_t k = 0;
    if (parseExtDate(reinterpret_cast<const uint8_t*>(stored.constData()), size_t(stored.size()), ticks))
        k = formatExtDate(ticks, out);
    QCOMPARE(QString::fromLatin1(out, qsizetype(k)), text);
}

void ValuesTest::calendar_data()
{
    // Day counts from 1970-01-01; each day of a range must follow the one before it in the calendar.
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    QTest::newRow("every day of the years 1 to 9999")
        << qint64(daysFromCivil(1, 1, 1)) << qint64(daysFromCivil(9999, 12, 31));
    // Where the 32-bit arithmetic meets the general one, far before and after any stored date.
    constexpr qint64 shift = 719468 + 146097 * 82;
    // Adding shift to these days gives -800 to 800, and for the next row 2^30 - 800 to 2^30 + 800,
    // so each walk crosses its boundary in the middle.
    QTest::newRow("its first day") << -shift - 800 << -shift + 800;
    QTest::newRow("its last day") << (qint64(1) << 30) - shift - 800 << (qint64(1) << 30) - shift + 800;
}

void ValuesTest::calendar()
{
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    int y = 0, m = 0, d = 0;
    // The walk needs a starting date. Only the round trip checks this one; each later day is also
    // checked against the day before it.
    civilFromDays(first, y, m, d);
    QCOMPARE(daysFromCivil(y, unsigned(m), unsigned(d)), first);
    for (qint64 z = first + 1; z <= last; ++z) {
        // Worked out from the previous day before civilFromDays overwrites y, m and d. After
        // December 31, ed is 32, so the day becomes 1, the month goes from 13 to 1 and the year
        // goes up.
        int ey = y, em = m, ed = d + 1;
        if (ed > daysInMonth(ey, em)) {
            ed = 1;
            if (++em > 12) {
                em = 1;
                ++ey;
            }
        }
        civilFromDays(z, y, m, d);
        // A plain if, since the longest row walks over 3.6 million days: the message is built only
        // on a failure, and QFAIL then ends the row.
        if (y != ey || m != em || d != ed)
            QFAIL(qPrintable(QString::asprintf("day %lld: %d-%d-%d, expected %d-%d-%d", z, y, m, d, ey, em, ed)));
        if (daysFromCivil(y, unsigned(m), unsigned(d)) != z)
            QFAIL(qPrintable(QString::asprintf("day %lld: %d-%d-%d counts back differently", z, y, m, d)));
    }
}

// Makes a main without a GUI, so the tests run with no display. The moc include after it is needed
// because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(ValuesTest)
#include "tst_values.moc"
