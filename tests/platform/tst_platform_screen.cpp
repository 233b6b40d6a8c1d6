// SPDX-License-Identifier: MIT
// The screen service (pointer, twips per pixel, yield) and minimising to the tray.
#include "platform/Screen.h"
#include "platform/Services.h"
#include "platform/testing/Doubles.h"
#include "platform/Tray.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QtTest>

using namespace platform;

class TestScreen : public QObject {
    Q_OBJECT
private slots:
    void twipsPerPixelFollowsTheLogicalDpi();
    void conversions_data();
    void conversions();
    void hourglassIsBalanced();
    void defaultLeavesOtherOverridesAlone();
    void doEventsRunsPendingEvents();
    void minimiseWithoutTray();
    void minimiseIntoTrayAndRestore();
    void modalDialogKeepsTheWindowReachable();
    void trayFollowedWhileRunning();
};

void TestScreen::twipsPerPixelFollowsTheLogicalDpi()
{
    QtScreen screen;
    const QScreen* s = QGuiApplication::primaryScreen();
    QVERIFY(s);
    // An inch has 1440 twips, so 96 dots per inch give 15 twips per pixel and 144 give 10. The
    // division is done in double and then cut to float, so that the values compare equal.
    QCOMPARE(screen.twipsPerPixelX(), float(1440.0 / s->logicalDotsPerInchX()));
    QCOMPARE(screen.twipsPerPixelY(), float(1440.0 / s->logicalDotsPerInchY()));
    if (qFuzzyCompare(s->logicalDotsPerInchY(), 96.0))
        QCOMPARE(screen.twipsPerPixelY(), 15.0f);
}

void TestScreen::conversions_data()
{
    QTest::addColumn<float>("tpp");
    QTest::addColumn<double>("twips");
    QTest::addColumn<int>("pixels");
    QTest::newRow("96 dpi client width") << 15.0f << 8400.0 << 560;
    QTest::newRow("96 dpi client height") << 15.0f << 5370.0 << 358;
    QTest::newRow("120 dpi") << 12.0f << 8400.0 << 700;
    QTest::newRow("144 dpi") << 10.0f << 285.0 << 29; // 28.5 rounds up
    QTest::newRow("zero") << 15.0f << 0.0 << 0;
    // The sign is kept: -30 / 15 = -2.
    QTest::newRow("negative") << 15.0f << -30.0 << -2;
}

void TestScreen::conversions()
{
    QFETCH(float, tpp);
    QFETCH(double, twips);
    QFETCH(int, pixels);
    testing::FakeScreen fake;
    // Both axes get the same factor, so one column of expected pixels serves for X and Y.
    fake.tppX = fake.tppY = tpp;
    Services::setScreen(&fake);
    QCOMPARE(twipsToPixelsX(twips), pixels);
    QCOMPARE(twipsToPixelsY(twips), pixels);
    // The way back starts from the rounded pixels, not from the first twips: 285 twips become 29
    // pixels, and those become 290 twips.
    QCOMPARE(pixelsToTwipsX(pixels), float(pixels) * tpp);
    Services::setScreen(nullptr);
}

void TestScreen::hourglassIsBalanced()
{
    QtScreen screen;
    QVERIFY(!QGuiApplication::overrideCursor());
    screen.setMousePointer(MousePointer::Hourglass);
    screen.setMousePointer(MousePointer::Hourglass); // already set: no second override
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QCOMPARE(screen.mousePointer(), MousePointer::Hourglass);
    screen.setMousePointer(MousePointer::Default);
    // Qt keeps override cursors on a stack. Had the second Hourglass pushed another one, this
    // single Default would leave a wait cursor behind.
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(screen.mousePointer(), MousePointer::Default);
}

void TestScreen::defaultLeavesOtherOverridesAlone()
{
    QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    {
        // The inner scope ends the service's life while the foreign cursor is still set.
        QtScreen screen;
        // The service has set nothing yet, so Default must not take the other cursor off the
        // stack.
        screen.setMousePointer(MousePointer::Default);
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
        // Left waiting: the service's own override goes with it.
        screen.setMousePointer(MousePointer::Hourglass);
    }
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
    QGuiApplication::restoreOverrideCursor();
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestScreen::doEventsRunsPendingEvents()
{
    bool ran = false;
    QObject context;
    // Queued, so the call waits in the event queue until DoEvents runs it. Until then context has
    // to stay alive, or Qt drops the call.
    QMetaObject::invokeMethod(
        &context, [&] { ran = true; }, Qt::QueuedConnection);
    QVERIFY(!ran);
    DoEvents();
    QVERIFY(ran);
}

void TestScreen::minimiseWithoutTray()
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("w"));
    auto* tray = new TrayMinimizer(&window, false);
    window.show();
    window.setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    // A second round, for whatever the first may have queued.
    QCoreApplication::processEvents();
    QVERIFY(!tray->inTray());
    // Qt counts a minimised window as visible, so this tells plain minimising from the tray, where
    // the window is hidden.
    QVERIFY(window.isVisible());
    QVERIFY(window.windowState() & Qt::WindowMinimized);
    QVERIFY(!tray->trayIcon());
}

void TestScreen::minimiseIntoTrayAndRestore()
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Selwend Software Quarvel"));
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::blue);
    window.setWindowIcon(QIcon(pixmap));
    auto* tray = new TrayMinimizer(&window, true);
    window.show();
    window.setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(tray->inTray());
    QVERIFY(!window.isVisible());
    QVERIFY(tray->trayIcon());
    QCOMPARE(tray->trayIcon()->toolTip(), QStringLiteral("Selwend Software Quarvel"));

    // Activating the icon brings the window back, no longer minimised.
    emit tray->trayIcon()->activated(QSystemTrayIcon::Trigger);
    // Checked with no events processed in between: the window has to be back by the time the
    // signal returns.
    QVERIFY(!tray->inTray());
    QVERIFY(window.isVisible());
    QVERIFY(!(window.windowState() & Qt::WindowMinimized));

    // And it works a second time.
    window.setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    QVERIFY(tray->inTray());
    // This time through restore() itself, without the icon.
    tray->restore();
    QVERIFY(window.isVisible());
}

// While a modal dialog is open the window minimises but stays out of the tray: the dialog's
// blocking would keep the icon from answering, and the program would be out of reach. Back
// from the tray, a modal dialog opened meanwhile comes to the front too.
void TestScreen::modalDialogKeepsTheWindowReachable()
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("w"));
    auto* tray = new TrayMinimizer(&window, true);
    window.show();
    QDialog modal(&window);
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    window.setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(!tray->inTray());
    QVERIFY(window.isVisible());
    modal.hide();
    // Back to normal first, since minimising again needs a change of state to react to.
    window.setWindowState(Qt::WindowNoState);
    QCoreApplication::processEvents();

    window.setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(tray->inTray());
    // The dialog opens while the window is in the tray and is minimised as well, so restore() has
    // to bring back both.
    modal.show();
    modal.setWindowState(Qt::WindowMinimized);
    tray->restore();
    QVERIFY(window.isVisible());
    QVERIFY(modal.isVisible());
    QVERIFY(!(modal.windowState() & Qt::WindowMinimized));
}

// The tray is looked for at each minimising: one that the desktop starts after the program is
// used, and one that goes away while the window is in it brings the window back.
void TestScreen::trayFollowedWhileRunning()
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("w"));
    bool available = false;
    int asked = 0;
    auto* tray = new TrayMinimizer(&window, [&] {
        ++asked;
        return available;
    });
    window.show();
    const auto minimise = [&] {
        window.setWindowState(Qt::WindowMinimized);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    const auto normal = [&] {
        window.setWindowState(Qt::WindowNoState);
        window.show();
        QCoreApplication::processEvents();
    };
    QTimer* check = tray->findChild<QTimer*>();
    QVERIFY(check);

    // No tray yet: the window only minimises.
    minimise();
    QVERIFY(!tray->inTray());
    QVERIFY(window.isVisible());
    QVERIFY(asked > 0);
    QVERIFY(!check->isActive());
    normal();

    // The tray has started since: the next minimising goes into it, and it is watched.
    available = true;
    minimise();
    QVERIFY(tray->inTray());
    QVERIFY(!window.isVisible());
    QVERIFY(check->isActive());
    QCOMPARE(check->interval(), TrayMinimizer::kTrayCheckMs);

    // Still there at a check: nothing changes.
    tray->checkTray();
    QVERIFY(tray->inTray());

    // Gone at a check: the window is back, not minimised, and no longer watched for.
    available = false;
    tray->checkTray();
    QVERIFY(!tray->inTray());
    QVERIFY(window.isVisible());
    QVERIFY(!(window.windowState() & Qt::WindowMinimized));
    QVERIFY(!check->isActive());

    // Without it, minimising only minimises again; back again, the tray is used again.
    minimise();
    QVERIFY(!tray->inTray());
    QVERIFY(window.isVisible());
    normal();
    available = true;
    minimise();
    QVERIFY(tray->inTray());
    tray->restore();
    QVERIFY(window.isVisible());
    QVERIFY(!check->isActive());
}

QTEST_MAIN(TestScreen)
#include "tst_platform_screen.moc"
