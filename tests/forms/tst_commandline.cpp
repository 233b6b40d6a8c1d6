// SPDX-License-Identifier: MIT
// quarvel's command line: FILE, --help, --version, Qt's own options handed on, and a refusal of
// anything else; then the built program itself, run without any window system, which shows that
// --help, --version and a refusal answer before a window could open.
#include "CommandLine.h"

#include <QProcess>
#include <QtTest>

Q_DECLARE_METATYPE(CommandLine::Action)

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void program_data();
    void program();
};

void TestCommandLine::parse_data()
{
    using A = CommandLine::Action;
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<A>("action");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("qtOptions");
    QTest::addColumn<QString>("error");

    const QStringList none;
    QTest::newRow("nothing") << none << A::Run << QString() << none << QString();
    QTest::newRow("file") << QStringList{"shop.mdb"} << A::Run << "shop.mdb" << none << QString();
    QTest::newRow("only the first file") << QStringList{"a.mdb", "b.mdb"} << A::Run << "a.mdb" << none << QString();
    QTest::newRow("a file named -") << QStringList{"-"} << A::Run << "-" << none << QString();
    QTest::newRow("after --, an option is a file")
        << QStringList{"--", "--help"} << A::Run << "--help" << none << QString();
    QTest::newRow("after --, Qt's option is a file too")
        << QStringList{"--", "-platform", "x"} << A::Run << "-platform" << none << QString();
    QTest::newRow("Qt's option and its value") << QStringList{"-platform", "offscreen", "shop.mdb"} << A::Run
                                               << "shop.mdb" << QStringList{"-platform", "offscreen"} << QString();
    QTest::newRow("Qt's option with two dashes") << QStringList{"shop.mdb", "--style", "Fusion"} << A::Run << "shop.mdb"
                                                 << QStringList{"--style", "Fusion"} << QString();
    QTest::newRow("a value that looks like an option")
        << QStringList{"-qwindowgeometry", "-10-20", "shop.mdb"} << A::Run << "shop.mdb"
        << QStringList{"-qwindowgeometry", "-10-20"} << QString();
    QTest::newRow("Qt's = form") << QStringList{"-style=Fusion", "-reverse"} << A::Run << QString()
                                 << QStringList{"-style=Fusion", "-reverse"} << QString();
    QTest::newRow("--help") << QStringList{"--help"} << A::Help << QString() << none << QString();
    QTest::newRow("-h after a file") << QStringList{"shop.mdb", "-h"} << A::Help << QString() << none << QString();
    QTest::newRow("--version") << QStringList{"--version"} << A::Version << QString() << none << QString();
    QTest::newRow("unknown long option") << QStringList{"--bogus", "--help"} << A::Refuse << QString() << none
                                         << "unknown option '--bogus'";
    QTest::newRow("unknown short option")
        << QStringList{"shop.mdb", "-x"} << A::Refuse << QString() << none << "unknown option '-x'";
    QTest::newRow("= where Qt takes none") << QStringList{"-platform=offscreen"} << A::Refuse << QString() << none
                                           << "unknown option '-platform=offscreen'";
    QTest::newRow("--help=x") << QStringList{"--help=x"} << A::Refuse << QString() << none
                              << "unknown option '--help=x'";
    QTest::newRow("value missing") << QStringList{"shop.mdb", "-platform"} << A::Refuse << QString() << none
                                   << "option '-platform' needs a value";
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Action, action);
    QFETCH(QString, file);
    QFETCH(QStringList, qtOptions);
    QFETCH(QString, error);
    const CommandLine line = ParseCommandLine(arguments);
    QCOMPARE(line.action, action);
    QCOMPARE(line.error, error);
    if (action == CommandLine::Action::Run) {
        QCOMPARE(line.file, file);
        QCOMPARE(line.qtOptions, qtOptions);
    }
}

void TestCommandLine::program_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    QTest::newRow("--help") << QStringList{"--help"} << 0 << usageText() << QString();
    QTest::newRow("-h with a file") << QStringList{"shop.mdb", "-h"} << 0 << usageText() << QString();
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "quarvel " QUARVEL_VERSION "\n" << QString();
    QTest::newRow("unknown option") << QStringList{"--bogus", "shop.mdb"} << 2 << QString()
                                    << "quarvel: unknown option '--bogus'\n" + usageHint();
    QTest::newRow("value missing") << QStringList{"-display"} << 2 << QString()
                                   << "quarvel: option '-display' needs a value\n" + usageHint();
}

void TestCommandLine::program()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    // The X11 platform and no display: a program that reached the window system would end
    // with Qt's own failure, not with these answers.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUARVEL_BINARY_DIR "/bin/quarvel"), arguments);
    QVERIFY2(p.waitForFinished(60000), "quarvel did not end");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(QString::fromLocal8Bit(p.readAllStandardError()), err);
    QCOMPARE(QString::fromLocal8Bit(p.readAllStandardOutput()), out);
    QCOMPARE(p.exitCode(), exitCode);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
