// SPDX-License-Identifier: MIT
// The layout of tree, splitter, frame and grid, and the splitter drag.
#include "forms/tst_frmmenu_fixture.h"

#include "controls/Twips.h"

#include <QMouseEvent>
#include <QTest>
#include <QWindow>

using controls::place;

// A window that reports the width a test gives it (as a minimised window may report any).
class ReportingMenu : public frmMenu {
public:
    float reported = 0;
    float WindowWidth() const override { return reported > 0 ? reported : frmMenu::WindowWidth(); }
};

struct ReportingFixture {
    platform::testing::ScopedDoubles fakes;
    std::unique_ptr<ReportingMenu> menu;
    ReportingFixture()
    {
        menu = std::make_unique<ReportingMenu>();
        menu->Load();
        menu->show();
    }
};

class TestLayout : public QObject {
    Q_OBJECT
private slots:
    void firstLayout();
    void clamping_data();
    void clamping();
    void narrowWindow();
    void forcedNarrowResizeRecovers_data();
    void forcedNarrowResizeRecovers();
    void dragLimits_data();
    void dragLimits();
    void releaseWithoutMove();
    void moveWithoutPressChangesNothing();
    void dragWithTheMouse();
    void minimisedSkipsTheRefusedStep();
    void failingStepIsSkipped();
};

// The layout every position gives, checked in twips.
static void checkLayout(frmMenu& m, float sinX)
{
    const float w = m.WindowWidth();
    QCOMPARE(place(m.imgSplitter).Left, sinX);
    QCOMPARE(place(m.tvTreeView).Width, sinX);
    QCOMPARE(place(m.fraBorder).Left, sinX + 60);
    QCOMPARE(place(m.fraBorder).Width, w - sinX - 180);
    QCOMPARE(place(m.fraBorder).Top, 990.0f);
    QCOMPARE(place(m.imgSplitter).Top, 1080.0f);
    QCOMPARE(place(m.imgSplitter).Height, 3705.0f);
    const auto grid = place(m.datGrid);
    QCOMPARE(grid.Top, 110.0f);
    QCOMPARE(grid.Left, 20.0f);
    QCOMPARE(grid.Height, 3845.0f);
    QCOMPARE(grid.Width, place(m.fraBorder).Width - 50);
    QVERIFY(m.datGrid->isVisibleTo(&m));
    // Tree, frame and status bar keep their designed heights.
    QCOMPARE(place(m.tvTreeView).Height, 3705.0f);
    QCOMPARE(place(m.fraBorder).Height, 3975.0f);
}

void TestLayout::firstLayout()
{
    MenuFixture f;
    f.menu->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.menu.get()));
    // The window's width takes in its borders: the client area's 8400 twips and a little more.
    QVERIFY(f.menu->WindowWidth() >= 8400.0f);
    QCOMPARE(f.menu->client->width(), 560);
    checkLayout(*f.menu, 2955);
    // The frame's right edge lies 120 twips inside the window's width.
    const auto frame = place(f.menu->fraBorder);
    QCOMPARE(frame.Left, 3015.0f);
    QCOMPARE(frame.Left + frame.Width, f.menu->WindowWidth() - 120);
    // In pixels, at 15 twips each, nothing leaves the client area.
    QVERIFY(f.menu->client->rect().contains(f.menu->fraBorder->geometry().adjusted(0, 0, -8, 0)));
    QVERIFY(f.menu->fraBorder->rect().contains(f.menu->datGrid->geometry()));
    QVERIFY(!f.menu->blnMoving);
    QVERIFY(!f.menu->picSplitter->isVisible());
}

void TestLayout::clamping_data()
{
    // Window width 8400 (reported), so the right limit is 6900.
    QTest::addColumn<float>("wanted");
    QTest::addColumn<float>("result");
    QTest::newRow("0") << 0.0f << 1500.0f;
    QTest::newRow("negative") << -300.0f << 1500.0f;
    QTest::newRow("1499.5") << 1499.5f << 1500.0f;
    QTest::newRow("1500") << 1500.0f << 1500.0f;
    QTest::newRow("designed") << 2955.0f << 2955.0f;
    QTest::newRow("fraction") << 3333.25f << 3333.25f;
    QTest::newRow("width-1500") << 6900.0f << 6900.0f;
    QTest::newRow("width-1499") << 6901.0f << 6900.0f;
    QTest::newRow("width") << 8400.0f << 6900.0f;
    QTest::newRow("beyond") << 20000.0f << 6900.0f;
}

void TestLayout::clamping()
{
    QFETCH(float, wanted);
    QFETCH(float, result);
    ReportingFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(f.menu.get()));
    f.menu->reported = 8400;
    float sinX = wanted;
    f.menu->SizeControls(sinX);
    // The clamped value is left in the caller's variable.
    QCOMPARE(sinX, result);
    checkLayout(*f.menu, result);
}

void TestLayout::narrowWindow()
{
    {
        // The resize handler widens a window narrower than 3000, then lays it out.
        MenuFixture f;
        f.menu->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.menu.get()));
        f.menu->setWindowWidth(2400);
        QTRY_COMPARE(f.menu->WindowWidth(), 3000.0f);
        QCOMPARE(place(f.menu->imgSplitter).Left, 1500.0f);
        QCOMPARE(place(f.menu->fraBorder).Width, 3000.0f - 1500 - 180);
    }
    // In a window that reports less than 3000 the second test wins: below 1500.
    ReportingFixture f;
    f.menu->reported = 2400;
    float sinX = 1000;
    f.menu->SizeControls(sinX);
    QCOMPARE(sinX, 900.0f);
    QCOMPARE(place(f.menu->fraBorder).Width, 2400.0f - 900 - 180);
}

// A window manager may force a size the window does not allow. Forced narrow and then
// back, the layout fills the window again at the next resize: the client area as wide as the
// window, the frame and the grid within it, the grid shown.
void TestLayout::forcedNarrowResizeRecovers_data()
{
    QTest::addColumn<int>("narrow");
    QTest::addColumn<int>("back");
    QTest::newRow("150, then 560") << 150 << 560;
    QTest::newRow("150, then 700") << 150 << 700;
    QTest::newRow("100, then 400") << 100 << 400;
}

void TestLayout::forcedNarrowResizeRecovers()
{
    QFETCH(int, narrow);
    QFETCH(int, back);
    MenuFixture f;
    f.menu->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.menu.get()));
    QWindow* w = f.menu->windowHandle();
    QVERIFY(w);
    w->resize(narrow, w->height());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    w->resize(back, w->height());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(f.menu->width(), back);
    QCOMPARE(f.menu->client->width(), f.menu->width());
    const float sinX = place(f.menu->imgSplitter).Left;
    QVERIFY2(sinX >= 1500 && sinX <= f.menu->WindowWidth() - 1500, qPrintable(QString::number(sinX)));
    checkLayout(*f.menu, sinX);
    const QRect frame = f.menu->fraBorder->geometry();
    QVERIFY2(frame.right() < f.menu->client->width(), qPrintable(QString::number(frame.right())));
    QVERIFY(f.menu->datGrid->isVisible());
    QVERIFY(f.menu->datGrid->width() > 0);
}

void TestLayout::dragLimits_data()
{
    QTest::addColumn<float>("x"); // pointer x from the grip's left edge (twips)
    QTest::addColumn<float>("barLeft");
    QTest::addColumn<float>("splitter"); // after the release
    QTest::newRow("far left") << -2955.0f << 500.0f << 1500.0f;
    QTest::newRow("499 from the left") << -2456.0f << 500.0f << 1500.0f;
    QTest::newRow("500 from the left") << -2455.0f << 500.0f << 1500.0f;
    QTest::newRow("501 from the left") << -2454.0f << 501.0f << 1500.0f;
    QTest::newRow("1800") << -1155.0f << 1800.0f << 1800.0f;
    QTest::newRow("right a little") << 600.0f << 3555.0f << 3555.0f;
    QTest::newRow("1400 from the right") << 4045.0f << 7000.0f << 6900.0f;
    QTest::newRow("500 from the right") << 4945.0f << 7900.0f << 6900.0f;
    QTest::newRow("past the right edge") << 9000.0f << 7900.0f << 6900.0f;
}

void TestLayout::dragLimits()
{
    QFETCH(float, x);
    QFETCH(float, barLeft);
    QFETCH(float, splitter);
    ReportingFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(f.menu.get()));
    f.menu->reported = 8400;
    auto& m = *f.menu;
    m.imgSplitter_MouseDown(1, 0, 45, 100);
    QVERIFY(m.blnMoving);
    QVERIFY(m.picSplitter->isVisible());
    const auto bar = place(m.picSplitter);
    QCOMPARE(bar.Left, 2955.0f);
    QCOMPARE(bar.Top, 1080.0f);
    QCOMPARE(bar.Width, 45.0f);
    QCOMPARE(bar.Height, 3685.0f);
    m.imgSplitter_MouseMove(1, 0, x, 100);
    QCOMPARE(place(m.picSplitter).Left, barLeft);
    // Only the bar moves until the release.
    QCOMPARE(place(m.tvTreeView).Width, 2955.0f);
    m.imgSplitter_MouseUp(1, 0, x, 100);
    QVERIFY(!m.blnMoving);
    QVERIFY(!m.picSplitter->isVisible());
    checkLayout(m, splitter);
}

void TestLayout::releaseWithoutMove()
{
    MenuFixture f;
    f.menu->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.menu.get()));
    float sinX = 4000;
    f.menu->SizeControls(sinX);
    f.menu->imgSplitter_MouseDown(2, 0, 10, 10); // any button
    f.menu->imgSplitter_MouseUp(2, 0, 10, 10);
    checkLayout(*f.menu, 4000);
    QVERIFY(!f.menu->blnMoving);
}

void TestLayout::moveWithoutPressChangesNothing()
{
    MenuFixture f;
    f.menu->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.menu.get()));
    const auto before = place(f.menu->picSplitter);
    f.menu->imgSplitter_MouseMove(0, 0, 1000, 10);
    QCOMPARE(place(f.menu->picSplitter), before);
    QVERIFY(!f.menu->picSplitter->isVisible());
    checkLayout(*f.menu, 2955);
}

void TestLayout::dragWithTheMouse()
{
    MenuFixture f;
    f.menu->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.menu.get()));
    QWidget* grip = f.menu->imgSplitter;
    QCOMPARE(grip->cursor().shape(), Qt::SizeHorCursor);
    auto send = [&](QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons held) {
        const QPointF local(x, 20);
        QMouseEvent e(type, local, grip->mapToGlobal(local), button, held, Qt::NoModifier);
        QApplication::sendEvent(grip, &e);
    };
    send(QEvent::MouseButtonPress, 3, Qt::LeftButton, Qt::LeftButton);
    QVERIFY(f.menu->blnMoving);
    // 40 pixels to the right: 600 twips.
    send(QEvent::MouseMove, 40, Qt::NoButton, Qt::LeftButton);
    QCOMPARE(controls::place(f.menu->picSplitter).Left, 2955.0f + 600);
    send(QEvent::MouseButtonRelease, 40, Qt::LeftButton, Qt::NoButton);
    checkLayout(*f.menu, 3555);
}

void TestLayout::minimisedSkipsTheRefusedStep()
{
    ReportingFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(f.menu.get()));
    f.menu->showMinimized();
    f.menu->reported = 2400;
    QVERIFY(f.menu->isMinimized());
    // The window refuses a new width while minimised: that step is skipped, the layout runs
    // with the width it reports.
    QVERIFY_THROWS_EXCEPTION(platform::Error, f.menu->setWindowWidth(3000));
    const int widthBefore = f.menu->width();
    f.menu->Form_Resize();
    QCOMPARE(f.menu->width(), widthBefore);
    QCOMPARE(place(f.menu->imgSplitter).Left, 900.0f);
    QCOMPARE(place(f.menu->tvTreeView).Width, 900.0f);
}

void TestLayout::failingStepIsSkipped()
{
    ReportingFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(f.menu.get()));
    f.menu->reported = 1200;
    // sinX becomes 1200 - 1500 = -300: the tree cannot take a negative width, so that step
    // is skipped; the steps after it still run.
    float sinX = 2000;
    f.menu->SizeControls(sinX);
    QCOMPARE(sinX, -300.0f);
    QCOMPARE(place(f.menu->imgSplitter).Left, -300.0f);
    QCOMPARE(place(f.menu->tvTreeView).Width, 2955.0f);
    QCOMPARE(place(f.menu->fraBorder).Left, -240.0f);
    QCOMPARE(place(f.menu->fraBorder).Width, 1200.0f + 300 - 180);
    QCOMPARE(place(f.menu->datGrid).Width, 1320.0f - 50);
    QVERIFY(f.menu->datGrid->isVisibleTo(f.menu.get()));
}

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
