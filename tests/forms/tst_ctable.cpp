// SPDX-License-Identifier: MIT
// Showing a table: the node click, ResetTableView, cTable's TableName and DisplayData (data
// control, grid columns, the two counts), failures of the refresh and of the count, and the
// grid's row model, which decodes only the rows on screen through a reader of its own.
#include "forms/tst_browse_fixture.h"
#include "FieldValue.h"

#include "data/Connection.h"
#include "frmFind.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace browse;

namespace {

// Paints the grid as the screen would (every visible cell asks the model for its text).
void paint(frmMenu& m)
{
    m.show();
    (void)m.datGrid->viewport()->grab();
}

// Waits until every row of the shown table is counted and hands the count to the grid, as the
// view's watch over the count does a moment later.
void allCounted(AdoRows& rows)
{
    rows.Recordset().RecordCount();
    rows.UpdateCount();
}

QString cell(frmMenu& m, int row, int column)
{
    auto* model = m.datGrid->gridModel();
    return model->data(model->index(row, column), Qt::DisplayRole).toString();
}

// The rows of another source, counted as far as the test says (`counted`), as a big table's are
// while its index is built; a wait for rows counts up to them, the whole count counts every row.
class CountedLater : public ado::RowSource {
public:
    explicit CountedLater(std::shared_ptr<ado::RowSource> rows) : inner(std::move(rows)) {}
    const std::vector<ado::FieldInfo>& fields() const override { return inner->fields(); }
    uint32_t rowCount() override { return counted = inner->rowCount(); }
    uint32_t rowsFound(bool& complete) override
    {
        complete = counted == inner->rowCount();
        return counted;
    }
    uint32_t waitRows(uint32_t rows) override { return counted = std::max(counted, std::min(rows, inner->rowCount())); }
    std::unique_ptr<ado::RowAccess> newAccess() override { return inner->newAccess(); }
    uint32_t counted = 1;

private:
    std::shared_ptr<ado::RowSource> inner;
};

// Rows of a CachedRecordset made from a list, counting the rows it decodes.
class CountingRows : public controls::CachedRecordset {
public:
    CountingRows(int64_t rows, size_t capacity) : controls::CachedRecordset(capacity), n(rows) {}
    int FieldCount() const override { return 2; }
    QString FieldName(int f) const override { return f ? "B" : "A"; }
    int64_t RecordCount() const override { return n; }
    int64_t Position() const override { return 0; }
    void SetPosition(int64_t) override {}
    QList<int64_t> fetched;
    int64_t failAt = -1;
    QString longText;

protected:
    QStringList FetchRow(int64_t row) override
    {
        fetched << row;
        if (row == failAt)
            throw platform::Error(3021, "no row");
        return {QString::number(row), longText.isEmpty() ? "b" + QString::number(row) : longText};
    }

private:
    int64_t n;
};

} // namespace

class CTableTest : public QObject {
    Q_OBJECT
private slots:
    void showTable_data();
    void showTable();
    void cellTexts();
    void rootClick();
    void sameTableTwice();
    void anotherTableAfterMoves();
    void countStillGrowing_data();
    void countStillGrowing();
    void refreshFails_data();
    void refreshFails();
    void countFails();
    void noColumns();
    void onlyRowsOnScreenAreRead();
    void scrollToEndShowsLastRows();
    void paintingLeavesTheCursor();
    void rowCache();
    void longValuesAndTheirToolTips_data();
    void longValuesAndTheirToolTips();
    void corpusTables_data();
    void corpusTables();
    void aceColumns_data();
    void aceColumns();
    void findInComplexColumn();
    void versionHistoryOutOfSight();
};

void CTableTest::showTable_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("firstCaption");
    QTest::newRow("plain") << "Customers" << 6 << 5 << "ID";
    QTest::newRow("no rows") << "Empty" << 2 << 0 << "A";
    QTest::newRow("name with a blank") << "Order Details" << 2 << 12 << "Line";
    QTest::newRow("every common kind") << "Orders" << 8 << 300 << "ID";
}

void CTableTest::showTable()
{
    QFETCH(QString, table);
    QFETCH(int, columns);
    QFETCH(int, records);
    QFETCH(QString, firstCaption);
    BrowseFixture f;
    f.open(files().shop);
    f.menu->ssBar->Panel(4)->setText("busy");
    f.click(table);
    frmMenu& m = *f.menu;
    QVERIFY2(f.messages().isEmpty(), qPrintable(f.messages().join('\n')));
    QCOMPARE(m.dat->RecordSource(), "[" + table + "]");
    QCOMPARE(m.dat->CommandType(), int(controls::adCmdTable));
    QCOMPARE(m.datGrid->ColumnsCount(), columns);
    QCOMPARE(m.datGrid->ColumnCaption(0), firstCaption);
    QCOMPARE(m.datGrid->gridModel()->rowCount(), records);
    QCOMPARE(f.panel(2), QStringLiteral("Fields: %1").arg(columns));
    QCOMPARE(f.panel(3), QStringLiteral("Records: %1").arg(records));
    QCOMPARE(f.panel(4), QString());
    QCOMPARE(f.panel(1), QStringLiteral("Tables: 5"));
    QCOMPARE(rsWork.State(), ado::adStateClosed);
    // First row current; a table without rows has none. Table shown even without rows.
    QCOMPARE(f.position(), records ? int64_t(0) : int64_t(-1));
    QCOMPARE(m.datGrid->Row(), records ? int64_t(0) : int64_t(-1));
    QCOMPARE(f.commandStates(), kTableShown);
    // The tree's selection is the clicked node's business, not the table view's.
    QVERIFY(f.node(table));
}

void CTableTest::cellTexts()
{
    BrowseFixture f;
    f.open(files().shop);
    f.click("Customers");
    frmMenu& m = *f.menu;
    QCOMPARE(cell(m, 0, 0), QStringLiteral("1"));
    QCOMPARE(cell(m, 0, 1), QStringLiteral("Alpha"));
    QCOMPARE(cell(m, 0, 4), QStringLiteral("True"));
    QCOMPARE(cell(m, 1, 3), QStringLiteral("-1.2345"));
    QCOMPARE(cell(m, 1, 4), QStringLiteral("False"));
    // Null shows empty.
    QCOMPARE(cell(m, 1, 2), QString());
    QCOMPARE(cell(m, 1, 5), QString());
    QCOMPARE(cell(m, 3, 1), QString());
    QCOMPARE(cell(m, 4, 1), QStringLiteral("Echo"));
    // Numbers right, text left.
    auto* model = m.datGrid->gridModel();
    QVERIFY(model->data(model->index(0, 3), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
    QVERIFY(model->data(model->index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignLeft);
    // The record selector marks the current row.
    QCOMPARE(model->headerData(0, Qt::Vertical, Qt::DisplayRole).toString(), QStringLiteral("\u25B8"));
    QCOMPARE(model->headerData(1, Qt::Vertical, Qt::DisplayRole).toString(), QString());
}

void CTableTest::rootClick()
{
    BrowseFixture f;
    f.open(files().shop);
    f.click("Order Details");
    f.fakes.journal.clear();
    f.click(files().shop); // the root's text is the path
    QCOMPARE(f.commandStates(), kNoTable);
    QCOMPARE(f.panel(1), QStringLiteral("Tables: 5"));
    QCOMPARE(f.panel(2), QStringLiteral("Fields:"));
    QCOMPARE(f.panel(3), QStringLiteral("Records:"));
    // The grid still shows the last table; the data control keeps its record source.
    QCOMPARE(f.menu->datGrid->gridModel()->rowCount(), 12);
    QCOMPARE(f.menu->dat->RecordSource(), QStringLiteral("[Order Details]"));
    QVERIFY(f.messages().isEmpty());
    // Clicking a table again brings the commands back.
    f.click("Customers");
    QCOMPARE(f.commandStates(), kTableShown);
}

void CTableTest::sameTableTwice()
{
    BrowseFixture f;
    f.open(files().shop);
    f.click("Orders");
    const auto first = f.menu->dat->Recordset();
    f.rows()->Recordset().MoveLast();
    f.menu->ssBar->Panel(2)->setText("x");
    f.menu->ssBar->Panel(3)->setText("y");
    f.click("Orders");
    // Read afresh: new rows, first row current, both counts shown again.
    QVERIFY(f.menu->dat->Recordset() != first);
    QCOMPARE(f.position(), int64_t(0));
    QCOMPARE(f.panel(2), QStringLiteral("Fields: 8"));
    QCOMPARE(f.panel(3), QStringLiteral("Records: 300"));
}

void CTableTest::anotherTableAfterMoves()
{
    BrowseFixture f;
    f.open(files().shop);
    f.click("Orders");
    f.menu->objTable->MoveLast();
    QCOMPARE(f.commandStates(), kAtLast);
    f.click("Customers");
    QCOMPARE(f.position(), int64_t(0));
    QCOMPARE(f.menu->datGrid->Row(), int64_t(0));
    QCOMPARE(f.commandStates(), kTableShown);
}

void CTableTest::countStillGrowing_data()
{
    // What happens while the table's 5 rows are still being counted: nothing (the count grows by
    // itself), Edit > Last record, or a go-to to a row not counted yet.
    QTest::addColumn<QString>("action");
    QTest::addColumn<int64_t>("position");
    QTest::newRow("the count grows by itself") << "" << int64_t(0);
    QTest::newRow("last record") << "last" << int64_t(4);
    QTest::newRow("go to a row not counted yet") << "goto 4" << int64_t(3);
    QTest::newRow("Ctrl+End in the grid") << "ctrl+end" << int64_t(4);
}

void CTableTest::countStillGrowing()
{
    QFETCH(QString, action);
    QFETCH(int64_t, position);
    BrowseFixture f;
    f.open(files().shop);
    std::shared_ptr<CountedLater> source;
    f.menu->dat->setOpener([&source](const controls::DataControl& dat) {
        auto cnn = std::make_shared<ado::Connection>();
        cnn->Open(dat.ConnectionString().toStdString());
        source = std::make_shared<CountedLater>(cnn->OpenTable("Customers").source());
        return std::make_shared<AdoRows>(cnn, ado::Recordset::fromSource(source));
    });
    f.click("Customers");
    QVERIFY(source);
    // The rows counted so far are shown, and the count says more may follow.
    QCOMPARE(f.panel(3), QStringLiteral("Records: 1+"));
    QCOMPARE(f.menu->datGrid->gridModel()->rowCount(), 1);
    QCOMPARE(f.commandStates(), kTableShown);
    f.fakes.screen.pointerChanges.clear();
    if (action == "last") {
        f.menu->objTable->MoveLast();
        QCOMPARE(f.commandStates(), kAtLast);
    } else if (action == "ctrl+end") {
        paint(*f.menu);
        QTest::keyClick(f.menu->datGrid, Qt::Key_End, Qt::ControlModifier);
    } else if (action.startsWith("goto ")) {
        f.menu->objTable->GoToRecord(action.mid(5).toInt());
        QTRY_COMPARE_WITH_TIMEOUT(f.panel(3), QStringLiteral("Records: %1+").arg(position + 1), 60000);
        source->counted = 5;
    } else {
        source->counted = 3;
        QTRY_COMPARE_WITH_TIMEOUT(f.panel(3), QStringLiteral("Records: 3+"), 60000);
        QCOMPARE(f.menu->datGrid->gridModel()->rowCount(), 3);
        source->counted = 5;
    }
    // A move to rows not counted yet waits for them, with the hourglass.
    const std::vector<platform::MousePointer> waited{platform::MousePointer::Hourglass,
                                                     platform::MousePointer::Default};
    QVERIFY(f.fakes.screen.pointerChanges == (action.isEmpty() ? std::vector<platform::MousePointer>() : waited));
    QCOMPARE(f.position(), position);
    QCOMPARE(f.menu->datGrid->Row(), position);
    QVERIFY(f.menu->datGrid->gridModel()->rowCount() > position);
    // The whole count replaces the growing one without a click.
    QTRY_COMPARE_WITH_TIMEOUT(f.panel(3), QStringLiteral("Records: 5"), 60000);
    QCOMPARE(f.menu->datGrid->gridModel()->rowCount(), 5);
    QCOMPARE(f.messages(), QStringList());
}

void CTableTest::refreshFails_data()
{
    QTest::addColumn<bool>("shownBefore");
    QTest::newRow("another table shown before") << true;
    QTest::newRow("nothing shown before") << false;
}

void CTableTest::refreshFails()
{
    // A node whose table the data control cannot open: reported, and then nothing is shown.
    // The grid lets the earlier table's rows go, the counts and the commands are those of no
    // table, and the tree's selection goes back to the root, so that grid, counts and tree
    // agree and no command works on the earlier table's rows under this one's name.
    QFETCH(bool, shownBefore);
    BrowseFixture f;
    f.open(files().shop);
    if (shownBefore) {
        f.click("Customers");
        QCOMPARE(f.menu->datGrid->ColumnsCount(), 6);
    }
    f.menu->tvTreeView->Add("root", controls::tvwChild, "child99", "No such table", 8, 7);
    f.click("No such table");
    QCOMPARE(f.fakes.messageBox.calls.size(), size_t(1));
    QVERIFY2(f.messages()[0].startsWith(QStringLiteral("Error #: %1\r\nDescription: ").arg(jet::err::NoSuchTable)),
             qPrintable(f.messages()[0]));
    QVERIFY(f.messages()[0].contains("No such table"));
    QCOMPARE(f.fakes.messageBox.last().icon, platform::MsgIcon::Critical);
    QCOMPARE(f.menu->datGrid->ColumnsCount(), 0);
    QCOMPARE(f.menu->datGrid->gridModel()->rowCount(), 0);
    QVERIFY(!f.menu->view().rows());
    QCOMPARE(f.panel(2), QStringLiteral("Fields:"));
    QCOMPARE(f.panel(3), QStringLiteral("Records:"));
    QCOMPARE(f.commandStates(), kNoTable);
    QCOMPARE(f.menu->tvTreeView->SelectedItem(), f.menu->tvTreeView->Node(QStringLiteral("root")));
    QCOMPARE(rsWork.State(), ado::adStateClosed);
    // A table that opens is shown again as ever.
    f.click("Customers");
    QCOMPARE(f.menu->datGrid->ColumnsCount(), 6);
    QCOMPARE(f.commandStates(), kTableShown);
    QCOMPARE(f.fakes.messageBox.calls.size(), size_t(1));
}

void CTableTest::countFails()
{
    // The count runs on the database connection; closed, it fails after panel 2 is written.
    BrowseFixture f;
    f.open(files().shop);
    f.menu->cnnDatabase->Close();
    f.menu->ssBar->Panel(3)->setText("Records: old");
    f.click("Order Details");
    QCOMPARE(f.fakes.messageBox.calls.size(), size_t(1));
    QVERIFY2(f.messages()[0].startsWith("Error #: "), qPrintable(f.messages()[0]));
    QCOMPARE(f.panel(2), QStringLiteral("Fields: 2"));
    QCOMPARE(f.panel(3), QStringLiteral("Records: old"));
    QCOMPARE(rsWork.State(), ado::adStateClosed);
    // The grid has the table's columns, so the table counts as shown.
    QCOMPARE(f.commandStates(), kTableShown);
    // Once the file is open again the count works.
    f.open(files().shop);
    f.click("Order Details");
    QCOMPARE(f.fakes.messageBox.calls.size(), size_t(1));
    QCOMPARE(f.panel(3), QStringLiteral("Records: 12"));
}

void CTableTest::noColumns()
{
    // A grid that shows no column after the refresh leaves every command as it was.
    BrowseFixture f;
    f.open(files().shop);
    f.menu->dat->setOpener([](const controls::DataControl&) {
        return std::make_shared<controls::MemoryRecordset>(QStringList(), QVector<QStringList>());
    });
    const QString before = f.commandStates();
    f.click("Customers");
    QCOMPARE(f.menu->datGrid->ColumnsCount(), 0);
    QCOMPARE(f.panel(2), QStringLiteral("Fields: 0"));
    QCOMPARE(f.panel(3), QStringLiteral("Records: 5"));
    QCOMPARE(f.commandStates(), before);
}

void CTableTest::onlyRowsOnScreenAreRead()
{
    BrowseFixture f;
    f.open(files().big);
    f.click("Orders");
    paint(*f.menu);
    AdoRows* rows = f.rows();
    QVERIFY(rows);
    allCounted(*rows);
    paint(*f.menu);
    QCOMPARE(rows->RecordCount(), int64_t(20000));
    // The rows on screen, and no more than a screen's worth.
    const int visible =
        f.menu->datGrid->viewport()->height() / f.menu->datGrid->verticalHeader()->defaultSectionSize() + 2;
    QVERIFY2(rows->rowsFetched() > 0 && rows->rowsFetched() <= visible,
             qPrintable(QString::number(rows->rowsFetched())));
    // A second paint of the same screen decodes nothing again.
    const int64_t fetched = rows->rowsFetched();
    paint(*f.menu);
    QCOMPARE(rows->rowsFetched(), fetched);
}

void CTableTest::scrollToEndShowsLastRows()
{
    BrowseFixture f;
    f.open(files().big);
    f.click("Orders");
    paint(*f.menu);
    AdoRows* rows = f.rows();
    allCounted(*rows);
    paint(*f.menu);
    const int64_t before = rows->rowsFetched();
    QScrollBar* bar = f.menu->datGrid->verticalScrollBar();
    bar->setValue(bar->maximum());
    paint(*f.menu);
    // The last row is on screen at once, read without walking the rows between.
    const int last = f.menu->datGrid->rowAt(f.menu->datGrid->viewport()->height() - 2);
    QVERIFY2(last >= 19990, qPrintable(QString::number(last)));
    QVERIFY(rows->rowsFetched() - before <= 2 * (f.menu->datGrid->viewport()->height() / 10));
    QCOMPARE(cell(*f.menu, 19999, 0), QStringLiteral("20000"));
    QCOMPARE(cell(*f.menu, 19999, 2), [] {
        jetwriter::Row r;
        jetwriter::ordersRow(19999, r);
        return QString::fromStdString(r[2].s);
    }());
}

void CTableTest::paintingLeavesTheCursor()
{
    // The grid reads through a reader of its own: painting and scrolling do not move the
    // data control's recordset, whose current row stays the one the user made current.
    BrowseFixture f;
    f.open(files().big);
    f.click("Orders");
    f.rows()->Recordset().Move(41);
    QCOMPARE(f.position(), int64_t(41));
    QScrollBar* bar = f.menu->datGrid->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    paint(*f.menu);
    bar->setValue(bar->maximum());
    paint(*f.menu);
    QCOMPARE(f.position(), int64_t(41));
    QCOMPARE(FieldValue(f.rows()->Recordset().Fields().Item("ID")).toInt(), 42);
}

void CTableTest::rowCache()
{
    CountingRows rows(100000, 3);
    // Every cell of a row comes from one decode.
    QCOMPARE(rows.CellText(7, 0), QStringLiteral("7"));
    QCOMPARE(rows.CellText(7, 1), QStringLiteral("b7"));
    QCOMPARE(rows.fetched, QList<int64_t>({7}));
    // The least recently drawn row makes room.
    rows.CellText(8, 0);
    rows.CellText(9, 0);
    rows.CellText(7, 0); // 7 is used again, so 8 is the oldest
    rows.CellText(10, 0);
    QCOMPARE(rows.cachedRows(), size_t(3));
    rows.CellText(7, 1);
    QCOMPARE(rows.fetched, QList<int64_t>({7, 8, 9, 10}));
    rows.CellText(8, 1);
    QCOMPARE(rows.fetched.last(), int64_t(8));
    // Outside the rows, or an unknown field: empty, nothing decoded.
    const auto n = rows.fetched.size();
    QCOMPARE(rows.CellText(-1, 0), QString());
    QCOMPARE(rows.CellText(100000, 0), QString());
    QCOMPARE(rows.CellText(9999999999LL, 0), QString());
    QCOMPARE(rows.CellText(8, 5), QString());
    QCOMPARE(rows.fetched.size(), n);
    // A row that cannot be read raises each time and is not kept.
    rows.failAt = 50;
    QVERIFY_THROWS_EXCEPTION(platform::Error, rows.CellText(50, 0));
    QVERIFY_THROWS_EXCEPTION(platform::Error, rows.CellText(50, 1));
    QCOMPARE(rows.fetched.count(50), 2);
    // Long values are cut to what a cell can show, never inside a surrogate pair, and end
    // with the mark that they go on.
    CountingRows longRows(2, 4);
    longRows.longText =
        QString(controls::CachedRecordset::kMaxCellText - 1, 'x') + QString::fromUtf8("\U0001F600") + "tail";
    const QString t = longRows.CellText(0, 1);
    QCOMPARE(t, QString(controls::CachedRecordset::kMaxCellText - 1, 'x') + QString::fromUtf8("…"));
}

// A cell shows at most 1,024 characters of a value and "…" where it cut it; its tool tip
// reads the value again and shows it whole, up to 64 KB of characters (cut the same way).
void CTableTest::longValuesAndTheirToolTips_data()
{
    constexpr int cell = controls::CachedRecordset::kMaxCellText, tip = controls::CachedRecordset::kMaxToolTipText;
    const QString mark = QString::fromUtf8("…");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<int>("reads"); // rows read for the cell and its tool tip
    QTest::newRow("short") << "abc"
                           << "abc"
                           << "abc" << 1;
    QTest::newRow("exactly a cell") << QString(cell, 'a') << QString(cell, 'a') << QString(cell, 'a') << 1;
    QTest::newRow("one past a cell") << QString(cell + 1, 'b') << QString(cell, 'b') + mark << QString(cell + 1, 'b')
                                     << 2;
    const QString lines = QString(700, 'c') + "\r\n" + QString(700, 'd');
    QTest::newRow("lines") << lines << lines.left(cell) + mark << lines << 2;
    QTest::newRow("exactly a tip") << QString(tip, 'e') << QString(cell, 'e') + mark << QString(tip, 'e') << 2;
    QTest::newRow("past a tip") << QString(tip + 5000, 'f') << QString(cell, 'f') + mark << QString(tip, 'f') + mark
                                << 2;
    const QString pair = QString(tip - 1, 'g') + QString::fromUtf8("\U0001F600") + "tail";
    QTest::newRow("tip cut before a surrogate pair")
        << pair << QString(cell, 'g') + mark << QString(tip - 1, 'g') + mark << 2;
    QTest::newRow("ends with the mark itself")
        << QString(cell - 1, 'h') + mark << QString(cell - 1, 'h') + mark << QString(cell - 1, 'h') + mark << 2;
}

void CTableTest::longValuesAndTheirToolTips()
{
    QFETCH(QString, value);
    QFETCH(QString, shown);
    QFETCH(QString, toolTip);
    QFETCH(int, reads);
    CountingRows rows(3, 4);
    rows.longText = value;
    QCOMPARE(rows.CellText(1, 1), shown);
    QCOMPARE(rows.CellToolTip(1, 1), toolTip);
    QCOMPARE(rows.fetched.size(), reads);
    // The whole value is not kept: the cell still shows the cut text.
    QCOMPARE(rows.CellText(1, 1), shown);
    QCOMPARE(rows.cachedRows(), size_t(1));
}

void CTableTest::corpusTables_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("columns");
    const QDir dir(QStringLiteral(QUARVEL_CORPUS_DIR));
    if (!dir.exists())
        QSKIP("no corpus");
    for (const QString& name : dir.entryList({"*.mdb", "*.accdb"}, QDir::Files, QDir::Name)) {
        QFile expected(dir.filePath(name) + ".expected.jsonl");
        if (!expected.open(QIODevice::ReadOnly))
            continue;
        while (!expected.atEnd()) {
            const QJsonDocument doc = QJsonDocument::fromJson(expected.readLine());
            const QJsonObject o = doc.object();
            if (!doc.isObject() || !o.contains("table") || o.value("linked").toBool() || o.contains("error"))
                continue;
            // The dump lists a memo's version history among the columns; the grid, as Access, not.
            QStringList columns;
            for (const auto& c : o.value("columns").toArray())
                if (c.toObject().value("type").toString() != "COMPLEX_TYPE" ||
                    !c.toObject().value("name").toString().startsWith("VersionHistory_"))
                    columns << c.toObject().value("name").toString();
            const QString t = o.value("table").toString();
            QTest::newRow(qPrintable(name + ": " + t))
                << dir.filePath(name) << t << o.value("rowCount").toInt() << columns;
        }
    }
}

void CTableTest::corpusTables()
{
    QFETCH(QString, file);
    QFETCH(QString, table);
    QFETCH(int, rows);
    QFETCH(QStringList, columns);
    BrowseFixture f;
    f.open(file);
    int readErrors = 0;
    QObject::connect(f.menu->datGrid, &controls::DataGrid::Error, f.menu.get(), [&](int, int&) { ++readErrors; });
    f.click(table);
    QVERIFY2(f.messages().isEmpty(), qPrintable(f.messages().join('\n')));
    QCOMPARE(f.panel(2), QStringLiteral("Fields: %1").arg(columns.size()));
    QCOMPARE(f.panel(3), QStringLiteral("Records: %1").arg(rows));
    QStringList captions;
    for (int i = 0; i < f.menu->datGrid->ColumnsCount(); ++i)
        captions << f.menu->datGrid->ColumnCaption(i);
    QCOMPARE(captions, columns);
    QCOMPARE(f.commandStates(), kTableShown);
    // Every row reads without an error.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns.size(); ++c)
            QVERIFY2(cell(*f.menu, r, c) != QLatin1String("#Error"),
                     qPrintable(QStringLiteral("row %1 column %2").arg(r).arg(c)));
    QTest::qWait(0);
    QCOMPARE(readErrors, 0);
}

// Calculated and complex columns of ACE files, as the grid shows them: a calculated column as a
// value of its result type, a complex column as its items (blank for a row without any).
void CTableTest::aceColumns_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("type");          // Fields.Type
    QTest::addColumn<QStringList>("cells"); // rows 1 to 4
    if (!QFile::exists(corpus("calcFieldTestV2010.accdb")))
        QSKIP("no corpus");
    const QString calc = QStringLiteral("calcFieldTestV2010.accdb"),
                  complex = QStringLiteral("complexDataTestV2007.accdb");
    QTest::newRow("calculated text") << calc << "LastFirst" << ado::type::VarWChar
                                     << QStringList{"Wayne, Bruce", "Simpson, Bart", "Doe, John", "User, Test"};
    QTest::newRow("calculated long") << calc << "LastFirstLen" << ado::type::Integer
                                     << QStringList{"12", "13", "9", "10"};
    QTest::newRow("calculated currency") << calc << "MonthlySalary" << ado::type::Currency
                                         << QStringList{"83333.3333", "-0.0833", "0", "8.3333"};
    QTest::newRow("calculated yes/no") << calc << "IsRich" << ado::type::Boolean
                                       << QStringList{"True", "False", "False", "False"};
    QTest::newRow("calculated memo") << calc << "AllNames" << ado::type::LongVarWChar
                                     << QStringList{"Wayne, Bruce=Wayne, Bruce", "Simpson, Bart=Simpson, Bart",
                                                    "Doe, John=Doe, John", "User, Test=User, Test"};
    QTest::newRow("calculated decimal") << calc << "BigNumTest" << ado::type::Numeric
                                        << QStringList{"56505085819.424791296572280180",
                                                       "-0.0784734499180612994241100748", "0.00000000",
                                                       "0.0000002787019289824216980830"};
    QTest::newRow("multi-value") << complex << "multi-value-data" << ado::type::Chapter
                                 << QStringList{"", "value1; value4", "value1; value2; value3; value4", ""};
    QTest::newRow("attachments") << complex << "attach-data" << ado::type::Chapter
                                 << QStringList{"", "test_data.txt; test_data2.txt", "", "test_data2.txt"};
    // The append-only memo shows its latest text; its version history is no column of the grid.
    QTest::newRow("append-only memo") << complex << "append-memo-data" << ado::type::LongVarWChar
                                      << QStringList{"", "row2-memo", "row3-memo-again", "row4-memo"};
}

void CTableTest::aceColumns()
{
    QFETCH(QString, file);
    QFETCH(QString, column);
    QFETCH(int, type);
    QFETCH(QStringList, cells);
    BrowseFixture f;
    f.open(corpus(file));
    f.click(QStringLiteral("Table1"));
    QVERIFY2(f.messages().isEmpty(), qPrintable(f.messages().join('\n')));
    int c = -1;
    for (int i = 0; i < f.menu->datGrid->ColumnsCount(); ++i)
        if (f.menu->datGrid->ColumnCaption(i) == column)
            c = i;
    QVERIFY(c >= 0);
    QCOMPARE(f.rows()->Recordset().Fields().Item(c).Type(), type);
    QStringList got;
    for (int r = 0; r < cells.size(); ++r)
        got << cell(*f.menu, r, c);
    QCOMPARE(got, cells);
}

// Find refuses a complex column as it refuses OLE objects.
void CTableTest::findInComplexColumn()
{
    if (!QFile::exists(corpus("complexDataTestV2007.accdb")))
        QSKIP("no corpus");
    BrowseFixture f;
    f.open(corpus("complexDataTestV2007.accdb"));
    f.click(QStringLiteral("Table1"));
    frmFind::setModalRunner({});
    auto find = std::make_unique<frmFind>(f.menu.get());
    find->Form_Load();
    find->cboFields->setCurrentIndex(find->cboFields->findText(QStringLiteral("multi-value-data")));
    find->txtFind->setText(QStringLiteral("value1"));
    find->cmdOK->click();
    QCOMPARE(f.messages(), QStringList{QStringLiteral("Can not perform search in this type of column.")});
}

// Access keeps the version history of an append-only memo out of sight: neither the grid nor Find
// lists it.
void CTableTest::versionHistoryOutOfSight()
{
    if (!QFile::exists(corpus("complexDataTestV2007.accdb")))
        QSKIP("no corpus");
    BrowseFixture f;
    f.open(corpus("complexDataTestV2007.accdb"));
    f.click(QStringLiteral("Table1"));
    QStringList captions;
    for (int i = 0; i < f.menu->datGrid->ColumnsCount(); ++i)
        captions << f.menu->datGrid->ColumnCaption(i);
    QCOMPARE(captions, (QStringList{"id", "memo-data", "append-memo-data", "multi-value-data", "attach-data"}));
    frmFind::setModalRunner({});
    auto find = std::make_unique<frmFind>(f.menu.get());
    find->Form_Load();
    QStringList fields;
    for (int i = 0; i < find->cboFields->count(); ++i)
        fields << find->cboFields->itemText(i);
    QCOMPARE(fields, captions);
}

QTEST_MAIN(CTableTest)
#include "tst_ctable.moc"
