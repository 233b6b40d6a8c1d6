// SPDX-License-Identifier: MIT
// A running query's rows as a recordset's: the same values as the statement gives, read while
// more come, a failure kept with the rows before it, a stop that ends even a query that never
// gives a row, and rows held in a few bytes each.
#include "export/sql/QueryRows.h"

#include "data/Connection.h"
#include "export/sql/SavedQueries.h"
#include "jet/ColumnKinds.h"

#include "support/JetWriter.h"
#include "support/QueryRows.h"

#include <QTemporaryDir>
#include <QtTest>

#include <string>
#include <thread>
#include <vector>

using ado::sql::QueryEngine;
using ado::sql::QueryRows;

namespace {

// A value as the tests compare it: its kind and its content.
QString show(const jet::Value& v)
{
    switch (v.kind) {
    case jet::Value::Kind::Null: return QStringLiteral("NULL");
    case jet::Value::Kind::Int: return QStringLiteral("i") + QString::number(v.i);
    case jet::Value::Kind::Double: return QStringLiteral("d") + QString::number(v.d, 'g', 17);
    case jet::Value::Kind::Text:
        return QStringLiteral("t") + QString::fromUtf8(v.bytes.data(), qsizetype(v.bytes.size()));
    case jet::Value::Kind::Binary:
        return QStringLiteral("x") + QString::fromLatin1(QByteArray(v.bytes.data(), qsizetype(v.bytes.size())).toHex());
    case jet::Value::Kind::Bool: return v.b ? QStringLiteral("true") : QStringLiteral("false");
    case jet::Value::Kind::Money: return QStringLiteral("m") + QString::number(v.i);
    case jet::Value::Kind::Date: return QStringLiteral("D") + QString::number(v.d, 'g', 17);
    case jet::Value::Kind::Float: return QStringLiteral("f") + QString::number(double(v.f), 'g', 9);
    case jet::Value::Kind::Guid:
        return QStringLiteral("g") + QString::fromLatin1(QByteArray(v.bytes.data(), qsizetype(v.bytes.size())).toHex());
    case jet::Value::Kind::Decimal: return QStringLiteral("n") + QString::fromStdString(jet::decimalToString(v));
    default: return QStringLiteral("?");
    }
}

QStringList stepped(QueryEngine& engine, const std::string& sql)
{
    QStringList out;
    auto q = engine.prepare(sql);
    while (q.step()) {
        QStringList cells;
        for (int i = 0; i < q.columnCount(); ++i)
            cells << show(q.value(i));
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

QString rowText(const std::vector<jet::Value>& row)
{
    QStringList cells;
    for (const jet::Value& v : row)
        cells << show(v);
    return cells.join(QLatin1Char('|'));
}

// A query that never ends, and one that never gives its first row (it sorts what never ends).
const std::string kEndless = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n";
const std::string kEndlessSort = kEndless + " ORDER BY i";

} // namespace

class tst_queryrows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sameRowsAsTheStatement_data();
    void sameRowsAsTheStatement();
    void savedQueryKinds_data();
    void savedQueryKinds();
    void recordsetOverTheRows();
    void failureKeepsTheRowsBefore();
    void stop_data();
    void stop();
    void compact();

private:
    QTemporaryDir dir;
    std::string path, savedPath;
};

void tst_queryrows::initTestCase()
{
    QVERIFY(dir.isValid());
    path = dir.filePath(QStringLiteral("rows.mdb")).toStdString();
    jetwriter::Database db;
    auto& t = db.table("Items");
    t.column("ID", jetwriter::Kind::Long)
        .column("Name", jetwriter::Kind::Text, 50)
        .column("Price", jetwriter::Kind::Double)
        .column("Data", jetwriter::Kind::Binary, 20)
        .column("Note", jetwriter::Kind::Memo);
    // Enough rows for several blocks, a long text now and then, Null and "" apart.
    t.generate(30000, [](std::uint64_t i, jetwriter::Row& r) {
        const auto n = std::int64_t(i) + 1;
        r = {n, i % 7 == 3 ? jetwriter::Value(nullptr) : jetwriter::Value("Item " + std::to_string(n) + " Zürich"),
             i % 5 == 0 ? jetwriter::Value(nullptr) : jetwriter::Value(double(n) / 8 - 1000),
             i % 3 == 0 ? jetwriter::Value(nullptr) : jetwriter::Value::bytes(std::string(size_t(i % 4), char(i))),
             i % 1000 == 1 ? jetwriter::Value::repeat("long ", 20000)
                           : (i % 2 ? jetwriter::Value("") : jetwriter::Value(nullptr))};
    });
    db.write(path);

    // Saved queries over a table of the kinds a query's values are read back to.
    savedPath = dir.filePath(QStringLiteral("saved.mdb")).toStdString();
    jetwriter::Database saved;
    auto& o = saved.table("Orders");
    o.column("ID", jetwriter::Kind::Long)
        .column("Paid", jetwriter::Kind::YesNo)
        .column("Amount", jetwriter::Kind::Currency)
        .column("Weight", jetwriter::Kind::Single)
        .column("When", jetwriter::Kind::DateTime)
        .column("Key", jetwriter::Kind::Guid)
        .decimal("Exact", 10, 2);
    o.row({1, true, jetwriter::Value::money(125000), 0.1, jetwriter::Value::date(2020, 1, 31),
           "{01234567-89AB-CDEF-0123-456789ABCDEF}", "-1.50"});
    o.row({2, false, jetwriter::Value::money(-5), 2.5, jetwriter::Value::date(1974, 9, 21, 13, 5), nullptr, "7"});
    auto& c = saved.table("Customers");
    c.column("ID", jetwriter::Kind::Long).column("Paid", jetwriter::Kind::Text, 10);
    c.row({1, "never"});
    saved.queryRows("Everything", jetwriter::QueryRows().table("Orders").column("*").orderBy("Orders.ID"));
    saved.queryRows("Totals",
                    jetwriter::QueryRows()
                        .table("Orders")
                        .column("Sum(Orders.Amount)", "Total")
                        .column("Max(Orders.[When])", "Latest")
                        .column("DateAdd(\"m\", 1, Min(Orders.[When]))", "Later")
                        .column("Count(*)", "N"));
    saved.queryRows("Over totals", jetwriter::QueryRows().table("Totals").column("Totals.Total").column("Totals.N"));
    saved.queryRows("Joined",
                    jetwriter::QueryRows()
                        .table("Orders")
                        .table("Customers")
                        .join("Orders", "Customers", "Orders.ID = Customers.ID")
                        .column("Orders.ID")
                        .column("Customers.ID")
                        .column("Orders.Paid")
                        .column("Customers.Paid")
                        .column("Orders.Amount"));
    saved.write(savedPath);
}

void tst_queryrows::sameRowsAsTheStatement_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("every column") << "SELECT * FROM Items";
    QTest::newRow("numbers of every size")
        << "SELECT ID, -ID, ID * 1000000007 * 1000, -9223372036854775807 - 1, 9223372036854775807, 0.5 - ID FROM Items";
    QTest::newRow("no rows") << "SELECT ID, Name FROM Items WHERE ID < 0";
    QTest::newRow("sorted and grouped")
        << "SELECT length(Name) AS L, count(*), sum(Price) FROM Items GROUP BY L ORDER BY L DESC";
}

void tst_queryrows::sameRowsAsTheStatement()
{
    QFETCH(QString, sql);
    ado::Connection cnn;
    cnn.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path);
    QueryEngine engine(cnn);
    const QStringList expected = stepped(engine, sql.toStdString());

    auto rows = QueryRows::start(engine.prepare(sql.toStdString()), engine);
    QCOMPARE(rows->rowCount(), uint32_t(expected.size()));
    QVERIFY(rows->ended());
    QVERIFY(!rows->stopped());
    QVERIFY(!rows->failure());

    // Every row in order, then from the end back and by single columns (the way the grid and
    // Find read them).
    auto access = rows->newAccess();
    std::vector<jet::Value> row;
    for (int r = 0; r < expected.size(); ++r) {
        access->read(uint32_t(r), row);
        QCOMPARE(rowText(row), expected[r]);
    }
    for (int r = int(expected.size()) - 1; r >= 0; r -= 97) {
        access->read(uint32_t(r), row);
        QCOMPARE(rowText(row), expected[r]);
        jet::Value v;
        const size_t last = rows->fields().size() - 1;
        access->read(uint32_t(r), last, v);
        QCOMPARE(show(v), expected[r].split(QLatin1Char('|')).last());
    }
    QVERIFY_THROWS_EXCEPTION(ado::Error, access->read(uint32_t(expected.size()), row));

    // The columns named and of the kinds writeQuery gives them.
    auto q = engine.prepare(sql.toStdString());
    std::vector<jet::Value> first;
    if (q.step())
        for (int i = 0; i < q.columnCount(); ++i)
            first.push_back(q.value(i));
    const auto columns = ado::sql::resultColumns(q, first.empty() ? nullptr : &first);
    QCOMPARE(rows->fields().size(), columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        QCOMPARE(rows->fields()[i].name, columns[i].field.name);
        QCOMPARE(rows->fields()[i].column, columns[i].field.column);
    }
}

void tst_queryrows::savedQueryKinds_data()
{
    // The grid's columns of a saved query: names and kinds as Access shows them, the values of the
    // first row read back to those kinds.
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("names");
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<QString>("firstRow");
    QTest::newRow("a table's columns")
        << "Everything"
        << "ID|Paid|Amount|Weight|When|Key|Exact"
        << "Long Integer|Yes/No|Currency|Single|Date/Time|Replication ID|Decimal"
        << "i1|true|m125000|f0.100000001|D43861|g67452301ab89efcd0123456789abcdef|n-1.50";
    QTest::newRow("aggregates and a date function") << "Totals"
                                                    << "Total|Latest|Later|N"
                                                    << "Currency|Date/Time|Date/Time|Large Number"
                                                    << "m124995|D43861|D27323.545138888891|i2";
    QTest::newRow("a query's columns read by another") << "Over totals"
                                                       << "Total|N"
                                                       << "Currency|Large Number"
                                                       << "m124995|i2";
    QTest::newRow("names shared by two tables") << "Joined"
                                                << "Orders.ID|Customers.ID|Orders.Paid|Customers.Paid|Amount"
                                                << "Long Integer|Long Integer|Yes/No|Text|Currency"
                                                << "i1|i1|true|tnever|m125000";
}

void tst_queryrows::savedQueryKinds()
{
    QFETCH(QString, query);
    QFETCH(QString, names);
    QFETCH(QString, kinds);
    QFETCH(QString, firstRow);
    ado::Connection cnn;
    cnn.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + savedPath);
    QueryEngine engine(cnn);
    ado::sql::SavedQueries saved(cnn, engine);
    const auto* q = saved.find(query.toStdString());
    QVERIFY(q);
    QVERIFY2(q->runnable(), q->problem.c_str());
    auto rows = QueryRows::start(saved.open(*q), engine);
    QVERIFY(rows->rowCount() > 0);
    QVERIFY(!rows->failure());
    QStringList n, k;
    for (const auto& f : rows->fields()) {
        n << QString::fromStdString(f.name);
        k << QString::fromUtf8(jet::columnKind(f.column).name);
        QCOMPARE(f.type, ado::adoType(f.column));
    }
    QCOMPARE(n.join(QLatin1Char('|')), names);
    QCOMPARE(k.join(QLatin1Char('|')), kinds);
    std::vector<jet::Value> row;
    rows->newAccess()->read(0, row);
    QCOMPARE(rowText(row), firstRow);
}

void tst_queryrows::recordsetOverTheRows()
{
    // A recordset over the rows moves, counts, clones and finds as over a table's.
    ado::Connection cnn;
    cnn.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path);
    QueryEngine engine(cnn);
    auto rows =
        QueryRows::start(engine.prepare("SELECT ID, Name FROM Items WHERE ID % 10 = 0 ORDER BY ID DESC"), engine);
    rows->waitStarted();
    ado::Recordset rs = ado::Recordset::fromSource(rows);
    QVERIFY(!rs.BOF());
    QCOMPARE(rs.Fields().Item("ID").raw().i, 30000);
    rs.MoveLast();
    QCOMPARE(rs.RecordCount(), 3000L);
    QCOMPARE(rs.Fields().Item(0).raw().i, 10);
    rs.Move(-1);
    QCOMPARE(rs.Bookmark(), 2999L);
    ado::Recordset clone = rs.Clone();
    clone.Find("Name = 'Item 15000 Zürich'");
    QVERIFY(!clone.Eof());
    QCOMPARE(clone.Bookmark(), 1501L);
    QCOMPARE(rs.Bookmark(), 2999L);
}

void tst_queryrows::failureKeepsTheRowsBefore()
{
    // abs() of the smallest integer fails the step of row 5: the four rows before it stay, and the
    // failure is SQLite's message.
    ado::Connection cnn;
    cnn.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path);
    QueryEngine engine(cnn);
    auto rows = QueryRows::start(
        engine.prepare("SELECT ID, CASE WHEN ID < 5 THEN ID ELSE abs(-9223372036854775807 - 1) END FROM Items"),
        engine);
    QCOMPARE(rows->rowCount(), uint32_t(4));
    QVERIFY(!rows->stopped());
    const std::exception_ptr failure = rows->failure();
    QVERIFY(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const ado::Error& e) {
        QCOMPARE(e.number, ado::err::BadSql);
        QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("integer overflow")), e.what());
    }
    QCOMPARE(rows->fields().size(), size_t(2));
    // The engine is free again for the next query.
    QCOMPARE(stepped(engine, "SELECT count(*) FROM Items"), QStringList{"i30000"});
}

void tst_queryrows::stop_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("gives");
    QTest::newRow("rows that never end") << QString::fromStdString(kEndless) << true;
    QTest::newRow("a sort that never gives its first row") << QString::fromStdString(kEndlessSort) << false;
}

void tst_queryrows::stop()
{
    QFETCH(QString, sql);
    QFETCH(bool, gives);
    ado::Connection cnn;
    cnn.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path);
    QueryEngine engine(cnn);
    auto rows = QueryRows::start(engine.prepare(sql.toStdString()), engine);
    if (gives)
        QVERIFY(rows->waitRows(5000) >= 5000);
    // Stopped from another thread, as the window's Cancel does while the grid reads.
    std::thread canceller([&] { rows->stop(); });
    canceller.join();
    QVERIFY(rows->ended());
    QVERIFY(rows->stopped());
    QVERIFY(!rows->failure()); // a stop is no failure of the query
    bool complete = false;
    const uint32_t held = rows->rowsFound(complete);
    QVERIFY(complete);
    QVERIFY(gives ? held >= 5000 : held == 0);
    QCOMPARE(rows->waitRows(held + 1), held);
    QCOMPARE(rows->fields().size(), size_t(1));
    if (gives) {
        std::vector<jet::Value> row;
        rows->newAccess()->read(held - 1, row);
        QCOMPARE(show(row[0]), QStringLiteral("i%1").arg(held));
    }
    // The statement is gone with the thread: the engine runs the next query.
    QCOMPARE(stepped(engine, "SELECT count(*) FROM Items WHERE ID > 29990"), QStringList{"i10"});
    // Dropping rows that were stopped, or that still run, ends their thread as well.
    rows.reset();
    auto running = QueryRows::start(engine.prepare(kEndless), engine);
    running.reset();
    QCOMPARE(stepped(engine, "SELECT 1"), QStringList{"i1"});
}

void tst_queryrows::compact()
{
    // 200,000 rows of a whole number and a short text: a few bytes each, where engine values
    // would take 64 bytes a value.
    ado::Connection cnn;
    cnn.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path);
    QueryEngine engine(cnn);
    auto rows = QueryRows::start(
        engine.prepare("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
                       "SELECT i, 'ab' FROM n"),
        engine);
    QCOMPARE(rows->rowCount(), uint32_t(200000));
    const double perRow = double(rows->bytesHeld()) / 200000;
    QVERIFY2(perRow < 16, qPrintable(QString::number(perRow)));
}

QTEST_MAIN(tst_queryrows)
#include "tst_queryrows.moc"
