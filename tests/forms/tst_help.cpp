// SPDX-License-Identifier: MIT
// Help topics: the context number, the path and the calling window from each
// place that opens help, F1 in each window, and the help file itself.
#include "mdlHelp.h"
#include "frmAbout.h"

#include "platform/Help.h"
#include "platform/testing/Doubles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

using platform::testing::ScopedDoubles;

// Checks the help code at two levels. The tests that open a topic by call or by F1 install
// ScopedDoubles first, so each request is recorded in helpViewer.calls and its context number,
// path and caller can be compared. The path lookup is tested on its own against a temporary folder
// tree. The remaining tests load the built help file into a real HelpWindow and read its text or
// message, so they need that file to exist in the build tree. Tests with a _data partner run once
// per row.
class tst_help : public QObject {
    Q_OBJECT

private slots:
    void showHelpTopic_data();
    void showHelpTopic();
    void pathIsTheProgramsFolderFromAnyCurrentFolder();
    void installedLayoutFindsTheDataFolder_data();
    void installedLayoutFindsTheDataFolder();
    void f1OpensTheWindowsTopic_data();
    void f1OpensTheWindowsTopic();
    void f1WithoutBindingOpensNothing();
    void helpFileHasEveryTopic_data();
    void helpFileHasEveryTopic();
    void helpFileMissingTopicAndFile();
    void supportTopicNamesTheSettingsFile();
};

namespace {

// The expected path is worked out here from the executable's folder, independently of mdlHelp.
// cleanPath matters because QCOMPARE compares the strings exactly, so a stray "./" or doubled
// slash would fail.
QString ProgramHelpPath()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath()) + QStringLiteral("/quarvel.hlp");
}

// QUARVEL_BINARY_DIR has to be defined by the build as a quoted string, since it is joined to the
// literal beside it at compile time.
QString BuiltHelpFile() { return QStringLiteral(QUARVEL_BINARY_DIR "/bin/quarvel.hlp"); }

} // namespace

void tst_help::showHelpTopic_data()
{
    QTest::addColumn<int>("context");
    QTest::newRow("main window") << 10;
    QTest::newRow("find") << 20;
    QTest::newRow("options") << 30;
    QTest::newRow("technical support") << 40;
}

void tst_help::showHelpTopic()
{
    QFETCH(int, context);
    ScopedDoubles fakes;
    mdlHelp::ShowHelpTopic(QStringLiteral("quarvel.hlp"), int16_t(context));
    // A failed QCOMPARE returns from the test, so calls[0] below is not reached when nothing was
    // recorded.
    QCOMPARE(fakes.helpViewer.calls.size(), size_t(1));
    QCOMPARE(fakes.helpViewer.calls[0].contextNumber, context);
    QCOMPARE(fakes.helpViewer.calls[0].helpFilePath, ProgramHelpPath());
    QCOMPARE(fakes.helpViewer.calls[0].callerWindow, mdlHelp::MainWindow());
}

void tst_help::pathIsTheProgramsFolderFromAnyCurrentFolder()
{
    ScopedDoubles fakes;
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    mdlHelp::ShowHelpTopic(QStringLiteral("quarvel.hlp"), 10);
    // The old folder is restored before the comparisons: a failing one returns at once and would
    // leave later tests running in a temporary folder that is deleted with `elsewhere`.
    QDir::setCurrent(before);
    QCOMPARE(fakes.helpViewer.calls.at(0).helpFilePath, ProgramHelpPath());
    QVERIFY(!fakes.helpViewer.calls.at(0).helpFilePath.startsWith(elsewhere.path()));
}

// In the build tree the help file is beside the program; installed, it is in the data folder
// (bin/../share/quarvel). The one beside the program wins; with neither, the path beside the
// program goes to the help window, which reports it missing.
void tst_help::installedLayoutFindsTheDataFolder_data()
{
    QTest::addColumn<bool>("beside");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("expected"); // relative to the prefix
    QTest::newRow("build tree") << true << false << "bin/quarvel.hlp";
    QTest::newRow("installed") << false << true << "share/quarvel/quarvel.hlp";
    QTest::newRow("both") << true << true << "bin/quarvel.hlp";
    QTest::newRow("neither") << false << false << "bin/quarvel.hlp";
}

void tst_help::installedLayoutFindsTheDataFolder()
{
    QFETCH(bool, beside);
    QFETCH(bool, installed);
    QFETCH(QString, expected);
    QTemporaryDir prefix;
    // Both folders exist in every row, so only the presence of the file decides the result.
    QVERIFY(QDir().mkpath(prefix.filePath("bin")) && QDir().mkpath(prefix.filePath("share/quarvel")));
    // Opening for writing creates an empty file, and the QFile closes it on leaving the lambda.
    const auto touch = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly);
    };
    if (beside)
        QVERIFY(touch(prefix.filePath("bin/quarvel.hlp")));
    if (installed)
        QVERIFY(touch(prefix.filePath("share/quarvel/quarvel.hlp")));
    // HelpFilePathIn takes the program's folder as an argument, so an installed layout can be
    // tried without moving the executable. For the "installed" row only share/quarvel/quarvel.hlp
    // exists, and that is the path expected back.
    QCOMPARE(mdlHelp::HelpFilePathIn(prefix.filePath("bin"), mdlHelp::kHelpFile), prefix.filePath(expected));
}

void tst_help::f1OpensTheWindowsTopic_data()
{
    QTest::addColumn<int>("context");
    QTest::newRow("20") << 20;
    QTest::newRow("30") << 30;
}

void tst_help::f1OpensTheWindowsTopic()
{
    QFETCH(int, context);
    ScopedDoubles fakes;
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("Inside"), &window);
    mdlHelp::SetHelpContextID(&window, int16_t(context));
    QCOMPARE(mdlHelp::HelpContextID(&window), int16_t(context));
    window.show();
    window.activateWindow();
    // Keyboard focus takes effect only in an active window, so the button is given it after this
    // wait.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    button->setFocus();
    // F1 on a control inside the window.
    QTest::keyClick(button, Qt::Key_F1);
    QCOMPARE(fakes.helpViewer.calls.size(), size_t(1));
    QCOMPARE(fakes.helpViewer.calls[0].contextNumber, context);
    QCOMPARE(fakes.helpViewer.calls[0].helpFilePath, ProgramHelpPath());
    // The main window is the caller, not the window where F1 was pressed.
    QCOMPARE(fakes.helpViewer.calls[0].callerWindow, mdlHelp::MainWindow());
    QVERIFY(fakes.helpViewer.calls[0].callerWindow != &window);
}

void tst_help::f1WithoutBindingOpensNothing()
{
    ScopedDoubles fakes;
    QWidget window;
    // With false as the third argument the number is still stored and read back as 10, but F1
    // opens nothing.
    mdlHelp::SetHelpContextID(&window, 10, false);
    QCOMPARE(mdlHelp::HelpContextID(&window), int16_t(10));
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_F1);
    QVERIFY(fakes.helpViewer.calls.empty());
    // A null window is accepted and gives 0.
    QCOMPARE(mdlHelp::HelpContextID(nullptr), int16_t(0));
}

void tst_help::helpFileHasEveryTopic_data()
{
    QTest::addColumn<int>("context");
    QTest::addColumn<QString>("heading");
    // Each phrase must occur in its own topic and in none of the other three, because the test
    // also uses it to detect text leaking between topics.
    QTest::addColumn<QString>("mentions");
    QTest::newRow("10") << 10 << "Quarvel"
                        << "Open data base...";
    QTest::newRow("20") << 20 << "Find"
                        << "Find What";
    QTest::newRow("30") << 30 << "Options"
                        << "Lite gray line";
    QTest::newRow("40") << 40 << "Technical support"
                        << "quarvel.ini";
}

void tst_help::helpFileHasEveryTopic()
{
    QFETCH(int, context);
    QFETCH(QString, heading);
    QFETCH(QString, mentions);
    QVERIFY2(QFile::exists(BuiltHelpFile()), qPrintable(BuiltHelpFile()));
    platform::HelpWindow viewer;
    QVERIFY(viewer.openTopic(BuiltHelpFile(), context));
    QVERIFY(viewer.message().isEmpty());
    const QString text = viewer.browser()->toPlainText();
    // The text is trimmed first, so blank lines before the heading do not matter.
    QVERIFY2(text.trimmed().startsWith(heading), qPrintable(text.left(80)));
    QVERIFY(text.contains(mentions));
    // One topic at a time: what only the other topics say does not show.
    for (const QString& other : {QStringLiteral("Open data base..."), QStringLiteral("Find What"),
                                 QStringLiteral("Lite gray line"), QStringLiteral("quarvel.ini")}) {
        // Row 20, for example, skips "Find What" and requires the other three phrases to be
        // absent.
        if (other != mentions)
            QVERIFY2(!text.contains(other), qPrintable(other));
    }
}

void tst_help::helpFileMissingTopicAndFile()
{
    platform::HelpWindow viewer;
    // 99 is not among the topics 10, 20, 30 and 40, so the file opens but the topic is not found.
    QVERIFY(!viewer.openTopic(BuiltHelpFile(), 99));
    QVERIFY(!viewer.message().isEmpty());
    QVERIFY(!viewer.openTopic(BuiltHelpFile() + QStringLiteral(".missing"), 10));
    QVERIFY(!viewer.message().isEmpty());
}

void tst_help::supportTopicNamesTheSettingsFile()
{
    // The support topic names the file the settings store really uses.
    const QString file = QFileInfo(platform::IniSettings::filePath(QStringLiteral("quarvel"))).fileName();
    platform::HelpWindow viewer;
    QVERIFY(viewer.openTopic(BuiltHelpFile(), 40));
    QVERIFY2(viewer.browser()->toPlainText().contains(QStringLiteral("~/.config/") + file), qPrintable(file));
}

// Supplies main() with a QApplication, which the widgets and applicationDirPath() need. The moc
// include follows because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_help)
#include "tst_help.moc"
