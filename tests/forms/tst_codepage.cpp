// SPDX-License-Identifier: MIT
// `quarvel --codepage N FILE`: the option taken from the command line, and a Jet 3 file written
// on a Chinese system shown in its own code page.
#include "CodePageOption.h"
#include "forms/tst_browse_fixture.h"

#include <QtTest>

using namespace browse;

class CodePageTest : public QObject {
    Q_OBJECT
private slots:
    void option_data();
    void option();
    void window();
};

void CodePageTest::option_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("left");
    const QStringList none;
    QTest::newRow("none") << QStringList{"quarvel", "a.mdb"} << 0 << "" << QStringList{"quarvel", "a.mdb"};
    QTest::newRow("before the file") << QStringList{"quarvel", "--codepage", "936", "a.mdb"} << 936 << ""
                                     << QStringList{"quarvel", "a.mdb"};
    QTest::newRow("after the file") << QStringList{"quarvel", "a.mdb", "--codepage=1251"} << 1251 << ""
                                    << QStringList{"quarvel", "a.mdb"};
    QTest::newRow("a file named like it after --")
        << QStringList{"quarvel", "--", "--codepage"} << 0 << "" << QStringList{"quarvel", "--", "--codepage"};
    QTest::newRow("unknown number") << QStringList{"quarvel", "--codepage", "1234", "a.mdb"} << 0
                                    << "unknown code page '1234' (874, 932, 936, 949, 950 or 1250 to 1258)" << none;
    QTest::newRow("no number") << QStringList{"quarvel", "--codepage=cp936"} << 0
                               << "unknown code page 'cp936' (874, 932, 936, 949, 950 or 1250 to 1258)" << none;
    QTest::newRow("no value") << QStringList{"quarvel", "--codepage"} << 0 << "'--codepage' needs a code page number"
                              << none;
}

void CodePageTest::option()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, codePage);
    QFETCH(QString, error);
    QFETCH(QStringList, left);
    const CodePageOption o = TakeCodePageOption(arguments);
    QCOMPARE(o.codePage, codePage);
    QCOMPARE(o.error, error);
    if (error.isEmpty())
        QCOMPARE(arguments, left);
}

void CodePageTest::window()
{
    // An Access 97 file whose "hijklmnop" is rewritten as Windows 936 text (its header says 1252).
    QByteArray data = fileBytes(corpus("testV1997.mdb"));
    if (data.isEmpty())
        QSKIP("no corpus");
    const qsizetype at = data.indexOf("hijklmnop");
    QVERIFY(at > 0);
    data.replace(at, 9,
                 QByteArray("GBK\xB1\xE0\xC2\xEB"
                            "ab"));
    const QString file = files().path("chinese97.mdb");
    QVERIFY(writeAll(file, data));
    for (const int codePage : {0, 936}) {
        BrowseFixture f;
        f.menu->setCodePage(codePage);
        f.open(file);
        QVERIFY2(f.messages().isEmpty(), qPrintable(f.messages().join('\n')));
        f.click("Table1");
        auto* model = f.menu->datGrid->gridModel();
        QCOMPARE(model->data(model->index(1, 1), Qt::DisplayRole).toString(),
                 QString::fromUtf8(codePage ? "GBK编码ab" : "GBK±àÂëab"));
    }
}

QTEST_MAIN(CodePageTest)
#include "tst_codepage.moc"
