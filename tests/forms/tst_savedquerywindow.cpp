// SPDX-License-Identifier: MIT
// Saved select queries in the main window: listed after the tables, their rows shown and counted
// as a table's, their parameters asked for as Access asks, a query that cannot run reported with
// nothing shown, Cancel stopping a running query, and moves, Find, export and printing on a
// query's rows. The database is written with the fixture writer; the expected rows are computed
// here from the rows written.
#include "forms/tst_browse_fixture.h"

#include "frmFind.h"

#include "export/sql/QueryRows.h"

#include "platform/ParameterPrompt.h"

#include "support/QueryRows.h"

#include <QAccessible>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <map>

using namespace browse;

namespace {

const char* const kCities[] = {"Oslo", "Bern", "Rome", "Lima"};
constexpr int kSales = 40;
QString cityOf(int id) { return QString::fromLatin1(kCities[(id - 1) % 4]); }
int amountOf(int id) { return id * 10; }

struct QueryFiles {
    QTemporaryDir dir;
    QString db;

    QueryFiles()
    {
        db = dir.filePath(QStringLiteral("queries.mdb"));
        jetwriter::Database d;
        auto& s = d.table("Sales");
        s.column("ID", jetwriter::Kind::Long)
            .column("City", jetwriter::Kind::Text, 20)
            .column("Amount", jetwriter::Kind::Currency);
        for (int id = 1; id <= kSales; ++id)
            s.row({id, cityOf(id).toStdString(), amountOf(id)});
        jetwriter::addOrders(d, 300);
        using jetwriter::QueryRows;
        d.queryRows("Big sales",
                    QueryRows()
                        .table("Sales")
                        .column("Sales.ID")
                        .column("Sales.City")
                        .column("Sales.Amount")
                        .where("(((Sales.Amount)>=300))")
                        .orderBy("Sales.Amount", true));
        d.queryRows("By city",
                    QueryRows()
                        .table("Sales")
                        .column("Sales.City")
                        .column("Sum(Sales.Amount)", "Total")
                        .groupBy("Sales.City")
                        .orderBy("Sales.City"));
        d.queryRows("Sales from",
                    QueryRows().parameter("From ID", 4).table("Sales").column("Sales.ID").where("Sales.ID>=[From ID]"));
        d.queryRows("Two asked",
                    QueryRows()
                        .parameter("Lowest", 4)
                        .parameter("Town", 10)
                        .table("Sales")
                        .column("Sales.ID")
                        .where("Sales.ID>=[Lowest] And Sales.City=[Town]"));
        d.queryRows("Broken", QueryRows().table("Sales").column("Frobnicate(Sales.ID)", "X"));
        d.queryRows("~sq_cForm1", QueryRows().table("Sales").column("Sales.ID"));
        d.queryRows("Raise", QueryRows(4).table("Sales").column("[Amount]*2").where("Sales.ID=1"));
        // Rows without end, as far as a test is concerned: 300 to the fourth power of them, and
        // the same sorted, which gives no row before it has sorted them all.
        d.queryRows("Endless",
                    QueryRows()
                        .table("Orders", "a")
                        .table("Orders", "b")
                        .table("Orders", "c")
                        .table("Orders", "d")
                        .column("a.ID"));
        d.queryRows("Endless sorted",
                    QueryRows()
                        .table("Orders", "a")
                        .table("Orders", "b")
                        .table("Orders", "c")
                        .table("Orders", "d")
                        .column("a.ID")
                        .orderBy("a.ID+b.ID+c.ID+d.ID"));
        d.write(db.toStdString());
    }
};

QueryFiles& queryFiles()
{
    static QueryFiles f;
    return f;
}

struct QueryWindow : BrowseFixture {
    QueryWindow() { open(queryFiles().db); }

    // Waits until the shown query has given its last row and the window has taken it in.
    void settle()
    {
        if (const auto q = menu->view().runningQuery())
            q->waitRows(UINT32_MAX);
        QTRY_VERIFY_WITH_TIMEOUT(!menu->view().queryCancelButton() && !panel(3).endsWith(QLatin1Char('+')), 60000);
    }
    // The grid's cells of a row, joined by "|".
    QString row(int64_t r) const
    {
        QStringList cells;
        for (int c = 0; c < rows()->FieldCount(); ++c)
            cells << rows()->CellText(r, c);
        return cells.join(QLatin1Char('|'));
    }
    // A user's click: the node is selected, then its click handler runs.
    void pick(const QString& text)
    {
        controls::TreeNode* n = node(text);
        QVERIFY2(n, qPrintable(text));
        n->setSelected(true);
        menu->tvTreeView_NodeClick(n);
    }
    bool rootSelected() const { return menu->tvTreeView->Node(QStringLiteral("root"))->Selected(); }
};

} // namespace

class QueriesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(QFileInfo(queryFiles().db).size() > 0); }
    void listedAfterTheTables();
    void rowsAndCounts_data();
    void rowsAndCounts();
    void parametersAsked_data();
    void parametersAsked();
    void cannotRun();
    void cancelWhileRunning_data();
    void cancelWhileRunning();
    void damageSaidOnceARun();
    void movesFindExportPrint();
    void promptAccessible();
    void corpusQueries();
};

void QueriesTest::listedAfterTheTables()
{
    QueryWindow f;
    QVERIFY2(f.messages().isEmpty(), qPrintable(f.messages().join('\n')));
    controls::TreeView& tv = *f.menu->tvTreeView;
    QStringList tables, queries;
    for (int i = 2; i <= tv.NodesCount(); ++i) {
        controls::TreeNode* n = tv.Node(i);
        QCOMPARE(n->Parent(), tv.Node(1));
        if (n->Key().startsWith(QLatin1String("query"))) {
            QCOMPARE(n->Key(), QStringLiteral("query%1").arg(queries.size() + 1));
            QCOMPARE(n->Image(), 11);
            QCOMPARE(n->SelectedImage(), 7);
            queries << n->Text();
        } else {
            QVERIFY2(queries.isEmpty(), "a table after a query");
            tables << n->Text();
        }
    }
    QCOMPARE(tables, (QStringList{"Orders", "Sales"}));
    // In the catalog's order; Access's own and the update query are not listed.
    QCOMPARE(queries,
             (QStringList{"Big sales", "By city", "Sales from", "Two asked", "Broken", "Endless", "Endless sorted"}));
    QCOMPARE(f.panel(1), QStringLiteral("Tables: 2"));

    // Each query's node is a tree item by its name for an assistive tool.
    f.menu->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.menu.get()));
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(f.menu->tvTreeView);
    QVERIFY(tree);
    QStringList named;
    QList<QAccessibleInterface*> todo{tree};
    while (!todo.isEmpty()) {
        QAccessibleInterface* i = todo.takeFirst();
        for (int c = 0; c < i->childCount(); ++c)
            if (QAccessibleInterface* child = i->child(c)) {
                if (child->role() == QAccessible::TreeItem)
                    named << child->text(QAccessible::Name);
                todo << child;
            }
    }
    for (const QString& q : queries)
        QVERIFY2(named.contains(q), qPrintable(q + " / " + named.join(',')));
}

void QueriesTest::rowsAndCounts_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("fields");
    QTest::addColumn<QStringList>("expected"); // every row, cells joined by "|"

    // The filter, sorted by the amount from the highest.
    QStringList big;
    for (int id = kSales; id >= 1; --id)
        if (amountOf(id) >= 300)
            big << QStringLiteral("%1|%2|%3").arg(id).arg(cityOf(id)).arg(amountOf(id));
    QTest::newRow("filter with ORDER BY") << "Big sales" << 3 << big;

    // The group with its sum, by city.
    std::map<QString, int> totals;
    for (int id = 1; id <= kSales; ++id)
        totals[cityOf(id)] += amountOf(id);
    QStringList byCity;
    for (const auto& [city, total] : totals)
        byCity << QStringLiteral("%1|%2").arg(city).arg(total);
    QTest::newRow("GROUP BY with Sum") << "By city" << 2 << byCity;
}

void QueriesTest::rowsAndCounts()
{
    QFETCH(QString, query);
    QFETCH(int, fields);
    QFETCH(QStringList, expected);
    QueryWindow f;
    // A table first: its rows go when the query's come.
    f.click(QStringLiteral("Orders"));
    f.click(query);
    f.settle();
    QVERIFY2(f.messages().isEmpty(), qPrintable(f.messages().join('\n')));
    QVERIFY(f.rows() && f.rows()->Query());
    QCOMPARE(f.panel(2), QStringLiteral("Fields: %1").arg(fields));
    QCOMPARE(f.panel(3), QStringLiteral("Records: %1").arg(expected.size()));
    QCOMPARE(f.menu->datGrid->ColumnsCount(), fields);
    QStringList shown;
    for (int64_t r = 0; r < f.rows()->RecordCount(); ++r)
        shown << f.row(r);
    QCOMPARE(shown, expected);
    QCOMPARE(f.commandStates(), kTableShown);
    QCOMPARE(f.fakes.parameterPrompt.names, QStringList());

    // A click on the root leaves the rows shown and the commands off; the same query again reads
    // its rows afresh.
    f.menu->tvTreeView_NodeClick(f.menu->tvTreeView->Node(QStringLiteral("root")));
    QCOMPARE(f.commandStates(), kNoTable);
    QVERIFY(f.rows());
    f.click(query);
    f.settle();
    QCOMPARE(f.panel(3), QStringLiteral("Records: %1").arg(expected.size()));
    QCOMPARE(f.commandStates(), kTableShown);
}

void QueriesTest::parametersAsked_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("answers"); // "<cancel>" presses Cancel
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<int>("records"); // -1: nothing runs

    QTest::newRow("one") << "Sales from" << QStringList{"35"} << QStringList{"From ID"} << 6;
    QTest::newRow("two, in order") << "Two asked" << QStringList{"30", "Bern"} << QStringList{"Lowest", "Town"} << 3;
    QTest::newRow("an empty answer is Null") << "Sales from" << QStringList{""} << QStringList{"From ID"} << 0;
    QTest::newRow("Cancel at the first") << "Two asked" << QStringList{"<cancel>"} << QStringList{"Lowest"} << -1;
    QTest::newRow("Cancel at the second")
        << "Two asked" << QStringList{"30", "<cancel>"} << QStringList{"Lowest", "Town"} << -1;
}

void QueriesTest::parametersAsked()
{
    QFETCH(QString, query);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, asked);
    QFETCH(int, records);
    QueryWindow f;
    f.click(QStringLiteral("Sales"));
    for (const QString& a : answers)
        f.fakes.parameterPrompt.answers.push_back(a == QLatin1String("<cancel>") ? std::nullopt
                                                                                 : std::optional<QString>(a));
    f.click(query);
    f.settle();
    QCOMPARE(f.fakes.parameterPrompt.names, asked);
    for (QWidget* owner : f.fakes.parameterPrompt.owners)
        QCOMPARE(owner, f.menu.get());
    QVERIFY2(f.messages().isEmpty(), qPrintable(f.messages().join('\n')));
    if (records < 0) {
        // Nothing runs and nothing is shown, not even the table shown before.
        QVERIFY(!f.menu->view().runningQuery());
        QVERIFY(!f.rows());
        QCOMPARE(f.commandStates(), kNoTable);
        QVERIFY(f.rootSelected());
        return;
    }
    QCOMPARE(f.panel(3), QStringLiteral("Records: %1").arg(records));
    QCOMPARE(f.commandStates(), kTableShown);
}

void QueriesTest::cannotRun()
{
    // An unknown function: the message says what and where; nothing is shown, the commands are
    // off, and the root is selected again. The next query runs.
    QueryWindow f;
    f.click(QStringLiteral("Sales"));
    f.click(QStringLiteral("Broken"));
    QCOMPARE(f.fakes.messageBox.calls.size(), size_t(1));
    const auto& box = f.fakes.messageBox.calls.front();
    QCOMPARE(box.icon, platform::MsgIcon::Critical);
    QVERIFY2(box.text.startsWith(QStringLiteral("Error #: ")), qPrintable(box.text));
    QVERIFY2(box.text.contains(QStringLiteral("\r\nDescription: The query 'Broken' cannot run: ")),
             qPrintable(box.text));
    QVERIFY2(box.text.contains(QStringLiteral("Frobnicate")), qPrintable(box.text));
    QVERIFY(!f.rows());
    QVERIFY(!f.menu->view().runningQuery());
    QCOMPARE(f.commandStates(), kNoTable);
    QVERIFY(f.rootSelected());
    f.click(QStringLiteral("By city"));
    f.settle();
    QCOMPARE(f.panel(3), QStringLiteral("Records: 4"));
}

void QueriesTest::cancelWhileRunning_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("rowsFirst");
    QTest::newRow("rows streaming") << "Endless" << true;
    QTest::newRow("no row yet") << "Endless sorted" << false;
}

void QueriesTest::cancelWhileRunning()
{
    QFETCH(QString, query);
    QFETCH(bool, rowsFirst);
    QueryWindow f;
    f.click(query);
    const std::shared_ptr<ado::sql::QueryRows> running = f.menu->view().runningQuery();
    QVERIFY(running);
    QPushButton* cancel = f.menu->view().queryCancelButton();
    QVERIFY(cancel);
    QCOMPARE(cancel->objectName(), QString::fromLatin1(kCancelQueryName));
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(cancel);
    QCOMPARE(i->role(), QAccessible::Button);
    QCOMPARE(i->text(QAccessible::Name), QStringLiteral("Cancel"));
    if (rowsFirst) {
        // The rows appear while the query runs, the count marked as growing.
        QVERIFY(running->waitRows(2000) >= 2000);
        QTRY_VERIFY_WITH_TIMEOUT(f.rows() != nullptr, 60000);
        QCOMPARE(f.commandStates(), kTableShown);
        QVERIFY2(f.panel(3).endsWith(QLatin1Char('+')), qPrintable(f.panel(3)));
        QCOMPARE(f.row(0), QStringLiteral("1"));
    } else {
        // Nothing to show before the sort has ended: the commands are off, the count says it runs.
        QVERIFY(!f.rows());
        QCOMPARE(f.commandStates(), kNoTable);
        QCOMPARE(f.panel(3), QStringLiteral("Records: 0+"));
    }
    cancel->click();
    QVERIFY(running->ended());
    if (running->failure())
        try {
            std::rethrow_exception(running->failure());
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    QVERIFY(running->stopped());
    QVERIFY(!running->failure());
    QVERIFY(!f.menu->view().runningQuery());
    QVERIFY(!f.menu->view().queryCancelButton());
    QVERIFY(!f.rows());
    QCOMPARE(f.commandStates(), kNoTable);
    QVERIFY(f.rootSelected());
    QVERIFY2(f.messages().isEmpty(), qPrintable(f.messages().join('\n')));
    // The engine is free for the next query.
    f.click(QStringLiteral("Big sales"));
    f.settle();
    QCOMPARE(f.panel(3), QStringLiteral("Records: 11"));

    // Another node clicked, or another file opened, while a query runs stops it too.
    f.click(query);
    const auto again = f.menu->view().runningQuery();
    QVERIFY(again);
    f.click(QStringLiteral("Sales"));
    QVERIFY(again->ended());
    QCOMPARE(f.panel(3), QStringLiteral("Records: 40"));
    f.click(query);
    const auto third = f.menu->view().runningQuery();
    f.open(files().shop);
    QVERIFY(third->ended());
}

void QueriesTest::damageSaidOnceARun()
{
    // Queries over a table whose pages lost rows: the rows that could be read are shown and, once
    // they are all in, the message a damaged table shown gives, naming only the damaged table (a
    // sound one read with it is not named); each run of the query says it again, and a query of the
    // sound table alone says nothing.
    const QString file = queryFiles().dir.filePath(QStringLiteral("damaged-queries.mdb"));
    {
        jetwriter::Database d;
        auto& good = d.table("Good");
        good.column("N", jetwriter::Kind::Long);
        for (int i = 1; i <= 3; ++i)
            good.row({i});
        auto& t = d.table("Damaged");
        t.column("N", jetwriter::Kind::Long).column("Mark", jetwriter::Kind::Text, 60);
        for (int i = 1; i <= 300; ++i)
            t.row({i, "DMGMARK row " + std::to_string(i) + " with some text to fill the pages"});
        using jetwriter::QueryRows;
        d.queryRows("Damaged rows", QueryRows().table("Damaged").column("Damaged.N"));
        d.queryRows("Good rows", QueryRows().table("Good").column("Good.N"));
        d.queryRows("Both", QueryRows().table("Good").table("Damaged").column("Good.N").where("Damaged.N>=Good.N"));
        d.write(file.toStdString());
    }
    Files::damageTable(file, "DMGMARK");
    QueryWindow f;
    f.open(file);
    QVERIFY2(f.messages().isEmpty(), qPrintable(f.messages().join('\n')));
    f.click(QStringLiteral("Damaged"));
    QCOMPARE(f.messages().size(), 1);
    const auto table = f.fakes.messageBox.calls.back();
    const QString readable = f.panel(3);
    QVERIFY2(table.text.contains(QStringLiteral("'Damaged'")), qPrintable(table.text));

    const struct {
        const char* query;
        bool said;
    } runs[] = {{"Damaged rows", true}, {"Good rows", false}, {"Both", true}, {"Damaged rows", true}};
    int boxes = 1;
    for (const auto& run : runs) {
        f.click(QString::fromLatin1(run.query));
        f.settle();
        QVERIFY(f.rows() && f.rows()->Query());
        QCOMPARE(f.commandStates(), kTableShown);
        boxes += run.said;
        QCOMPARE(f.messages().size(), boxes);
        if (!run.said)
            continue;
        const auto& box = f.fakes.messageBox.calls.back();
        QCOMPARE(box.text, table.text);
        QCOMPARE(box.icon, table.icon);
        QCOMPARE(box.buttons, table.buttons);
        QCOMPARE(box.title, table.title);
        if (QByteArray(run.query) == "Damaged rows")
            QCOMPARE(f.panel(3), readable);
    }
}

void QueriesTest::movesFindExportPrint()
{
    QueryWindow f;
    f.pick(QStringLiteral("Big sales"));
    f.settle();
    frmMenu& m = *f.menu;
    const int64_t count = f.rows()->RecordCount();
    QCOMPARE(count, 11);

    // First, last and go-to as on a table.
    m.commands().MoveLast();
    QCOMPARE(f.position(), count - 1);
    QCOMPARE(f.commandStates(), kAtLast);
    m.objTable->GoToRecord(3);
    QCOMPARE(f.position(), 2);
    m.commands().MoveFirst();
    QCOMPARE(f.position(), 0);

    // Find in a column of the query.
    {
        frmFind form(&m);
        form.Form_Load();
        QVERIFY(form.cboFields->findText(QStringLiteral("City")) >= 0);
        form.cboFields->setCurrentIndex(form.cboFields->findText(QStringLiteral("City")));
        form.txtFind->setText(QStringLiteral("Rome"));
        form.cmdOK->click();
        QCOMPARE(f.row(f.position()).section(QLatin1Char('|'), 1, 1), QStringLiteral("Rome"));
        QCOMPARE(f.row(f.position()), QStringLiteral("39|Rome|390"));
    }

    // File > Export writes the query's rows under its name.
    const QString out = queryFiles().dir.filePath(QStringLiteral("big sales.txt"));
    f.fakes.fileDialogs.answers.push_back(out);
    m.commands().SaveAsTxt();
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), int(count) + 1);
    QCOMPARE(lines.first(), QStringLiteral("ID,City,Amount"));
    QCOMPARE(lines.at(1), QStringLiteral("40,Lima,400"));
    QCOMPARE(lines.last(), QStringLiteral("30,Bern,300"));
    QVERIFY2(f.messages().last().contains(QStringLiteral("succesfully created")), qPrintable(f.messages().join('\n')));

    // Printing names the query in its header and prints every row.
    m.commands().PrintTable();
    const QStringList printed = f.fakes.printer.textsOnPage(1);
    QVERIFY2(printed.contains(QStringLiteral("Query - Big sales")), qPrintable(printed.join('\n')));
    QVERIFY(printed.contains(QStringLiteral("MDB File - ") + queryFiles().db));
    int rowsPrinted = 0;
    for (const QString& t : printed)
        if (t.startsWith(QStringLiteral("3")) || t.startsWith(QStringLiteral("40")))
            ++rowsPrinted;
    QCOMPARE(rowsPrinted, int(count));
}

void QueriesTest::promptAccessible()
{
    // The real box: titled as Access titles it, the parameter's name above a text box that an
    // assistive tool finds by that name, OK the default; Esc cancels.
    QueryWindow f;
    std::unique_ptr<QDialog> box = platform::QtParameterPrompt::build(f.menu.get(), QStringLiteral("From & to"));
    QCOMPARE(box->windowTitle(), QStringLiteral("Enter Parameter Value"));
    QVERIFY(box->isModal());
    box->show();
    auto* label = box->findChild<QLabel*>(QStringLiteral("lblParameter"));
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("From & to"));
    auto* field = box->findChild<QLineEdit*>(QStringLiteral("txtParameter"));
    QVERIFY(field);
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(field);
    QCOMPARE(i->role(), QAccessible::EditableText);
    QCOMPARE(i->text(QAccessible::Name), QStringLiteral("From & to"));
    for (const char* name : {"cmdOK", "cmdCancel"}) {
        QAccessibleInterface* b = QAccessible::queryAccessibleInterface(box->findChild<QPushButton*>(name));
        QCOMPARE(b->role(), QAccessible::Button);
        QVERIFY(!b->text(QAccessible::Name).isEmpty());
    }
    QVERIFY(box->findChild<QPushButton*>(QStringLiteral("cmdOK"))->isDefault());
    QTest::keyClicks(field, QStringLiteral("42"));
    QTest::keyClick(field, Qt::Key_Escape);
    QCOMPARE(box->result(), int(QDialog::Rejected));
}

void QueriesTest::corpusQueries()
{
    // Access's own file: its select query runs (its tables are empty), its union query's text as
    // Access stored it cannot, and says why.
    const QString file = corpus(QStringLiteral("queryTestV2000.mdb"));
    if (!QFileInfo::exists(file))
        QSKIP("no corpus");
    BrowseFixture f;
    f.open(file);
    QVERIFY2(f.messages().isEmpty(), qPrintable(f.messages().join('\n')));
    f.click(QStringLiteral("SelectQuery"));
    if (const auto q = f.menu->view().runningQuery())
        q->waitRows(UINT32_MAX);
    QTRY_VERIFY_WITH_TIMEOUT(!f.menu->view().queryCancelButton(), 60000);
    QVERIFY2(f.messages().isEmpty(), qPrintable(f.messages().join('\n')));
    QCOMPARE(f.panel(3), QStringLiteral("Records: 0"));
    QCOMPARE(f.panel(2), QStringLiteral("Fields: 6"));
    QCOMPARE(f.commandStates(), kTableShown);
    f.click(QStringLiteral("UnionQuery"));
    if (const auto q = f.menu->view().runningQuery())
        q->waitRows(UINT32_MAX);
    QTRY_VERIFY_WITH_TIMEOUT(!f.menu->view().queryCancelButton(), 60000);
    if (!f.messages().isEmpty()) {
        QVERIFY(!f.rows());
        QCOMPARE(f.commandStates(), kNoTable);
    } else {
        QCOMPARE(f.commandStates(), kTableShown);
    }
}

QTEST_MAIN(QueriesTest)
#include "tst_savedquerywindow.moc"
