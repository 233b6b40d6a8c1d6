// SPDX-License-Identifier: MIT
// The program run as a whole, in a folder of its own, with its message boxes
// written to a log instead of shown.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Each row starts the built program as a child process in a new temporary folder. The test steers
// it through environment variables alone and judges it by its exit code, the log of its boxes and
// the picture of its window.
class TestProgram : public QObject {
    Q_OBJECT

private slots:
    void run_data();
    void run();
};

void TestProgram::run_data()
{
    QTest::addColumn<bool>("withFile");
    QTest::addColumn<QString>("refusals");
    QTest::addColumn<QString>("answers");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("windowShown");

    // One log line per box, its fields separated by tabs. The whole line is compared, so the
    // spelling of the message is part of what is expected.
    const QString noTimer =
        QStringLiteral("warning retry cancel\t[BRISEL]\t[BRISEL]\tToo many clocks or timers...plz exit one program "
                       "that uses clock(s)/timer(s) and klick retry or else press cancel.");

    QTest::newRow("no brisel.nfo") << false << QString() << QString()
                                   << QStringList{"warning ok\t-\t[BRISEL]\tCant find BRISEL.NFO...."} << false;
    // Nine refusals are allowed for, but Cancel ends the program after the first, so one box is
    // logged.
    QTest::newRow("timer refused, Cancel") << true << "9"
                                           << "cancel" << QStringList{noTimer} << false;
    // Two starts are refused and each is answered with Retry. The third succeeds, which gives two
    // boxes and then the window.
    QTest::newRow("timer refused twice, Retry twice") << true << "2"
                                                      << "retry,retry" << QStringList{noTimer, noTimer} << true;
    QTest::newRow("sample file") << true << QString() << QString() << QStringList{} << true;
}

void TestProgram::run()
{
    QFETCH(bool, withFile);
    QFETCH(QString, refusals);
    QFETCH(QString, answers);
    QFETCH(QStringList, boxes);
    QFETCH(bool, windowShown);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (withFile)
        QVERIFY(QFile::copy(QStringLiteral(INFOSCROLL_SAMPLE), dir.filePath(QStringLiteral("brisel.nfo"))));
    const QString log = dir.filePath(QStringLiteral("boxes.log"));
    const QString png = dir.filePath(QStringLiteral("window.png"));

    // Starts from the test's own environment, so the child keeps the search paths it needs to run.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the window be drawn without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("INFOSCROLL_TEST_MESSAGES"), log);
    env.insert(QStringLiteral("INFOSCROLL_TEST_GRAB"), png);
    env.insert(QStringLiteral("INFOSCROLL_TEST_GRAB_MS"), QStringLiteral("400"));
    if (!refusals.isEmpty())
        env.insert(QStringLiteral("INFOSCROLL_TEST_REFUSE_TIMER"), refusals);
    if (!answers.isEmpty())
        env.insert(QStringLiteral("INFOSCROLL_TEST_ANSWERS"), answers);

    QProcess program;
    program.setProcessEnvironment(env);
    // The program must find brisel.nfo in its working folder, where the sample was copied.
    program.setWorkingDirectory(dir.path());
    program.start(QStringLiteral(INFOSCROLL_BINARY), {});
    QVERIFY(program.waitForStarted());
    QVERIFY2(program.waitForFinished(60000), "the program did not end");
    // Checked first, because the exit code means nothing after a crash.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // A missing file and a cancelled timer also end with 0.
    QCOMPARE(program.exitCode(), 0);

    QStringList logged;
    QFile file(log);
    // With no box there may be no log at all; the list then stays empty, as the sample row
    // expects.
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        logged = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(logged, boxes);

    // The grab is taken only from a window that was shown.
    QCOMPARE(QFile::exists(png), windowShown);
    if (windowShown) {
        const QImage image(png);
        QVERIFY(!image.isNull());
        QVERIFY(image.width() > 100 && image.height() > 100);
    }
    // When no file was supplied, the program must not have created one.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("brisel.nfo"))) || withFile);
}

// The test itself shows nothing, so it needs no GUI application; only the child does.
QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
