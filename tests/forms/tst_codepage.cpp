// SPDX-License-Identifier: MIT
// `quarvel --codepage N FILE`: the option taken from the command line, and a Jet 3 file written
// on a Chinese system shown in its own code page.
#include "CommandLine.h"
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
    QTest::addColumn<QString>("file");
    QTest::newRow("none") << QStringList{"a.mdb"} << 0 << ""
                          << "a.mdb";
    QTest::newRow("before the file") << QStringList{"--codepage", "936", "a.mdb"} << 936 << ""
                                     << "a.mdb";
    QTest::newRow("after the file") << QStringList{"a.mdb", "--codepage=1251"} << 1251 << ""
                                    << "a.mdb";
    QTest::newRow("a file named like it after --") << QStringList{"--", "--codepage"} << 0 << ""
                                                   << "--codepage";
    QTest::newRow("unknown number") << QStringList{"--codepage", "1234", "a.mdb"} << 0
                                    << "unknown code page '1234' (874, 932, 936, 949, 950 or 1250 to 1258)"
                                    << "";
    QTest::newRow("no number") << QStringList{"--codepage=cp936"} << 0
                               << "unknown code page 'cp936' (874, 932, 936, 949, 950 or 1250 to 1258)"
                               << "";
    QTest::newRow("no value") << QStringList{"a.mdb", "--codepage"} << 0 << "option '--codepage' needs a value"
                              << "";
}

void CodePageTest::option()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, codePage);
    QFETCH(QString, error);
    QFETCH(QString, file);
    const CommandLine line = ParseCommandLine(arguments);
    QCOMPARE(line.error, error);
    QCOMPARE(line.action, error.isEmpty() ? CommandLine::Action::Run : CommandLine::Action::Refuse);
    if (error.isEmpty()) {
        QCOMPARE(line.codePage, codePage);
        QCOMPARE(line.file, file);
    }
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
