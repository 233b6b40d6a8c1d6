// SPDX-License-Identifier: MIT
// The main window itself: its controls as designed, the load and unload handlers, the
// progress bar docked in the status bar, and Exit and close.
#include "forms/tst_frmmenu_fixture.h"

#include "frmAbout.h"
#include "frmAppear.h"
#include "frmFind.h"

#include "controls/Twips.h"

#include "data/Connection.h"

#include <QAccessible>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using controls::place;
using controls::TwipsRect;

// Checks the main window from its designed state through load, layout and close. Test functions
// build a MenuFixture of their own, so no window or service double carries over from one to
// another. Where a function has a partner ending in _data, Qt Test calls that first to fill a
// table, then runs the function once per row, and QFETCH reads the row's values by column name.
// Sizes are mostly in twips and turn into pixels through the twips per pixel of the screen double,
// for example 15 at 96 DPI.
class TestFrmMenu : public QObject {
    Q_OBJECT
private slots:
    void window();
    void designedPlaces_data();
    void designedPlaces();
    void statusPanels();
    void longCountShowsEveryDigit_data();
    void longCountShowsEveryDigit();
    void toolbarButtons_data();
    void toolbarButtons();
    void images();
    void progressBarAfterLoad_data();
    void progressBarAfterLoad();
    void printToolTip_data();
    void printToolTip();
    void loadOrder();
    void loadRunsOnce();
    void exitAndCloseAlike_data();
    void exitAndCloseAlike();
    void minimiseAndRestoreLayOut();
    void titleBarAndStates_data();
    void titleBarAndStates();
    void focusOrder();
    void accessibleNames();
    void dataControlSettings();
    void errorMessage_data();
    void errorMessage();
};

void TestFrmMenu::window()
{
    MenuFixture f;
    auto& m = *f.menu;
    QCOMPARE(m.windowTitle(), QString("Selwend Software Quarvel"));
    QCOMPARE(AppTitle(), QString("Selwend Software Quarvel"));
    const Qt::WindowFlags flags = m.windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!m.windowIcon().isNull());
    QCOMPARE(m.property("HelpContextID").toInt(), 10);
    m.show();
    // The frame's geometry is dependable once the window is on the screen, so the size and
    // centring checks wait for that.
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    // The client area: 8400 x 5370 twips, 560 x 358 pixels at 15 twips each; fixed.
    QCOMPARE(m.client->size(), QSize(560, 358));
    // Equal minimum and maximum sizes are what make the window fixed: neither the user nor a
    // layout can resize it.
    QCOMPARE(m.minimumSize(), m.maximumSize());
    QCOMPARE(m.client->mapTo(&m, QPoint(0, 0)).y(), m.menuBar()->height());
    // Centred on the screen.
    const QPoint centre = m.screen()->availableGeometry().center();
    // Two pixels of slack cover rounding: QRect::center() works in whole pixels, so an even width
    // or height has no exact middle.
    QVERIFY2(
        (m.frameGeometry().center() - centre).manhattanLength() <= 2,
        qPrintable(QStringLiteral("%1,%2").arg(m.frameGeometry().center().x()).arg(m.frameGeometry().center().y())));
}

void TestFrmMenu::designedPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<float>("left");
    QTest::addColumn<float>("top");
    QTest::addColumn<float>("width");
    QTest::addColumn<float>("height");
    QTest::newRow("txtGoto") << "txtGoto" << 120.f << 720.f << 2715.f << 285.f;
    // The toolbar is 30 twips, or 2 pixels, wider than the client area of 8400, so it reaches past
    // the right edge.
    QTest::newRow("tlbrAction") << "tlbrAction" << 0.f << 0.f << 8430.f << 570.f;
    // 5085 + 285 = 5370, the height of the client area: the status bar ends exactly at the bottom.
    QTest::newRow("ssBar") << "ssBar" << 0.f << 5085.f << 8400.f << 285.f;
    QTest::newRow("tvTreeView") << "tvTreeView" << 0.f << 1080.f << 2835.f << 3705.f;
    QTest::newRow("fraBorder") << "fraBorder" << 3240.f << 720.f << 5040.f << 3975.f;
    QTest::newRow("datGrid") << "datGrid" << 120.f << 120.f << 4845.f << 3750.f;
    QTest::newRow("imgSplitter") << "imgSplitter" << 2955.f << 345.f << 90.f << 3765.f;
    // 72 is the one value here that is not a multiple of 15: 72 / 15 = 4.8, which rounds to 5
    // pixels.
    QTest::newRow("picSplitter") << "picSplitter" << 3075.f << 330.f << 72.f << 3930.f;
}

void TestFrmMenu::designedPlaces()
{
    QFETCH(QString, name);
    QFETCH(float, left);
    QFETCH(float, top);
    QFETCH(float, width);
    QFETCH(float, height);
    // As designed, before the first layout moves some of them.
    MenuFixture f;
    auto* w = f.menu->findChild<QWidget*>(name);
    QVERIFY(w);
    // Both units are compared because they can differ. The width of picSplitter must read back as
    // 72 twips although it covers 5 pixels, which would convert to 75, so place() has to report
    // the designed value and not one worked out from the pixels.
    QCOMPARE(place(w), (TwipsRect{left, top, width, height}));
    QCOMPARE(w->geometry(), QRect(qRound(left / 15), qRound(top / 15), qRound(width / 15), qRound(height / 15)));
    QVERIFY(!f.menu->picSplitter->isVisible());
    QVERIFY(!f.menu->blnMoving);
}

void TestFrmMenu::statusPanels()
{
    MenuFixture f;
    auto* bar = f.menu->ssBar;
    QCOMPARE(bar->Count(), 5);
    const QStringList texts = {"Tables:", "Columns:", "Records:", "", ""};
    const float widths[] = {1440, 1440, 1500, 2100, 1440};
    // Running sum of the widths: the panels must adjoin without gaps, which puts their left edges
    // at 0, 1440, 2880, 4380 and 6480.
    float left = 0;
    for (int i = 1; i <= 5; ++i) {
        QCOMPARE(bar->Panel(i)->Text(), texts[i - 1]);
        QCOMPARE(bar->Panel(i)->Width(), widths[i - 1]);
        QCOMPARE(bar->Panel(i)->Left(), left);
        left += widths[i - 1];
    }
    QCOMPARE(bar->Height(), 285.0f);
    // The panel texts fit: "Records: " with a seven-digit count is readable in panel 3.
    bar->Panel(3)->setText("Records: 1000000");
    QLabel* l = bar->Panel(3)->label();
    // The indent is counted twice, to leave the same margin on the right of the text as on the
    // left.
    QVERIFY(l->fontMetrics().horizontalAdvance(l->text()) + 2 * l->indent() <= l->contentsRect().width());
    QCOMPARE(l->font().family(), platform::fonts::face("Tahoma"));
}

void TestFrmMenu::longCountShowsEveryDigit_data()
{
    QTest::addColumn<float>("tpp");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("widens"); // 1500 twips are 150 pixels at 144 DPI: room enough there
    // At 15 twips per pixel the designed 1500 twips give 100 pixels, too few for this text, so the
    // panel has to grow.
    QTest::newRow("ten million, 96 DPI") << 15.f << "Records: 10000000" << true;
    QTest::newRow("the largest count, 96 DPI") << 15.f << "Records: 4294967294" << true;
    QTest::newRow("the largest count, 144 DPI") << 10.f << "Records: 4294967294" << false;
}

void TestFrmMenu::longCountShowsEveryDigit()
{
    // A count longer than panel 3 has room for widens the panel: every digit shows; panels 1 and 2
    // stay, panels 4 and 5 move along with their widths, and the progress bar stays in panel 4.
    // A shorter text gives the panels their places back.
    QFETCH(float, tpp);
    QFETCH(QString, text);
    QFETCH(bool, widens);
    // The resolution goes in through the fixture's callback, because the load already places the
    // progress bar by it; setting it afterwards would leave a bar placed for another screen.
    MenuFixture f([&](platform::testing::ScopedDoubles& fakes) { fakes.screen.tppX = fakes.screen.tppY = tpp; });
    f.menu->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.menu.get()));
    auto* bar = f.menu->ssBar;
    // Taken before the text changes, as the base for both the shift and the return to the old
    // place.
    const TwipsRect designed = place(f.menu->prgsBar);
    bar->Panel(3)->setText(text);
    QLabel* l = bar->Panel(3)->label();
    QVERIFY2(l->fontMetrics().horizontalAdvance(text) + 2 * l->indent() <= l->contentsRect().width(),
             qPrintable(QString::number(l->contentsRect().width())));
    // 1500 is the designed width. The comparison goes both ways: a panel that widens without need
    // fails as well.
    QCOMPARE(bar->Panel(3)->Width() > 1500, widens);
    QCOMPARE(bar->Panel(2)->Left(), 1440.f);
    QCOMPARE(bar->Panel(2)->Width(), 1440.f);
    // 2880 is the sum of the widths of panels 1 and 2, so panel 4 must begin where panel 3 ends.
    QCOMPARE(bar->Panel(4)->Left(), 2880.f + bar->Panel(3)->Width());
    QCOMPARE(bar->Panel(4)->Width(), 2100.f);
    QCOMPARE(bar->Panel(5)->Left(), bar->Panel(4)->Left() + 2100.f);
    // QRect::right() is the last pixel inside the rectangle, so the strict comparison lets the
    // labels touch but not overlap.
    QVERIFY(l->geometry().right() < bar->Panel(4)->label()->x());
    QVERIFY(bar->Panel(4)->label()->geometry().contains(f.menu->prgsBar->geometry()));
    // The bar moves by exactly what panel 3 gained: if that grew from 1500 to 1800, a bar at 4405
    // would go to 4705.
    QCOMPARE(place(f.menu->prgsBar).Left, designed.Left + bar->Panel(3)->Width() - 1500);

    // The same panel now gets a text that fits. The old places must come back exactly, so a shift
    // may not be left over from the widening.
    bar->Panel(3)->setText("Records: 12");
    QCOMPARE(bar->Panel(3)->Width(), 1500.f);
    QCOMPARE(bar->Panel(4)->Left(), 4380.f);
    QCOMPARE(place(f.menu->prgsBar), designed);
}

void TestFrmMenu::toolbarButtons_data()
{
    // Positions count from 1. An empty key marks a separator, which has no caption, picture or
    // tip; its image number is 0.
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("image");
    QTest::addColumn<QString>("tip");
    QTest::newRow("1") << 1 << "ID_Open"
                       << "Open" << 1 << "Ctrl-O";
    // This tip is put together at load from the printer double's device name and the shortcut;
    // printToolTip covers other names.
    QTest::newRow("2") << 2 << "ID_PRINT"
                       << "Print" << 9 << "Test Printer (Ctrl-P)";
    QTest::newRow("3") << 3 << ""
                       << "" << 0 << "";
    QTest::newRow("4") << 4 << "ID_Find"
                       << "Find" << 2 << "Ctrl-F";
    QTest::newRow("5") << 5 << ""
                       << "" << 0 << "";
    QTest::newRow("6") << 6 << "ID_First"
                       << "Move first" << 3 << "Ctrl-T";
    QTest::newRow("7") << 7 << "ID_Last"
                       << "Move last" << 4 << "Ctrl-B";
    QTest::newRow("8") << 8 << ""
                       << "" << 0 << "";
}

void TestFrmMenu::toolbarButtons()
{
    QFETCH(int, position);
    QFETCH(QString, key);
    QFETCH(QString, caption);
    QFETCH(int, image);
    QFETCH(QString, tip);
    MenuFixture f;
    QCOMPARE(f.menu->tlbrAction->Count(), 8);
    controls::ToolbarButton* b = f.menu->tlbrAction->Button(position);
    QCOMPARE(b->Key(), key);
    QCOMPARE(b->Caption(), caption);
    QCOMPARE(b->Image(), image);
    QCOMPARE(b->ToolTipText(), tip);
    QCOMPARE(b->Style(), key.isEmpty() ? int(controls::tbrSeparator) : int(controls::tbrDefault));
    // Separators are done at this point: what follows needs a QToolButton with text and icon.
    if (!key.isEmpty()) {
        auto* tb = qobject_cast<QToolButton*>(b->widget());
        QVERIFY(tb);
        // Caption under the picture, both shown.
        QCOMPARE(tb->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QCOMPARE(tb->text(), caption);
        QVERIFY(!tb->icon().isNull());
        QCOMPARE(tb->toolTip(), tip);
        f.menu->show();
        // Sizes come from the layout of the shown window, so the clipping checks have to come
        // after this wait.
        QVERIFY(QTest::qWaitForWindowExposed(f.menu.get()));
        // Nothing clipped: the caption fits the button, the button fits the bar.
        QVERIFY(tb->fontMetrics().horizontalAdvance(caption) < tb->width());
        // The button may be up to two pixels lower than its size hint asks for.
        QVERIFY(tb->sizeHint().height() <= tb->height() + 2);
        QVERIFY(f.menu->tlbrAction->rect().contains(tb->geometry()));
    }
}

void TestFrmMenu::images()
{
    MenuFixture f;
    const auto& iml = f.menu->imlIcons;
    // The nine pictures of the window, and the linked table's and the saved query's of the tree.
    QCOMPARE(iml.Count(), 11);
    QCOMPARE(iml.MaskColor(), QColor(0xC0, 0xC0, 0xC0));
    QSet<QByteArray> distinct;
    for (int i = 1; i <= 11; ++i) {
        const QImage img = iml.Picture(i).toImage();
        QCOMPARE(img.size(), QSize(16, 16));
        // The mask colour is see-through (the corners are background in every picture).
        QCOMPARE(qAlpha(img.pixel(0, 0)), 0);
        QByteArray bits(reinterpret_cast<const char*>(img.constBits()), int(img.sizeInBytes()));
        distinct.insert(bits);
    }
    QCOMPARE(distinct.size(), 11);
    QVERIFY(iml.Picture(0).isNull());
    QVERIFY(iml.Picture(12).isNull());
}

void TestFrmMenu::progressBarAfterLoad_data()
{
    QTest::addColumn<float>("tpp");
    QTest::addColumn<float>("left");
    QTest::addColumn<float>("top");
    QTest::addColumn<float>("width");
    QTest::addColumn<float>("height");
    // p twips per pixel: top p + 30, left 4380 + p + 10, height 285 - 2p - 40, width 2100 - 60.
    QTest::newRow("96 DPI") << 15.f << 4405.f << 45.f << 2040.f << 215.f;
    // With p = 12 the top is 12 + 30 = 42, the left 4380 + 12 + 10 = 4402 and the height 285 - 24
    // - 40 = 221. The 4380 is the left edge of panel 4: 1440 + 1440 + 1500.
    QTest::newRow("120 DPI") << 12.f << 4402.f << 42.f << 2040.f << 221.f;
    QTest::newRow("144 DPI") << 10.f << 4400.f << 40.f << 2040.f << 225.f;
}

void TestFrmMenu::progressBarAfterLoad()
{
    QFETCH(float, tpp);
    QFETCH(float, left);
    QFETCH(float, top);
    QFETCH(float, width);
    QFETCH(float, height);
    MenuFixture f([&](platform::testing::ScopedDoubles& fakes) { fakes.screen.tppX = fakes.screen.tppY = tpp; });
    QProgressBar* bar = f.menu->prgsBar;
    // The load moves the bar into the status bar, so its coordinates count from the status bar's
    // corner and not from the client area's.
    QCOMPARE(bar->parentWidget(), static_cast<QWidget*>(f.menu->ssBar));
    QCOMPARE(place(bar), (TwipsRect{left, top, width, height}));
    // Rounded, not cut off: at 96 DPI the left edge is 4405 / 15 = 293.67, so pixel 294, and at
    // 144 DPI the height is 225 / 10 = 22.5, so 23 pixels.
    QCOMPARE(bar->geometry(), QRect(qRound(left / tpp), qRound(top / tpp), qRound(width / tpp), qRound(height / tpp)));
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    f.menu->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.menu.get()));
    QVERIFY(bar->isVisible());
    // Inside panel 4 and above it.
    QLabel* panel = f.menu->ssBar->Panel(4)->label();
    QVERIFY(panel->geometry().contains(bar->geometry()));
    // childAt() returns the topmost visible child at a point. If it gave the panel's label, the
    // label would be covering the bar; a child of the bar itself is accepted.
    QVERIFY(f.menu->ssBar->childAt(bar->geometry().center()) == bar ||
            bar->isAncestorOf(f.menu->ssBar->childAt(bar->geometry().center())));
}

void TestFrmMenu::printToolTip_data()
{
    QTest::addColumn<QString>("device");
    QTest::newRow("a printer") << "Office Laser";
    QTest::newRow("no printer: the PDF file") << "/home/user/Documents/quarvel.pdf";
}

void TestFrmMenu::printToolTip()
{
    QFETCH(QString, device);
    MenuFixture f([&](platform::testing::ScopedDoubles& fakes) { fakes.printer.deviceName = device; });
    // Checked in two places, the button's stored property and the real widget, because the user
    // sees the widget's tip.
    QCOMPARE(f.menu->tlbrAction->Button("ID_PRINT")->ToolTipText(), device + " (Ctrl-P)");
    QCOMPARE(f.menu->tlbrAction->Button("ID_PRINT")->widget()->toolTip(), device + " (Ctrl-P)");
}

void TestFrmMenu::loadOrder()
{
    // The second argument, false, leaves the window built but not loaded, so that the test can
    // start the load itself.
    MenuFixture f({}, false);
    QVERIFY(!f.menu->isLoaded());
    // Drops what building the window has logged; the first entry found below then comes from
    // Load().
    f.fakes.journal.clear();
    f.menu->Load();
    // The whole list is compared, so a missing, additional or reordered step fails the test.
    QCOMPARE(f.menu->lifecycleTrace(),
             (QStringList{"LoadGridSettings", "SetParent", "place progress bar", "print tool tip", "new cTable",
                          "new Connection"}));
    // The table object and the connection exist from now on, the connection closed.
    QVERIFY(f.menu->objTable);
    QVERIFY(f.menu->cnnDatabase);
    QCOMPARE(f.menu->cnnDatabase->State(), 0);
    // The saved appearance is read first of all.
    QVERIFY(!f.fakes.journal.isEmpty());
    QVERIFY(f.fakes.journal.first().startsWith("getsetting ForeColor"));
}

void TestFrmMenu::loadRunsOnce()
{
    MenuFixture f({}, false);
    // Show(), Load() and a second show after hiding could each start the load; together they may
    // leave one run in the trace.
    f.menu->Show();
    f.menu->Load();
    f.menu->hide();
    f.menu->show();
    QCOMPARE(f.menu->lifecycleTrace().count("LoadGridSettings"), 1);
}

void TestFrmMenu::exitAndCloseAlike_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("File > Exit") << "exit";
    QTest::newRow("close button") << "close";
}

void TestFrmMenu::exitAndCloseAlike()
{
    QFETCH(QString, how);
    MenuFixture f;
    // As the program runs it: the window goes when it is closed.
    QPointer<frmMenu> m(f.menu.release());
    // The window deletes itself from here on. That is why the fixture gave up ownership above:
    // otherwise its smart pointer would delete the window a second time. The QPointer turns null
    // when the window is gone.
    m->setAttribute(Qt::WA_DeleteOnClose);
    m->show();
    QVERIFY(QTest::qWaitForWindowExposed(m));
    // Nothing else holds the connection: its release ends it (and so closes it).
    const std::weak_ptr<ado::Connection> connection = m->cnnDatabase;
    // A weak pointer does not keep the connection alive. It must be valid now, or finding it
    // expired later would prove nothing.
    QVERIFY(!connection.expired());
    if (how == "exit")
        m->mnuFileExit->trigger();
    else
        QVERIFY(m->close());
    // Deletion on close is deferred to the event loop, so the closed window still exists and its
    // released members and its trace can be read.
    QVERIFY(m);
    QVERIFY(!m->isVisible());
    QVERIFY(!m->objTable);
    QVERIFY(!m->cnnDatabase);
    QVERIFY(connection.expired());
    const QStringList t = m->lifecycleTrace();
    // The table object has to go before the connection.
    QCOMPARE(t.mid(t.size() - 2), (QStringList{"release objTable", "release cnnDatabase"}));
    // Exit and close must go through the release once, not once for the menu command and again for
    // the close it causes.
    QCOMPARE(t.count("release objTable"), 1);
    // No question is asked, and the window is destroyed.
    QCOMPARE(f.fakes.messageBox.calls.size(), size_t(0));
    // QTRY_VERIFY keeps processing events while it waits, which is what lets the deferred deletion
    // happen.
    QTRY_VERIFY(!m);
    QVERIFY(!frmMenu::instance());
}

void TestFrmMenu::minimiseAndRestoreLayOut()
{
    MenuFixture f;
    auto& m = *f.menu;
    m.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    // Move the grip by hand: the next size notification lays the window out around it.
    controls::setLeft(m.imgSplitter, 4000);
    m.showMinimized();
    // Window state changes may arrive late from the window system, hence the retrying comparison.
    QTRY_COMPARE(place(m.tvTreeView).Width, 4000.0f);
    // A value different from the first, so that the width checked below can come only from a
    // layout done on restoring.
    controls::setLeft(m.imgSplitter, 3500);
    m.showNormal();
    QTRY_COMPARE(place(m.tvTreeView).Width, 3500.0f);
    // The frame starts 60 twips to the right of the grip's left edge: 3500 + 60 = 3560.
    QCOMPARE(place(m.fraBorder).Left, 3560.0f);
}

void TestFrmMenu::focusOrder()
{
    MenuFixture f;
    auto& m = *f.menu;
    m.show();
    // Being exposed is not enough here: QApplication::focusWidget() needs the window to be the
    // active one.
    QVERIFY(QTest::qWaitForWindowActive(&m));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(m.tvTreeView));
    // Walks Qt's focus chain, which is a ring, from the tree until it comes round again, and keeps
    // the widgets that Tab can really reach. The test stands at the end of the loop because the
    // walk starts on the very widget that ends it.
    auto tabStops = [&] {
        QList<QWidget*> stops;
        QWidget* w = m.tvTreeView;
        do {
            if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible() && m.isAncestorOf(w))
                stops << w;
            w = w->nextInFocusChain();
        } while (w != m.tvTreeView);
        return stops;
    };
    // At load the go-to box and the grid are disabled: the tree is the only stop.
    QCOMPARE(tabStops(), QList<QWidget*>{m.tvTreeView});
    m.ApplyCommandState(frmMenu::CommandState::TableShown);
    QCOMPARE(tabStops(), (QList<QWidget*>{m.tvTreeView, m.txtGoto, m.datGrid}));
    // Real key presses, sent to whichever widget has the focus, confirm that Tab follows the order
    // read from the chain.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(m.txtGoto));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(m.datGrid));
}

void TestFrmMenu::accessibleNames()
{
    MenuFixture f;
    auto& m = *f.menu;
    for (QWidget* w :
         std::initializer_list<QWidget*>{m.tvTreeView, m.datGrid, m.txtGoto, m.prgsBar, m.ssBar, m.tlbrAction})
        QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
    for (int i = 1; i <= 5; ++i)
        QVERIFY(!m.ssBar->Panel(i)->label()->accessibleName().isEmpty());
    // Separators have no key and are skipped; for the other buttons a screen reader must hear the
    // caption that is shown.
    for (int i = 1; i <= m.tlbrAction->Count(); ++i)
        if (!m.tlbrAction->Button(i)->Key().isEmpty())
            QCOMPARE(m.tlbrAction->Button(i)->widget()->accessibleName(), m.tlbrAction->Button(i)->Caption());
    QCOMPARE(m.txtGoto->toolTip(), QString("Goto specified row"));
    QCOMPARE(m.txtGoto->font().pointSizeF(), 8.25);
    QCOMPARE(m.tvTreeView->font().family(), platform::fonts::face("Tahoma"));
}

void TestFrmMenu::dataControlSettings()
{
    MenuFixture f;
    auto* dat = f.menu->dat;
    QCOMPARE(dat->Caption(), QString("Adodc1"));
    QVERIFY(!dat->Visible());
    QCOMPARE(dat->CommandType(), int(controls::adCmdTable));
    QCOMPARE(dat->CursorLocation(), int(controls::adUseClient));
    QCOMPARE(dat->CursorType(), int(controls::adOpenKeyset));
    QCOMPARE(dat->LockType(), int(controls::adLockOptimistic));
    QCOMPARE(dat->CacheSize(), 50);
    QCOMPARE(dat->ConnectionTimeout(), 15);
    QCOMPARE(dat->CommandTimeout(), 30);
    // Loading the window does not connect the data control: both strings stay empty while no table
    // has been shown.
    QVERIFY(dat->ConnectionString().isEmpty());
    QVERIFY(dat->RecordSource().isEmpty());
    // The grid is bound to it and empty.
    QCOMPARE(f.menu->datGrid->DataSource(), dat);
    QCOMPARE(f.menu->datGrid->ColumnsCount(), 0);
}

void TestFrmMenu::errorMessage_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("text");
    // The number is shown as a signed 32-bit value: 0x80004005 is 2147500037, and less 4294967296
    // that gives -2147467259.
    QTest::newRow("negative") << int(0x80004005) << "Unrecognized database format 'x.mdb'."
                              << "Error #: -2147467259\r\nDescription: Unrecognized database format 'x.mdb'.";
    QTest::newRow("positive") << 3021 << "No current record."
                              << "Error #: 3021\r\nDescription: No current record.";
    // With no description the label and its trailing space remain, and 0 is printed like any other
    // number.
    QTest::newRow("empty") << 0 << ""
                           << "Error #: 0\r\nDescription: ";
}

void TestFrmMenu::errorMessage()
{
    QFETCH(int, number);
    QFETCH(QString, description);
    QFETCH(QString, text);
    MenuFixture f;
    // Kept to show that reporting an error leaves the status bar's text alone.
    const QString before = f.menu->ssBar->Panel(1)->Text();
    ShowErrorMessage(number, description);
    // Counted before last() is read, so that the call examined is known to be the one this message
    // made.
    QCOMPARE(f.fakes.messageBox.calls.size(), size_t(1));
    const auto& c = f.fakes.messageBox.last();
    QCOMPARE(c.text, text);
    QCOMPARE(c.icon, platform::MsgIcon::Critical);
    QCOMPARE(c.buttons, platform::MsgButtons::OK);
    QCOMPARE(c.title, QString("Selwend Software Quarvel"));
    QCOMPARE(f.menu->ssBar->Panel(1)->Text(), before);
}

// Each window offers on its title bar exactly its buttons (dialogs: close; the main window:
// minimise and close), keeps its fixed size, and a state the title bar does not offer, forced
// by a window manager all the same, is undone: no window is left out of reach.
void TestFrmMenu::titleBarAndStates_data()
{
    QTest::addColumn<QString>("window");
    // The states travel as plain int, a type QFETCH handles without registration, and are cast
    // back to Qt::WindowStates when set.
    QTest::addColumn<int>("state"); // forced on it
    QTest::addColumn<int>("kept");  // the state it ends in
    const int none = Qt::WindowNoState, min = Qt::WindowMinimized, max = Qt::WindowMaximized;
    for (const char* dialog : {"frmFind", "frmAppear", "frmAbout"}) {
        QTest::addRow("%s minimised", dialog) << dialog << min << none;
        QTest::addRow("%s maximised", dialog) << dialog << max << none;
    }
    QTest::newRow("frmMenu maximised") << "frmMenu" << max << none;
    // The one row whose forced state stays, since the main window's title bar has a minimise
    // button to match.
    QTest::newRow("frmMenu minimised") << "frmMenu" << min << min;
}

void TestFrmMenu::titleBarAndStates()
{
    QFETCH(QString, window);
    QFETCH(int, state);
    QFETCH(int, kept);
    MenuFixture f;
    f.menu->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.menu.get()));
    // Stays null in the frmMenu rows, where the main window itself is tested. Declared after the
    // fixture, the dialog is destroyed first, while the main window it was given still exists.
    std::unique_ptr<QWidget> dialog;
    if (window == QLatin1String("frmFind"))
        dialog = std::make_unique<frmFind>(f.menu.get());
    else if (window == QLatin1String("frmAppear"))
        dialog = std::make_unique<frmAppear>(f.menu.get(), f.menu->datGrid, &f.menu->cmnDialog);
    else if (window == QLatin1String("frmAbout"))
        dialog = std::make_unique<frmAbout>(f.menu.get());
    QWidget* w = dialog ? dialog.get() : f.menu.get();
    if (dialog) {
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    }
    const Qt::WindowFlags flags = w->windowFlags();
    // The minimise button is expected exactly when there is no dialog.
    QCOMPARE(bool(flags & Qt::WindowMinimizeButtonHint), !dialog);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    // This hint turns off the default title bar buttons, so the ones asked for by name are the
    // ones offered.
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QCOMPARE(w->minimumSize(), w->maximumSize());

    w->setWindowState(Qt::WindowStates(state));
    QCoreApplication::processEvents();
    // Undoing a state happens in answer to an event and can post further events; the second pass
    // delivers those before the state is read.
    QCoreApplication::processEvents();
    QCOMPARE(int(w->windowState()), kept);
    // A minimised window still counts as visible in Qt, so this holds for the row that stays
    // minimised and fails if a window was hidden instead of restored.
    QVERIFY(w->isVisible());
}

// Supplies main() with a QApplication and runs the slots. The moc file has to be included after it
// because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestFrmMenu)
#include "tst_frmmenu.moc"
