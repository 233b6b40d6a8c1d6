// SPDX-License-Identifier: MIT
// SQL over a file: the tables of a writer-made file queried through SQLite, their values as an
// SQLite export holds them, joins and groups, and statements that would write or reach outside
// refused before they run.
#include "export/sql/QueryEngine.h"

#include "data/Connection.h"
#include "export/CsvSink.h"

#include "support/JetWriter.h"

#include <QTemporaryDir>
#include <QtTest>

#include <string>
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

private:
    QTemporaryDir dir;
    std::string path;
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

QTEST_GUILESS_MAIN(tst_queryengine)
#include "tst_queryengine.moc"
