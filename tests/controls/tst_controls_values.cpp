// SPDX-License-Identifier: MIT
// Conversions the controls share: fixed-point sizes, whole numbers from text, colour values.
#include "controls/Convert.h"
#include "controls/StdFont.h"
#include "controls/SystemColors.h"

#include "platform/Errors.h"
#include "platform/Fonts.h"

#include <QApplication>
#include <QTest>

using controls::Currency;

// Runs the shared conversions over tables of cases: text to and from Currency, text to whole
// numbers, font names and sizes, and colour values. For Currency and textToLong, refused texts
// have a table of their own, and each must throw platform::Error with the number in its row, so
// the kind of refusal is checked too. Those tests pass the locale in explicitly. The font and
// colour tests build their own StdFont or QPalette, so no test depends on what another left
// behind.
class TestValues : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each test row, failed ones included. The default locale belongs to
    // the whole process, so a change to it would otherwise reach the tests that follow.
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void fontNameStaysAsPicked_data();
    void fontNameStaysAsPicked();
    void currencyFromText_data();
    void currencyFromText();
    void currencyRefused_data();
    void currencyRefused();
    void currencyText_data();
    void currencyText();
    void textToLong_data();
    void textToLong();
    void textToLongRefused_data();
    void textToLongRefused();
    void textToInteger();
    void fontObject();
    void colours_data();
    void colours();
    void systemColoursFollowThePalette();
};

void TestValues::currencyFromText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qlonglong>("units");
    QTest::newRow("8") << "C"
                       << "8" << 80000LL;
    QTest::newRow("8.25") << "C"
                          << "8.25" << 82500LL;
    QTest::newRow("blanks") << "C"
                            << "  9.75 " << 97500LL;
    QTest::newRow("five places, down") << "C"
                                       << "8.12344" << 81234LL;
    // Units are ten-thousandths, so this is 81234.5 units, an exact tie, and goes to the even
    // 81234; 8.12355 is 81235.5 and goes to 81236.
    QTest::newRow("half to even, stays") << "C"
                                         << "8.12345" << 81234LL;
    QTest::newRow("half to even, up") << "C"
                                      << "8.12355" << 81236LL;
    // 81234.51 units is past the tie, so digits after the fifth place have to count: stopping at
    // the fifth would see a tie and give 81234.
    QTest::newRow("past half") << "C"
                               << "8.123451" << 81235LL;
    QTest::newRow("negative") << "C"
                              << "-1.5" << -15000LL;
    QTest::newRow("leading zeros") << "C"
                                   << "0008.5" << 85000LL;
    QTest::newRow("no whole part") << "C"
                                   << ".25" << 2500LL;
    QTest::newRow("comma locale") << "de_DE"
                                  << "8,25" << 82500LL;
    // German uses the point to group thousands, yet here it is read as a decimal point, giving
    // 8.25 and not 825.
    QTest::newRow("comma locale, point") << "de_DE"
                                         << "8.25" << 82500LL;
    QTest::newRow("hex") << "C"
                         << "&H10" << 160000LL;
}

void TestValues::currencyFromText()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(qlonglong, units);
    QCOMPARE(Currency::fromText(text, QLocale(locale)).units(), units);
}

void TestValues::currencyRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("number");
    QTest::newRow("empty") << "" << 13;
    QTest::newRow("blank") << "  " << 13;
    QTest::newRow("word") << "big" << 13;
    // Refused although general number parsers take it as 1000. Blanks are likewise accepted around
    // a number, but not inside it.
    QTest::newRow("exponent") << "1e3" << 13;
    QTest::newRow("two points") << "1.2.3" << 13;
    QTest::newRow("inner blank") << "8 .25" << 13;
    QTest::newRow("sign only") << "-" << 13;
    // 13 goes with text that is not a number, 6 with a number too large: these digits times 10000
    // are about 1.2e23, while a signed 64-bit count ends near 9.2e18.
    QTest::newRow("too many digits") << "12345678901234567890" << 6;
}

void TestValues::currencyRefused()
{
    QFETCH(QString, text);
    QFETCH(int, number);
    try {
        Currency::fromText(text, QLocale::c());
        // Reached only when nothing was thrown. Without it an accepted text would pass unnoticed,
        // as the other check sits in the catch.
        QFAIL("accepted");
    } catch (const platform::Error& e) {
        QCOMPARE(e.number(), number);
    }
}

void TestValues::currencyText_data()
{
    QTest::addColumn<qlonglong>("units");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 120000LL << "C"
                           << "12";
    QTest::newRow("8.25") << 82500LL << "C"
                          << "8.25";
    QTest::newRow("8.5") << 85000LL << "C"
                         << "8.5";
    QTest::newRow("four places") << 101234LL << "C"
                                 << "10.1234";
    // A single unit keeps the zeros in front of it, while zeros at the end are dropped: 85000
    // gives 8.5, and 120000 gives 12 with no separator.
    QTest::newRow("small") << 1LL << "C"
                           << "0.0001";
    QTest::newRow("negative") << -82500LL << "C"
                              << "-8.25";
    QTest::newRow("comma") << 82500LL << "de_DE"
                           << "8,25";
    QTest::newRow("comma, whole") << 80000LL << "de_DE"
                                  << "8";
}

void TestValues::currencyText()
{
    QFETCH(qlonglong, units);
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QCOMPARE(Currency::fromUnits(units).toText(QLocale(locale)), text);
}

void TestValues::textToLong_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    // 0x80000008 read as a signed 32-bit value is 2147483656 - 4294967296 = -2147483640, so the
    // decimal and the hex text of a system colour give the same bits.
    QTest::newRow("window text") << "-2147483640" << int(0x80000008);
    QTest::newRow("window") << "-2147483643" << int(0x80000005);
    QTest::newRow("hex system colour") << "&H80000008" << int(0x80000008);
    QTest::newRow("hex lower") << "&hff" << 255;
    QTest::newRow("blanks") << " 12 " << 12;
    QTest::newRow("plus") << "+7" << 7;
    QTest::newRow("2.5 to even") << "2.5" << 2;
    QTest::newRow("3.5 to even") << "3.5" << 4;
    QTest::newRow("-2.5") << "-2.5" << -2;
    QTest::newRow("2.51") << "2.51" << 3;
    QTest::newRow("largest") << "2147483647" << 2147483647;
    QTest::newRow("smallest") << "-2147483648" << int(0x80000000);
}

void TestValues::textToLong()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(controls::textToLong(text, QLocale::c()), value);
}

void TestValues::textToLongRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("number");
    QTest::newRow("empty") << "" << 13;
    QTest::newRow("word") << "red" << 13;
    // Nine hex digits are more than 32 bits hold, and that counts as bad text (13); a decimal out
    // of range is an overflow (6).
    QTest::newRow("hex too long") << "&H123456789" << 13;
    QTest::newRow("hex empty") << "&H" << 13;
    QTest::newRow("too big") << "2147483648" << 6;
    QTest::newRow("too small") << "-2147483649" << 6;
    QTest::newRow("far too big") << "99999999999999999999999" << 6;
}

void TestValues::textToLongRefused()
{
    QFETCH(QString, text);
    QFETCH(int, number);
    try {
        controls::textToLong(text, QLocale::c());
        QFAIL("accepted");
    } catch (const platform::Error& e) {
        QCOMPARE(e.number(), number);
    }
}

void TestValues::textToInteger()
{
    QCOMPARE(controls::textToInteger("14"), int16_t(14));
    QCOMPARE(controls::textToInteger("-32768"), int16_t(-32768));
    // One past the largest 16-bit value; it has to throw, not wrap round to -32768.
    QVERIFY_THROWS_EXCEPTION(platform::Error, controls::textToInteger("32768"));
    QVERIFY_THROWS_EXCEPTION(platform::Error, controls::textToInteger(""));
}

// The grid's font keeps the name it was given (and saves it so); a designed face that is not
// installed draws with its stand-in, any other name as it is.
void TestValues::fontNameStaysAsPicked_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("designed Tahoma") << "Tahoma";
    QTest::newRow("designed Arial") << "Arial";
    QTest::newRow("picked in Options") << "DejaVu Serif";
    QTest::newRow("not installed") << "No Such Face 1234";
}

void TestValues::fontNameStaysAsPicked()
{
    QFETCH(QString, name);
    controls::StdFont font;
    font.setName(name);
    QCOMPARE(font.Name(), name);
    QCOMPARE(font.toQFont().family(), platform::fonts::face(name));
    if (platform::fonts::standIns(name).isEmpty())
        QCOMPARE(font.toQFont().family(), name);
}

void TestValues::fontObject()
{
    controls::StdFont font;
    QCOMPARE(font.Name(), QString("Tahoma"));
    QCOMPARE(font.Size(), 8.25);
    int changes = 0;
    connect(&font, &controls::StdFont::Changed, this, [&] { ++changes; });
    font.setSize(QString("14.25"));
    font.setBold(true);
    font.setItalic(true);
    font.setName("DejaVu Serif");
    // One Changed for each of the four setters above. The signal is delivered directly within the
    // setter, so the count is complete here.
    QCOMPARE(changes, 4);
    QCOMPARE(font.toQFont().pointSizeF(), 14.25);
    QVERIFY(font.toQFont().bold() && font.toQFont().italic());
    // Refused values change nothing.
    for (const char* bad : {"", "x", "0", "-1", "2160.0001"})
        QVERIFY_THROWS_EXCEPTION(platform::Error, font.setSize(QString(bad)));
    QVERIFY_THROWS_EXCEPTION(platform::Error, font.setName(""));
    QCOMPARE(font.Size(), 14.25);
    QCOMPARE(font.Name(), QString("DejaVu Serif"));
    // Still 4: a setter that refuses its value must throw without emitting Changed.
    QCOMPARE(changes, 4);
    // The upper limit is inclusive: 2160 is taken, where 2160.0001 was refused above.
    font.setSize(2160.0);
    QCOMPARE(font.Size(), 2160.0);
}

void TestValues::colours_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QColor>("colour"); // ordinary ones only
    QTest::newRow("black") << 0 << true << QColor(0, 0, 0);
    // Red sits in the low byte and blue in the third, the reverse of the usual RRGGBB hex order,
    // so 255 is red and 0xFF0000 is blue.
    QTest::newRow("red") << 255 << true << QColor(255, 0, 0);
    QTest::newRow("green") << 0xFF00 << true << QColor(0, 255, 0);
    QTest::newRow("blue") << 0xFF0000 << true << QColor(0, 0, 255);
    QTest::newRow("light grey") << 0xC0C0C0 << true << QColor(0xC0, 0xC0, 0xC0);
    QTest::newRow("top byte set") << 0x01000000 << false << QColor();
    QTest::newRow("window text") << int(0x80000008) << true << QColor();
    QTest::newRow("info background") << int(0x80000018) << true << QColor();
    QTest::newRow("unknown index") << int(0x80000040) << false << QColor();
    // The low byte is a known index, 8, but a bit above it is set as well. A check that masked out
    // the index alone would accept this value.
    QTest::newRow("bits beside the index") << int(0x80010008) << false << QColor();
}

void TestValues::colours()
{
    QFETCH(int, value);
    QFETCH(bool, valid);
    QFETCH(QColor, colour);
    QCOMPARE(controls::isValidColorValue(value), valid);
    QCOMPARE(controls::resolveColor(value).has_value(), valid);
    // An invalid QColor in the row means there is no fixed colour to compare: system colours come
    // from the palette, and refused values have none.
    if (colour.isValid())
        QCOMPARE(*controls::resolveColor(value), colour);
}

void TestValues::systemColoursFollowThePalette()
{
    int count = 0;
    const controls::SystemColorEntry* table = controls::systemColorTable(&count);
    QCOMPARE(count, 25);
    QPalette pal;
    pal.setColor(QPalette::Active, QPalette::Text, QColor(1, 2, 3));
    pal.setColor(QPalette::Active, QPalette::Base, QColor(4, 5, 6));
    QCOMPARE(*controls::resolveColor(controls::SysWindowText, &pal), QColor(1, 2, 3));
    QCOMPARE(*controls::resolveColor(controls::SysWindow, &pal), QColor(4, 5, 6));
    for (int i = 0; i < count; ++i) {
        // An entry's place in the table is its index. Setting the top bit on that index gives the
        // colour value, such as 0x80000008 for 8.
        QCOMPARE(table[i].index, i);
        QVERIFY(controls::resolveColor(int32_t(0x80000000u | uint32_t(i)), &pal).has_value());
    }
}

// Fonts and palettes need a GUI application, which QTEST_MAIN creates before the tests run.
QTEST_MAIN(TestValues)
#include "tst_controls_values.moc"
