// SPDX-License-Identifier: MIT
// The help viewer: one topic per context number, re-targeting, missing file and topic,
// links between topics and to the web, and staying usable beside a modal dialog.
#include "platform/Help.h"
#include "platform/Services.h"
#include "platform/testing/Doubles.h"

#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

using namespace platform;

namespace {
// Each topic is a div that opens with a named anchor holding its context number, and each has a
// word of its own (Alpha, Bravo, Charlie, Delta), so the plain text in the browser tells which
// topics are shown. Topic 10 holds both kinds of link. Topic 40 has no anchor after it, so its end
// can't be found from a following topic.
const char* const kHelp =
    "<!DOCTYPE html>\n"
    "<html><head><meta charset=\"utf-8\"><title>Test Help</title></head><body>\n"
    "<div class=\"topic\"><a name=\"10\"></a><h1>Main window</h1>\n"
    "<p>Alpha text. See <a href=\"#30\">the options</a> or <a href=\"https://example.org/support\">the "
    "web</a>.</p></div>\n"
    "<div class=\"topic\"><a name=\"20\"></a><h1>Find dialog</h1><p>Bravo text.</p></div>\n"
    "<div class=\"topic\"><a name=\"30\"></a><h1>Options dialog</h1><p>Charlie text.</p>\n"
    "<ul><li>First point</li><li>Second point</li></ul></div>\n"
    "<div class=\"topic\"><a name=\"40\"></a><h1>Technical support</h1><p>Delta text, the last topic.</p></div>\n"
    "</body></html>\n";
} // namespace

// Qt Test runs the slots in the order declared here, and initTestCase comes first because the
// others read the file it writes. Each test makes its own HelpWindow or QtHelpViewer, so no window
// state passes from one to the next.
class TestHelp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void showsOneTopic_data();
    void showsOneTopic();
    void callsRetargetTheSameWindow();
    void missingTopic();
    void missingFile();
    void linksBetweenTopicsAndToTheWeb();
    void usableBesideAModalDialog();
    void survivesTheDialogBeingDeleted();
    void closingTheLastOtherWindowStillEndsTheProgram();
    void theProgramsHelpFileHasItsTopics_data();
    void theProgramsHelpFileHasItsTopics();

private:
    QTemporaryDir m_dir;
    QString m_file;
};

void TestHelp::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_file = m_dir.filePath(QStringLiteral("quarvel.hlp"));
    // f is local, so its destructor flushes and closes the file before the first test opens it.
    QFile f(m_file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(kHelp);
}

void TestHelp::showsOneTopic_data()
{
    QTest::addColumn<int>("context");
    QTest::addColumn<QString>("shown");
    // Words of the other three topics. They catch a cut that starts too early or runs on into the
    // next topic.
    QTest::addColumn<QStringList>("notShown");
    QTest::newRow("10") << 10 << "Alpha text" << QStringList{"Bravo", "Charlie", "Delta"};
    QTest::newRow("20") << 20 << "Bravo text" << QStringList{"Alpha", "Charlie", "Delta"};
    // "Second point" stands in the last list item of topic 30, so this row fails if the topic is
    // cut off before its list ends.
    QTest::newRow("30 with a list") << 30 << "Second point" << QStringList{"Alpha", "Bravo", "Delta"};
    QTest::newRow("40 runs to the end") << 40 << "the last topic" << QStringList{"Alpha", "Bravo", "Charlie"};
}

void TestHelp::showsOneTopic()
{
    QFETCH(int, context);
    QFETCH(QString, shown);
    QFETCH(QStringList, notShown);
    HelpWindow w;
    QVERIFY(w.openTopic(m_file, context));
    QVERIFY(w.message().isEmpty());
    const QString text = w.browser()->toPlainText();
    QVERIFY2(text.contains(shown), qPrintable(text));
    for (const QString& other : notShown)
        QVERIFY2(!text.contains(other), qPrintable(text));
    // The title comes from the file's title element, not from the heading of the topic.
    QCOMPARE(w.windowTitle(), QStringLiteral("Test Help"));
    QCOMPARE(w.currentContext(), context);
}

void TestHelp::callsRetargetTheSameWindow()
{
    QtHelpViewer viewer;
    // The window is made on the first showHelp, not with the viewer.
    QVERIFY(!viewer.window());
    QWidget caller;
    viewer.showHelp(m_file, 10, &caller);
    // Kept to compare with later calls: the same pointer means the window was reused, not
    // replaced.
    HelpWindow* w = viewer.window();
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QVERIFY(w->browser()->toPlainText().contains(QStringLiteral("Alpha")));
    viewer.showHelp(m_file, 20, &caller);
    QCOMPARE(viewer.window(), w);
    QVERIFY(w->browser()->toPlainText().contains(QStringLiteral("Bravo")));
    // Closed by the user, it comes back on the next call.
    w->close();
    QVERIFY(!w->isVisible());
    viewer.showHelp(m_file, 40, nullptr);
    QCOMPARE(viewer.window(), w);
    QVERIFY(w->isVisible());
    QCOMPARE(w->currentContext(), 40);
    // The window goes before the viewer does, so the viewer's destructor has to cope with its
    // window already being gone.
    delete w;
}

void TestHelp::missingTopic()
{
    HelpWindow w;
    QVERIFY(!w.openTopic(m_file, 99));
    QVERIFY(w.message().contains(QStringLiteral("99")));
    // The reader sees the failure in the browser itself, in place of a topic.
    QCOMPARE(w.browser()->toPlainText(), w.message());
    // The next call with a good number shows the topic again.
    QVERIFY(w.openTopic(m_file, 20));
    QVERIFY(w.message().isEmpty());
    QVERIFY(w.browser()->toPlainText().contains(QStringLiteral("Bravo")));
}

void TestHelp::missingFile()
{
    HelpWindow w;
    const QString missing = m_dir.filePath(QStringLiteral("nothere.hlp"));
    QVERIFY(!w.openTopic(missing, 10));
    QVERIFY(w.message().contains(missing));
    QCOMPARE(w.browser()->toPlainText(), w.message());
    // With no file there is no title element to read, so the window falls back to a plain title.
    QCOMPARE(w.windowTitle(), QStringLiteral("Help"));
    // A folder of that name is no help file either.
    QVERIFY(!w.openTopic(m_dir.path(), 10));
    QVERIFY(!w.message().isEmpty());
}

void TestHelp::linksBetweenTopicsAndToTheWeb()
{
    testing::FakeWebLinks web;
    // The service now points at a local object, so it is set back to null at the end, before web
    // goes out of scope.
    Services::setWebLinks(&web);
    HelpWindow w;
    QVERIFY(w.openTopic(m_file, 10));
    // Emitting the signal stands in for a mouse click. The connected code runs before emit
    // returns, so the next line can check the result without an event loop.
    emit w.browser()->anchorClicked(QUrl(QStringLiteral("#30")));
    QCOMPARE(w.currentContext(), 30);
    QVERIFY(w.browser()->toPlainText().contains(QStringLiteral("Charlie")));
    emit w.browser()->anchorClicked(QUrl(QStringLiteral("https://example.org/support")));
    QCOMPARE(web.urls, QStringList{QStringLiteral("https://example.org/support")});
    // Other links (files, programs) are not followed.
    emit w.browser()->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    // Still one address: the file link did not go to the web service, and the topic shown did not
    // change either.
    QCOMPARE(web.urls.size(), 1);
    QCOMPARE(w.currentContext(), 30);
    Services::setWebLinks(nullptr);
}

void TestHelp::usableBesideAModalDialog()
{
    QtHelpViewer viewer;
    QWidget main;
    main.show();
    QDialog dialog(&main);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    // The precondition of the test: unless the dialog really is the active modal widget, the
    // parent check below would prove nothing.
    QCOMPARE(QApplication::activeModalWidget(), &dialog);
    viewer.showHelp(m_file, 30, &main);
    HelpWindow* w = viewer.window();
    QVERIFY(w);
    // Inside the modal dialog's window family, so the dialog does not block it.
    QCOMPARE(w->parentWidget(), &dialog);
    // A widget with a parent is normally drawn inside it. The help window has to stay a top-level
    // window in spite of its parent.
    QVERIFY(w->isWindow());
    QVERIFY(w->isVisible());
    dialog.hide();
    // Out again when the dialog goes, still open.
    QCOMPARE(w->parentWidget(), nullptr);
    QVERIFY(w->isVisible());
    QCOMPARE(w->currentContext(), 30);
    delete w;
}

void TestHelp::closingTheLastOtherWindowStillEndsTheProgram()
{
    // An open viewer must not keep the program alive once the main window has closed.
    QtHelpViewer viewer;
    QWidget main;
    main.show();
    viewer.showHelp(m_file, 10, &main);
    QVERIFY(viewer.window() && viewer.window()->isVisible());
    // The test rests on this Qt setting: without it, closing main would not end the event loop at
    // all.
    QVERIFY(QGuiApplication::quitOnLastWindowClosed());
    // Run the program's event loop as main() does; it must end by itself when main closes
    // (exit code 0), not by the guard (exit code 1).
    QTimer::singleShot(0, &main, &QWidget::close);
    QTimer guard;
    guard.setSingleShot(true);
    // If the loop is still running after five seconds, exec() returns 1 and the comparison fails,
    // instead of the test hanging.
    connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    guard.start(5000);
    QCOMPARE(QCoreApplication::exec(), 0);
    delete viewer.window();
}

void TestHelp::survivesTheDialogBeingDeleted()
{
    QtHelpViewer viewer;
    auto* dialog = new QDialog;
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    viewer.showHelp(m_file, 20, nullptr);
    QVERIFY(viewer.window());
    // Qt deletes child widgets together with their parent, and the help window may be a child of
    // this dialog. The test therefore keeps no pointer across this line and asks the viewer for
    // its window again.
    delete dialog;
    viewer.showHelp(m_file, 10, nullptr);
    QVERIFY(viewer.window());
    QVERIFY(viewer.window()->isVisible());
    QCOMPARE(viewer.window()->parentWidget(), nullptr);
    QCOMPARE(viewer.window()->currentContext(), 10);
    delete viewer.window();
}

void TestHelp::theProgramsHelpFileHasItsTopics_data()
{
    QTest::addColumn<int>("context");
    QTest::newRow("main window") << 10;
    QTest::newRow("find") << 20;
    QTest::newRow("options") << 30;
    QTest::newRow("technical support") << 40;
}

void TestHelp::theProgramsHelpFileHasItsTopics()
{
    QFETCH(int, context);
    // QUARVEL_SOURCE_DIR has to be a string literal set by the build, because it is joined to the
    // path at compile time.
    const QString file = QStringLiteral(QUARVEL_SOURCE_DIR "/help/quarvel.html");
    if (!QFile::exists(file))
        QSKIP("the program's help file is not in the source tree");
    HelpWindow w;
    QVERIFY2(w.openTopic(file, context), qPrintable(w.message()));
    // Trimmed first, so a topic that holds nothing but blanks counts as empty.
    QVERIFY(!w.browser()->toPlainText().trimmed().isEmpty());
}

QTEST_MAIN(TestHelp)
#include "tst_platform_help.moc"
