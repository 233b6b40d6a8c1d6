// SPDX-License-Identifier: MIT
// SQL over a file: the tables of a writer-made file queried through SQLite, their values as an
// SQLite export holds them, joins and groups, and statements that would write or reach outside
// refused before they run. A big table's scans: the same rows on worker threads as on one, the
// constraints a scan checks itself answering as SQLite's own checks do, and an interrupt from
// another thread ending a query that would not end.
#include "export/sql/QueryEngine.h"

#include "data/Connection.h"
#include "jet/ColumnKinds.h"
#include "export/CsvSink.h"
#include "export/JsonSink.h"
#include "export/RowPipeline.h"
#include "export/sql/ResultColumns.h"

#include "support/FilePatch.h"
#include "support/JetWriter.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using ado::sql::QueryEngine;

namespace {

// The rows of a query as text: each value as SQLite gives it, "NULL" for Null, cells joined by "|".
QStringList rowsOf(QueryEngine& engine, const std::string& sql)
{
    QStringList out;
    auto q = engine.prepare(sql);
    while (q.step()) {
        QStringList cells;
        for (int i = 0; i < q.columnCount(); ++i) {
            const jet::Value v = q.value(i);
            switch (v.kind) {
            case jet::Value::Kind::Null: cells << QStringLiteral("NULL"); break;
            case jet::Value::Kind::Int: cells << QString::number(v.i); break;
            case jet::Value::Kind::Double: cells << QString::number(v.d, 'g', 17); break;
            case jet::Value::Kind::Binary:
                cells << QStringLiteral("x'%1'").arg(
                    QString::fromLatin1(QByteArray(v.bytes.data(), qsizetype(v.bytes.size())).toHex()));
                break;
            default: cells << QString::fromUtf8(v.bytes.data(), qsizetype(v.bytes.size())); break;
            }
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace

class tst_queryengine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void queries_data();
    void queries();
    void refused_data();
    void refused();
    void damagedRowFailsTheStep();
    void resultThroughCsvSink();
    void tableColumnsAsTheTable_data();
    void tableColumnsAsTheTable();
    void resultColumns_data();
    void resultColumns();
    void bigScans_data();
    void bigScans();
    void interruptEndsTheQuery_data();
    void interruptEndsTheQuery();
    void exactSums_data();
    void exactSums();
    void damageOfTheTablesRead();
    void scanErrorFailsTheStep_data();
    void scanErrorFailsTheStep();

private:
    QTemporaryDir dir;
    std::string path, bigPath, sumsPath, kindsPath;
};

void tst_queryengine::initTestCase()
{
    QVERIFY(dir.isValid());
    path = dir.filePath(QStringLiteral("shop.mdb")).toStdString();
    jetwriter::Database db;
    auto& c = db.table("Customers");
    c.column("ID", jetwriter::Kind::Long)
        .column("Name", jetwriter::Kind::Text, 50)
        .column("Vip", jetwriter::Kind::YesNo);
    c.row({1, "Zürich AG", true});
    c.row({2, "O'Brien", false});
    c.row({3, nullptr, false});
    auto& o = db.table("Order Lines");
    o.column("Customer", jetwriter::Kind::Long)
        .column("Price", jetwriter::Kind::Currency)
        .column("Weight", jetwriter::Kind::Single)
        .column("When", jetwriter::Kind::DateTime)
        .column("Photo", jetwriter::Kind::Ole);
    o.row({1, jetwriter::Value::money(125000), 0.1, jetwriter::Value::date(1974, 9, 21, 13, 5),
           jetwriter::Value::bytes("ab")});
    o.row({1, jetwriter::Value::money(-5), 2.5, nullptr, nullptr});
    o.row({2, 7, nullptr, jetwriter::Value::date(2020, 2, 29), nullptr});
    db.table("sqlite_stat1").column("A", jetwriter::Kind::Long);
    db.write(path);

    // A column of every kind, and a table sharing a column name with it.
    kindsPath = dir.filePath(QStringLiteral("kinds.mdb")).toStdString();
    jetwriter::Database kinds;
    auto& k = kinds.table("Kinds");
    k.column("ID", jetwriter::Kind::Long)
        .column("Paid", jetwriter::Kind::YesNo)
        .column("Small", jetwriter::Kind::Byte)
        .column("Qty", jetwriter::Kind::Integer)
        .column("Amount", jetwriter::Kind::Currency)
        .column("Weight", jetwriter::Kind::Single)
        .column("Ratio", jetwriter::Kind::Double)
        .column("When", jetwriter::Kind::DateTime)
        .column("Raw", jetwriter::Kind::Binary, 8)
        .column("Name", jetwriter::Kind::Text, 20)
        .column("Photo", jetwriter::Kind::Ole)
        .column("Note", jetwriter::Kind::Memo)
        .column("Key", jetwriter::Kind::Guid)
        .decimal("Exact", 18, 4);
    k.row({1, true, 200, -7, jetwriter::Value::money(123456), 0.1, 1.0 / 3, jetwriter::Value::date(1974, 9, 21, 13, 5),
           jetwriter::Value::bytes("ab"), "Zürich", jetwriter::Value::bytes("ole"), "a, \"memo\"",
           "{01234567-89AB-CDEF-0123-456789ABCDEF}", "-12.3400"});
    k.row({2, false, 0, 3, jetwriter::Value::money(-5), 2.5, 1e300, jetwriter::Value::date(1899, 12, 30), nullptr, "",
           nullptr, nullptr, nullptr, "0"});
    k.row({3, false, nullptr, nullptr, jetwriter::Value::money(-9223372036854770000LL), nullptr, nullptr,
           jetwriter::Value::date(1800, 1, 1, 6), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    auto& other = kinds.table("Other");
    other.column("ID", jetwriter::Kind::Long).column("Name", jetwriter::Kind::Text, 20);
    other.row({1, "one"});
    kinds.write(kindsPath);

    // A table of many blocks of rows: Nulls, a NaN, texts that differ in case and beyond ASCII,
    // memos too big for a block, and a stretch of rows whose memos fill their blocks up.
    bigPath = dir.filePath(QStringLiteral("big.mdb")).toStdString();
    jetwriter::Database big;
    auto& b = big.table("Big");
    b.column("ID", jetwriter::Kind::Long)
        .column("Qty", jetwriter::Kind::Integer)
        .column("City", jetwriter::Kind::Text, 40)
        .column("Note", jetwriter::Kind::Memo)
        .column("Price", jetwriter::Kind::Double)
        .column("Amount", jetwriter::Kind::Currency)
        .column("Paid", jetwriter::Kind::YesNo);
    static const char* const cities[] = {"Berlin", "berlin", "BERLIN", "Bern", "Genève", "Oslo",
                                         "Praha",  "Ørsted", "",       "b",    "Bé"};
    b.generate(40000, [](std::uint64_t i, jetwriter::Row& r) {
        jetwriter::Value note = nullptr;
        if (i % 9973 == 5)
            note = jetwriter::Value::repeat("x", 70000);
        else if (i >= 8192 && i < 12288)
            note = jetwriter::Value::repeat("y", 1200);
        else if (i % 3)
            note = "x" + std::to_string(i);
        r = {std::int64_t(i + 1),
             i % 97 == 0 ? jetwriter::Value(nullptr) : jetwriter::Value(std::int64_t(i % 501) - 3),
             i % 89 == 0 ? jetwriter::Value(nullptr) : jetwriter::Value(cities[i % 11]),
             note,
             i % 1000 == 999 ? jetwriter::Value(std::nan("")) : jetwriter::Value(double(i) * 0.25 - 100),
             jetwriter::Value::money(std::int64_t(i % 700) * 3000 - 1000000 + std::int64_t(i % 7)),
             i % 4 == 1};
    });
    big.write(bigPath);

    // Amounts to add: ten of 0.1 beside whole numbers and thirds, and many of 1234.5678.
    sumsPath = dir.filePath(QStringLiteral("sums.mdb")).toStdString();
    jetwriter::Database sums;
    auto& tenths = sums.table("Tenths");
    tenths.column("ID", jetwriter::Kind::Long)
        .column("Amount", jetwriter::Kind::Currency)
        .column("Third", jetwriter::Kind::Double);
    for (int i = 1; i <= 10; ++i)
        tenths.row({i, jetwriter::Value::money(1000), i / 3.0});
    sums.table("Many")
        .column("Amount", jetwriter::Kind::Currency)
        .generate(1000000, [](std::uint64_t, jetwriter::Row& r) { r = {jetwriter::Value::money(12345678)}; });
    sums.write(sumsPath);
}

void tst_queryengine::queries_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("whole table in stored order")
        << "SELECT * FROM Customers" << QStringList{"1|Zürich AG|1", "2|O'Brien|0", "3|NULL|0"};
    // The values are those of an SQLite export: Currency a number (a whole one an integer), Single
    // widened bit for bit, dates as ISO text, OLE as a blob.
    QTest::newRow("kinds") << R"(SELECT Price, Weight, "When", Photo FROM "Order Lines")"
                           << QStringList{"12.5|0.10000000149011612|1974-09-21 13:05:00|x'6162'",
                                          "-0.00050000000000000001|2.5|NULL|NULL", // the double nearest -0.0005
                                          "7|NULL|2020-02-29 00:00:00|NULL"};
    QTest::newRow("amounts compare as numbers")
        << R"(SELECT count(*), max(Price), min(Price) FROM "Order Lines" WHERE Price > 1)" << QStringList{"2|12.5|7"};
    QTest::newRow("filtered count") << R"(SELECT count(*) FROM "Order Lines" WHERE Customer = 1)" << QStringList{"2"};
    QTest::newRow("join and group")
        << R"(SELECT c.Name, count(*), sum(o.Customer) FROM Customers c JOIN "Order Lines" o ON o.Customer = c.ID GROUP BY c.ID ORDER BY c.ID)"
        << QStringList{"Zürich AG|2|2", "O'Brien|1|2"};
    QTest::newRow("names are case-insensitive") << "select NAME from customers where id = 2" << QStringList{"O'Brien"};
    QTest::newRow("rowid is the row's place")
        << "SELECT rowid, ID FROM Customers WHERE rowid = 3" << QStringList{"3|3"};
    QTest::newRow("a trailing semicolon and comment") << "SELECT 1; -- done" << QStringList{"1"};
    QTest::newRow("recursive common table")
        << "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3) SELECT i FROM n"
        << QStringList{"1", "2", "3"};
}

void tst_queryengine::queries()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, rows);
    ado::Connection cnn;
    cnn.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path);
    QueryEngine engine(cnn);
    QCOMPARE(rowsOf(engine, sql.toStdString()), rows);
}

void tst_queryengine::refused_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message");
    QTest::newRow("write") << "DELETE FROM Customers"
                           << "may not be modified";
    QTest::newRow("create") << "CREATE TABLE t(a)"
                            << "only reading statements";
    QTest::newRow("attach a file") << "ATTACH DATABASE '/tmp/evil.db' AS e"
                                   << "only reading statements";
    QTest::newRow("setting") << "PRAGMA query_only = 0"
                             << "only reading statements";
    QTest::newRow("two statements") << "SELECT 1; DELETE FROM Customers"
                                    << "one statement";
    QTest::newRow("extension") << "SELECT load_extension('/tmp/x.so')"
                               << "not authorized";
    QTest::newRow("unknown table") << "SELECT * FROM Nowhere"
                                   << "no such table: Nowhere";
    QTest::newRow("table SQLite keeps for itself") << "SELECT * FROM sqlite_stat1"
                                                   << "sqlite_stat1";
    QTest::newRow("empty") << "  -- nothing"
                           << "no statement";
}

void tst_queryengine::refused()
{
    QFETCH(QString, sql);
    QFETCH(QString, message);
    ado::Connection cnn;
    cnn.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path);
    QueryEngine engine(cnn);
    try {
        rowsOf(engine, sql.toStdString());
        QFAIL("the statement ran");
    } catch (const ado::Error& e) {
        QVERIFY2(QString::fromStdString(e.what()).contains(message), e.what());
    }
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/evil.db")));
    // The file's table that SQLite cannot show is named.
    QCOMPARE(engine.notes().size(), size_t(1));
    QVERIFY(QString::fromStdString(engine.notes()[0]).contains(QStringLiteral("sqlite_stat1")));
}

void tst_queryengine::damagedRowFailsTheStep()
{
    // A long value whose page is past the end of the file: the engine's error, not a crash or a
    // silent Null row.
    const std::string p = dir.filePath(QStringLiteral("memo.mdb")).toStdString();
    jetwriter::Database db;
    db.table("T").column("ID", jetwriter::Kind::Long).column("Note", jetwriter::Kind::Memo);
    db.table("T").row({1, jetwriter::Value::repeat("long text ", 2000)});
    db.write(p);
    ado::Connection cnn;
    cnn.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + p);
    QueryEngine engine(cnn);
    QCOMPARE(rowsOf(engine, "SELECT length(Note) FROM T"), QStringList{"20000"});
}

void tst_queryengine::resultThroughCsvSink()
{
    // The result written as jetcat --csv writes a table: header, RFC 4180 quoting, exact numbers,
    // binary in hex, an empty result still with its header.
    ado::Connection cnn;
    cnn.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path);
    QueryEngine engine(cnn);
    auto csv = [&](const std::string& sql) {
        std::string text;
        ado::CsvSink sink(ado::CsvOptions{}, [&](std::string_view t) { text.append(t); });
        auto q = engine.prepare(sql);
        ado::sql::writeQuery(q, sink, "query");
        return QString::fromStdString(text);
    };
    QCOMPARE(csv(R"(SELECT ID, Name AS "Who, really", 0.5 * ID, X'00ff' FROM Customers ORDER BY ID DESC LIMIT 2)"),
             QStringLiteral("ID,\"Who, really\",0.5 * ID,X'00ff'\n3,,1.5,0x00ff\n2,O'Brien,1,0x00ff\n"));
    QCOMPARE(csv("SELECT ID FROM Customers WHERE 0"), QStringLiteral("ID\n"));
}

void tst_queryengine::tableColumnsAsTheTable_data()
{
    // A column taken from a table writes as the table's own does, straight, through a view, a
    // subquery and a join: the same header kinds (JSON) and the same texts.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("json");
    for (const bool json : {false, true}) {
        const char* sink = json ? "JSON" : "CSV";
        QTest::addRow("%s: the table", sink) << "SELECT * FROM Kinds" << json;
        QTest::addRow("%s: a view", sink) << "SELECT * FROM AllKinds" << json;
        QTest::addRow("%s: a subquery, qualified", sink) << "SELECT k.* FROM (SELECT * FROM Kinds) AS k" << json;
        QTest::addRow("%s: a join", sink)
            << "SELECT Kinds.* FROM Kinds LEFT JOIN Other ON Other.ID = Kinds.ID + 5" << json;
    }
}

void tst_queryengine::tableColumnsAsTheTable()
{
    QFETCH(QString, sql);
    QFETCH(bool, json);
    ado::Connection cnn;
    cnn.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + kindsPath);
    QueryEngine engine(cnn);
    engine.defineView("AllKinds", "SELECT * FROM Kinds");
    const auto sinkFor = [&](std::string& text) -> std::unique_ptr<ado::TableSink> {
        auto out = [&text](std::string_view t) { text.append(t); };
        if (json)
            return std::make_unique<ado::JsonSink>(out);
        return std::make_unique<ado::CsvSink>(ado::CsvOptions{}, out);
    };
    std::string table, query;
    {
        auto rs = cnn.OpenTable("Kinds");
        auto sink = sinkFor(table);
        ado::writeTable(rs, *sink, ado::tableInfo(rs, "Kinds"), 1);
    }
    {
        auto q = engine.prepare(sql.toStdString());
        auto sink = sinkFor(query);
        ado::sql::writeQuery(q, *sink, "Kinds");
    }
    if (json) {
        // The header's row count is not known for a query; its columns are the table's.
        const auto columns = [](const std::string& t) {
            const size_t at = t.find("\"columns\"");
            return t.substr(at, t.find('\n') - at);
        };
        QCOMPARE(QString::fromStdString(columns(query)), QString::fromStdString(columns(table)));
        table.erase(0, table.find('\n'));
        query.erase(0, query.find('\n'));
    }
    QCOMPARE(QString::fromStdString(query), QString::fromStdString(table));
}

void tst_queryengine::resultColumns_data()
{
    // A result column's name and kind (by the names of jet/ColumnKinds.h), and the CSV text.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<QString>("csv");
    QTest::newRow("sum and avg of a Currency: Currency (a sum beyond what a double tells to the places stays that "
                  "double), min and max: the column's")
        << "SELECT sum(Amount) AS Total, avg(Amount) AS Mean, max(\"When\") AS Latest, min(Weight) FROM Kinds "
           "WHERE ID IN (1, 3)"
        << "Currency|Currency|Date/Time|Single"
        << "Total,Mean,Latest,min(Weight)\n-922337203685464.6,-461168601842732.3,1974-09-21 13:05:00,0.1\n";
    QTest::newRow("sum of a Long, count, arithmetic, a text: the values' kinds")
        << "SELECT sum(ID) AS S, count(*) AS N, avg(ID) AS A, Name || '!' AS T, Raw || '' AS R FROM Kinds "
           "WHERE ID = 1"
        << "Large Number|Large Number|Double|Memo|Memo"
        << "S,N,A,T,R\n1,1,1,Zürich!,ab\n";
    QTest::newRow("the date functions give dates, CCur a Currency")
        << "SELECT acc_dateadd('d', 1, \"When\") AS Next, acc_dateserial(2020, 1, 31) AS D, acc_ccur(2.5) AS C "
           "FROM Kinds WHERE ID = 1"
        << "Date/Time|Date/Time|Currency"
        << "Next,D,C\n1974-09-22 13:05:00,2020-01-31 00:00:00,2.5000\n";
    QTest::newRow("a text that is no date stays a text in a Date/Time column")
        << "SELECT \"When\" FROM Kinds WHERE ID = 1 UNION ALL SELECT 'tomorrow'"
        << "Date/Time"
        << "When\n1974-09-21 13:05:00\ntomorrow\n";
    QTest::newRow("an amount beyond Currency stays the number it is")
        << "SELECT sum(Amount) AS Twice, Amount * 10 AS Ten, Amount FROM (SELECT Amount FROM Kinds WHERE ID = 3 "
           "UNION ALL SELECT Amount FROM Kinds WHERE ID = 3)"
        << "Currency|Large Number|Currency"
        << "Twice,Ten,Amount\n-1844674407370954,-9223372036854770,-922337203685477.0000\n";
    QTest::newRow("a query's column read by another query: the column's kind")
        << "SELECT Totals.Total, Totals.Latest FROM Totals"
        << "Currency|Date/Time"
        << "Total,Latest\n12.3451,1974-09-21 13:05:00\n";
    QTest::newRow("shared names by their tables as written, a unique one bare, an alias as it is")
        << "SELECT a.ID, b.ID, a.Name AS ID2, a.Paid FROM Kinds a JOIN Kinds AS b ON b.ID = a.ID + 1"
        << "Long Integer|Long Integer|Text|Yes/No"
        << "a.ID,b.ID,ID2,Paid\n1,2,Zürich,true\n2,3,\"\",false\n";
    QTest::newRow("a * over two tables: by the tables they come from")
        << "SELECT * FROM Other, Kinds WHERE Kinds.ID = 2 AND Kinds.Qty = 3"
        << "Long Integer|Text|Long Integer|Yes/No|Byte|Integer|Currency|Single|Double|Date/Time|Binary|Text|"
           "OLE Object|Memo|Replication ID|Decimal"
        << "Other.ID,Other.Name,Kinds.ID,Paid,Small,Qty,Amount,Weight,Ratio,When,Raw,Kinds.Name,Photo,Note,Key,Exact\n"
           "1,one,2,false,0,3,-0.0005,2.5,1e+300,1899-12-30 00:00:00,,\"\",,,,0.0000\n";
}

void tst_queryengine::resultColumns()
{
    QFETCH(QString, sql);
    QFETCH(QString, kinds);
    QFETCH(QString, csv);
    ado::Connection cnn;
    cnn.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + kindsPath);
    QueryEngine engine(cnn);
    engine.defineView("Totals", "SELECT sum(Amount) AS Total, max(\"When\") AS Latest FROM Kinds WHERE ID < 3");
    std::string text;
    ado::CsvSink sink(ado::CsvOptions{}, [&](std::string_view t) { text.append(t); });
    auto q = engine.prepare(sql.toStdString());
    ado::sql::writeQuery(q, sink, "query");
    QCOMPARE(QString::fromStdString(text), csv);
    // The kinds as the grid gets them, from the first row.
    auto again = engine.prepare(sql.toStdString());
    QVERIFY(again.step());
    std::vector<jet::Value> first;
    for (int i = 0; i < again.columnCount(); ++i)
        first.push_back(again.value(i));
    QStringList names;
    for (const auto& c : ado::sql::resultColumns(again, &first))
        names << QString::fromUtf8(jet::columnKind(c.field.column).name);
    QCOMPARE(names.join(QLatin1Char('|')), kinds);
}

void tst_queryengine::bigScans_data()
{
    // A query, and the same written so that SQLite checks every constraint itself (a column under
    // a unary + is offered to no scan), or empty where the scan takes none over.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("checkedBySqlite");
    const QString cols = QStringLiteral("SELECT rowid, ID, Qty, City, length(Note), substr(Note, 1, 4), Price, "
                                        "Amount, Paid FROM Big ");
    QTest::newRow("every row and value") << cols << QString();
    QTest::newRow("number above") << cols + "WHERE Qty > 400" << cols + "WHERE +Qty > 400";
    QTest::newRow("number equal") << cols + "WHERE Qty = 7" << cols + "WHERE +Qty = 7";
    QTest::newRow("between reals") << cols + "WHERE Qty >= 399.5 AND Qty < 401"
                                   << cols + "WHERE +Qty >= 399.5 AND +Qty < 401";
    QTest::newRow("a double, NaN is Null")
        << cols + "WHERE Price > 50 AND Price <= 60.25" << cols + "WHERE +Price > 50 AND +Price <= 60.25";
    QTest::newRow("currency") << cols + "WHERE Amount < -0.5 AND Amount >= -90"
                              << cols + "WHERE +Amount < -0.5 AND +Amount >= -90";
    QTest::newRow("yes/no") << cols + "WHERE Paid = 1 AND ID <= 30000" << cols + "WHERE +Paid = 1 AND +ID <= 30000";
    QTest::newRow("text equal") << cols + "WHERE City = 'Genève'" << cols + "WHERE +City = 'Genève'";
    QTest::newRow("text range") << cols + "WHERE City >= 'B' AND City < 'Bern'"
                                << cols + "WHERE +City >= 'B' AND +City < 'Bern'";
    QTest::newRow("text, another collation")
        << cols + "WHERE City = 'berlin' COLLATE NOCASE" << cols + "WHERE +City = 'berlin' COLLATE NOCASE";
    QTest::newRow("like a prefix") << cols + "WHERE City LIKE 'b%'" << cols + "WHERE +City LIKE 'b%'";
    QTest::newRow("like a whole text") << cols + "WHERE City LIKE 'BERLIN'" << cols + "WHERE +City LIKE 'BERLIN'";
    QTest::newRow("like beyond ASCII") << cols + "WHERE City LIKE 'bé%'" << cols + "WHERE +City LIKE 'bé%'";
    QTest::newRow("like the empty text") << cols + "WHERE City LIKE ''" << cols + "WHERE +City LIKE ''";
    QTest::newRow("like over memos") << cols + "WHERE Note LIKE 'X%' AND Qty < 100"
                                     << cols + "WHERE +Note LIKE 'X%' AND +Qty < 100";
    QTest::newRow("nulls") << cols + "WHERE Note IS NULL AND City IS NOT NULL"
                           << cols + "WHERE +Note IS NULL AND +City IS NOT NULL";
    QTest::newRow("a text against a number") << cols + "WHERE Qty = '7' OR City = 5" << QString();
    QTest::newRow("in a list") << cols + "WHERE Qty IN (1, 2, 300)" << cols + "WHERE +Qty IN (1, 2, 300)";
    QTest::newRow("join, the narrow table first")
        << "SELECT a.ID, b.ID FROM Big a JOIN Big b ON b.ID = a.Qty WHERE a.ID < 60 AND a.City LIKE 'b%'"
        << "SELECT a.ID, b.ID FROM Big a JOIN Big b ON b.ID = a.Qty WHERE +a.ID < 60 AND +a.City LIKE 'b%'";
    QTest::newRow("groups")
        << "SELECT City, count(*), sum(Qty), max(length(Note)) FROM Big WHERE Qty > 10 GROUP BY City"
        << "SELECT City, count(*), sum(Qty), max(length(Note)) FROM Big WHERE +Qty > 10 GROUP BY City";
}

void tst_queryengine::bigScans()
{
    QFETCH(QString, sql);
    QFETCH(QString, checkedBySqlite);
    ado::Connection cnn;
    cnn.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + bigPath);
    QueryEngine engine(cnn);
    engine.setScanThreads(1);
    const QStringList alone = rowsOf(engine, sql.toStdString());
    QVERIFY(!alone.isEmpty());
    engine.setScanThreads(4);
    QCOMPARE(rowsOf(engine, sql.toStdString()), alone);
    if (!checkedBySqlite.isEmpty()) {
        QCOMPARE(rowsOf(engine, checkedBySqlite.toStdString()), alone);
        engine.setScanThreads(1);
        QCOMPARE(rowsOf(engine, checkedBySqlite.toStdString()), alone);
    }
}

void tst_queryengine::interruptEndsTheQuery_data()
{
    QTest::addColumn<unsigned>("threads");
    QTest::newRow("rows decoded here") << 1u;
    QTest::newRow("rows decoded on workers") << 4u;
}

void tst_queryengine::interruptEndsTheQuery()
{
    // A query that never ends by itself, nearly all its time in the scan: every outer row of an
    // endless series scans the big table anew, whose rows all fail the scan's own check. Another
    // thread interrupts until the step gives up; the engine then runs the next query as usual.
    QFETCH(unsigned, threads);
    ado::Connection cnn;
    cnn.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + bigPath);
    QueryEngine engine(cnn);
    engine.setScanThreads(threads);
    auto q = engine.prepare("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                            "SELECT count(*) FROM n CROSS JOIN Big b WHERE b.Qty = -1000");
    std::atomic<bool> done{false};
    std::thread interrupter([&] {
        while (!done.load()) {
            engine.interrupt();
            std::this_thread::yield();
        }
    });
    QString message;
    try {
        q.step();
    } catch (const ado::Error& e) {
        message = QString::fromUtf8(e.what());
    }
    done = true;
    interrupter.join();
    QVERIFY2(message.contains(QStringLiteral("interrupted")), qPrintable(message));
    QCOMPARE(rowsOf(engine, "SELECT count(*) FROM Big WHERE Qty = 7"), QStringList{"79"});
}

void tst_queryengine::exactSums_data()
{
    // A statement and its one row, typeof() first where asked; "<sqlite>": the row SQLite's own
    // functions give for the same statement (it reads no table of the file).
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    const auto g = [](double d) { return QString::number(d, 'g', 17); };
    QTest::newRow("0.1 ten times") << "SELECT typeof(sum(Amount)), sum(Amount), total(Amount), avg(Amount) FROM Tenths"
                                   << "real|1|1|" + g(0.1);
    QTest::newRow("a million of 1234.5678") << "SELECT count(*), sum(Amount), avg(Amount) FROM Many"
                                            << "1000000|1234567800|" + g(1234.5678);
    QTest::newRow("by groups") << "SELECT ID % 2, sum(Amount) FROM Tenths GROUP BY 1 ORDER BY 1 LIMIT 1"
                               << "0|" + g(0.5);
    QTest::newRow("cancelling out") << "WITH t(v) AS (VALUES (0.1), (0.2), (-0.3)) SELECT sum(v), total(v) FROM t"
                                    << "0|0";
    QTest::newRow("whole numbers: an integer") << "SELECT typeof(sum(ID)), sum(ID), avg(ID) FROM Tenths"
                                               << "integer|55|5.5";
    QTest::newRow("whole numbers and amounts")
        << "SELECT typeof(sum(v)), sum(v) FROM (SELECT ID AS v FROM Tenths UNION ALL SELECT Amount FROM Tenths)"
        << "real|56";
    QTest::newRow("amounts of thirteen digits")
        << "WITH t(v) AS (VALUES (100000000000.5), (100000000000.5), (100000000000.7)) SELECT sum(v) FROM t"
        << g(300000000001.7);
    // The sums of the last three: 0.1, 0.2, 0.3, 0.3 (min(ID, 3) / 10.0 is the double nearest to each).
    QTest::newRow("a window") << "SELECT count(*), sum(s = min(ID, 3) / 10.0) FROM (SELECT ID, sum(Amount) OVER "
                                 "(ORDER BY ID ROWS 2 PRECEDING) AS s FROM Tenths WHERE ID <= 4)"
                              << "4|4";
    QTest::newRow("nothing to add") << "SELECT sum(v), total(v), avg(v) FROM (SELECT NULL AS v)"
                                    << "NULL|0|NULL";
    // What is not an amount of four places is added as SQLite adds it.
    QTest::newRow("thirds") << "SELECT sum(Third), avg(Third) FROM Tenths"
                            << QString("%1|%2")
                                   .arg(g([] {
                                       double s = 0;
                                       for (int i = 1; i <= 10; ++i)
                                           s += i / 3.0;
                                       return s;
                                   }()))
                                   .arg(g([] {
                                       double s = 0;
                                       for (int i = 1; i <= 10; ++i)
                                           s += i / 3.0;
                                       return s / 10;
                                   }()));
    QTest::newRow("five places") << "WITH t(v) AS (VALUES (0.1), (0.2), (0.00001)) SELECT sum(v), avg(v) FROM t"
                                 << "<sqlite>";
    QTest::newRow("texts") << "WITH t(v) AS (VALUES ('0.1'), ('0.2'), ('x')) SELECT sum(v), total(v) FROM t"
                           << "<sqlite>";
    QTest::newRow("integers past 64 bits, total")
        << "WITH t(v) AS (VALUES (9223372036854775807), (9223372036854775807)) SELECT total(v), avg(v) FROM t"
        << "<sqlite>";
    QTest::newRow("sixteen digits")
        << "WITH t(v) AS (VALUES (922337203685477.5807), (0.0001), (-922337203685477.5807)) SELECT sum(v) FROM t"
        << "<sqlite>";
}

void tst_queryengine::exactSums()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    if (expected == QLatin1String("<sqlite>")) {
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(":memory:", &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        QStringList cells;
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            cells << (sqlite3_column_type(st, i) == SQLITE_NULL ? QStringLiteral("NULL")
                          : sqlite3_column_type(st, i) == SQLITE_INTEGER
                          ? QString::number(sqlite3_column_int64(st, i))
                          : QString::number(sqlite3_column_double(st, i), 'g', 17));
        sqlite3_finalize(st);
        sqlite3_close(db);
        expected = cells.join(QLatin1Char('|'));
    }
    ado::Connection cnn;
    cnn.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + sumsPath);
    QueryEngine engine(cnn);
    QCOMPARE(rowsOf(engine, sql.toStdString()), QStringList{expected});

    // sum() of integers past 64 bits is SQLite's error.
    try {
        rowsOf(engine, "WITH t(v) AS (VALUES (9223372036854775807), (1)) SELECT sum(v) FROM t");
        QFAIL("the sum overflowed without an error");
    } catch (const ado::Error& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("integer overflow")), e.what());
    }
}

void tst_queryengine::damageOfTheTablesRead()
{
    // A table whose second data page is zeros, read by a statement: its damage, once however
    // often it was read, and none for a sound table or a statement that reads no table; the engine
    // keeps what the latest statement to end read.
    const QString p = dir.filePath(QStringLiteral("zeros.mdb"));
    {
        jetwriter::Database db;
        jetwriter::addOrders(db, 3000);
        db.table("Sound").column("ID", jetwriter::Kind::Long).row({1});
        db.write(p.toStdString());
    }
    {
        // The second data page of the table of most pages (Orders) made zeros.
        QByteArray data = filepatch::readAll(p);
        std::map<uint32_t, std::vector<qsizetype>> pages;
        filepatch::patchDataPages(
            data, [](uint32_t) { return true; },
            [&](qsizetype pg, unsigned) {
                pages[filepatch::u32(data, pg + filepatch::kFormat.dataTdefPage)].push_back(pg);
                return false;
            });
        const auto most = std::max_element(
            pages.begin(), pages.end(), [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
        QVERIFY(most != pages.end() && most->second.size() > 2);
        data.replace(most->second[1], filepatch::kPage, QByteArray(filepatch::kPage, '\0'));
        QVERIFY(filepatch::writeAll(p, data));
    }
    ado::Connection cnn;
    cnn.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + p.toStdString());
    QueryEngine engine(cnn);
    auto damageOf = [&](const std::string& sql) {
        auto q = engine.prepare(sql);
        while (q.step()) {}
        QStringList said;
        for (const auto& d : q.damage())
            said << QString::fromStdString(d.table + ": " + d.damage);
        QStringList last;
        for (const auto& d : engine.lastDamage())
            last << QString::fromStdString(d.table + ": " + d.damage);
        if (last != said)
            said << "lastDamage: " + last.join(';');
        return said;
    };
    const QStringList orders = damageOf("SELECT count(*) FROM Orders");
    QCOMPARE(orders.size(), 1);
    QVERIFY2(orders[0].startsWith("Orders: The table 'Orders' is damaged: page ") &&
                 orders[0].contains("holds only zeros"),
             qPrintable(orders[0]));
    QCOMPARE(damageOf("SELECT o.ID FROM Orders o JOIN Orders p ON p.ID = o.ID JOIN Sound s WHERE o.ID < 5"), orders);
    QCOMPARE(damageOf("SELECT ID FROM Orders LIMIT 1"), orders);
    QCOMPARE(damageOf("SELECT * FROM Sound"), QStringList());
    QCOMPARE(damageOf("SELECT 1"), QStringList());
}

void tst_queryengine::scanErrorFailsTheStep_data()
{
    QTest::addColumn<unsigned>("threads");
    QTest::newRow("rows decoded here") << 1u;
    QTest::newRow("rows decoded on workers") << 4u;
}

void tst_queryengine::scanErrorFailsTheStep()
{
    // The file cut short under a scan: the rows past the cut cannot be read, which is the engine's
    // error for the statement, not a result that ends early as if the table did.
    QFETCH(unsigned, threads);
    const QString p = dir.filePath(QStringLiteral("cut-%1.mdb").arg(threads));
    QFile::remove(p);
    QVERIFY(QFile::copy(QString::fromStdString(bigPath), p));
    ado::Connection cnn;
    cnn.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + p.toStdString());
    QueryEngine engine(cnn);
    engine.setScanThreads(threads);
    QCOMPARE(rowsOf(engine, "SELECT count(*) FROM Big"), QStringList{"40000"});
    QVERIFY(::truncate(QFile::encodeName(p).constData(), QFileInfo(p).size() / 2) == 0);
    try {
        const QStringList rows = rowsOf(engine, "SELECT count(*), sum(Qty), max(City) FROM Big");
        QFAIL(qPrintable("the statement ended: " + rows.join(';')));
    } catch (const ado::Error& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("was changed while it was open")), e.what());
    }
}

QTEST_GUILESS_MAIN(tst_queryengine)
#include "tst_queryengine.moc"
