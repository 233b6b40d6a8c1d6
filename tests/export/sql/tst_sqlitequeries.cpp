// SPDX-License-Identifier: MIT
// What a conversion into SQLite makes of the saved queries (the table _access_queries) and of linked
// tables (converted when their file is found, noted either way), read back through SQLite's own API.
#include "support/JetWriter.h"

#include "export/sql/SqliteExport.h"
#include "export/sql/SqliteQueries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

namespace {

// Rows of a query as text, fields joined by "|", Null as "<null>".
QStringList rowsOf(const QString& file, const QString& sql)
{
    sqlite3* db = nullptr;
    QStringList out;
    if (sqlite3_open_v2(QFile::encodeName(file), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {"cannot open"};
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
        out << "error: " + QString::fromUtf8(sqlite3_errmsg(db));
    } else {
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList fields;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const unsigned char* t = sqlite3_column_text(st, i);
                fields << (t ? QString::fromUtf8(reinterpret_cast<const char*>(t)) : QStringLiteral("<null>"));
            }
            out << fields.join('|');
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

ado::SqliteConverted convert(const QString& mdb, const QString& out)
{
    ado::Connection cnn;
    cnn.SetProvider(ado::makeConnectionText(mdb.toStdString(), false));
    cnn.Open();
    auto db = ado::SqliteFile::createNew(out.toStdString(), true);
    const ado::SqliteConverted done = ado::convertDatabase(cnn, *db);
    db->commit();
    return done;
}

} // namespace

class SqliteQueriesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void queries();
    void noQueriesNoTable();
    void corpusQueries();
    void linkedTables();

private:
    QTemporaryDir tmp;
    QString path(const QString& name) const { return tmp.filePath(name); }
};

void SqliteQueriesTest::initTestCase() { QVERIFY(tmp.isValid()); }

void SqliteQueriesTest::queries()
{
    const QString mdb = path("queries.mdb"), out = path("queries.sqlite");
    {
        jetwriter::Database db;
        db.table("Orders").column("id", jetwriter::Kind::Long).row({1});
        // A table of the name the queries' table takes is kept under another.
        db.table("_access_queries").column("x", jetwriter::Kind::Long).row({7});
        db.query("All orders", "", "Orders");
        db.queryRows("~sq_fOrders",
                     {{1, 1, nullptr, nullptr, nullptr, 1, nullptr},
                      {5, 1, "Orders", nullptr, nullptr, nullptr, nullptr},
                      {6, 1, nullptr, nullptr, "Orders.id", 0, nullptr}});
        db.queryRows("Odd", {{1, 1, nullptr, nullptr, nullptr, 77, nullptr}});
        db.queryRows("Make",
                     {{1, 1, "Copy", nullptr, nullptr, 2, nullptr},
                      {5, 1, "Orders", nullptr, nullptr, nullptr, nullptr},
                      {6, 1, nullptr, nullptr, "Orders.*", 0, nullptr}});
        db.write(mdb.toStdString());
    }
    const ado::SqliteConverted done = convert(mdb, out);
    QVERIFY(done.complete);
    QCOMPARE(rowsOf(out, "SELECT name, kind, sql FROM _access_queries ORDER BY name"),
             (QStringList{"All orders|select|SELECT [Orders].*\nFROM Orders;",
                          "Make|make-table|SELECT Orders.* INTO Copy\nFROM Orders;", "Odd|unknown|<null>",
                          "~sq_fOrders|select|SELECT Orders.id\nFROM Orders;"}));
    QCOMPARE(rowsOf(out, "SELECT \"table\", note FROM _conversion_notes WHERE \"table\" = 'Odd'"),
             QStringList{"Odd|The saved query is kept without its SQL: its kind (77) is unknown."});
    // The user's table of that name, under a name of its own.
    QCOMPARE(rowsOf(out, "SELECT x FROM __access_queries"), QStringList{"7"});
    // The rows of the queries' source are there as before.
    QCOMPARE(rowsOf(out, "SELECT id FROM Orders"), QStringList{"1"});
}

void SqliteQueriesTest::noQueriesNoTable()
{
    const QString mdb = path("plain.mdb"), out = path("plain.sqlite");
    {
        jetwriter::Database db;
        db.table("T").column("a", jetwriter::Kind::Long).row({1});
        db.write(mdb.toStdString());
    }
    convert(mdb, out);
    QCOMPARE(rowsOf(out, "SELECT count(*) FROM sqlite_master WHERE name = '_access_queries'"), QStringList{"0"});
}

void SqliteQueriesTest::corpusQueries()
{
    const QString mdb = QDir(QStringLiteral(QUARVEL_CORPUS_DIR)).filePath("queryTestV2000.mdb");
    if (!QFile::exists(mdb))
        QSKIP("no corpus");
    const QString out = path("corpus.sqlite");
    convert(mdb, out);
    QCOMPARE(rowsOf(out, "SELECT kind FROM _access_queries ORDER BY kind"),
             (QStringList{"append", "crosstab", "data-definition", "delete", "make-table", "pass-through", "select",
                          "union", "update"}));
    QCOMPARE(rowsOf(out, "SELECT count(*) FROM _access_queries WHERE sql IS NULL OR instr(sql, char(0)) > 0"),
             QStringList{"0"});
    // The saved queries are no tables of the conversion.
    QCOMPARE(rowsOf(out, "SELECT count(*) FROM sqlite_master WHERE name LIKE '%Query'"), QStringList{"0"});
}

void SqliteQueriesTest::linkedTables()
{
    const QString mdb = path("links.mdb"), out = path("links.sqlite");
    {
        jetwriter::Database target;
        auto& t = target.table("Customers");
        t.column("ID", jetwriter::Kind::Long).column("Name", jetwriter::Kind::Text, 30);
        t.row({1, "Ann"});
        t.row({2, "Bob"});
        target.write(path("customers.mdb").toStdString());
        jetwriter::Database db;
        db.table("Local").column("A", jetwriter::Kind::Long).row({1});
        db.link("Clients", "C:\\shop\\customers.mdb", "Customers");
        db.link("Gone", "C:\\shop\\gone.mdb", "Customers");
        db.odbcLink("Server", "ODBC;DSN=shop;PWD=s3cret", "dbo.Orders");
        db.write(mdb.toStdString());
    }
    const ado::SqliteConverted done = convert(mdb, out);
    // Links that cannot be followed are noted, not damage.
    QVERIFY(done.complete);
    QCOMPARE(done.tables, size_t(2));
    QCOMPARE(rowsOf(out, "SELECT ID, Name FROM Clients"), (QStringList{"1|Ann", "2|Bob"}));
    const QStringList notes = rowsOf(out, "SELECT \"table\", note FROM _conversion_notes ORDER BY \"table\"");
    QCOMPARE(notes.size(), 3);
    QCOMPARE(notes[0],
             "Clients|A linked table: its rows are converted from the table 'Customers' of the file it is linked to.");
    QCOMPARE(notes[1],
             "Gone|A linked table that is not converted: The table 'Gone' is linked to C:\\shop\\gone.mdb, which "
             "was not found (looked for gone.mdb in " +
                 tmp.path() + "/).");
    QVERIFY2(notes[2].startsWith("Server|A linked table that is not converted: ") && notes[2].contains("PWD=\u2026"),
             qPrintable(notes[2]));
    QVERIFY(!notes.join('\n').contains("s3cret"));
    QCOMPARE(rowsOf(out, "SELECT count(*) FROM sqlite_master WHERE name IN ('Gone', 'Server')"), QStringList{"0"});
}

QTEST_GUILESS_MAIN(SqliteQueriesTest)
#include "tst_sqlitequeries.moc"
