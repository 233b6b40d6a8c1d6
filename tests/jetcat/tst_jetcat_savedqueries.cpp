// SPDX-License-Identifier: MIT
// Saved select queries through jetcat's table modes (the viewer's text, --csv, --json, --count):
// their rows as the file's table gives them worked out by hand, parameters from --param, and what
// cannot run said with the query's name, on a writer-made file and on the corpus.
#include "support/JetWriter.h"
#include "support/JetcatRun.h"
#include "support/QueryRows.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using jetcat_test::Run;
using jetcat_test::runWith;
using jetwriter::QueryRows;

// jetcat with nothing on standard input, so that no parameter is asked for.
Run run(const QStringList& args) { return runWith(args, {}); }

} // namespace

class JetcatSavedQueriesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void modes_data();
    void modes();
    void corpus();

private:
    QTemporaryDir tmp;
    QString shop;
};

void JetcatSavedQueriesTest::initTestCase()
{
    QVERIFY(tmp.isValid());
    shop = tmp.filePath("shop.mdb");
    jetwriter::Database db;
    using jetwriter::Value;
    auto& o = db.table("Orders");
    o.column("ID", jetwriter::Kind::Long)
        .column("City", jetwriter::Kind::Text, 30)
        .column("Amount", jetwriter::Kind::Currency)
        .column("Qty", jetwriter::Kind::Long)
        .column("Placed", jetwriter::Kind::DateTime);
    o.row({1, "Bern", Value::money(1205000), 2, Value::date(2021, 3, 1)});
    o.row({2, "Zug, \"Alt\"", Value::money(800000), 5, Value::date(2021, 3, 5)});
    o.row({3, "Bern", Value::money(2000000), 1, Value::date(2021, 4, 10)});
    o.row({4, nullptr, Value::money(1502500), 3, Value::date(2020, 12, 31)});
    db.table("Same").column("X", jetwriter::Kind::Text, 10).row({"table"});
    db.queryRows("Big Orders",
                 QueryRows()
                     .table("Orders")
                     .column("Orders.ID")
                     .column("Orders.City")
                     .column("Orders.Amount")
                     .where("(((Orders.Amount)>=80))")
                     .orderBy("Orders.Amount", true));
    db.queryRows("Totals",
                 QueryRows()
                     .table("Orders")
                     .column("Orders.City")
                     .column("Sum(Orders.Amount)", "Total")
                     .column("[Qty]*2", "Twice")
                     .where("Orders.ID<>2")
                     .groupBy("Orders.City")
                     .groupBy("[Qty]*2")
                     .orderBy("Orders.City"));
    db.queryRows("Orders From",
                 QueryRows()
                     .parameter("Start Date", 8)
                     .parameter("Min Qty", 4)
                     .table("Orders")
                     .column("Orders.ID")
                     .where("(((Orders.Placed)>=[Start Date]) AND ((Orders.Qty)>=[Min Qty]))")
                     .orderBy("Orders.ID"));
    db.queryRows("Same", QueryRows().table("Orders").column("Orders.ID"));
    db.queryRows("Raise", QueryRows(4).table("Orders").column("[Amount]*2").where("Orders.ID=1"));
    db.queryRows("Over Raise", QueryRows().table("Raise").column("Raise.ID"));
    db.write(shop.toStdString());
}

void JetcatSavedQueriesTest::modes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    const auto with = [&](QStringList a) { return a.replaceInStrings("FILE", shop); };
    QTest::newRow("--csv: a filter with ORDER BY, RFC 4180, a Currency as the table's")
        << with({"--csv", "FILE", "Big Orders"}) << 0
        << QByteArray("ID,City,Amount\n3,Bern,200.0000\n4,,150.2500\n1,Bern,120.5000\n2,\"Zug, \"\"Alt\"\"\",80.0000\n")
        << QByteArray();
    QTest::newRow("--csv: GROUP BY with Sum (of a Currency: a Currency) and a computed column")
        << with({"--csv", "FILE", "totals"}) << 0
        << QByteArray("City,Total,Twice\n,150.2500,6\nBern,200.0000,2\nBern,120.5000,4\n") << QByteArray();
    QTest::newRow("--json: rowCount null, the rows")
        << with({"--json", "FILE", "Big Orders"}) << 0
        << QByteArray("{\"table\":\"Big Orders\",\"rowCount\":null,\"columns\":[{\"name\":\"ID\",") << QByteArray();
    QTest::newRow("the viewer's text") << with({"FILE", "Big Orders"}) << 0 << QByteArray("ID,City,Amount\r\n3,Bern,")
                                       << QByteArray();
    QTest::newRow("--count") << with({"--count", "FILE", "Big Orders"}) << 0 << QByteArray("4\n") << QByteArray();
    QTest::newRow("--param, repeated, names in any case")
        << with({"--csv", "--param", "start date=3/1/2021", "--param", "Min Qty=2", "FILE", "Orders From"}) << 0
        << QByteArray("ID\n1\n2\n") << QByteArray();
    QTest::newRow("--count with a parameter")
        << with({"--count", "--param", "Start Date=2020-01-01", "--param", "Min Qty=3", "FILE", "Orders From"}) << 0
        << QByteArray("2\n") << QByteArray();
    QTest::newRow("a parameter not given, nothing to ask on")
        << with({"--csv", "--param", "Start Date=2020-01-01", "FILE", "Orders From"}) << 1 << QByteArray()
        << QByteArray("jetcat: Orders From: the parameter 'Min Qty' is not given (--param 'Min Qty=VALUE')\n");
    QTest::newRow("a --param the query does not have")
        << with({"--csv", "--param", "Start Date=1/1/2020", "--param", "Min Qty=1", "--param", "Max=3", "FILE",
                 "Orders From"})
        << 1 << QByteArray()
        << QByteArray("jetcat: Orders From: the query has no parameter 'Max' (its parameters: 'Start Date', 'Min "
                      "Qty')\n");
    QTest::newRow("a value its type cannot read")
        << with({"--csv", "--param", "Start Date=someday", "--param", "Min Qty=1", "FILE", "Orders From"}) << 1
        << QByteArray()
        << QByteArray("jetcat: Orders From: the value 'someday' given for the parameter 'Start Date' is not a date\n");
    QTest::newRow("a table's name wins") << with({"--csv", "FILE", "Same"}) << 0 << QByteArray("X\ntable\n")
                                         << QByteArray();
    QTest::newRow("a table takes no --param")
        << with({"--csv", "--param", "a=1", "FILE", "Orders"}) << 1 << QByteArray()
        << QByteArray("jetcat: --param is for --sql and saved queries; 'Orders' is a table\n");
    QTest::newRow("an action query does not run")
        << with({"--csv", "FILE", "Raise"}) << 1 << QByteArray()
        << QByteArray("jetcat: Raise: it is an update query: only select queries are run\n");
    QTest::newRow("nor one that reads it")
        << with({"--count", "FILE", "Over Raise"}) << 1 << QByteArray()
        << QByteArray("jetcat: Over Raise: it reads the query 'Raise', which cannot run: it is an update query: only "
                      "select queries are run\n");
}

void JetcatSavedQueriesTest::modes()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    const Run r = run(args);
    QCOMPARE(r.err, err);
    QCOMPARE(r.exitCode, exitCode);
    // The JSON header and the viewer's text are checked by their start.
    if (args.contains("--json") || !args.first().startsWith("--"))
        QVERIFY2(r.out.startsWith(out), r.out.constData());
    else
        QCOMPARE(r.out, out);
}

void JetcatSavedQueriesTest::corpus()
{
    // A file Access wrote: its select query runs (its tables are empty), the others say why not.
    const QString mdb = QDir(QStringLiteral(QUARVEL_CORPUS_DIR)).filePath("queryTestV2000.mdb");
    if (!QFile::exists(mdb))
        QSKIP("no corpus");
    const Run select = run({"--csv", mdb, "SelectQuery"});
    QCOMPARE(select.err, QByteArray());
    QCOMPARE(select.exitCode, 0);
    // The columns that share a name are named by their tables, as Access names them.
    QCOMPARE(select.out, QByteArray("Table1.col1,Table1.col2,Table1.col3,Table2.col1,Table2.col2,Table3.col3\n"));
    const Run crosstab = run({"--csv", mdb, "CrosstabQuery"});
    QCOMPARE(crosstab.exitCode, 1);
    QVERIFY2(crosstab.err.startsWith("jetcat: CrosstabQuery: it is a crosstab query"), crosstab.err.constData());
}

QTEST_GUILESS_MAIN(JetcatSavedQueriesTest)
#include "tst_jetcat_savedqueries.moc"
