// SPDX-License-Identifier: MIT
// The settings store: where the file lives, what comes back, what the defaults are.
#include "platform/App.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "platform/testing/Doubles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace platform;

// Checks the settings store from outside: it saves texts by application, section and key, reads
// them back, and in places inspects or plants the INI file itself. Qt Test runs the private slots
// in the order declared here, and a slot ending in `_data` supplies the rows for the slot named
// without that ending. The tests share the folder named by XDG_CONFIG_HOME and stay apart by
// saving under different application names, so a new test needs a name of its own. One test
// compares the in-memory double with the file store, so that code tested against the double meets
// the same answers.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void applicationNameIsTheExecutablesBaseName();
    void fileLivesInTheConfigFolder();
    void roundTrip_data();
    void roundTrip();
    void missingKeysGiveTheDefault();
    void readingCreatesNoFile();
    void applicationsAreKeptApart();
    void handEditedListReadsAsText();
    void unwritableStoreThrows();
    void strayLineKeepsTheRest_data();
    void strayLineKeepsTheRest();
    void freeFunctionsUseTheInstalledStore();
    void memoryDoubleAnswersLikeTheFileStore_data();
    void memoryDoubleAnswersLikeTheFileStore();
};

void TestSettings::applicationNameIsTheExecutablesBaseName()
{
    // This ties the test to its build target: the executable must be called tst_platform_settings,
    // and the expected name carries no extension.
    QCOMPARE(appExeName(), QStringLiteral("tst_platform_settings"));
    QCOMPARE(appPath(), QDir::cleanPath(QCoreApplication::applicationDirPath()));
}

void TestSettings::fileLivesInTheConfigFolder()
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // Without this check an empty variable would turn the expected path into "/quarvel.ini", and
    // the comparison below would fail for a reason that is hard to see.
    QVERIFY2(!config.isEmpty(), "the test runs with a configuration folder of its own");
    QCOMPARE(IniSettings::filePath(QStringLiteral("quarvel")), config + QStringLiteral("/quarvel.ini"));

    IniSettings store;
    store.SaveSetting(QStringLiteral("loc"), QStringLiteral("Setting"), QStringLiteral("GridStyle"),
                      QStringLiteral("4"));
    // The file is read as raw text, not through the store, so the section header and the plain
    // `GridStyle=4` line are checked as another INI reader would find them.
    QFile file(config + QStringLiteral("/loc.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(text.contains(QStringLiteral("[Setting]")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("GridStyle=4")), qPrintable(text));
}

void TestSettings::roundTrip_data()
{
    // Most rows hold characters with a meaning in INI files, such as commas, quotes, brackets,
    // semicolons and backslashes, or blanks at an end that a parser might trim. Each must come
    // back unchanged as one text.
    QTest::addColumn<QString>("value");
    QTest::newRow("system colour") << QStringLiteral("-2147483640");
    QTest::newRow("whole number") << QStringLiteral("255");
    QTest::newRow("point decimal") << QStringLiteral("8.25");
    QTest::newRow("comma decimal") << QStringLiteral("8,25");
    QTest::newRow("face with blank") << QStringLiteral("Courier New");
    QTest::newRow("leading blank") << QStringLiteral(" 1");
    QTest::newRow("trailing blank") << QStringLiteral("1 ");
    // A null QString equals an empty one in QCOMPARE, so this row asks for empty text rather than
    // the default, and does not ask whether the result is null.
    QTest::newRow("empty") << QString();
    QTest::newRow("comma list") << QStringLiteral("a, b,c");
    QTest::newRow("equals sign") << QStringLiteral("x=y");
    QTest::newRow("section lookalike") << QStringLiteral("[Other]");
    QTest::newRow("semicolon") << QStringLiteral("a;b");
    QTest::newRow("hash") << QStringLiteral("#3");
    QTest::newRow("quotes") << QStringLiteral("say \"hi\"");
    QTest::newRow("backslash") << QStringLiteral("C:\\data\\x");
    QTest::newRow("accents") << QStringLiteral("Fran\u00e7ais \u00fc\u00df");
    QTest::newRow("line break") << QStringLiteral("a\r\nb");
    QTest::newRow("true word") << QStringLiteral("true");
    // QSettings writes typed values in the form `@Variant(...)`, so a text that merely looks like
    // one must not be decoded on the way back.
    QTest::newRow("at value") << QStringLiteral("@Variant(x)");
}

void TestSettings::roundTrip()
{
    QFETCH(QString, value);
    IniSettings store;
    const QString app = QStringLiteral("roundtrip");
    store.SaveSetting(app, QStringLiteral("Setting"), QStringLiteral("Key"), value);
    // A second object does the reading, so a value that was only held inside `store` would not
    // pass.
    IniSettings fresh;
    QCOMPARE(fresh.GetSetting(app, QStringLiteral("Setting"), QStringLiteral("Key"), QStringLiteral("default")), value);
    // Writing again replaces the value.
    store.SaveSetting(app, QStringLiteral("Setting"), QStringLiteral("Key"), QStringLiteral("next"));
    // `fresh` has already read the old value, so this also requires it to see a write made later
    // through another object.
    QCOMPARE(fresh.GetSetting(app, QStringLiteral("Setting"), QStringLiteral("Key")), QStringLiteral("next"));
}

void TestSettings::missingKeysGiveTheDefault()
{
    IniSettings store;
    const QString app = QStringLiteral("defaults");
    // One saved key makes the file and its section exist, so the lookups below miss on the key or
    // on the section, not on the whole file.
    store.SaveSetting(app, QStringLiteral("Setting"), QStringLiteral("ForeColor"), QStringLiteral("255"));
    QCOMPARE(
        store.GetSetting(app, QStringLiteral("Setting"), QStringLiteral("BackColor"), QStringLiteral("-2147483643")),
        QStringLiteral("-2147483643"));
    // ForeColor does exist under Setting. Getting "7" here shows that the section takes part in
    // the lookup.
    QCOMPARE(store.GetSetting(app, QStringLiteral("Other"), QStringLiteral("ForeColor"), QStringLiteral("7")),
             QStringLiteral("7"));
    // With no default argument, a missing key reads as empty text.
    QCOMPARE(store.GetSetting(app, QStringLiteral("Setting"), QStringLiteral("Nothing")), QString());
    // A key stored as empty text is not missing.
    store.SaveSetting(app, QStringLiteral("Setting"), QStringLiteral("FontStyle"), QString());
    QCOMPARE(store.GetSetting(app, QStringLiteral("Setting"), QStringLiteral("FontStyle"), QStringLiteral("0")),
             QString());
}

void TestSettings::readingCreatesNoFile()
{
    IniSettings store;
    const QString app = QStringLiteral("neverwritten");
    QCOMPARE(store.GetSetting(app, QStringLiteral("Setting"), QStringLiteral("FontName"), QStringLiteral("Tahoma")),
             QStringLiteral("Tahoma"));
    // The check after the read holds only if nothing else has saved under this application name in
    // the same configuration folder.
    QVERIFY(!QFileInfo::exists(IniSettings::filePath(app)));
}

void TestSettings::applicationsAreKeptApart()
{
    IniSettings store;
    store.SaveSetting(QStringLiteral("quarvel"), QStringLiteral("Setting"), QStringLiteral("FontName"),
                      QStringLiteral("Arial"));
    // "quarvel2" begins with "quarvel", so a lookup that matched by prefix would return Arial
    // instead of the default.
    QCOMPARE(store.GetSetting(QStringLiteral("quarvel2"), QStringLiteral("Setting"), QStringLiteral("FontName"),
                              QStringLiteral("Tahoma")),
             QStringLiteral("Tahoma"));
    QCOMPARE(store.GetSetting(QStringLiteral("quarvel"), QStringLiteral("Setting"), QStringLiteral("FontName"),
                              QStringLiteral("Tahoma")),
             QStringLiteral("Arial"));
}

void TestSettings::handEditedListReadsAsText()
{
    const QString app = QStringLiteral("handedited");
    QFile file(IniSettings::filePath(app));
    // QFile creates no folders, so the configuration folder must exist by now. Truncate drops what
    // an earlier run left.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[Setting]\nFontName=Courier New, Bold\nFontSize=9.75\nZoom=8,25\n");
    // Closing flushes the buffered bytes; until then the store could read an incomplete file.
    file.close();
    IniSettings store;
    // The value is unquoted and holds a comma. It must come back as one text, with the blank after
    // the comma kept, and not as a list.
    QCOMPARE(store.GetSetting(app, QStringLiteral("Setting"), QStringLiteral("FontName")),
             QStringLiteral("Courier New, Bold"));
    QCOMPARE(store.GetSetting(app, QStringLiteral("Setting"), QStringLiteral("FontSize")), QStringLiteral("9.75"));
    // A fraction written by hand with a decimal comma stays one number.
    QCOMPARE(store.GetSetting(app, QStringLiteral("Setting"), QStringLiteral("Zoom")), QStringLiteral("8,25"));
}

void TestSettings::unwritableStoreThrows()
{
    // A folder where the file should be: the write cannot succeed, whoever runs the test.
    const QString app = QStringLiteral("blocked");
    QVERIFY(QDir().mkpath(IniSettings::filePath(app)));
    IniSettings store;
    // The flag is needed because a save that returns normally skips the catch block and would
    // otherwise pass unnoticed.
    bool thrown = false;
    try {
        store.SaveSetting(app, QStringLiteral("Setting"), QStringLiteral("GridStyle"), QStringLiteral("3"));
    } catch (const Error& e) {
        thrown = true;
        QVERIFY(e.number() != 0);
        QVERIFY(!e.description().isEmpty());
    }
    QVERIFY(thrown);
    // Reading from the same blocked path does not throw: the caller gets its default.
    QCOMPARE(store.GetSetting(app, QStringLiteral("Setting"), QStringLiteral("GridStyle"), QStringLiteral("d")),
             QStringLiteral("d"));
}

void TestSettings::strayLineKeepsTheRest_data()
{
    // The rows differ only in where the stray line stands. All hold the same three good settings,
    // so one test body can check them all.
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("a line of text") << QByteArray(
        "[Setting]\nForeColor=255\nthis line is junk\nBackColor=65280\nFontName=Arial\n");
    QTest::newRow("at the top") << QByteArray(
        "junk before any group\n[Setting]\nForeColor=255\nBackColor=65280\nFontName=Arial\n");
    QTest::newRow("in another group") << QByteArray(
        "[Other]\nx\n[Setting]\nForeColor=255\nBackColor=65280\nFontName=Arial\n");
}

void TestSettings::strayLineKeepsTheRest()
{
    // A line that is no setting: what can be read is read, every write succeeds and keeps the other
    // values, and the file reads cleanly afterwards.
    QFETCH(QByteArray, content);
    const QString app = QStringLiteral("strayline");
    {
        // The inner block ends the life of `file`, which closes and flushes it before the store
        // opens the same path.
        QFile file(IniSettings::filePath(app));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    const QString s = QStringLiteral("Setting");
    IniSettings store;
    // In the first row BackColor comes after the stray line, so the reader has to carry on past
    // it.
    QCOMPARE(store.GetSetting(app, s, QStringLiteral("BackColor")), QStringLiteral("65280"));
    // The first save replaces a key and the second adds one. Saving twice also shows that the
    // first save left a file that can be written again.
    store.SaveSetting(app, s, QStringLiteral("ForeColor"), QStringLiteral("128"));
    store.SaveSetting(app, s, QStringLiteral("GridStyle"), QStringLiteral("6"));
    IniSettings fresh;
    QCOMPARE(fresh.GetSetting(app, s, QStringLiteral("ForeColor")), QStringLiteral("128"));
    QCOMPARE(fresh.GetSetting(app, s, QStringLiteral("GridStyle")), QStringLiteral("6"));
    QCOMPARE(fresh.GetSetting(app, s, QStringLiteral("BackColor")), QStringLiteral("65280"));
    QCOMPARE(fresh.GetSetting(app, s, QStringLiteral("FontName")), QStringLiteral("Arial"));
    // The rows share one file name. If a check fails earlier this line is not reached, but the
    // next row truncates the file anyway.
    QFile::remove(IniSettings::filePath(app));
}

void TestSettings::freeFunctionsUseTheInstalledStore()
{
    SaveSetting(QStringLiteral("free"), QStringLiteral("Setting"), QStringLiteral("GridStyle"), QStringLiteral("6"));
    // No store is passed or installed in this test, so finding the file at the IniSettings path
    // shows which store the free functions use by default.
    QVERIFY(QFileInfo::exists(IniSettings::filePath(QStringLiteral("free"))));
    QCOMPARE(
        GetSetting(QStringLiteral("free"), QStringLiteral("Setting"), QStringLiteral("GridStyle"), QStringLiteral("3")),
        QStringLiteral("6"));
}

void TestSettings::memoryDoubleAnswersLikeTheFileStore_data()
{
    // The save always uses agree, Setting and FontName; the columns give the names used for
    // reading. No row states whether a change of case should match, only that both stores must
    // agree on it.
    QTest::addColumn<QString>("readApp");
    QTest::addColumn<QString>("readSection");
    QTest::addColumn<QString>("readKey");
    QTest::newRow("same names") << "agree"
                                << "Setting"
                                << "FontName";
    QTest::newRow("key in other case") << "agree"
                                       << "Setting"
                                       << "fontname";
    QTest::newRow("section in other case") << "agree"
                                           << "setting"
                                           << "FontName";
    QTest::newRow("application in other case") << "Agree"
                                               << "Setting"
                                               << "FontName";
    QTest::newRow("other key") << "agree"
                               << "Setting"
                               << "FontSize";
}

void TestSettings::memoryDoubleAnswersLikeTheFileStore()
{
    QFETCH(QString, readApp);
    QFETCH(QString, readSection);
    QFETCH(QString, readKey);
    IniSettings file;
    testing::MemorySettings memory;
    // The casts give both list elements the type ISettings*, without which the braced list has no
    // single element type and the loop does not compile.
    for (ISettings* s : {static_cast<ISettings*>(&file), static_cast<ISettings*>(&memory)})
        s->SaveSetting(QStringLiteral("agree"), QStringLiteral("Setting"), QStringLiteral("FontName"),
                       QStringLiteral("Arial"));
    QCOMPARE(memory.GetSetting(readApp, readSection, readKey, QStringLiteral("dflt")),
             file.GetSetting(readApp, readSection, readKey, QStringLiteral("dflt")));
    // The double logs one save from the loop and one read from the comparison, in that order. For
    // a read, the logged value is the default that was passed in, whatever was returned.
    QCOMPARE(memory.calls.size(), size_t(2));
    QVERIFY(memory.calls[0].save);
    QCOMPARE(memory.calls[1].value, QStringLiteral("dflt"));
}

// The macro supplies main and creates the application object before the tests run;
// applicationDirPath, used in the first test, needs that object.
QTEST_MAIN(TestSettings)
#include "tst_platform_settings.moc"
