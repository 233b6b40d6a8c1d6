// SPDX-License-Identifier: MIT
// The data grid bound to the data control: appearance, binding both ways, reading only the
// rows on screen, and its events.
#include "controls/DataControl.h"
#include "controls/DataGrid.h"
#include "controls/SystemColors.h"

#include "platform/Errors.h"
#include "platform/testing/Doubles.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QScreen>
#include <QTextDocument>
#include <QToolTip>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

using controls::DataControl;
using controls::DataGrid;
using controls::MemoryRecordset;

namespace {

// Rows made up on demand; remembers which rows were asked for.
class GeneratedRows : public controls::BoundRecordset {
public:
    explicit GeneratedRows(int64_t rows) : m_rows(rows) {}
    int FieldCount() const override { return 3; }
    QString FieldName(int f) const override { return QStringLiteral("F%1").arg(f); }
    bool FieldIsNumeric(int f) const override { return f == 0; }
    int64_t RecordCount() const override { return m_rows; }
    QString CellText(int64_t row, int field) override
    {
        ++reads;
        lowest = std::min(lowest, row);
        highest = std::max(highest, row);
        return QStringLiteral("r%1c%2").arg(row).arg(field);
    }
    int64_t Position() const override { return m_pos; }
    void SetPosition(int64_t row) override { m_pos = row; }
    void Move(int64_t row)
    {
        m_pos = row;
        NotifyMoved();
    }
    int64_t reads = 0, lowest = INT64_MAX, highest = -1;

private:
    int64_t m_rows;
    int64_t m_pos = 0;
};

std::shared_ptr<MemoryRecordset> smallRows(int rows = 10)
{
    QVector<QStringList> data;
    for (int i = 0; i < rows; ++i)
        data.push_back({QString::number(i + 1), QStringLiteral("name %1").arg(i + 1)});
    return std::make_shared<MemoryRecordset>(QStringList{"ID", "Name"}, data);
}

struct Bound {
    DataControl dat;
    DataGrid grid;
    std::shared_ptr<MemoryRecordset> rs = smallRows();
    Bound()
    {
        grid.setDataSource(&dat);
        dat.setRecordset(rs);
        grid.resize(300, 240);
        grid.show();
    }
};

// A shown grid bound to a million generated rows.
struct BoundMillion {
    DataControl dat;
    DataGrid grid;
    std::shared_ptr<GeneratedRows> rs;
    explicit BoundMillion(int64_t rows = 1000000, int window = controls::GridModel::kDefaultWindowRows)
        : rs(std::make_shared<GeneratedRows>(rows))
    {
        grid.setWindowRows(window);
        grid.setDataSource(&dat);
        dat.setRecordset(rs);
        grid.resize(320, 240);
        grid.show();
    }
    // The text of the first column in the row at a height on screen (pixels in the viewport).
    QString rowAt(int y) const { return grid.model()->data(grid.indexAt(QPoint(4, y))).toString(); }
    QString topRow() const { return rowAt(2); }
    QString currentText() const { return grid.model()->data(grid.currentIndex()).toString(); }
    bool currentOnScreen() const
    {
        return grid.currentIndex().isValid() && grid.viewport()->rect().contains(grid.visualRect(grid.currentIndex()));
    }
};

QColor pixel(DataGrid& g, int x, int y) { return g.viewport()->grab().toImage().pixelColor(x, y); }

} // namespace

class TestGrid : public QObject {
    Q_OBJECT
private slots:
    void toolTipShowsTheValueAsText_data();
    void toolTipShowsTheValueAsText();
    void toolTipWithinTheScreen_data();
    void toolTipWithinTheScreen();
    void toolTipShownWithinTheScreen();
    void colours();
    void coloursFollowTheScheme();
    void dividerStylesDrawnDistinctly();
    void dividerStyleRefused();
    void fontShowsAtOnce();
    void readsOnlyRowsOnScreen();
    void moveFromCodeScrolls();
    void moveFromCodeAsARowChange();
    void clickMovesTheRecordset();
    void keyboardMoveIsARowChange();
    void colProperty();
    void clearFieldsAndReBind();
    void reBindKeepsTheRowsOfAMillion();
    void windowOverTenMillionRows();
    void moveFromCodeAcrossTheWindow();
    void currentRowOutsideTheWindow();
    void moveFromCodeBringsBackTheCurrentRow_data();
    void moveFromCodeBringsBackTheCurrentRow();
    void keysCrossTheWindow();
    void refresh();
    void mouseEvents();
    void rightButtonLeavesTheCurrentCell();
    void readErrorEvent_data();
    void readErrorEvent();
};

void TestGrid::colours()
{
    Bound b;
    b.grid.setForeColor(255);
    b.grid.setBackColor(0xFFFF00); // cyan: red 0, green 255, blue 255
    QCOMPARE(b.grid.ForeColor(), 255);
    QCOMPARE(b.grid.palette().color(QPalette::Active, QPalette::Text), QColor(255, 0, 0));
    QCOMPARE(b.grid.palette().color(QPalette::Active, QPalette::Base), QColor(0, 255, 255));
    QVERIFY(QTest::qWaitForWindowExposed(&b.grid));
    // Drawn at once: the background far right of the last column.
    QCOMPARE(pixel(b.grid, b.grid.viewport()->width() - 3, b.grid.viewport()->height() - 3), QColor(0, 255, 255));
    // A refused value changes nothing.
    QVERIFY_THROWS_EXCEPTION(platform::Error, b.grid.setForeColor(0x01000000));
    QVERIFY_THROWS_EXCEPTION(platform::Error, b.grid.setBackColor(int(0x800000FF)));
    QCOMPARE(b.grid.ForeColor(), 255);
    QCOMPARE(b.grid.BackColor(), 0xFFFF00);
}

void TestGrid::coloursFollowTheScheme()
{
    Bound b;
    QCOMPARE(b.grid.ForeColor(), int(controls::SysWindowText));
    QCOMPARE(b.grid.BackColor(), int(controls::SysWindow));
    const QPalette saved = QApplication::palette();
    QPalette scheme = saved;
    scheme.setColor(QPalette::Base, QColor(10, 20, 30));
    scheme.setColor(QPalette::Text, QColor(200, 210, 220));
    QApplication::setPalette(scheme);
    QCoreApplication::processEvents();
    QCOMPARE(b.grid.drawnBackColor(), QColor(10, 20, 30));
    QCOMPARE(b.grid.palette().color(QPalette::Active, QPalette::Base), QColor(10, 20, 30));
    QCOMPARE(b.grid.palette().color(QPalette::Active, QPalette::Text), QColor(200, 210, 220));
    // The value stays the system colour's, to be saved as such.
    QCOMPARE(b.grid.BackColor(), int(controls::SysWindow));
    QApplication::setPalette(saved);
}

void TestGrid::dividerStylesDrawnDistinctly()
{
    Bound b;
    b.grid.setBackColor(0xFFFFFF);
    QVERIFY(QTest::qWaitForWindowExposed(&b.grid));
    const int x = b.grid.columnViewportPosition(1) + 20;
    const int boundary = b.grid.rowViewportPosition(2); // first line of row 2
    struct Lines {
        QColor above, below;
    };
    auto lines = [&](int style) {
        b.grid.setRowDividerStyle(style);
        const QImage img = b.grid.viewport()->grab().toImage();
        return Lines{img.pixelColor(x, boundary - 1), img.pixelColor(x, boundary)};
    };
    const QColor white(255, 255, 255), dark(0x80, 0x80, 0x80), light(0xC0, 0xC0, 0xC0);
    const Lines raised = lines(controls::dbgRaised);
    const Lines inset = lines(controls::dbgInset);
    const Lines grey = lines(controls::dbgLightGrayLine);
    const Lines none = lines(controls::dbgNoDividers);
    // Raised: dark under the row, light over the next; inset the other way round; a single
    // light grey line; nothing without dividers.
    QCOMPARE(raised.above, dark);
    QCOMPARE(raised.below, white);
    QCOMPARE(inset.above, white);
    QCOMPARE(inset.below, dark);
    QCOMPARE(grey.above, light);
    QCOMPARE(grey.below, white);
    QCOMPARE(none.above, white);
    QCOMPARE(none.below, white);
    QCOMPARE(b.grid.RowDividerStyle(), int(controls::dbgNoDividers));
}

void TestGrid::dividerStyleRefused()
{
    DataGrid g;
    for (int bad : {-1, 7, 100}) {
        try {
            g.setRowDividerStyle(bad);
            QFAIL("accepted");
        } catch (const platform::Error& e) {
            QCOMPARE(e.number(), 380);
        }
    }
    QCOMPARE(g.RowDividerStyle(), 3);
}

void TestGrid::fontShowsAtOnce()
{
    Bound b;
    QCOMPARE(b.grid.Font().Name(), QString("Tahoma"));
    QCOMPARE(b.grid.Font().Size(), 8.25);
    const int rowBefore = b.grid.verticalHeader()->defaultSectionSize();
    b.grid.Font().setSize(QString("14.25"));
    QCOMPARE(b.grid.font().pointSizeF(), 14.25);
    QVERIFY(b.grid.verticalHeader()->defaultSectionSize() > rowBefore);
    b.grid.Font().setBold(true);
    QVERIFY(b.grid.font().bold());
    b.grid.Font().setItalic(true);
    QVERIFY(b.grid.font().italic());
    b.grid.Font().setName("DejaVu Serif");
    QCOMPARE(b.grid.font().family(), QString("DejaVu Serif"));
    // The headers keep their own font.
    QVERIFY(!b.grid.horizontalHeader()->font().bold());
}

void TestGrid::readsOnlyRowsOnScreen()
{
    BoundMillion m;
    QVERIFY(QTest::qWaitForWindowExposed(&m.grid));
    QCoreApplication::processEvents();
    QCOMPARE(m.grid.gridModel()->totalRows(), 1000000);
    QVERIFY(m.rs->reads > 0);
    QVERIFY2(m.rs->highest < 100, qPrintable(QString::number(m.rs->highest)));
    // To the end in one jump: only the last screen is read.
    m.rs->reads = 0;
    m.rs->lowest = INT64_MAX;
    m.grid.verticalScrollBar()->setValue(m.grid.verticalScrollBar()->maximum());
    m.grid.viewport()->repaint();
    QVERIFY(m.rs->reads > 0);
    QVERIFY2(m.rs->reads < 1000, qPrintable(QString::number(m.rs->reads)));
    QVERIFY(m.rs->lowest > 999000);
    QCOMPARE(m.rs->highest, 999999);
    QCOMPARE(m.grid.model()->data(m.grid.model()->index(0, 0), Qt::TextAlignmentRole).value<Qt::Alignment>() &
                 Qt::AlignRight,
             Qt::AlignRight);
}

void TestGrid::moveFromCodeScrolls()
{
    BoundMillion m;
    QVERIFY(QTest::qWaitForWindowExposed(&m.grid));
    QSignalSpy changes(&m.grid, &DataGrid::RowColChange);
    QCOMPARE(m.grid.Row(), 0);
    m.rs->Move(999999);
    QCOMPARE(m.grid.Row(), 999999);
    QVERIFY(m.grid.viewport()->rect().intersects(m.grid.visualRect(m.grid.currentIndex())));
    m.rs->Move(500000);
    QCOMPARE(m.grid.Row(), 500000);
    QVERIFY(m.grid.viewport()->rect().intersects(m.grid.visualRect(m.grid.currentIndex())));
    // Off the rows (EOF) the grid stays where it was.
    m.rs->Move(1000000);
    QCOMPARE(m.grid.Row(), 500000);
    QCOMPARE(changes.count(), 0);
}

// A move from code that asks for it raises the row-change event as a click would, only when
// the current cell changed and the recordset stands on a row.
void TestGrid::moveFromCodeAsARowChange()
{
    Bound b;
    QVERIFY(QTest::qWaitForWindowExposed(&b.grid));
    QSignalSpy changes(&b.grid, &DataGrid::RowColChange);
    using Report = controls::BoundRecordset::MoveReport;
    b.rs->SetPosition(3);
    b.rs->NotifyMoved(Report::RowChange);
    QCOMPARE(b.grid.Row(), 3);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).toLongLong(), 1LL); // the former row's bookmark
    QCOMPARE(changes.at(0).at(1).toInt(), 0);
    // The same row again, and a position off the rows: no change.
    b.rs->NotifyMoved(Report::RowChange);
    b.rs->SetPosition(b.rs->RecordCount());
    b.rs->NotifyMoved(Report::RowChange);
    QCOMPARE(b.grid.Row(), 3);
    QCOMPARE(changes.count(), 1);
    // A quiet move follows without the event.
    b.rs->Move(1);
    QCOMPARE(b.grid.Row(), 1);
    QCOMPARE(changes.count(), 1);
}

void TestGrid::clickMovesTheRecordset()
{
    Bound b;
    QVERIFY(QTest::qWaitForWindowExposed(&b.grid));
    QSignalSpy changes(&b.grid, &DataGrid::RowColChange);
    const QRect cell = b.grid.visualRect(b.grid.model()->index(3, 1));
    QTest::mouseClick(b.grid.viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(b.rs->Position(), 3);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).toLongLong(), 1LL); // the former row's bookmark
    QCOMPARE(changes.at(0).at(1).toInt(), 0);
    // Another column of the same row is a change too; the same cell again is none.
    const QRect other = b.grid.visualRect(b.grid.model()->index(3, 0));
    QTest::mouseClick(b.grid.viewport(), Qt::LeftButton, {}, other.center());
    QTest::mouseClick(b.grid.viewport(), Qt::LeftButton, {}, other.center());
    QCOMPARE(changes.count(), 2);
    QCOMPARE(b.rs->Position(), 3);
}

void TestGrid::keyboardMoveIsARowChange()
{
    Bound b;
    QVERIFY(QTest::qWaitForWindowExposed(&b.grid));
    b.grid.SetFocus();
    QSignalSpy changes(&b.grid, &DataGrid::RowColChange);
    QTest::keyClick(&b.grid, Qt::Key_Down);
    QCOMPARE(b.rs->Position(), 1);
    QCOMPARE(changes.count(), 1);
}

void TestGrid::colProperty()
{
    Bound b;
    QSignalSpy changes(&b.grid, &DataGrid::RowColChange);
    b.grid.setCol(1);
    QCOMPARE(b.grid.Col(), 1);
    b.grid.setCol(0);
    QCOMPARE(b.grid.Col(), 0);
    QCOMPARE(b.grid.Row(), 0);
    QCOMPARE(changes.count(), 0);
    QVERIFY_THROWS_EXCEPTION(platform::Error, b.grid.setCol(2));
}

void TestGrid::clearFieldsAndReBind()
{
    Bound b;
    QCOMPARE(b.grid.ColumnsCount(), 2);
    QCOMPARE(b.grid.ColumnCaption(1), QString("Name"));
    auto next = std::make_shared<MemoryRecordset>(QStringList{"A", "B", "C"}, QVector<QStringList>{{"1", "2", "3"}});
    b.dat.setRecordset(next);
    b.grid.ClearFields();
    QCOMPARE(b.grid.ColumnsCount(), 0);
    b.grid.ReBind();
    QCOMPARE(b.grid.ColumnsCount(), 3);
    QCOMPARE(b.grid.ColumnCaption(2), QString("C"));
    QCOMPARE(b.grid.model()->rowCount(), 1);
    QCOMPARE(b.grid.Row(), 0);

    // The same rows bound again: the columns come back, the rows and the current row stay.
    b.grid.ClearFields();
    QCOMPARE(b.grid.ColumnsCount(), 0);
    b.grid.ReBind();
    QCOMPARE(b.grid.ColumnsCount(), 3);
    QCOMPARE(b.grid.model()->rowCount(), 1);
    QCOMPARE(b.grid.model()->index(0, 2).data().toString(), QString("3"));
    QCOMPARE(b.grid.Row(), 0);
}

void TestGrid::reBindKeepsTheRowsOfAMillion()
{
    // Rebinding the columns of a big table keeps its rows and the recordset's current row, which the
    // grid then shows.
    BoundMillion b;
    b.rs->SetPosition(999999);
    b.grid.ClearFields();
    QCOMPARE(b.rs->Position(), int64_t(999999));
    QCOMPARE(b.grid.model()->columnCount(), 0);
    b.grid.ReBind();
    QCOMPARE(b.rs->Position(), int64_t(999999));
    QCOMPARE(b.grid.gridModel()->totalRows(), 1000000);
    QVERIFY(b.grid.model()->columnCount() > 0);
    QCOMPARE(b.grid.Row(), 999999);
    QCOMPARE(b.grid.model()->data(b.grid.currentIndex()).toString(), QString("r999999c0"));
    QCOMPARE(b.grid.verticalHeader()->count(), controls::GridModel::kDefaultWindowRows);
}

// Ten million rows: the view is given a window of them, the scroll bar counts them all.
void TestGrid::windowOverTenMillionRows()
{
    BoundMillion m(10000000);
    QVERIFY(QTest::qWaitForWindowExposed(&m.grid));
    QCoreApplication::processEvents();
    QCOMPARE(m.grid.model()->rowCount(), controls::GridModel::kDefaultWindowRows);
    QCOMPARE(m.grid.verticalHeader()->count(), controls::GridModel::kDefaultWindowRows);
    QScrollBar* bar = m.grid.verticalScrollBar();
    const int screen = m.grid.viewport()->height() / m.grid.verticalHeader()->defaultSectionSize();
    QCOMPARE(bar->maximum(), 10000000 - screen);
    QCOMPARE(m.topRow(), QString("r0c0"));

    // Anywhere in one jump; only what shows is read.
    for (int top : {5000000, 123456, 9990000, 99999, 100000, 0}) {
        m.rs->reads = 0;
        m.rs->lowest = INT64_MAX;
        m.rs->highest = -1;
        bar->setValue(top);
        m.grid.viewport()->repaint();
        QCOMPARE(m.topRow(), QStringLiteral("r%1c0").arg(top));
        QVERIFY2(m.rs->lowest >= top && m.rs->highest <= top + screen + 1, qPrintable(QString::number(m.rs->lowest)));
    }
    // The end shows the last row whole.
    bar->setValue(bar->maximum());
    m.grid.viewport()->repaint();
    const QModelIndex last = m.grid.model()->index(m.grid.model()->rowCount() - 1, 0);
    QCOMPARE(m.grid.model()->data(last).toString(), QString("r9999999c0"));
    QVERIFY(m.grid.viewport()->rect().contains(m.grid.visualRect(last)));
    QCOMPARE(m.rs->highest, 9999999);
    // A taller grid at the end still ends with the last row whole, and the wheel scrolls back.
    m.grid.resize(320, 480);
    QCoreApplication::processEvents();
    const int taller = m.grid.viewport()->height() / m.grid.verticalHeader()->defaultSectionSize();
    QVERIFY(taller > screen);
    QCOMPARE(bar->maximum(), 10000000 - taller);
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(m.grid.viewport()->rect().contains(m.grid.visualRect(last)));
    QWheelEvent wheel(QPointF(40, 40), m.grid.viewport()->mapToGlobal(QPointF(40, 40)), {}, QPoint(0, 120),
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(m.grid.viewport(), &wheel);
    QCOMPARE(bar->value(), bar->maximum() - 3 * bar->singleStep());
    QCOMPARE(m.topRow(), QStringLiteral("r%1c0").arg(bar->value()));
    // Typing reads nothing: no search through the rows.
    m.rs->reads = 0;
    m.grid.SetFocus();
    QTest::keyClicks(&m.grid, "r5");
    QCOMPARE(m.rs->reads, 0);
    QCOMPARE(m.rs->Position(), 0);
}

// Moves made from code and clicks count the recordset's rows, far beyond the window.
void TestGrid::moveFromCodeAcrossTheWindow()
{
    BoundMillion m(10000000);
    QVERIFY(QTest::qWaitForWindowExposed(&m.grid));
    QSignalSpy changes(&m.grid, &DataGrid::RowColChange);
    using Report = controls::BoundRecordset::MoveReport;
    for (int64_t row : {7654321LL, 7654330LL, 7654300LL, 42LL, 9999999LL, 5000000LL}) {
        m.rs->SetPosition(row);
        m.rs->NotifyMoved(Report::RowChange);
        QCOMPARE(m.grid.Row(), row);
        QVERIFY(m.currentOnScreen());
        QCOMPARE(m.currentText(), QStringLiteral("r%1c0").arg(row));
        // The record selector marks it.
        QCOMPARE(m.grid.model()->headerData(m.grid.currentIndex().row(), Qt::Vertical).toString(), QString("\u25B8"));
    }
    QCOMPARE(changes.count(), 6);
    QCOMPARE(changes.at(1).at(0).toLongLong(), 7654322LL); // the former row's bookmark
    QCOMPARE(changes.at(5).at(0).toLongLong(), 10000000LL);

    // A click two rows below the current one.
    const QRect cell = m.grid.visualRect(m.grid.currentIndex().sibling(m.grid.currentIndex().row() + 2, 1));
    QTest::mouseClick(m.grid.viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(m.rs->Position(), 5000002);
    QCOMPARE(m.grid.Row(), 5000002);
    QCOMPARE(m.grid.Col(), 1);
    QCOMPARE(changes.count(), 7);
    QCOMPARE(changes.last().at(0).toLongLong(), 5000001LL);
    QCOMPARE(changes.last().at(1).toInt(), 0);
}

// The current row stays current while the screen is elsewhere, shows again (selected) when the
// screen comes back, and keys move on from it.
void TestGrid::currentRowOutsideTheWindow()
{
    BoundMillion m(10000000);
    QVERIFY(QTest::qWaitForWindowExposed(&m.grid));
    m.grid.setCol(2);
    m.rs->Move(10);
    QScrollBar* bar = m.grid.verticalScrollBar();
    bar->setValue(bar->maximum());
    QCOMPARE(m.grid.Row(), 10);
    QCOMPARE(m.grid.Col(), 2);
    QVERIFY(!m.grid.currentIndex().isValid());
    QCOMPARE(m.rs->Position(), 10);
    m.grid.setCol(1);
    QCOMPARE(m.grid.Col(), 1);

    bar->setValue(0);
    QVERIFY(m.grid.currentIndex().isValid());
    QCOMPARE(m.currentText(), QString("r10c1"));
    QVERIFY(m.grid.selectionModel()->isSelected(m.grid.currentIndex()));
    QCOMPARE(bar->value(), 0); // it shows where it is; the screen stays

    // From the far end, Down goes to the row below the current one.
    bar->setValue(6000000);
    QSignalSpy changes(&m.grid, &DataGrid::RowColChange);
    m.grid.SetFocus();
    QTest::keyClick(&m.grid, Qt::Key_Down);
    QCOMPARE(m.rs->Position(), 11);
    QCOMPARE(m.grid.Row(), 11);
    QVERIFY(m.currentOnScreen());
    QCOMPARE(m.currentText(), QString("r11c1"));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).toLongLong(), 11LL);
}

void TestGrid::moveFromCodeBringsBackTheCurrentRow_data()
{
    QTest::addColumn<bool>("asksForIt");
    QTest::newRow("quiet move") << false;
    QTest::newRow("move as a row change") << true;
}

// The current row has left the window; a move from code to a row near it brings the window back,
// and the current row with it, on the way to the new one. That is one move, reported as asked.
void TestGrid::moveFromCodeBringsBackTheCurrentRow()
{
    QFETCH(bool, asksForIt);
    BoundMillion m(10000000);
    QVERIFY(QTest::qWaitForWindowExposed(&m.grid));
    m.rs->Move(10);
    QScrollBar* bar = m.grid.verticalScrollBar();
    bar->setValue(bar->maximum());
    QVERIFY(!m.grid.currentIndex().isValid());
    QSignalSpy changes(&m.grid, &DataGrid::RowColChange);
    m.rs->SetPosition(20);
    m.rs->NotifyMoved(asksForIt ? controls::BoundRecordset::MoveReport::RowChange
                                : controls::BoundRecordset::MoveReport::Quiet);
    QCOMPARE(m.grid.Row(), 20);
    QCOMPARE(m.rs->Position(), 20);
    QVERIFY(m.currentOnScreen());
    QCOMPARE(changes.count(), asksForIt ? 1 : 0);
    if (asksForIt)
        QCOMPARE(changes.at(0).at(0).toLongLong(), 11LL); // the former row's bookmark
}

// Keys walk on past the window's edges: a small window over 100,000 rows.
void TestGrid::keysCrossTheWindow()
{
    BoundMillion m(100000, controls::GridModel::kMinWindowRows);
    QVERIFY(QTest::qWaitForWindowExposed(&m.grid));
    QCOMPARE(m.grid.model()->rowCount(), controls::GridModel::kMinWindowRows);
    m.grid.SetFocus();
    int64_t before = m.rs->Position();
    for (int i = 0; i < 400; ++i) {
        QTest::keyClick(&m.grid, Qt::Key_PageDown);
        QVERIFY(m.rs->Position() > before);
        before = m.rs->Position();
        QCOMPARE(m.grid.Row(), before);
        QVERIFY(m.currentOnScreen());
        QCOMPARE(m.currentText(), QStringLiteral("r%1c0").arg(before));
    }
    QVERIFY(m.grid.gridModel()->firstRow() > 0);
    for (int i = 0; i < 50; ++i)
        QTest::keyClick(&m.grid, Qt::Key_Up);
    QCOMPARE(m.rs->Position(), before - 50);
    QVERIFY(m.currentOnScreen());

    QTest::keyClick(&m.grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(m.rs->Position(), 99999);
    QCOMPARE(m.grid.Col(), 2);
    QCOMPARE(m.currentText(), QString("r99999c2"));
    QVERIFY(m.currentOnScreen());
    QTest::keyClick(&m.grid, Qt::Key_Down);
    QCOMPARE(m.rs->Position(), 99999);
    QTest::keyClick(&m.grid, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(m.rs->Position(), 0);
    QCOMPARE(m.grid.Col(), 0);
    QCOMPARE(m.topRow(), QString("r0c0"));
    QCOMPARE(m.grid.verticalScrollBar()->value(), 0);
}

void TestGrid::refresh()
{
    DataControl dat;
    DataGrid grid;
    grid.setDataSource(&dat);
    // No data provider: the refresh fails and nothing changes.
    QVERIFY_THROWS_EXCEPTION(platform::Error, dat.Refresh());
    QVERIFY(!dat.Recordset());
    QString seenSource;
    dat.setOpener([&](const DataControl& d) -> std::shared_ptr<controls::BoundRecordset> {
        seenSource = d.RecordSource();
        if (d.RecordSource() == "[missing]")
            throw platform::Error(int32_t(0x80040E37), "cannot find the input table");
        return smallRows(4);
    });
    dat.setRecordSource("[Customers]");
    dat.Refresh();
    QCOMPARE(seenSource, QString("[Customers]"));
    QCOMPARE(grid.ColumnsCount(), 2);
    QCOMPARE(grid.model()->rowCount(), 4);
    QCOMPARE(grid.Row(), 0);
    auto kept = dat.Recordset();
    dat.setRecordSource("[missing]");
    QVERIFY_THROWS_EXCEPTION(platform::Error, dat.Refresh());
    QCOMPARE(dat.Recordset(), kept);
    QCOMPARE(grid.model()->rowCount(), 4);
}

void TestGrid::mouseEvents()
{
    Bound b;
    QVERIFY(QTest::qWaitForWindowExposed(&b.grid));
    QSignalSpy downs(&b.grid, &DataGrid::MouseDown);
    QSignalSpy ups(&b.grid, &DataGrid::MouseUp);
    QTest::mouseClick(b.grid.viewport(), Qt::MiddleButton, Qt::ShiftModifier | Qt::ControlModifier, QPoint(40, 30));
    QCOMPARE(downs.count(), 1);
    QCOMPARE(ups.count(), 1);
    QCOMPARE(ups.at(0).at(0).toInt(), 4);
    QCOMPARE(ups.at(0).at(1).toInt(), 3);
    // Twips from the grid's own corner (the viewport lies right of and below the headers).
    const QPoint inGrid = b.grid.viewport()->mapTo(&b.grid, QPoint(40, 30));
    const float tpp = platform::Services::screen().twipsPerPixelX();
    QCOMPARE(ups.at(0).at(2).toFloat(), inGrid.x() * tpp);
    // A disabled grid takes no input.
    b.grid.setEnabled(false);
    QTest::mouseClick(b.grid.viewport(), Qt::RightButton, {}, QPoint(40, 30));
    QCOMPARE(ups.count(), 1);
}

void TestGrid::rightButtonLeavesTheCurrentCell()
{
    Bound b;
    QVERIFY(QTest::qWaitForWindowExposed(&b.grid));
    const QRect cell = b.grid.visualRect(b.grid.model()->index(4, 1));
    QTest::mouseClick(b.grid.viewport(), Qt::RightButton, {}, cell.center());
    QCOMPARE(b.grid.Row(), 0);
    QCOMPARE(b.rs->Position(), 0);
}

void TestGrid::readErrorEvent_data()
{
    QTest::addColumn<bool>("quiet");
    QTest::newRow("handler sets the response to 0") << true;
    QTest::newRow("response left alone") << false;
}

void TestGrid::readErrorEvent()
{
    QFETCH(bool, quiet);
    platform::testing::ScopedDoubles fakes;
    Bound b;
    b.rs->failRow(1, 3021);
    int raised = 0;
    connect(&b.grid, &DataGrid::Error, this, [&](int number, int& response) {
        ++raised;
        QCOMPARE(number, 3021);
        QCOMPARE(response, 1);
        if (quiet)
            response = 0;
    });
    QVERIFY(QTest::qWaitForWindowExposed(&b.grid));
    b.grid.viewport()->repaint();
    QTRY_COMPARE_WITH_TIMEOUT(raised, 1, 60000);
    QCOMPARE(fakes.messageBox.calls.size(), size_t(quiet ? 0 : 1));
    if (!quiet)
        QCOMPARE(fakes.messageBox.last().icon, platform::MsgIcon::Critical);
    // The cell shows it cannot be read; the others are drawn.
    QCOMPARE(b.grid.model()->data(b.grid.model()->index(1, 0), Qt::DisplayRole).toString(), QString("#Error"));
    QCOMPARE(b.grid.model()->data(b.grid.model()->index(2, 0), Qt::DisplayRole).toString(), QString("3"));
    // Once per binding.
    b.grid.viewport()->repaint();
    QTest::qWait(20);
    QCOMPARE(raised, 1);
}

// A cell's tool tip shows its value as text: markup in the value is not drawn, line breaks
// stay, and the text wraps at the tip's width.
void TestGrid::toolTipShowsTheValueAsText_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("toolTip");
    QTest::newRow("plain") << "name"
                           << "<p style=\"white-space:pre-wrap\">name</p>";
    QTest::newRow("markup")
        << "<b>x</b> & <img src=\"a.png\">"
        << "<p style=\"white-space:pre-wrap\">&lt;b&gt;x&lt;/b&gt; &amp; &lt;img src=&quot;a.png&quot;&gt;</p>";
    QTest::newRow("line break") << "a\nb"
                                << "<p style=\"white-space:pre-wrap\">a\nb</p>";
    QTest::newRow("empty") << ""
                           << "";
}

void TestGrid::toolTipShowsTheValueAsText()
{
    QFETCH(QString, value);
    QFETCH(QString, toolTip);
    DataControl dat;
    DataGrid grid;
    grid.setDataSource(&dat);
    dat.setRecordset(std::make_shared<MemoryRecordset>(QStringList{"A"}, QVector<QStringList>{{value}}));
    const QModelIndex cell = grid.model()->index(0, 0);
    QCOMPARE(grid.model()->data(cell, Qt::DisplayRole).toString(), value);
    QCOMPARE(grid.model()->data(cell, Qt::ToolTipRole).toString(), toolTip);
}

// A tool tip stays within the screen: wrapped at a reading width, cut with "…" after as
// many lines as the screen's height holds; a short value is one line, whole.
void TestGrid::toolTipWithinTheScreen_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QSize>("area");
    QTest::addColumn<bool>("cut");
    QString memo;
    for (int i = 0; memo.size() < 5000; ++i)
        memo += QStringLiteral("word%1 ").arg(i);
    QTest::newRow("short") << "name" << QSize(800, 600) << false;
    QTest::newRow("5,000-character memo") << memo << QSize(800, 600) << true;
    QTest::newRow("memo on a small screen") << memo << QSize(320, 200) << true;
    QTest::newRow("one long word") << QString(3000, 'x') << QSize(800, 600) << true;
    QTest::newRow("many short lines") << QStringLiteral("line\r\n").repeated(400) << QSize(800, 600) << true;
    QTest::newRow("a few lines, whole") << "a\nb\r\nc" << QSize(800, 600) << false;
}

void TestGrid::toolTipWithinTheScreen()
{
    QFETCH(QString, value);
    QFETCH(QSize, area);
    QFETCH(bool, cut);
    const QFont font = QToolTip::font();
    const QString tip = controls::fitToolTip(value, font, area);
    QLabel label;
    label.setFont(font);
    label.setText(tip);
    label.setWordWrap(true);
    const QSize size = label.sizeHint();
    QVERIFY2(size.height() <= area.height(), qPrintable(QString::number(size.height())));
    QVERIFY2(size.width() <= area.width(), qPrintable(QString::number(size.width())));
    QTextDocument doc;
    doc.setHtml(tip);
    const QString shown = doc.toPlainText();
    QCOMPARE(shown.endsWith(QString::fromUtf8("…")), cut);
    if (!cut) {
        QString whole = value;
        QCOMPARE(shown.split(QChar(QChar::LineSeparator)).join('\n'), whole.replace("\r\n", "\n"));
    }
}

// Shown over a cell, the tip of a long memo is no taller than the screen.
void TestGrid::toolTipShownWithinTheScreen()
{
    DataControl dat;
    DataGrid grid;
    grid.setDataSource(&dat);
    const QString memo = QStringLiteral("text ").repeated(1000);
    dat.setRecordset(std::make_shared<MemoryRecordset>(QStringList{"Memo"}, QVector<QStringList>{{memo}}));
    grid.resize(400, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const QRect cell = grid.visualRect(grid.model()->index(0, 0));
    QHelpEvent e(QEvent::ToolTip, cell.center(), grid.viewport()->mapToGlobal(cell.center()));
    QCoreApplication::sendEvent(grid.viewport(), &e);
    QVERIFY(QToolTip::isVisible());
    QWidget* tipLabel = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            tipLabel = w;
    QVERIFY(tipLabel);
    QVERIFY2(tipLabel->height() <= grid.screen()->availableGeometry().height(),
             qPrintable(QString::number(tipLabel->height())));
    QVERIFY(QToolTip::text().contains(QString::fromUtf8("…")));
    QToolTip::hideText();
}

QTEST_MAIN(TestGrid)
#include "tst_controls_grid.moc"
