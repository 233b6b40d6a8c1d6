// SPDX-License-Identifier: MIT
// Saved select queries run through SQLite: writer-made queries of the common shapes (a filter with
// ORDER BY, a GROUP BY with Sum, computed columns, a union, a query over another) give the rows
// worked out by hand from the table; parameters are bound by their declared types; what cannot run
// says why, cycles included; and the queries of a file Access wrote.
#include "export/sql/SavedQueries.h"

#include "data/Connection.h"

#include "support/JetWriter.h"
#include "support/QueryRows.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <string>
#include <utility>
#include <vector>

using ado::sql::QueryEngine;
using ado::sql::SavedQueries;
using jetwriter::QueryRows;
using Values = std::vector<std::pair<std::string, std::string>>;

Q_DECLARE_METATYPE(Values)

namespace {

// The rows of a statement as text, cells joined by "|", Null as "NULL".
QStringList rowsOf(ado::sql::Query q)
{
    QStringList out;
    while (q.step()) {
        QStringList cells;
        for (int i = 0; i < q.columnCount(); ++i) {
            const jet::Value v = q.value(i);
            switch (v.kind) {
            case jet::Value::Kind::Null: cells << QStringLiteral("NULL"); break;
            case jet::Value::Kind::Int: cells << QString::number(v.i); break;
            case jet::Value::Kind::Double: cells << QString::number(v.d, 'g', 15); break;
            default: cells << QString::fromUtf8(v.bytes.data(), qsizetype(v.bytes.size())); break;
            }
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

struct Opened {
    explicit Opened(const std::string& path)
    {
        cnn.SetProvider(ado::makeConnectionText(path, false));
        cnn.Open();
        engine = std::make_unique<QueryEngine>(cnn, QueryEngine::TextOrder::Access);
        saved = std::make_unique<SavedQueries>(cnn, *engine);
    }
    const ado::sql::RunnableQuery& query(const char* name)
    {
        const auto* q = saved->find(name);
        if (!q)
            throw std::runtime_error(std::string("no query ") + name);
        return *q;
    }
    ado::Connection cnn;
    std::unique_ptr<QueryEngine> engine;
    std::unique_ptr<SavedQueries> saved;
};

} // namespace

class tst_savedqueries : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void rows_data();
    void rows();
    void parameters_data();
    void parameters();
    void cannotRun_data();
    void cannotRun();
    void listing();
    void typedSqlComparesBytes();
    void corpus();

private:
    QTemporaryDir dir;
    std::string path;
    std::unique_ptr<Opened> shop;
};

void tst_savedqueries::initTestCase()
{
    QVERIFY(dir.isValid());
    path = dir.filePath(QStringLiteral("shop.mdb")).toStdString();
    jetwriter::Database db;
    auto& o = db.table("Orders");
    o.column("ID", jetwriter::Kind::Long)
        .column("City", jetwriter::Kind::Text, 30)
        .column("Amount", jetwriter::Kind::Currency)
        .column("Qty", jetwriter::Kind::Long)
        .column("Placed", jetwriter::Kind::DateTime);
    using jetwriter::Value;
    o.row({1, "Bern", Value::money(1205000), 2, Value::date(2021, 3, 1)});
    o.row({2, "Zug", Value::money(800000), 5, Value::date(2021, 3, 5)});
    o.row({3, "Bern", Value::money(2000000), 1, Value::date(2021, 4, 10)});
    o.row({4, "Chur", Value::money(1502500), 3, Value::date(2020, 12, 31)});
    o.row({5, nullptr, Value::money(997500), 4, Value::date(2021, 1, 15)});
    o.row({6, "Zug", Value::money(3000000), 2, Value::date(2021, 5, 20)});
    auto& c = db.table("Customers");
    c.column("Name", jetwriter::Kind::Text, 30).row({"Bern"}).row({"Genf"});
    auto& t = db.table("Towns");
    t.column("ID", jetwriter::Kind::Long).column("Name", jetwriter::Kind::Text, 30);
    int id = 0;
    for (const char* name : {"Zug", "bern", "Mullez", "Müller", "Bern", "apfel", "Muller", "Zürich"})
        t.row({++id, name});

    // Written before the query it reads, so that the catalog's order is not the order they are
    // defined in.
    db.queryRows("Big Cities",
                 QueryRows()
                     .table("Totals by City")
                     .column("[Totals by City].City")
                     .where("((([Totals by City].Total)>300))")
                     .orderBy("[Totals by City].City"));
    db.queryRows("Totals by City",
                 QueryRows()
                     .table("Orders")
                     .column("Orders.City")
                     .column("Sum(Orders.Amount)", "Total")
                     .column("Count(*)", "Lines")
                     .groupBy("Orders.City")
                     .orderBy("Orders.City"));
    db.queryRows("Big Orders",
                 QueryRows()
                     .table("Orders")
                     .column("Orders.ID")
                     .column("Orders.City")
                     .column("Orders.Amount")
                     .where("(((Orders.Amount)>=100))")
                     .orderBy("Orders.Amount", true));
    db.queryRows("Line Values",
                 QueryRows()
                     .table("Orders")
                     .column("Orders.ID")
                     .column("[Qty]*[Amount]", "LineValue")
                     .column("UCase([City]) & \"/\" & Year([Placed])", "Label")
                     .column("IIf([Qty]>2,\"many\",\"few\")", "Size")
                     .orderBy("Orders.ID"));
    db.queryRows("Places",
                 QueryRows(9)
                     .flags(0x02)
                     .unionPart("SELECT Orders.City FROM Orders WHERE Orders.ID<=2")
                     .unionPart("SELECT Customers.Name FROM Customers")
                     .orderBy("City"));
    // The parameters as the query builder writes them: a name with a blank unbracketed in
    // PARAMETERS, one named without brackets in the WHERE.
    db.queryRows("Orders From",
                 QueryRows()
                     .parameter("Start Date", 8)
                     .parameter("MinQty", 4)
                     .table("Orders")
                     .column("Orders.ID")
                     .where("(((Orders.Placed)>=[Start Date]) AND ((Orders.Qty)>=MinQty))")
                     .orderBy("Orders.ID"));
    db.queryRows("Ask City", QueryRows().table("Orders").column("Orders.ID").where("(((Orders.City)=[Which city?]))"));
    db.queryRows("Reads Param", QueryRows().table("Orders From").column("[Orders From].ID"));
    db.queryRows("After Cycle", QueryRows().table("Ping").column("Ping.ID"));
    db.queryRows("Ping", QueryRows().table("Pong").column("Pong.ID"));
    db.queryRows("Pong", QueryRows().table("Ping").column("Ping.ID"));
    db.queryRows("Self", QueryRows().table("Self").column("Self.ID"));
    db.queryRows("Remote", QueryRows().database("C:\\data\\other.mdb").table("Orders").column("Orders.ID"));
    db.queryRows("Raise", QueryRows(4).table("Orders").column("[Amount]*2").where("Orders.ID=1"));
    db.queryRows("Custom", QueryRows().table("Orders").column("MyVbaFunction([City])", "X"));
    db.queryRows("Misspelt", QueryRows().table("Orders").column("Orders.Cty"));
    db.queryRows("Reads Custom", QueryRows().table("Custom").column("Custom.X"));
    db.queryRows("Towns Named bern",
                 QueryRows().table("Towns").column("Towns.ID").where("(((Towns.Name)=\"bern\"))").orderBy("Towns.ID"));
    db.queryRows("Towns Sorted",
                 QueryRows().table("Towns").column("Towns.Name").orderBy("Towns.Name").orderBy("Towns.ID"));
    db.queryRows("Towns After M",
                 QueryRows().table("Towns").column("Towns.ID").where("(((Towns.Name)>\"m\"))").orderBy("Towns.ID"));
    db.queryRows("~sq_fOrders", QueryRows().table("Orders").column("Orders.ID").where("Orders.ID=3"));
    db.write(path);
    shop = std::make_unique<Opened>(path);
}

void tst_savedqueries::rows_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("filter with ORDER BY DESC")
        << "big orders" << QStringList{"ID", "City", "Amount"}
        << QStringList{"6|Zug|300", "3|Bern|200", "4|Chur|150.25", "1|Bern|120.5"};
    QTest::newRow("GROUP BY with Sum, Null first")
        << "Totals by City" << QStringList{"City", "Total", "Lines"}
        << QStringList{"NULL|99.75|1", "Bern|320.5|2", "Chur|150.25|1", "Zug|380|2"};
    QTest::newRow("computed columns: product, & with Null, IIf")
        << "Line Values" << QStringList{"ID", "LineValue", "Label", "Size"}
        << QStringList{"1|241|BERN/2021|few",     "2|400|ZUG/2021|many", "3|200|BERN/2021|few",
                       "4|450.75|CHUR/2020|many", "5|399|/2021|many",    "6|600|ZUG/2021|few"};
    QTest::newRow("a query over a query defined after it")
        << "Big Cities" << QStringList{"City"} << QStringList{"Bern", "Zug"};
    QTest::newRow("union without duplicates, ordered")
        << "Places" << QStringList{"City"} << QStringList{"Bern", "Genf", "Zug"};
    // Texts compare and sort as Access's General order does: case apart, accents not.
    QTest::newRow("= without regard to case") << "Towns Named bern" << QStringList{"ID"} << QStringList{"2", "5"};
    QTest::newRow("ORDER BY as Access sorts")
        << "Towns Sorted" << QStringList{"Name"}
        << QStringList{"apfel", "bern", "Bern", "Muller", "Müller", "Mullez", "Zug", "Zürich"};
    QTest::newRow("> without regard to case")
        << "Towns After M" << QStringList{"ID"} << QStringList{"1", "3", "4", "7", "8"};
    QTest::newRow("a hidden one runs too") << "~sq_fOrders" << QStringList{"ID"} << QStringList{"3"};
}

void tst_savedqueries::rows()
{
    QFETCH(QString, name);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, rows);
    const auto* q = shop->saved->find(name.toStdString());
    QVERIFY(q);
    QVERIFY2(q->runnable(), q->problem.c_str());
    QVERIFY(q->view);
    auto query = shop->saved->open(*q);
    QStringList names;
    for (int i = 0; i < query.columnCount(); ++i)
        names << QString::fromStdString(query.columnName(i));
    QCOMPARE(names, columns);
    QCOMPARE(rowsOf(std::move(query)), rows);
}

void tst_savedqueries::typedSqlComparesBytes()
{
    // SQL typed by hand keeps SQLite's rule, as an SQLite export of the file answers it.
    QueryEngine engine(shop->cnn);
    QCOMPARE(rowsOf(engine.prepare("SELECT ID FROM Towns WHERE Name = 'bern' ORDER BY Name, ID")), QStringList{"2"});
    QCOMPARE(rowsOf(engine.prepare("SELECT ID FROM Towns WHERE Name > 'm' AND ID < 4 ORDER BY ID")), QStringList());
}

void tst_savedqueries::parameters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Values>("values");
    QTest::addColumn<QStringList>("rows"); // or the error's start
    QTest::newRow("m/d/y date and a number")
        << "Orders From" << Values{{"Start Date", "3/1/2021"}, {"MinQty", "2"}} << QStringList{"1", "2", "6"};
    QTest::newRow("ISO date, names in any case")
        << "Orders From" << Values{{"start date", "2021-01-01"}, {"MINQTY", "4"}} << QStringList{"2", "5"};
    QTest::newRow("a Long rounds halves to even")
        << "Orders From" << Values{{"Start Date", "1/1/2000"}, {"MinQty", "2.5"}}
        << QStringList{"1", "2", "4", "5", "6"};
    QTest::newRow("an empty value is Null")
        << "Orders From" << Values{{"Start Date", "1/1/2000"}, {"MinQty", ""}} << QStringList{};
    QTest::newRow("a value not given is Null") << "Orders From" << Values{{"Start Date", "1/1/2000"}} << QStringList{};
    QTest::newRow("no date") << "Orders From" << Values{{"Start Date", "soon"}, {"MinQty", "1"}}
                             << QStringList{
                                    "error: the value 'soon' given for the parameter 'Start Date' is not a date"};
    QTest::newRow("no number") << "Orders From" << Values{{"Start Date", "1/1/2000"}, {"MinQty", "2x"}}
                               << QStringList{"error: the value '2x' given for the parameter 'MinQty' is not a number"};
    QTest::newRow("undeclared, as Access asks for it")
        << "Ask City" << Values{{"which city?", "Zug"}} << QStringList{"2", "6"};
}

void tst_savedqueries::parameters()
{
    QFETCH(QString, name);
    QFETCH(Values, values);
    QFETCH(QStringList, rows);
    const auto& q = shop->query(name.toUtf8().constData());
    QVERIFY2(q.runnable(), q.problem.c_str());
    QVERIFY(!q.view);
    QStringList got;
    try {
        got = rowsOf(shop->saved->open(q, values));
    } catch (const ado::Error& e) {
        got = QStringList{QStringLiteral("error: ") + QString::fromUtf8(e.what())};
    }
    QCOMPARE(got, rows);
}

void tst_savedqueries::cannotRun_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("problem");
    QTest::newRow("reads a query with parameters") << "Reads Param"
                                                   << "it reads the query 'Orders From', which has parameters";
    QTest::newRow("a cycle") << "Ping"
                             << "the queries read each other in a circle: 'Ping' -> 'Pong' -> 'Ping'";
    QTest::newRow("the other query of the cycle")
        << "Pong"
        << "the queries read each other in a circle: 'Ping' -> 'Pong' -> 'Ping'";
    QTest::newRow("reads itself") << "Self"
                                  << "it reads itself";
    QTest::newRow("reads a query of a cycle") << "After Cycle"
                                              << "it reads the query 'Ping', which cannot run: the "
                                                 "queries read each other in a circle";
    QTest::newRow("another database") << "Remote"
                                      << "it reads the tables of another database (C:\\data\\other.mdb)";
    QTest::newRow("an action query") << "Raise"
                                     << "it is an update query: only select queries are run";
    QTest::newRow("a function of the database's code") << "Custom"
                                                       << "the function MyVbaFunction is not one";
    QTest::newRow("reads one that cannot be translated")
        << "Reads Custom"
        << "it reads the query 'Custom', which cannot run: the function MyVbaFunction";
    QTest::newRow("a qualified column that does not exist") << "Misspelt"
                                                            << "SQLite: no such column: Orders.Cty";
}

void tst_savedqueries::cannotRun()
{
    QFETCH(QString, name);
    QFETCH(QString, problem);
    const auto& q = shop->query(name.toUtf8().constData());
    QVERIFY(!q.runnable());
    QVERIFY(!q.view);
    QVERIFY2(QString::fromStdString(q.problem).startsWith(problem), q.problem.c_str());
    try {
        shop->saved->open(q);
        QFAIL("opened");
    } catch (const ado::Error& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QString::fromStdString(q.problem));
    }
}

void tst_savedqueries::listing()
{
    // Every query is kept, in the catalog's order; only select and union ones that are not
    // Access's own are what a user picks from.
    QStringList names, listed;
    for (const auto& q : shop->saved->all()) {
        names << QString::fromStdString(q.name);
        if (q.listed())
            listed << QString::fromStdString(q.name);
    }
    QCOMPARE(names.size(), 21);
    QCOMPARE(names.first(), QStringLiteral("Big Cities"));
    QVERIFY(!listed.contains("~sq_fOrders"));
    QVERIFY(!listed.contains("Raise"));
    QVERIFY(listed.contains("Places"));
    QVERIFY(shop->saved->damage().empty());
    const auto& p = shop->query("Orders From");
    QCOMPARE(p.parameters, (std::vector<std::string>{"Start Date", "MinQty"}));
    QCOMPARE(p.parameterTypes, (std::vector<int>{8, 4}));
    QCOMPARE(shop->query("Ask City").parameters, std::vector<std::string>{"Which city?"});
}

void tst_savedqueries::corpus()
{
    const QString mdb = QDir(QStringLiteral(QUARVEL_CORPUS_DIR)).filePath("queryTestV2000.mdb");
    if (!QFile::exists(mdb))
        QSKIP("no corpus");
    Opened file(mdb.toStdString());
    QCOMPARE(int(file.saved->all().size()), 9);
    for (const auto& q : file.saved->all()) {
        if (q.name == "SelectQuery") {
            // Access's own DISTINCT, joins nested in parentheses, "text" literals and In (...).
            QVERIFY2(q.runnable(), q.problem.c_str());
            auto rows = file.saved->open(q);
            QCOMPARE(rows.columnCount(), 6);
            QVERIFY(!rows.step()); // its tables are empty
        } else if (q.kind != jet::QueryKind::Union) {
            QVERIFY2(!q.runnable(), q.name.c_str());
        }
    }
    // Its union selects columns without a FROM, which SQLite rejects as Access would.
    const auto* u = file.saved->find("UnionQuery");
    QVERIFY(u);
    QVERIFY2(QString::fromStdString(u->problem).startsWith("SQLite: no such column: Table"), u->problem.c_str());
}

QTEST_GUILESS_MAIN(tst_savedqueries)
#include "tst_savedqueries.moc"
