// SPDX-License-Identifier: MIT
// What a conversion into SQLite makes of the saved queries (the table _access_queries, and the
// select queries as views that a plain SQLite connection answers as the query engine answers the
// Access file) and of linked tables (converted when their file is found, noted either way), read
// back through SQLite's own API.
#include "support/JetWriter.h"

#include "export/sql/AccessSql.h"
#include "export/sql/QueryEngine.h"
#include "export/sql/SqliteExport.h"
#include "export/sql/SqliteQueries.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

namespace {

// A value as text: numbers as they compare (a REAL to 15 digits), Null as "<null>".
QString textOf(sqlite3_stmt* st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL: return QStringLiteral("<null>");
    case SQLITE_INTEGER: return QString::number(sqlite3_column_int64(st, i));
    case SQLITE_FLOAT: return QString::number(sqlite3_column_double(st, i), 'g', 15);
    default: return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
    }
}

QString textOf(const jet::Value& v)
{
    switch (v.kind) {
    case jet::Value::Kind::Null: return QStringLiteral("<null>");
    case jet::Value::Kind::Int: return QString::number(v.i);
    case jet::Value::Kind::Double: return QString::number(v.d, 'g', 15);
    default: return QString::fromUtf8(v.bytes.data(), qsizetype(v.bytes.size()));
    }
}

// Rows of a query as text, fields joined by "|", Null as "<null>"; through a connection of SQLite
// that knows no function of ours.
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
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                fields << textOf(st, i);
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

// The rows of the saved query `name` run by the query engine over the Access file, the queries it
// reads defined as views first: the Access SQL as the conversion kept it in _access_queries.
QStringList engineRows(const QString& mdb, const QString& converted, const QString& name)
{
    ado::Connection cnn;
    cnn.SetProvider(ado::makeConnectionText(mdb.toStdString(), false));
    cnn.Open();
    ado::sql::QueryEngine engine(cnn);
    std::vector<std::string> names, sql;
    std::vector<std::vector<std::string>> reads;
    for (const QString& row : rowsOf(converted,
                                     "SELECT name || char(1) || sql FROM _access_queries "
                                     "WHERE kind IN ('select', 'union') AND sql IS NOT NULL")) {
        names.push_back(row.section(QChar(1), 0, 0).toStdString());
        sql.push_back(row.section(QChar(1), 1).toStdString());
        try {
            reads.push_back(ado::sql::translateAccessSql(sql.back()).names);
        } catch (const ado::sql::UntranslatableSql&) {
            reads.emplace_back();
        }
    }
    for (size_t i : ado::sql::dependencyOrder(names, reads)) {
        if (names[i] == name.toStdString())
            break;
        try {
            engine.defineView(names[i], ado::sql::translateAccessSql(sql[i]).sql);
        } catch (const std::exception&) {
        }
    }
    const auto at = std::find(names.begin(), names.end(), name.toStdString());
    if (at == names.end())
        return {"no query " + name};
    auto q = engine.prepare(ado::sql::translateAccessSql(sql[size_t(at - names.begin())]).sql);
    QStringList out;
    while (q.step()) {
        QStringList fields;
        for (int i = 0; i < q.columnCount(); ++i)
            fields << textOf(q.value(i));
        out << fields.join('|');
    }
    return out;
}

// A saved select query's rows in MSysQueries: its tables, columns (expression, alias), WHERE,
// GROUP BY and ORDER BY (expression, "D" for descending).
struct Select {
    std::vector<const char*> tables = {};
    std::vector<std::pair<const char*, const char*>> columns = {};
    const char* where = nullptr;
    std::vector<const char*> groupBy = {};
    std::vector<std::pair<const char*, const char*>> orderBy = {};
    std::vector<std::pair<const char*, int>> parameters = {}; // name, Jet type
};

std::vector<jetwriter::Row> rowsOf(const Select& s)
{
    std::vector<jetwriter::Row> rows{{1, 1, nullptr, nullptr, nullptr, 1, nullptr}};
    int order = 1;
    for (const auto& [name, type] : s.parameters)
        rows.push_back({2, order++, name, nullptr, nullptr, type, nullptr});
    for (const char* t : s.tables)
        rows.push_back({5, order++, t, nullptr, nullptr, nullptr, nullptr});
    for (const auto& [e, alias] : s.columns)
        rows.push_back({6, order++, alias ? jetwriter::Value(alias) : nullptr, nullptr, e, 0, nullptr});
    if (s.where)
        rows.push_back({8, order++, nullptr, nullptr, s.where, nullptr, nullptr});
    for (const char* g : s.groupBy)
        rows.push_back({9, order++, nullptr, nullptr, g, nullptr, nullptr});
    for (const auto& [e, dir] : s.orderBy)
        rows.push_back({11, order++, dir ? jetwriter::Value(dir) : nullptr, nullptr, e, nullptr, nullptr});
    return rows;
}

} // namespace

class SqliteQueriesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void queries();
    void noQueriesNoTable();
    void corpusQueries();
    void views_data();
    void views();
    void notViews();
    void viewsOverTablesSetAside();
    void linkedTables();

private:
    QTemporaryDir tmp;
    QString path(const QString& name) const { return tmp.filePath(name); }
    QString shopMdb, shopSqlite; // the views' fixture and its conversion
};

void SqliteQueriesTest::initTestCase()
{
    QVERIFY(tmp.isValid());
    shopMdb = path("shop.mdb");
    shopSqlite = path("shop.sqlite");
    jetwriter::Database db;
    auto& t = db.table("Orders");
    t.column("ID", jetwriter::Kind::Long)
        .column("City", jetwriter::Kind::Text, 30)
        .column("Amount", jetwriter::Kind::Currency)
        .column("Placed", jetwriter::Kind::DateTime)
        .column("Note", jetwriter::Kind::Text, 50);
    using V = jetwriter::Value;
    t.row({1, "Berlin", V::money(125000), V::date(2020, 2, 29, 13, 5), "first"});
    t.row({2, "bonn", V::money(99900), V::date(1999, 12, 31), nullptr});
    t.row({3, "Zürich", V::money(250000), V::date(2021, 1, 31, 23, 59, 59), "größer"});
    t.row({4, "Berlin", V::money(25), nullptr, nullptr});
    t.row({5, nullptr, V::money(-155000), V::date(1974, 9, 21), "neg"});
    t.row({6, "Émile", V::money(105000), V::date(2000, 1, 1), "x"});
    t.row({7, nullptr, V::money(0), nullptr, nullptr});
    // Written before the query it reads, so that the views must be made in another order.
    db.queryRows("A big one",
                 rowsOf(Select{{"Big orders"},
                               {{"[Big orders].ID", nullptr}, {"[Big orders].City", nullptr}},
                               "[Big orders].City Like \"b*\" Or [Big orders].City Like \"[!a-m]*\""}));
    db.queryRows("Big orders",
                 rowsOf(Select{{"Orders"},
                               {{"Orders.ID", nullptr}, {"Orders.City", nullptr}, {"Orders.Amount", nullptr}},
                               "Orders.Amount>10",
                               {},
                               {{"Orders.Amount", "D"}, {"Orders.ID", nullptr}}}));
    db.queryRows("By city",
                 rowsOf(Select{{"Orders"},
                               {{"Orders.City", nullptr}, {"Sum(Orders.Amount)", "Total"}, {"Count(*)", "N"}},
                               nullptr,
                               {"Orders.City"}}));
    db.queryRows("Labels",
                 rowsOf(Select{{"Orders"},
                               {{"Orders.ID", nullptr},
                                {"[City] & \" / \" & [Note]", "Label"},
                                {"[City] & [Note]", "Both"},
                                {"IIf([Amount]>10,\"big\",\"small\")", "Size"},
                                {"Nz([Note],\"-\")", "N2"},
                                {"Left([City],2) & Right([City],2) & Mid([City],2,2) & Len([City])", "Parts"},
                                {"Trim(\" \" & [City] & \" \") & Str([ID]) & Val(\"  1.5x\")", "T"},
                                {"Round([Amount],1)", "R"},
                                {"Round([Amount])", "R0"},
                                {"CLng([Amount])", "L"},
                                {"CCur([Amount]/3)", "C"},
                                {"Int([Amount])", "I"},
                                {"Fix([Amount])", "F"},
                                {"InStr([City],\"n\")", "P"},
                                {"Switch([ID]<3,\"low\",[ID]<6,\"mid\")", "S"},
                                {"Year([Placed]) & \"-\" & Month([Placed]) & \"-\" & Day([Placed])", "YMD"},
                                {"Hour([Placed]) & \":\" & Minute([Placed]) & \":\" & Second([Placed])", "HMS"},
                                {"Weekday([Placed])", "W"},
                                {"DateAdd(\"m\",1,[Placed])", "NextMonth"},
                                {"DateAdd(\"yyyy\",-1,[Placed])", "LastYear"},
                                {"DateAdd(\"h\",36,[Placed])", "Later"},
                                {"DateDiff(\"d\",#1/1/2000#,[Placed])", "Days"},
                                {"DateDiff(\"m\",#1/31/2000#,[Placed])", "Months"},
                                {"DateDiff(\"ww\",#1/1/2000#,[Placed])", "Weeks"},
                                {"DatePart(\"q\",[Placed]) & \"/\" & DatePart(\"y\",[Placed]) & \"/\" & "
                                 "DatePart(\"ww\",[Placed])",
                                 "Parts2"},
                                {"DateSerial(Year([Placed]),Month([Placed])+1,0)", "MonthEnd"},
                                {"[City] Like \"*ü*\" Or [City] Like \"É*\" Or [City] Like \"?o##\"", "Odd"}},
                               nullptr,
                               {},
                               {{"Orders.ID", nullptr}}}));
    Select param{{"Orders"}, {{"Orders.ID", nullptr}}, "Orders.Amount>[Least]"};
    param.parameters = {{"Least", 4}};
    db.queryRows("Param", rowsOf(param));
    db.queryRows("Upper", rowsOf(Select{{"Orders"}, {{"UCase(Orders.City)", "U"}}}));
    db.queryRows("Reads upper", rowsOf(Select{{"Upper"}, {{"Upper.U", nullptr}}}));
    // A table whose name SQLite keeps for the conversion's own is named "__access_queries": a query
    // of that name is no view, nor one that reads the table by its own name.
    db.table("_access_queries").column("x", jetwriter::Kind::Long).row({1});
    db.queryRows("__access_queries", rowsOf(Select{{"Orders"}, {{"Orders.ID", nullptr}}}));
    db.queryRows("Reads renamed", rowsOf(Select{{"_access_queries"}, {{"[_access_queries].x", nullptr}}}));
    db.queryRows("~sq_fOrders", rowsOf(Select{{"Orders"}, {{"Orders.ID", nullptr}}}));
    db.write(shopMdb.toStdString());
    convert(shopMdb, shopSqlite);
}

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
    QCOMPARE(rowsOf(out, "SELECT name, kind, sql, sqlite_sql FROM _access_queries ORDER BY name"),
             (QStringList{"All orders|select|SELECT [Orders].*\nFROM Orders;|SELECT \"Orders\".* FROM Orders",
                          "Make|make-table|SELECT Orders.* INTO Copy\nFROM Orders;|<null>", "Odd|unknown|<null>|<null>",
                          "~sq_fOrders|select|SELECT Orders.id\nFROM Orders;|<null>"}));
    // The select query is a view; the form's own query and the make-table query are none.
    QCOMPARE(rowsOf(out, "SELECT name FROM sqlite_master WHERE type = 'view'"), QStringList{"All orders"});
    QCOMPARE(rowsOf(out, "SELECT * FROM \"All orders\""), QStringList{"1"});
    QCOMPARE(rowsOf(out, "SELECT note FROM _conversion_notes WHERE \"table\" IN ('Make', '~sq_fOrders')"),
             QStringList{"The query is no view: only select and union queries become views, and this is a make-table "
                         "query."});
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
    // The saved queries are no tables of the conversion; the select query is a view, which gives
    // the rows the query engine gives over the file.
    QCOMPARE(rowsOf(out, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name LIKE '%Query'"),
             QStringList{"0"});
    QCOMPARE(rowsOf(out, "SELECT name FROM sqlite_master WHERE type = 'view'"), QStringList{"SelectQuery"});
    QCOMPARE(rowsOf(out, "SELECT count(*) FROM SelectQuery"), QStringList{"0"});
    QCOMPARE(rowsOf(out, "SELECT * FROM SelectQuery"), engineRows(mdb, out, "SelectQuery"));
    // Every other one says why it is none.
    const QStringList notes = rowsOf(out,
                                     "SELECT \"table\" || ': ' || note FROM _conversion_notes WHERE note LIKE "
                                     "'The query is no view: %' ORDER BY \"table\"");
    QCOMPARE(notes.size(), 8);
    QVERIFY2(notes.filter("UnionQuery: The query is no view: SQLite refuses its translation: no such column").size() ==
                 1,
             qPrintable(notes.join('\n')));
    QVERIFY2(notes.filter(QRegularExpression("CrosstabQuery: .* a crosstab query\\.$")).size() == 1,
             qPrintable(notes.join('\n')));
}

void SqliteQueriesTest::views_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ordered"); // the query orders its rows
    QTest::newRow("a filter with ORDER BY") << "Big orders" << true;
    QTest::newRow("GROUP BY with Sum") << "By city" << false;
    QTest::newRow("computed columns") << "Labels" << true;
    QTest::newRow("a query over a query") << "A big one" << false;
}

void SqliteQueriesTest::views()
{
    // A view answers in a plain SQLite connection as the query engine answers over the file.
    QFETCH(QString, name);
    QFETCH(bool, ordered);
    QStringList plain = rowsOf(shopSqlite, "SELECT * FROM \"" + name + "\"");
    QStringList engine = engineRows(shopMdb, shopSqlite, name);
    QVERIFY2(!plain.isEmpty() && !plain[0].startsWith("error"), qPrintable(plain.join('\n')));
    if (!ordered) {
        plain.sort();
        engine.sort();
    }
    QCOMPARE(plain, engine);
    QCOMPARE(rowsOf(shopSqlite,
                    "SELECT count(*) FROM _access_queries WHERE name = '" + name + "' AND sqlite_sql IS NOT NULL"),
             QStringList{"1"});
}

void SqliteQueriesTest::notViews()
{
    // The views, each after the ones it reads; the rest named in the notes with the reason.
    QCOMPARE(rowsOf(shopSqlite, "SELECT name FROM sqlite_master WHERE type = 'view' ORDER BY rowid"),
             (QStringList{"Big orders", "A big one", "By city", "Labels"}));
    const QStringList notes =
        rowsOf(shopSqlite, "SELECT \"table\" || ': ' || note FROM _conversion_notes WHERE note LIKE 'The query %'");
    QCOMPARE(notes,
             (QStringList{
                 "Param: The query is no view: it asks for the parameter 'Least', and a view of SQLite takes none.",
                 "Upper: The query is no view: UCase changes the case of every letter, which SQLite's own upper() "
                 "and lower() do only for A to Z in SQLite's own SQL (at character 8).",
                 "Reads upper: The query is no view: it reads the query 'Upper', which is no view.",
                 "__access_queries: The query is no view: the database has a table named '__access_queries' "
                 "already.",
                 "Reads renamed: The query is no view: it reads the table '_access_queries', which is named "
                 "'__access_queries' here.",
             }));
    QCOMPARE(rowsOf(shopSqlite, "SELECT name FROM _access_queries WHERE sqlite_sql IS NULL ORDER BY name"),
             (QStringList{"Param", "Reads renamed", "Reads upper", "Upper", "__access_queries", "~sq_fOrders"}));
    // Null & Null is Null, as in Access; Null & "" is "".
    QCOMPARE(rowsOf(shopSqlite, "SELECT ID FROM Labels WHERE Both IS NULL"), QStringList{"7"});
}

void SqliteQueriesTest::viewsOverTablesSetAside()
{
    // A file of many tables has the ones written set aside while more are written: the views are
    // checked against them all the same.
    const QString mdb = path("many.mdb"), out = path("many.sqlite");
    {
        jetwriter::Database db;
        for (int i = 0; i < 4; ++i)
            db.table("T" + std::to_string(i)).column("a", jetwriter::Kind::Long).row({i});
        db.queryRows("Q", rowsOf(Select{{"T0", "T3"}, {{"T0.a + T3.a", "s"}}}));
        db.write(mdb.toStdString());
    }
    ado::Connection cnn;
    cnn.SetProvider(ado::makeConnectionText(mdb.toStdString(), false));
    cnn.Open();
    auto db = ado::SqliteFile::createNew(out.toStdString(), true);
    ado::SqliteConversion how;
    how.setAsideEvery = 1;
    ado::convertDatabase(cnn, *db, how);
    db->commit();
    QCOMPARE(rowsOf(out, "SELECT s FROM Q"), QStringList{"3"});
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
