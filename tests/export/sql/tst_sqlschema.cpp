// SPDX-License-Identifier: MIT
// The SQL definitions of tables: the type of each kind in each dialect, the defaults that translate
// and those left out, names that only quoting keeps whole, keys, indexes and foreign keys, and the
// SQLite script run by SQLite itself, again over its own tables when it drops them first.
#include "export/sql/SqlSchema.h"

#include <QtTest>

#include <sqlite3.h>

using namespace ado::sql;
using jet::ColumnType;

namespace {

ColumnDef col(std::string name, ColumnType t, bool required = false)
{
    ColumnDef c;
    c.name = std::move(name);
    c.type = t;
    c.required = required;
    return c;
}

IndexDef index(std::string name, std::vector<KeyColumn> cols, bool primary = false, bool unique = false)
{
    IndexDef ix;
    ix.name = std::move(name);
    ix.columns = std::move(cols);
    ix.primary = primary;
    ix.unique = unique || primary;
    return ix;
}

struct Db {
    sqlite3* db = nullptr;
    Db() { sqlite3_open(":memory:", &db); }
    ~Db() { sqlite3_close(db); }
    QString exec(const std::string& sql)
    {
        char* err = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) == SQLITE_OK)
            return {};
        QString e = QString::fromUtf8(err);
        sqlite3_free(err);
        return e.isEmpty() ? QStringLiteral("failed") : e;
    }
    QStringList column(const std::string& sql)
    {
        QStringList out;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return out;
    }
};

} // namespace

class tst_sqlschema : public QObject {
    Q_OBJECT
private slots:
    void types_data();
    void types();
    void defaults_data();
    void defaults();
    void defaultsInSqlite();
    void dropTables();
    void quotedNamesSurvive_data();
    void quotedNamesSurvive();
    void keys_data();
    void keys();
    void mysqlIndexesLongTextsByPrefix();
    void uniqueNames();
    void relationships_data();
    void relationships();
    void sqliteScriptRuns();
    void dialects();
    void calculatedDecimals();
    void namesFitEachServer_data();
    void namesFitEachServer();
    void mysqlRowsFit_data();
    void mysqlRowsFit();
    void mysqlLongKeys();
};

void tst_sqlschema::types_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("precision");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("sqlite");
    QTest::addColumn<QString>("postgres");
    QTest::addColumn<QString>("mysql");
    const auto row = [](const char* tag, ColumnType t, int len, int p, int s, const char* a, const char* b,
                        const char* c) { QTest::newRow(tag) << int(t) << len << p << s << a << b << c; };
    row("yes/no", ColumnType::Boolean, 0, 0, 0, "BOOLEAN", "boolean", "BOOLEAN");
    row("byte", ColumnType::Byte, 0, 0, 0, "TINYINT", "smallint", "TINYINT UNSIGNED");
    row("integer", ColumnType::Int, 0, 0, 0, "SMALLINT", "smallint", "SMALLINT");
    row("long", ColumnType::Long, 0, 0, 0, "INTEGER", "integer", "INT");
    row("large number", ColumnType::BigInt, 0, 0, 0, "BIGINT", "bigint", "BIGINT");
    row("currency", ColumnType::Money, 0, 0, 0, "DECIMAL(19,4)", "numeric(19,4)", "DECIMAL(19,4)");
    row("decimal", ColumnType::Numeric, 0, 18, 4, "DECIMAL(18,4)", "numeric(18,4)", "DECIMAL(18,4)");
    row("decimal, damaged precision", ColumnType::Numeric, 0, 0, 40, "DECIMAL(28,28)", "numeric(28,28)",
        "DECIMAL(28,28)");
    row("single", ColumnType::Float, 0, 0, 0, "FLOAT", "real", "FLOAT");
    row("double", ColumnType::Double, 0, 0, 0, "DOUBLE", "double precision", "DOUBLE");
    row("date/time", ColumnType::DateTime, 0, 0, 0, "DATETIME", "timestamp", "DATETIME");
    row("date/time extended", ColumnType::ExtDateTime, 0, 0, 0, "DATETIME", "timestamp(6)", "DATETIME(6)");
    row("text", ColumnType::Text, 100, 0, 0, "VARCHAR(100)", "varchar(100)", "VARCHAR(100)");
    row("text, no length", ColumnType::Text, 0, 0, 0, "TEXT", "text", "LONGTEXT");
    row("memo", ColumnType::Memo, 0, 0, 0, "TEXT", "text", "LONGTEXT");
    row("binary", ColumnType::Binary, 16, 0, 0, "BLOB", "bytea", "VARBINARY(16)");
    row("ole", ColumnType::Ole, 0, 0, 0, "BLOB", "bytea", "LONGBLOB");
    row("replication id", ColumnType::Guid, 0, 0, 0, "CHAR(38)", "uuid", "CHAR(38)");
    row("complex", ColumnType::Complex, 0, 0, 0, "TEXT", "text", "LONGTEXT");
}

void tst_sqlschema::types()
{
    QFETCH(int, type);
    QFETCH(int, length);
    QFETCH(int, precision);
    QFETCH(int, scale);
    ColumnDef c = col("c", ColumnType(type));
    c.length = length;
    c.precision = precision;
    c.scale = scale;
    QTEST(QString::fromStdString(sqlType(c, Dialect::Sqlite)), "sqlite");
    QTEST(QString::fromStdString(sqlType(c, Dialect::Postgres)), "postgres");
    QTEST(QString::fromStdString(sqlType(c, Dialect::Mysql)), "mysql");
}

// Access's default expressions: a DEFAULT where the translation is sure, none where it is not.
void tst_sqlschema::defaults_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("sqlite"); // empty: no DEFAULT
    QTest::addColumn<QString>("postgres");
    QTest::addColumn<QString>("mysql");
    const auto row = [](const char* tag, ColumnType t, const char* e, const char* a, const char* b, const char* c) {
        QTest::newRow(tag) << int(t) << QString::fromUtf8(e) << a << b << c;
    };
    row("long zero", ColumnType::Long, "0", "0", "0", "0");
    row("long with = and blanks", ColumnType::Long, " =-12 ", "-12", "-12", "-12");
    row("long with a plus", ColumnType::Long, "+7", "7", "7", "7");
    row("long out of range", ColumnType::Long, "3000000000", "", "", "");
    row("long with a fraction", ColumnType::Long, "1.5", "", "", "");
    row("byte below zero", ColumnType::Byte, "-1", "", "", "");
    row("byte", ColumnType::Byte, "255", "255", "255", "255");
    row("integer out of range", ColumnType::Int, "40000", "", "", "");
    row("large number", ColumnType::BigInt, "-9223372036854775808", "-9223372036854775808", "-9223372036854775808",
        "-9223372036854775808");
    row("double", ColumnType::Double, "2.5e-3", "2.5e-3", "2.5e-3", "2.5e-3");
    row("single, a leading point", ColumnType::Float, "-.5", "-.5", "-.5", "-.5");
    row("double, not a number", ColumnType::Double, "1e", "", "", "");
    row("currency", ColumnType::Money, "12.5", "'12.5000'", "12.5", "12.5");
    row("currency, zero", ColumnType::Money, "-0", "'0.0000'", "-0", "-0");
    row("currency, more decimals than it keeps", ColumnType::Money, "1.23456", "", "1.23456", "1.23456");
    row("yes/no true", ColumnType::Boolean, "True", "1", "TRUE", "TRUE");
    row("yes/no no", ColumnType::Boolean, "no", "0", "FALSE", "FALSE");
    row("yes/no yes", ColumnType::Boolean, "YES", "1", "TRUE", "TRUE");
    row("yes/no -1", ColumnType::Boolean, "-1", "1", "TRUE", "TRUE");
    row("yes/no 0", ColumnType::Boolean, "0", "0", "FALSE", "FALSE");
    row("yes/no on", ColumnType::Boolean, "On", "", "", "");
    row("text", ColumnType::Text, "\"abc\"", "'abc'", "'abc'", "'abc'");
    row("text, single quotes", ColumnType::Text, "'it''s'", "'it''s'", "'it''s'", "'it''s'");
    row("text, doubled quotes", ColumnType::Text, "\"say \"\"hi\"\"\"", "'say \"hi\"'", "'say \"hi\"'", "'say \"hi\"'");
    row("text, a backslash", ColumnType::Text, "\"a\\b\"", "'a\\b'", "'a\\b'", "'a\\\\b'");
    row("text, empty", ColumnType::Text, "\"\"", "''", "''", "''");
    row("text joined", ColumnType::Text, "\"a\" & \"b\"", "", "", "");
    row("text, a quote within", ColumnType::Text, "\"a\"b\"", "", "", "");
    row("text, no quotes", ColumnType::Text, "abc", "", "", "");
    row("text, a number", ColumnType::Text, "0", "", "", "");
    row("memo", ColumnType::Memo, "\"long\"", "'long'", "'long'", "('long')");
    row("text, statement", ColumnType::Text, "\"x'); DROP TABLE t; --\"", "'x''); DROP TABLE t; --'",
        "'x''); DROP TABLE t; --'", "'x''); DROP TABLE t; --'");
    row("date", ColumnType::DateTime, "Date()", "", "", "");
    row("date literal", ColumnType::DateTime, "#2001-01-01#", "", "", "");
    row("number for a date", ColumnType::DateTime, "0", "", "", "");
    row("replication id", ColumnType::Guid, "GenGUID()", "", "", "");
    row("function of a number", ColumnType::Long, "Int(2.5)", "", "", "");
}

void tst_sqlschema::defaults()
{
    QFETCH(int, type);
    QFETCH(QString, expression);
    ColumnDef c = col("c", ColumnType(type));
    c.length = c.type == ColumnType::Text ? 50 : 0; // a VARCHAR in MySQL; a memo is a LONGTEXT
    c.defaultValue = expression.toStdString();
    QTEST(QString::fromStdString(sqlDefault(c, Dialect::Sqlite)), "sqlite");
    QTEST(QString::fromStdString(sqlDefault(c, Dialect::Postgres)), "postgres");
    QTEST(QString::fromStdString(sqlDefault(c, Dialect::Mysql)), "mysql");
    // An autonumber column takes no default.
    c.autoNumber = true;
    QCOMPARE(sqlDefault(c, Dialect::Postgres), std::string());
}

// The defaults as SQLite keeps them, and a row that leaves its columns out gets them.
void tst_sqlschema::defaultsInSqlite()
{
    TableDef t;
    t.name = "T";
    t.columns = {col("id", ColumnType::Long),   col("n", ColumnType::Long), col("m", ColumnType::Money),
                 col("b", ColumnType::Boolean), col("s", ColumnType::Text), col("d", ColumnType::DateTime)};
    t.columns[1].defaultValue = "=42";
    t.columns[2].defaultValue = "1.5";
    t.columns[3].defaultValue = "Yes";
    t.columns[4].defaultValue = "\"it's\"";
    t.columns[5].defaultValue = "Now()";
    Db db;
    QCOMPARE(db.exec(schemaScript({t}, Dialect::Sqlite)), QString());
    QCOMPARE(db.column("SELECT name || '=' || coalesce(dflt_value, '-') FROM pragma_table_info('T')"),
             (QStringList{"id=-", "n=42", "m='1.5000'", "b=1", "s='it''s'", "d=-"}));
    QCOMPARE(db.exec("INSERT INTO T (id) VALUES (1)"), QString());
    QCOMPARE(db.column("SELECT n || '|' || m || '|' || b || '|' || s || '|' || coalesce(d, 'null') FROM T"),
             QStringList{"42|1.5000|1|it's|null"});
}

// With dropTables the script replaces the tables an earlier run made; PostgreSQL drops the foreign
// keys that refer to them too, MySQL runs it with the foreign key checks off.
void tst_sqlschema::dropTables()
{
    TableDef parent, child;
    parent.name = "P";
    parent.columns = {col("id", ColumnType::Long)};
    parent.indexes = {index("PrimaryKey", {{"id", true}}, true)};
    child.name = "C";
    child.columns = {col("p", ColumnType::Long)};
    child.indexes = {index("p", {{"p", true}})};
    child.foreignKeys = {{"rel", {"p"}, "P", {"id"}, false, false}};
    Db db;
    const std::string lite = schemaScript({parent, child}, Dialect::Sqlite, {}, true);
    QCOMPARE(db.exec(lite), QString());
    QCOMPARE(db.exec("INSERT INTO P VALUES (1); INSERT INTO C VALUES (1);"), QString());
    QCOMPARE(db.exec(lite), QString()); // again, over its own tables
    QCOMPARE(db.column("SELECT count(*) FROM P"), QStringList{"0"});
    QVERIFY(!db.exec(schemaScript({parent, child}, Dialect::Sqlite)).isEmpty()); // without: they exist
    QVERIFY(lite.starts_with("DROP TABLE IF EXISTS \"P\";\nCREATE TABLE \"P\" ("));

    const std::string pg = schemaScript({parent, child}, Dialect::Postgres, {}, true);
    QVERIFY(pg.starts_with("DROP TABLE IF EXISTS \"P\" CASCADE;\nCREATE TABLE \"P\" ("));
    QVERIFY(pg.find("DROP TABLE IF EXISTS \"C\" CASCADE;\nCREATE TABLE \"C\" (") != std::string::npos);
    const std::string my = schemaScript({parent, child}, Dialect::Mysql, {}, true);
    QVERIFY(my.starts_with("SET FOREIGN_KEY_CHECKS = 0;\n\nDROP TABLE IF EXISTS `P`;\nCREATE TABLE `P` ("));
    QVERIFY(my.ends_with("FOREIGN KEY (`p`) REFERENCES `P` (`id`);\n\nSET FOREIGN_KEY_CHECKS = 1;\n"));
    QVERIFY(schemaScript({parent, child}, Dialect::Mysql).find("FOREIGN_KEY_CHECKS") == std::string::npos);
}

// A name from the file is outside input: whatever it holds, it names the column and does nothing else.
void tst_sqlschema::quotedNamesSurvive_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("keyword") << "select";
    QTest::newRow("blank") << "Order Date";
    QTest::newRow("double quote") << "say \"hi\"";
    QTest::newRow("statement") << "x\"); DROP TABLE \"t\"; --";
    QTest::newRow("brackets and backquote") << "[a]`b`";
    QTest::newRow("accents") << "Größe";
}

void tst_sqlschema::quotedNamesSurvive()
{
    QFETCH(QString, name);
    const std::string n = name.toStdString();
    TableDef t;
    t.name = n;
    t.columns = {col("id", ColumnType::Long), col(n, ColumnType::Text)};
    t.indexes = {index(n, {{n, false}})};
    Db db;
    QCOMPARE(db.exec(schemaScript({t}, Dialect::Sqlite)), QString());
    QCOMPARE(db.column("SELECT name FROM sqlite_master WHERE type = 'table'"), QStringList{name});
    QCOMPARE(db.column("SELECT name FROM pragma_table_info(" + literal(n, Dialect::Sqlite) + ")"),
             (QStringList{"id", name}));
    QCOMPARE(db.column("SELECT name FROM pragma_index_info(" + literal(n + "_" + n, Dialect::Sqlite) + ")"),
             QStringList{name});

    QCOMPARE(QString::fromStdString(identifier("a`b", Dialect::Mysql)), QStringLiteral("`a``b`"));
    QCOMPARE(QString::fromStdString(identifier("a\"b", Dialect::Postgres)), QStringLiteral("\"a\"\"b\""));
    QCOMPARE(QString::fromStdString(literal("it's \\", Dialect::Mysql)), QStringLiteral("'it''s \\\\'"));
    QCOMPARE(QString::fromStdString(comment("a\nDROP TABLE x")), QStringLiteral("-- a DROP TABLE x\n"));
}

void tst_sqlschema::keys_data()
{
    QTest::addColumn<int>("dialect");
    QTest::addColumn<bool>("autoNumber");
    QTest::addColumn<QString>("expected");
    QTest::newRow("sqlite: autonumber key is the row id")
        << int(Dialect::Sqlite) << true
        << "CREATE TABLE \"T\" (\n  \"ID\" INTEGER PRIMARY KEY,\n  \"Name\" VARCHAR(20) NOT NULL\n);\n";
    QTest::newRow("sqlite: other key")
        << int(Dialect::Sqlite) << false
        << "CREATE TABLE \"T\" (\n  \"ID\" INTEGER NOT NULL,\n  \"Name\" VARCHAR(20) NOT "
           "NULL,\n  PRIMARY KEY (\"ID\" ASC)\n);\n";
    QTest::newRow("postgres: identity after the stored values")
        << int(Dialect::Postgres) << true
        << "CREATE TABLE \"T\" (\n  \"ID\" integer GENERATED BY DEFAULT AS IDENTITY (START WITH 43),\n  \"Name\" "
           "varchar(20) NOT NULL,\n  CONSTRAINT \"T_PrimaryKey\" PRIMARY KEY (\"ID\")\n);\n";
    QTest::newRow("mysql: auto increment")
        << int(Dialect::Mysql) << true
        << "CREATE TABLE `T` (\n  `ID` INT NOT NULL AUTO_INCREMENT,\n  `Name` VARCHAR(20) /*M!101000 COLLATE "
           "utf8mb4_uca1400_nopad_as_ci */ NOT NULL,\n  PRIMARY KEY "
           "(`ID` ASC)\n) DEFAULT CHARSET=utf8mb4 AUTO_INCREMENT=43;\n";
}

void tst_sqlschema::keys()
{
    QFETCH(int, dialect);
    QFETCH(bool, autoNumber);
    TableDef t;
    t.name = "T";
    t.columns = {col("ID", ColumnType::Long), col("Name", ColumnType::Text, true)};
    t.columns[0].autoNumber = autoNumber;
    t.columns[0].nextAutoNumber = 43;
    t.columns[1].length = 20;
    t.indexes = {index("PrimaryKey", {{"ID", true}}, true)};
    NameSet used{"T"};
    QTEST(QString::fromStdString(createTable(t, Dialect(dialect), used)), "expected");
}

// MySQL indexes a long text or blob only by a prefix: every column it keeps as one gets it, a text
// too long for VARCHAR included; a short text does not.
void tst_sqlschema::mysqlIndexesLongTextsByPrefix()
{
    TableDef t;
    t.name = "T";
    t.columns = {col("Note", ColumnType::Memo), col("Long", ColumnType::Text), col("Short", ColumnType::Text)};
    t.columns[1].length = 0; // beyond what VARCHAR takes here
    t.columns[2].length = 20;
    t.indexes = {index("ByAll", {{"Note", true}, {"Long", true}, {"Short", false}})};
    NameSet used{"T"};
    const std::vector<std::string> made = createIndexes(t, Dialect::Mysql, used);
    QCOMPARE(made.size(), size_t(1));
    QVERIFY2(made[0].find("(`Note`(255) ASC, `Long`(255) ASC, `Short` DESC)") != std::string::npos, made[0].c_str());
}

void tst_sqlschema::uniqueNames()
{
    NameSet used{"Orders_id"};
    QCOMPARE(QString::fromStdString(uniqueName("orders_ID", used)), QStringLiteral("orders_ID_2"));
    QCOMPARE(QString::fromStdString(uniqueName("Orders_id", used)), QStringLiteral("Orders_id_3"));
    // PostgreSQL keeps 63 bytes: the name is cut at a character's boundary, and cut names stay apart.
    const std::string longName = std::string(62, 'a') + "é"; // 64 bytes
    const std::string a = uniqueName(longName, used, 63), b = uniqueName(longName, used, 63);
    QCOMPARE(a, std::string(62, 'a'));
    QCOMPARE(b, std::string(61, 'a') + "_2");
}

void tst_sqlschema::relationships_data()
{
    QTest::addColumn<bool>("integrity");
    QTest::addColumn<QString>("parentColumn");
    QTest::addColumn<bool>("foreignKey");
    QTest::newRow("enforced, to the primary key") << true << "ID" << true;
    QTest::newRow("enforced, to the unique index") << true << "Code" << true;
    QTest::newRow("not enforced") << false << "ID" << false;
    QTest::newRow("to a column that is no key") << true << "Name" << false;
    QTest::newRow("to a missing column") << true << "Gone" << false;
}

void tst_sqlschema::relationships()
{
    QFETCH(bool, integrity);
    QFETCH(QString, parentColumn);
    QFETCH(bool, foreignKey);
    TableDef parent, child;
    parent.name = "Customers";
    parent.columns = {col("ID", ColumnType::Long), col("Code", ColumnType::Long), col("Name", ColumnType::Text)};
    parent.indexes = {index("PrimaryKey", {{"ID", true}}, true), index("Code", {{"Code", true}}, false, true)};
    child.name = "Orders";
    child.columns = {col("Customer", ColumnType::Long)};
    jet::Relationship r;
    r.name = "CustomersOrders";
    r.fromTable = "customers"; // names match without regard to case, as Access's do
    r.fromColumns = {parentColumn.toStdString()};
    r.toTable = "Orders";
    r.toColumns = {"customer"};
    r.integrity = integrity;
    r.cascadeDelete = true;
    std::vector<TableDef> tables{parent, child};
    std::vector<std::string> notes;
    addRelationships(tables, {r}, &notes);
    QCOMPARE(tables[1].foreignKeys.size(), size_t(foreignKey ? 1 : 0));
    QCOMPARE(notes.size(), size_t(foreignKey ? 0 : 1));
    if (foreignKey) {
        const ForeignKeyDef& fk = tables[1].foreignKeys[0];
        QCOMPARE(fk.parentTable, std::string("Customers"));
        QCOMPARE(fk.columns, std::vector<std::string>{"Customer"});
        QVERIFY(fk.cascadeDelete && !fk.cascadeUpdate);
        // The script holds it, and SQLite enforces it.
        Db db;
        QCOMPARE(db.exec(schemaScript(tables, Dialect::Sqlite)), QString());
        QCOMPARE(db.exec("PRAGMA foreign_keys=ON; INSERT INTO Customers VALUES (1, 1, 'x');"
                         "INSERT INTO Orders VALUES (1)"),
                 QString());
        QVERIFY(!db.exec("INSERT INTO Orders VALUES (2)").isEmpty());
        QCOMPARE(db.exec("DELETE FROM Customers"), QString());
        QCOMPARE(db.column("SELECT count(*) FROM Orders"), QStringList{"0"});
    }
}

// Every index, with its direction and uniqueness, under a name of its own in the database.
void tst_sqlschema::sqliteScriptRuns()
{
    TableDef a, b;
    a.name = "A";
    a.columns = {col("x", ColumnType::Long), col("y", ColumnType::Text)};
    a.indexes = {index("PrimaryKey", {{"x", true}, {"y", false}}, true), index("y", {{"y", false}}, false, true)};
    b.name = "B";
    b.columns = {col("y", ColumnType::Text)};
    b.indexes = {index("y", {{"y", true}})};
    Db db;
    QCOMPARE(db.exec(schemaScript({a, b}, Dialect::Sqlite)), QString());
    QCOMPARE(db.column("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"),
             (QStringList{"A_y", "B_y"}));
    QCOMPARE(db.column("SELECT \"unique\" FROM pragma_index_list('A') WHERE name = 'A_y'"), QStringList{"1"});
    QCOMPARE(db.column("SELECT desc FROM pragma_index_xinfo('A_y') WHERE key"), QStringList{"1"});
    QCOMPARE(db.column("SELECT name FROM pragma_table_info('A') WHERE pk ORDER BY pk"), (QStringList{"x", "y"}));
    QVERIFY(!db.exec("INSERT INTO A VALUES (NULL, 'v')").isEmpty()); // a key column is NOT NULL
}

void tst_sqlschema::dialects()
{
    QCOMPARE(dialectNamed("PostgreSQL"), std::optional<Dialect>(Dialect::Postgres));
    QCOMPARE(dialectNamed("sqlite"), std::optional<Dialect>(Dialect::Sqlite));
    QCOMPARE(dialectNamed("mysql"), std::optional<Dialect>(Dialect::Mysql));
    QCOMPARE(dialectNamed("oracle"), std::optional<Dialect>());
    // PostgreSQL and MySQL get their foreign keys after every table, so the order of tables does not
    // matter; PostgreSQL checks them when the loading transaction ends.
    TableDef child, parent;
    child.name = "C";
    child.columns = {col("p", ColumnType::Long)};
    child.foreignKeys = {{"rel", {"p"}, "P", {"id"}, false, false}};
    parent.name = "P";
    parent.columns = {col("id", ColumnType::Long)};
    parent.indexes = {index("PrimaryKey", {{"id", true}}, true)};
    const std::string pg = schemaScript({child, parent}, Dialect::Postgres);
    QVERIFY(pg.find("ALTER TABLE \"C\" ADD CONSTRAINT \"C_rel\" FOREIGN KEY (\"p\") REFERENCES \"P\" (\"id\") "
                    "DEFERRABLE INITIALLY DEFERRED;") != std::string::npos);
    QVERIFY(pg.find("ALTER TABLE") > pg.find("CREATE TABLE \"P\""));
}

// A calculated Decimal's values carry their own scale: unconstrained where the server allows it, in
// MySQL as wide as the widest values found (precision and scale then say those).
void tst_sqlschema::calculatedDecimals()
{
    ColumnDef c = col("c", ColumnType::Numeric);
    c.calculated = true;
    c.precision = 39; // 11 digits before the point, 28 after
    c.scale = 28;
    QCOMPARE(sqlType(c, Dialect::Postgres), std::string("numeric"));
    QCOMPARE(sqlType(c, Dialect::Sqlite), std::string("DECIMAL"));
    QCOMPARE(sqlType(c, Dialect::Mysql), std::string("DECIMAL(39,28)"));
    c.precision = c.scale = 0; // every value 0: one digit
    QCOMPARE(sqlType(c, Dialect::Mysql), std::string("DECIMAL(1,0)"));
}

// Names longer than a server keeps are cut (at a character), still unique, and what refers to them
// follows; the notes say each rename.
void tst_sqlschema::namesFitEachServer_data()
{
    QTest::addColumn<int>("dialect");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("fittedTable");
    QTest::addColumn<QString>("fittedColumn");
    const QString a64(64, 'a'), e40 = QString("\u00e9").repeated(40);
    QTest::newRow("postgres: 64 bytes") << int(Dialect::Postgres) << a64 << "ID" << QString(63, 'a') << "ID";
    QTest::newRow("postgres: accents, at a character")
        << int(Dialect::Postgres) << "T" << e40 << "T" << QString("\u00e9").repeated(31);
    QTest::newRow("mysql: 64 characters of accents stay")
        << int(Dialect::Mysql) << e40 + e40.left(24) << "ID" << e40 + e40.left(24) << "ID";
    QTest::newRow("mysql: past 64 characters")
        << int(Dialect::Mysql) << QString(70, 'b') << "ID" << QString(64, 'b') << "ID";
    QTest::newRow("sqlite keeps every name")
        << int(Dialect::Sqlite) << QString(200, 'c') << e40 << QString(200, 'c') << e40;
}

void tst_sqlschema::namesFitEachServer()
{
    QFETCH(int, dialect);
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, fittedTable);
    QFETCH(QString, fittedColumn);
    // The table, a second one whose cut name would be the same, and a child referring to the first.
    TableDef t, twin, child;
    t.name = table.toStdString();
    t.columns = {col(column.toStdString(), ColumnType::Long)};
    t.indexes = {index("PrimaryKey", {{column.toStdString(), true}}, true)};
    twin.name = t.name + "x";
    twin.columns = {col("ID", ColumnType::Long)};
    child.name = "Child";
    child.columns = {col("Parent", ColumnType::Long)};
    child.foreignKeys = {{"rel", {"Parent"}, t.name, {column.toStdString()}, false, false}};
    std::vector<TableDef> tables{t, twin, child};
    std::vector<std::string> notes;
    fitNames(tables, Dialect(dialect), &notes);
    QCOMPARE(QString::fromStdString(tables[0].name), fittedTable);
    QCOMPARE(QString::fromStdString(tables[0].columns[0].name), fittedColumn);
    QCOMPARE(QString::fromStdString(tables[0].indexes[0].columns[0].name), fittedColumn);
    QCOMPARE(QString::fromStdString(child.foreignKeys[0].parentTable), table); // the copy is untouched
    QCOMPARE(QString::fromStdString(tables[2].foreignKeys[0].parentTable), fittedTable);
    QCOMPARE(QString::fromStdString(tables[2].foreignKeys[0].parentColumns[0]), fittedColumn);
    const NameLimit limit = nameLimit(Dialect(dialect));
    QVERIFY(fitsLimit(tables[1].name, limit));
    QVERIFY2(NameSet({tables[0].name, tables[1].name}).size() == 2, "the cut names stay apart");
    const size_t renamed =
        size_t(fittedTable != table) + size_t(fittedColumn != column) + size_t(tables[1].name != twin.name);
    QCOMPARE(notes.size(), renamed);
}

// InnoDB's limits: at most 8126 bytes of a row in its page, 65,535 bytes of its columns. Texts
// become TEXT, the widest first (in the table's order), only as many as it takes; the server's own
// check of these tables is in tests/jetcat/tst_jetcat_dump.cpp.
void tst_sqlschema::mysqlRowsFit_data()
{
    QTest::addColumn<QList<int>>("lengths"); // Text lengths, in the table's order
    QTest::addColumn<bool>("firstIsKey");
    QTest::addColumn<QList<int>>("widened"); // the columns made TEXT, by place
    const auto repeat = [](int n, int length) { return QList<int>(n, length); };
    const auto range = [](int from, int n) {
        QList<int> l;
        for (int i = 0; i < n; ++i)
            l << from + i;
        return l;
    };
    QTest::newRow("40 x Text(50) fit") << repeat(40, 50) << false << QList<int>{};
    QTest::newRow("41 x Text(50): one") << repeat(41, 50) << false << QList<int>{0};
    QTest::newRow("89 x Text(50): 55") << repeat(89, 50) << false << range(0, 55);
    QTest::newRow("70 x Text(255): 6") << repeat(70, 255) << false << range(0, 6);
    QTest::newRow("the widest first") << repeat(40, 50) + QList<int>{60} << false << QList<int>{40};
    QTest::newRow("in the page, a column kept off it gains nothing")
        << repeat(3, 200) + repeat(41, 50) << false << QList<int>{3, 4};
    QTest::newRow("the primary key's last") << repeat(41, 50) << true << QList<int>{1};
}

void tst_sqlschema::mysqlRowsFit()
{
    QFETCH(QList<int>, lengths);
    QFETCH(bool, firstIsKey);
    QFETCH(QList<int>, widened);
    TableDef t;
    t.name = "T";
    for (int i = 0; i < lengths.size(); ++i) {
        t.columns.push_back(col("c" + std::to_string(i), ColumnType::Text));
        t.columns.back().length = lengths[i];
    }
    if (firstIsKey)
        t.indexes = {index("PrimaryKey", {{"c0", true}}, true)};
    const std::vector<std::string> changed = fitMysqlRow(t);
    std::vector<std::string> want;
    for (int i : widened)
        want.push_back("c" + std::to_string(i));
    auto sorted = changed;
    std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
        return std::stoi(a.substr(1)) < std::stoi(b.substr(1));
    });
    QCOMPARE(sorted, want);
    QVERIFY(mysqlRowPageBytes(t) <= 8126);
    QVERIFY(mysqlRowBytes(t) <= 65535);
    for (const std::string& c : changed)
        QCOMPARE(sqlType(*t.column(c), Dialect::Mysql), std::string("TEXT"));
}

// A key past InnoDB's 3072 bytes indexes its texts by prefixes; a unique one cannot stay unique on
// prefixes, so it becomes plain, and a foreign key that needed it is left out; each is said.
void tst_sqlschema::mysqlLongKeys()
{
    TableDef parent, child;
    parent.name = "P";
    for (const char* c : {"a", "b", "c", "d"}) {
        parent.columns.push_back(col(c, ColumnType::Text));
        parent.columns.back().length = 255;
    }
    parent.indexes = {index("Four", {{"a", true}, {"b", true}, {"c", true}, {"d", true}}, false, true),
                      index("One", {{"a", true}}, false, true)};
    child.name = "C";
    child.columns = parent.columns;
    child.foreignKeys = {{"rel", {"a", "b", "c", "d"}, "P", {"a", "b", "c", "d"}, false, false}};
    std::vector<TableDef> tables{parent, child};
    std::vector<std::string> notes;
    fitMysqlKeys(tables, &notes);
    QVERIFY(tables[0].indexes[0].prefixed && !tables[0].indexes[0].unique);
    QVERIFY(!tables[0].indexes[1].prefixed && tables[0].indexes[1].unique);
    QVERIFY(tables[1].foreignKeys.empty());
    QCOMPARE(notes.size(), size_t(2));
    NameSet used{"P", "C"};
    const std::vector<std::string> made = createIndexes(tables[0], Dialect::Mysql, used);
    QCOMPARE(made.size(), size_t(2));
    QVERIFY2(
        made[0].starts_with("CREATE INDEX `P_Four` ON `P` (`a`(192) ASC, `b`(192) ASC, `c`(192) ASC, `d`(192) ASC)"),
        made[0].c_str());
    QVERIFY2(made[1].starts_with("CREATE UNIQUE INDEX `P_One` ON `P` (`a` ASC)"), made[1].c_str());
}

QTEST_APPLESS_MAIN(tst_sqlschema)
#include "tst_sqlschema.moc"
