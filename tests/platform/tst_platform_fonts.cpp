// SPDX-License-Identifier: MIT
// The faces chosen for the designed ones: installed and named (never what an alias of the
// machine resolves to), the printout's fixed-pitch and bold, the user's own choice kept; and
// the cells a character takes in the fixed-pitch listing.
#include "platform/Fonts.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLocale>
#include <QtTest>

namespace {

// The family Qt draws with, without the "[foundry]" it adds where two foundries make it.
QString drawnFamily(const QFont& font)
{
    const QString family = QFontInfo(font).family();
    const qsizetype bracket = family.indexOf(QLatin1String(" ["));
    return bracket < 0 ? family : family.left(bracket);
}

} // namespace

class TestFonts : public QObject {
    Q_OBJECT
private slots:
    void designedFacesAreInstalledStandIns_data();
    void designedFacesAreInstalledStandIns();
    void otherNamesStayAsGiven_data();
    void otherNamesStayAsGiven();
    void printFaceIsFixedScalableAndBold();
    void winesTahomaIsRegistered();
    void controlAndCaptionFonts();
    void cells_data();
    void cells();
};

void TestFonts::designedFacesAreInstalledStandIns_data()
{
    QTest::addColumn<QString>("designed");
    for (const char* name : {"Tahoma", "Arial", "Courier", "Courier New", "MS Sans Serif", "tahoma"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestFonts::designedFacesAreInstalledStandIns()
{
    QFETCH(QString, designed);
    const QString face = platform::fonts::face(designed);
    const QStringList list = platform::fonts::standIns(designed);
    QVERIFY2(list.contains(face), qPrintable(face + " not in " + list.join(", ")));
    QVERIFY2(QFontDatabase::hasFamily(face), qPrintable(face));
    // What Qt draws is that face, not another one fontconfig matched for the name.
    QCOMPARE(drawnFamily(QFont(face)), face);
    // The same under another locale: the choice does not go through the locale's aliases.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    QCOMPARE(platform::fonts::face(designed), face);
    QLocale::setDefault(QLocale::c());
}

void TestFonts::otherNamesStayAsGiven_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("installed") << QStringLiteral("DejaVu Serif");
    QTest::newRow("not installed") << QStringLiteral("No Such Face 1234");
    QTest::newRow("empty") << QString();
}

void TestFonts::otherNamesStayAsGiven()
{
    QFETCH(QString, name);
    QCOMPARE(platform::fonts::face(name), name);
    QVERIFY(platform::fonts::standIns(name).isEmpty());
}

void TestFonts::printFaceIsFixedScalableAndBold()
{
    const QString face = platform::fonts::printFace();
    QVERIFY2(QFontDatabase::isFixedPitch(face), qPrintable(face));
    QVERIFY2(QFontDatabase::isSmoothlyScalable(face), qPrintable(face));
    QFont bold(face);
    bold.setBold(true);
    const QFontInfo info(bold);
    QCOMPARE(drawnFamily(bold), face);
    QVERIFY2(info.bold(), qPrintable(face));
    QVERIFY2(info.fixedPitch(), qPrintable(face));
    // Bold and regular glyphs are as wide: the columns hold in bold.
    QFont regular(face);
    QCOMPARE(QFontMetricsF(bold).horizontalAdvance(QStringLiteral("MMMMiiii")),
             QFontMetricsF(regular).horizontalAdvance(QStringLiteral("MMMMiiii")));
}

void TestFonts::winesTahomaIsRegistered()
{
    if (!QFileInfo::exists(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf")))
        QSKIP("fonts-wine is not installed");
    QCOMPARE(platform::fonts::face(QStringLiteral("Tahoma")), QStringLiteral("Tahoma"));
    QVERIFY(QFontDatabase::families().contains(QStringLiteral("Tahoma")));
    QFont bold(QStringLiteral("Tahoma"));
    bold.setBold(true);
    QVERIFY(QFontInfo(bold).bold());
}

void TestFonts::controlAndCaptionFonts()
{
    const QFont controls = platform::fonts::controlFont();
    QCOMPARE(controls.family(), platform::fonts::face(QStringLiteral("Tahoma")));
    QCOMPARE(controls.pointSizeF(), 8.25);
    QVERIFY(!controls.bold());
    const QFont captions = platform::fonts::captionFont();
    QCOMPARE(captions.family(), platform::fonts::face(QStringLiteral("Arial")));
    QCOMPARE(captions.pointSizeF(), 8.25);
    QVERIFY(captions.bold());
}

void TestFonts::cells_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::newRow("latin") << QStringLiteral("abc") << 3;
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("kanji") << QString::fromUtf8("漢字") << 4;
    QTest::newRow("kana and latin") << QString::fromUtf8("カナa") << 5;
    QTest::newRow("hangul") << QString::fromUtf8("한국") << 4;
    QTest::newRow("fullwidth") << QString::fromUtf8("ＡＢ") << 4;
    QTest::newRow("halfwidth katakana") << QString::fromUtf8("ｶﾅ") << 2;
    QTest::newRow("combining acute") << QString::fromUtf8("e\u0301") << 1;
    QTest::newRow("zero width space") << QString::fromUtf8("a\u200Bb") << 2;
    QTest::newRow("box drawing") << QString::fromUtf8("─│█") << 3;
    QTest::newRow("emoji (surrogate pair)") << QString::fromUtf8("\xF0\x9F\x98\x80") << 2;
    QTest::newRow("CJK extension B") << QString::fromUtf8("\xF0\xA0\x80\x80") << 2;
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << 1;
}

void TestFonts::cells()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QCOMPARE(platform::fonts::cells(text), count);
}

QTEST_MAIN(TestFonts)
#include "tst_platform_fonts.moc"
