// SPDX-License-Identifier: MIT
// The window of rows the grid gives its view of a large recordset: its size, the rows it maps
// both ways, and where it moves so the screen stays inside it with room to spare.
#include "controls/RowWindow.h"

#include <QTest>

using controls::RowWindow;

// Checks RowWindow against tables of worked numbers. Qt Test fills a table from each _data slot,
// then runs the slot of the same name once per row, where QFETCH reads the columns. Each run
// builds its own window, so no state passes between rows; at() sizes and places it in one step.
// The tests go from size and row counts to mapping, clamped moves and then follow, which builds on
// all of these. The declaration here lets an optional qint64 be a column.
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

// A window of `size` rows standing at `first` of `total`.
RowWindow at(int size, qint64 first, qint64 total)
{
    RowWindow w(size);
    // moveTo clamps, so the window can stand elsewhere than `first`: at(2000, 8001, 10000) stands
    // at 8000. Tests that need the exact place compare first() before going on.
    w.moveTo(first, total);
    return w;
}

} // namespace

class TestRowWindow : public QObject {
    Q_OBJECT
private slots:
    void size_data();
    void size();
    void rows_data();
    void rows();
    void mapping_data();
    void mapping();
    void moveTo_data();
    void moveTo();
    void follow_data();
    void follow();
};

void TestRowWindow::size_data()
{
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("size");
    QTest::newRow("below the least") << 10 << RowWindow::kMinRows;
    QTest::newRow("none") << 0 << RowWindow::kMinRows;
    QTest::newRow("negative") << -5000 << RowWindow::kMinRows;
    QTest::newRow("the least") << RowWindow::kMinRows << RowWindow::kMinRows;
    QTest::newRow("as it is") << 2000 << 2000;
    QTest::newRow("larger") << 5000 << 5000;
    QTest::newRow("the default") << RowWindow::kDefaultRows << RowWindow::kDefaultRows;
}

void TestRowWindow::size()
{
    QFETCH(int, asked);
    QFETCH(int, size);
    QCOMPARE(RowWindow().size(), RowWindow::kDefaultRows);
    QCOMPARE(RowWindow(asked).size(), size);
    QCOMPARE(RowWindow(asked).first(), qint64(0));

    // A new size takes the window back to the top; the same size leaves it where it is.
    RowWindow w = at(2000, 3000, 100000);
    QCOMPARE(w.first(), qint64(3000));
    // Judged by the size after it is raised to the least, not by the one asked for: 10 becomes
    // kMinRows, which differs from 2000, so setSize returns true and the window goes back to 0.
    const bool changes = size != 2000;
    QCOMPARE(w.setSize(asked), changes);
    QCOMPARE(w.size(), size);
    QCOMPARE(w.first(), changes ? qint64(0) : qint64(3000));
}

void TestRowWindow::rows_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("windowed");
    // Window of 2000 rows.
    QTest::newRow("no rows") << qint64(0) << 0 << false;
    QTest::newRow("a count below zero") << qint64(-1) << 0 << false;
    QTest::newRow("fewer") << qint64(150) << 150 << false;
    QTest::newRow("as many") << qint64(2000) << 2000 << false;
    // 2000 records fit whole and need no window; with 2001 the row count stops at 2000 and
    // windowed() turns true.
    QTest::newRow("one more") << qint64(2001) << 2000 << true;
    QTest::newRow("many more") << qint64(INT32_MAX) << 2000 << true;
}

void TestRowWindow::rows()
{
    QFETCH(qint64, total);
    QFETCH(int, rows);
    QFETCH(bool, windowed);
    const RowWindow w(2000);
    QCOMPARE(w.rows(total), rows);
    QCOMPARE(w.windowed(total), windowed);
}

void TestRowWindow::mapping_data()
{
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("record");
    QTest::addColumn<int>("row"); // -1: outside the window
    // Window of 2000 rows.
    QTest::newRow("top, first row") << qint64(0) << qint64(10000) << qint64(0) << 0;
    QTest::newRow("top, last row") << qint64(0) << qint64(10000) << qint64(1999) << 1999;
    QTest::newRow("top, one past") << qint64(0) << qint64(10000) << qint64(2000) << -1;
    QTest::newRow("moved, before it") << qint64(5000) << qint64(10000) << qint64(4999) << -1;
    QTest::newRow("moved, its first") << qint64(5000) << qint64(10000) << qint64(5000) << 0;
    QTest::newRow("moved, its last") << qint64(5000) << qint64(10000) << qint64(6999) << 1999;
    QTest::newRow("moved, one past") << qint64(5000) << qint64(10000) << qint64(7000) << -1;
    QTest::newRow("small table, its last") << qint64(0) << qint64(30) << qint64(29) << 29;
    // Record 30 falls within the 2000 rows but past a table of 30, so toRow has to bound by the
    // total as well as by the window's size.
    QTest::newRow("small table, past the rows") << qint64(0) << qint64(30) << qint64(30) << -1;
    QTest::newRow("no row") << qint64(0) << qint64(30) << qint64(-1) << -1;
}

void TestRowWindow::mapping()
{
    QFETCH(qint64, first);
    QFETCH(qint64, total);
    QFETCH(qint64, record);
    QFETCH(int, row);
    const RowWindow w = at(2000, first, total);
    QCOMPARE(w.first(), first);
    QCOMPARE(w.toRow(record, total), row);
    if (row >= 0)
        QCOMPARE(w.toRecord(row), record);
}

void TestRowWindow::moveTo_data()
{
    QTest::addColumn<qint64>("asked");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("first");
    // Window of 2000 rows.
    QTest::newRow("within") << qint64(4000) << qint64(10000) << qint64(4000);
    QTest::newRow("before the first row") << qint64(-50) << qint64(10000) << qint64(0);
    QTest::newRow("the last whole window") << qint64(8000) << qint64(10000) << qint64(8000);
    // The highest start is total - size, 10000 - 2000 = 8000, which keeps the window full; 8001
    // and 20000 both come back to it.
    QTest::newRow("past the last whole window") << qint64(8001) << qint64(10000) << qint64(8000);
    QTest::newRow("past the rows") << qint64(20000) << qint64(10000) << qint64(8000);
    QTest::newRow("table smaller than the window") << qint64(10) << qint64(1500) << qint64(0);
    QTest::newRow("no rows") << qint64(10) << qint64(0) << qint64(0);
}

void TestRowWindow::moveTo()
{
    QFETCH(qint64, asked);
    QFETCH(qint64, total);
    QFETCH(qint64, first);
    RowWindow w(2000);
    QCOMPARE(w.clampFirst(asked, total), first);
    w.moveTo(asked, total);
    QCOMPARE(w.first(), first);
    QVERIFY(w == at(2000, first, total));
    w.reset();
    QCOMPARE(w.first(), qint64(0));
}

void TestRowWindow::follow_data()
{
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("top");
    QTest::addColumn<int>("screen");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<std::optional<qint64>>("moveTo");
    // Window of 1024 rows, a quarter of it (256) to spare on either side; 10,000 rows unless said.
    const std::optional<qint64> stays;
    QTest::newRow("not windowed") << qint64(0) << qint64(900) << 20 << qint64(1000) << stays;
    QTest::newRow("at the top") << qint64(0) << qint64(0) << 20 << qint64(10000) << stays;
    QTest::newRow("room below") << qint64(0) << qint64(700) << 20 << qint64(10000) << stays;
    // The screen ends at 760 + 20 = 780, past 1024 - 256 = 768, so the window is centred on the
    // screen: 760 + 10 - 512 = 258. With the top at 700 the end is 720, and it stays.
    QTest::newRow("too near the bottom edge")
        << qint64(0) << qint64(760) << 20 << qint64(10000) << std::optional<qint64>(258);
    QTest::newRow("too near the top edge")
        << qint64(2000) << qint64(2100) << 20 << qint64(10000) << std::optional<qint64>(1598);
    QTest::newRow("room on both sides") << qint64(2000) << qint64(2300) << 20 << qint64(10000) << stays;
    QTest::newRow("screen above the window")
        << qint64(2000) << qint64(1000) << 20 << qint64(10000) << std::optional<qint64>(498);
    // Centring gives 9990 + 5 - 512 = 9483, clamped to 10000 - 1024 = 8976. In the next row the
    // window already stands there: it lacks the room below, but the clamped start is the same, so
    // follow returns nothing.
    QTest::newRow("jump to the end") << qint64(0) << qint64(9990) << 10 << qint64(10000) << std::optional<qint64>(8976);
    QTest::newRow("at the end") << qint64(8976) << qint64(9990) << 10 << qint64(10000) << stays;
    QTest::newRow("jump to the start") << qint64(8976) << qint64(0) << 20 << qint64(10000) << std::optional<qint64>(0);
    // The screen cannot have the room, and the window is already where it would go.
    QTest::newRow("screen nearly the window") << qint64(0) << qint64(0) << 1000 << qint64(10000) << stays;
}

void TestRowWindow::follow()
{
    QFETCH(qint64, first);
    QFETCH(qint64, top);
    QFETCH(int, screen);
    QFETCH(qint64, total);
    QFETCH(std::optional<qint64>, moveTo);
    const RowWindow w = at(RowWindow::kMinRows, first, total);
    QCOMPARE(w.first(), first);
    const std::optional<qint64> got = w.follow(top, screen, total);
    // Presence is compared first. A failed QCOMPARE leaves the function, so past the return below
    // both optionals hold a value.
    QCOMPARE(got.has_value(), moveTo.has_value());
    if (!got)
        return;
    QCOMPARE(*got, *moveTo);
    // Where it moves, the screen is inside the window.
    RowWindow moved = w;
    moved.moveTo(*got, total);
    QVERIFY(moved.toRow(top, total) >= 0);
    QVERIFY(moved.toRow(top + screen - 1, total) >= 0);
    // A second follow for the same screen must ask for nothing; otherwise one move would call for
    // another and the window would not settle.
    QVERIFY(!moved.follow(top, screen, total));
}

// The window is tested as plain arithmetic, so an application without a GUI is enough.
QTEST_GUILESS_MAIN(TestRowWindow)
#include "tst_controls_rowwindow.moc"
