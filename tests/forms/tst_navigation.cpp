// SPDX-License-Identifier: MIT
// Moving between rows: first and last record (menu, toolbar, shortcuts), go-to-row through the
// go-to box (its key filter, Enter, Ctrl+G), the command states each move applies, and the
// binding of the grid to the data control's recordset both ways.
#include "forms/tst_browse_fixture.h"
#include "FieldValue.h"

#include <QApplication>
#include <QKeyEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace browse;
using CS = frmMenu::CommandState;

namespace {

// A recordset row on screen (the grid may show the table through a window of its rows).
bool rowOnScreen(controls::DataGrid& g, int row)
{
    const int shown = g.gridModel()->toRow(row);
    const QRect r = g.visualRect(g.gridModel()->index(shown, 0));
    return shown >= 0 && r.isValid() && g.viewport()->rect().intersects(r);
}

// The grid shows a table whole, or through a window of its rows.
void addWindows()
{
    QTest::addColumn<int>("window");
    QTest::newRow("whole table") << controls::GridModel::kDefaultWindowRows;
    QTest::newRow("window of rows") << controls::GridModel::kMinWindowRows;
}

// Types each character as a key press carrying that text (also outside ASCII).
void type(QWidget* w, const QString& text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

} // namespace

class NavigationTest : public QObject {
    Q_OBJECT
private slots:
    void firstAndLast();
    void firstAndLastEntryPoints_data();
    void firstAndLastEntryPoints();
    void firstAndLastWithoutRows();
    void goTo_data();
    void goTo();
    void goToTableWithoutRows();
    void goToTraceAndBookmark();
    void keyFilter_data();
    void keyFilter();
    void enterInTheBox();
    void ctrlG();
    void gridClickMovesRecordset();
    void moveInCodeScrollsGrid_data() { addWindows(); }
    void moveInCodeScrollsGrid();
    void rowChangeBeforeAnyTable();
    void lastRecordOfBigTable_data() { addWindows(); }
    void lastRecordOfBigTable();
};

void NavigationTest::firstAndLast()
{
    BrowseFixture f;
    f.open(files().shop);
    f.click("Orders");
    f.menu->objTable->MoveLast();
    QCOMPARE(f.position(), int64_t(299));
    QCOMPARE(f.menu->datGrid->Row(), int64_t(299));
    QCOMPARE(f.commandStates(), kAtLast);
    f.menu->objTable->MoveFirst();
    QCOMPARE(f.position(), int64_t(0));
    QCOMPARE(f.menu->datGrid->Row(), int64_t(0));
    QCOMPARE(f.commandStates(), kTableShown);
    QVERIFY(f.messages().isEmpty());
}

void NavigationTest::firstAndLastEntryPoints_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("menu") << "menu";
    QTest::newRow("toolbar") << "toolbar";
    QTest::newRow("shortcut") << "shortcut";
}

void NavigationTest::firstAndLastEntryPoints()
{
    QFETCH(QString, how);
    BrowseFixture f;
    f.open(files().shop);
    f.click("Order Details");
    frmMenu& m = *f.menu;
    if (how == "shortcut") {
        m.show();
        QVERIFY(QTest::qWaitForWindowActive(&m));
    }
    auto run = [&](bool last) {
        if (how == "menu")
            (last ? m.mnuEditLast : m.mnuEditFirst)->trigger();
        else if (how == "toolbar")
            m.tlbrAction_ButtonClick(
                m.tlbrAction->Button(last ? QStringLiteral("ID_Last") : QStringLiteral("ID_First")));
        else
            QTest::keyClick(&m, last ? Qt::Key_B : Qt::Key_T, Qt::ControlModifier);
    };
    run(true);
    QCOMPARE(f.position(), int64_t(11));
    QCOMPARE(f.commandStates(), kAtLast);
    run(false);
    QCOMPARE(f.position(), int64_t(0));
    QCOMPARE(f.commandStates(), kTableShown);
    // The command for the row already reached is off: it does nothing.
    run(false);
    QCOMPARE(f.position(), int64_t(0));
}

void NavigationTest::firstAndLastWithoutRows()
{
    BrowseFixture f;
    f.open(files().shop);
    f.click("Empty");
    f.menu->setTraceCommandStates(true);
    f.menu->objTable->MoveLast();
    f.menu->objTable->MoveFirst();
    f.menu->tlbrAction_ButtonClick(f.menu->tlbrAction->Button(QStringLiteral("ID_Last")));
    QVERIFY(f.messages().isEmpty());
    QVERIFY(f.menu->commandStateTrace().isEmpty());
    QCOMPARE(f.commandStates(), kTableShown);
    QCOMPARE(f.position(), int64_t(-1));
}

void NavigationTest::goTo_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int64_t>("expected"); // the current row afterwards, 0-based
    QTest::addColumn<QString>("message");  // empty: none
    const QString cannot = QStringLiteral("Can not go to specified record");
    const QString tooBig = QStringLiteral("Too big value.");
    // The current row before each go-to is row 10 (0-based 9).
    QTest::newRow("first row") << "1" << int64_t(0) << "";
    QTest::newRow("fifth row") << "5" << int64_t(4) << "";
    QTest::newRow("last row") << "300" << int64_t(299) << "";
    QTest::newRow("the current row") << "10" << int64_t(9) << "";
    QTest::newRow("row 0") << "0" << int64_t(9) << cannot;
    QTest::newRow("one past the last") << "301" << int64_t(9) << cannot;
    QTest::newRow("largest 32-bit number") << "2147483647" << int64_t(9) << cannot;
    QTest::newRow("leading zeros") << "007" << int64_t(6) << "";
    QTest::newRow("empty box") << "" << int64_t(9) << tooBig;
    QTest::newRow("beyond 32 bits") << "2147483648" << int64_t(9) << tooBig;
    QTest::newRow("many digits") << "99999999999999999999" << int64_t(9) << tooBig;
    // Texts the key filter keeps out but a paste can bring in.
    QTest::newRow("pasted negative") << "-3" << int64_t(9) << cannot;
    QTest::newRow("pasted smallest 32-bit number") << "-2147483648" << int64_t(9) << cannot;
    QTest::newRow("pasted letters") << "abc" << int64_t(9) << tooBig;
}

void NavigationTest::goTo()
{
    QFETCH(QString, text);
    QFETCH(int64_t, expected);
    QFETCH(QString, message);
    BrowseFixture f;
    f.open(files().shop);
    f.click("Orders");
    f.rows()->Recordset().Move(9);
    f.rows()->NotifyMoved();
    const QString before = f.commandStates();
    f.menu->txtGoto->setText(text);
    int key = 13;
    f.menu->txtGoto_KeyPress(key);
    QCOMPARE(f.position(), expected);
    QCOMPARE(f.menu->datGrid->Row(), expected);
    QCOMPARE(f.menu->txtGoto->text(), text); // the box keeps its text
    if (message.isEmpty()) {
        QVERIFY2(f.messages().isEmpty(), qPrintable(f.messages().join('\n')));
        // Row reached: the First commands come on, the Last ones stay as they were.
        QCOMPARE(f.commandStates(), kAllMoves);
    } else {
        QCOMPARE(f.messages(), QStringList{message});
        const auto& box = f.fakes.messageBox.last();
        QCOMPARE(box.icon, platform::MsgIcon::Warning);
        QCOMPARE(box.buttons, platform::MsgButtons::OK);
        QCOMPARE(box.title, QStringLiteral("Selwend Software Quarvel"));
        QCOMPARE(f.commandStates(), before);
    }
}

void NavigationTest::goToTableWithoutRows()
{
    // No current row whose bookmark could be kept: the go-to fails and the box says so.
    BrowseFixture f;
    f.open(files().shop);
    f.click("Empty");
    f.menu->txtGoto->setText("1");
    int key = 13;
    f.menu->txtGoto_KeyPress(key);
    QCOMPARE(f.messages(), QStringList{"Too big value."});
    QCOMPARE(f.fakes.messageBox.last().icon, platform::MsgIcon::Warning);
    QCOMPARE(f.commandStates(), kTableShown);
}

void NavigationTest::goToTraceAndBookmark()
{
    BrowseFixture f;
    f.open(files().shop);
    f.click("Orders");
    f.menu->objTable->MoveLast();
    f.menu->setTraceCommandStates(true);
    f.menu->objTable->GoToRecord(5);
    // Row reached, in its order: the grid takes the focus, then the First commands.
    QCOMPARE(f.menu->commandStateTrace(), QStringList({"datGrid focus", "button ID_First on", "mnuEditFirst on"}));
    QCOMPARE(vntBookmark.toLongLong(), 300LL); // where it stood before
    QCOMPARE(f.position(), int64_t(4));
    // A failed go-to returns to the saved row and applies nothing.
    f.menu->setTraceCommandStates(true);
    f.menu->objTable->GoToRecord(1000);
    QCOMPARE(vntBookmark.toLongLong(), 5LL);
    QCOMPARE(f.position(), int64_t(4));
    QVERIFY(f.menu->commandStateTrace().isEmpty());
    QCOMPARE(f.messages(), QStringList{"Can not go to specified record"});
}

void NavigationTest::keyFilter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("digits") << "1234567890"
                            << "1234567890";
    QTest::newRow("letters and digits") << "a1b2C3"
                                        << "123";
    QTest::newRow("blanks, signs and punctuation") << " 1-2+3.4,5;6'7\"8/9"
                                                   << "123456789";
    QTest::newRow("other scripts") << QString::fromUtf8("٣४1é") << "1";
}

void NavigationTest::keyFilter()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    BrowseFixture f;
    f.open(files().shop);
    f.click("Orders");
    f.menu->show();
    type(f.menu->txtGoto, typed);
    QCOMPARE(f.menu->txtGoto->text(), shown);
    QVERIFY(f.messages().isEmpty());
    // Backspace is kept; control characters are dropped.
    QTest::keyClick(f.menu->txtGoto, Qt::Key_Backspace);
    QCOMPARE(f.menu->txtGoto->text(), shown.chopped(1));
    for (int code : {1, 9, 22, 27, 127, 0x263A}) {
        int key = code;
        f.menu->txtGoto_KeyPress(key);
        QCOMPARE(key, 0);
    }
    for (int code : {8, int('0'), int('5'), int('9')}) {
        int key = code;
        f.menu->txtGoto_KeyPress(key);
        QCOMPARE(key, code);
    }
}

void NavigationTest::enterInTheBox()
{
    BrowseFixture f;
    f.open(files().shop);
    f.click("Orders");
    f.menu->show();
    QVERIFY(QTest::qWaitForWindowActive(f.menu.get()));
    f.menu->txtGoto->setFocus();
    QTest::keyClicks(f.menu->txtGoto, "42");
    QTest::keyClick(f.menu->txtGoto, Qt::Key_Return);
    QCOMPARE(f.position(), int64_t(41));
    QCOMPARE(f.menu->txtGoto->text(), QStringLiteral("42"));
    // Row reached gives the grid the focus.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.menu->datGrid));
    QVERIFY(rowOnScreen(*f.menu->datGrid, 41));
    // A row that does not exist: the message, and the focus stays in the box.
    f.menu->txtGoto->setFocus();
    f.menu->txtGoto->setText("999");
    QTest::keyClick(f.menu->txtGoto, Qt::Key_Enter);
    QCOMPARE(f.messages(), QStringList{"Can not go to specified record"});
    QCOMPARE(f.position(), int64_t(41));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.menu->txtGoto));
}

void NavigationTest::ctrlG()
{
    BrowseFixture f;
    f.open(files().shop);
    f.click("Orders");
    f.menu->show();
    QVERIFY(QTest::qWaitForWindowActive(f.menu.get()));
    f.menu->txtGoto->setText("123");
    f.menu->datGrid->setFocus();
    QTest::keyClick(f.menu.get(), Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.menu->txtGoto));
    QCOMPARE(f.menu->txtGoto->selectedText(), QStringLiteral("123"));
    // Typing replaces the number.
    QTest::keyClicks(f.menu->txtGoto, "7");
    QCOMPARE(f.menu->txtGoto->text(), QStringLiteral("7"));
    // Without a table the command is off, and Ctrl+G does nothing.
    f.click(files().shop);
    f.menu->tvTreeView->setFocus();
    QTest::keyClick(f.menu.get(), Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.menu->tvTreeView));
}

void NavigationTest::gridClickMovesRecordset()
{
    BrowseFixture f;
    f.open(files().shop);
    f.click("Orders");
    f.menu->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.menu.get()));
    controls::DataGrid& g = *f.menu->datGrid;
    QSignalSpy changes(&g, &controls::DataGrid::RowColChange);
    const QRect r = g.visualRect(g.gridModel()->index(3, 1));
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, r.center());
    QCOMPARE(f.position(), int64_t(3));
    QCOMPARE(FieldValue(f.rows()->Recordset().Fields().Item("ID")).toInt(), 4);
    QCOMPARE(changes.count(), 1);
    // Row changed: all four First and Last commands on, on any row.
    QCOMPARE(f.commandStates(), kAllMoves);
    // Moves made in code do not count as the user's row change.
    f.menu->objTable->MoveLast();
    QCOMPARE(changes.count(), 1);
    QCOMPARE(f.commandStates(), kAtLast);
    // The keyboard moves the row as well.
    g.setFocus();
    QTest::keyClick(&g, Qt::Key_Up);
    QCOMPARE(f.position(), int64_t(298));
    QCOMPARE(f.commandStates(), kAllMoves);
}

void NavigationTest::moveInCodeScrollsGrid()
{
    QFETCH(int, window);
    BrowseFixture f;
    f.menu->datGrid->setWindowRows(window);
    f.open(files().big);
    f.click("Orders");
    f.menu->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.menu.get()));
    controls::DataGrid& g = *f.menu->datGrid;
    for (int row : {12345, 2, 19999, 10000}) {
        f.menu->objTable->GoToRecord(row + 1);
        QCOMPARE(g.Row(), int64_t(row));
        QVERIFY2(rowOnScreen(g, row), qPrintable(QString::number(row)));
        QCOMPARE(g.gridModel()->headerData(g.gridModel()->toRow(row), Qt::Vertical, Qt::DisplayRole).toString(),
                 QStringLiteral("\u25B8"));
    }
    f.menu->objTable->MoveFirst();
    QVERIFY(rowOnScreen(g, 0));
    QCOMPARE(g.verticalScrollBar()->value(), 0);
}

void NavigationTest::rowChangeBeforeAnyTable()
{
    BrowseFixture f;
    f.menu->setTraceCommandStates(true);
    f.menu->datGrid_RowColChange(QVariant(), 0);
    QVERIFY(f.menu->commandStateTrace().isEmpty());
    QCOMPARE(f.commandStates(), kNoTable);
    // Nor after a database is opened, before a table is clicked.
    f.open(files().shop);
    f.menu->datGrid_RowColChange(QVariant(), 0);
    QVERIFY(f.menu->commandStateTrace().isEmpty());
}

void NavigationTest::lastRecordOfBigTable()
{
    QFETCH(int, window);
    BrowseFixture f;
    f.menu->datGrid->setWindowRows(window);
    f.open(files().big);
    f.click("Orders");
    f.menu->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.menu.get()));
    (void)f.menu->datGrid->viewport()->grab();
    f.rows()->clearCache();
    f.menu->objTable->MoveLast();
    (void)f.menu->datGrid->viewport()->grab();
    QCOMPARE(f.position(), int64_t(19999));
    QVERIFY(rowOnScreen(*f.menu->datGrid, 19999));
    // Only the last screen was read for it.
    QVERIFY2(f.rows()->rowsFetched() < 200, qPrintable(QString::number(f.rows()->rowsFetched())));
    QCOMPARE(FieldValue(f.rows()->Recordset().Fields().Item("ID")).toInt(), 20000);
}

QTEST_MAIN(NavigationTest)
#include "tst_navigation.moc"
