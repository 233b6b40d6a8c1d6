// SPDX-License-Identifier: MIT
// Access's SQL run by SQLite: the translation of saved select queries (what changes, what is refused
// and where), and Access's functions with Access's answers, through the query engine and, said in
// SQLite's own SQL, through a plain SQLite connection over the file's SQLite export.
#include "export/sql/AccessSql.h"
#include "export/sql/QueryEngine.h"
#include "export/sql/SqliteExport.h"

#include "data/Connection.h"

#include "support/JetWriter.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

using ado::sql::SqlTarget;
using ado::sql::translateAccessSql;

namespace {

QString textOf(const jet::Value& v)
{
    if (v.kind == jet::Value::Kind::Null)
        return QStringLiteral("<null>");
    if (v.kind == jet::Value::Kind::Int)
        return QString::number(v.i);
    if (v.kind == jet::Value::Kind::Double)
        return QString::number(v.d, 'g', 15);
    return QString::fromUtf8(v.bytes.data(), qsizetype(v.bytes.size()));
}

// The first value of sql through SQLite alone, as text (as textOf), or "error: ...".
QString plainValue(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    QString out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        out = "error: " + QString::fromUtf8(sqlite3_errmsg(db));
    else if (sqlite3_step(st) != SQLITE_ROW)
        out = "error: no row";
    else
        switch (sqlite3_column_type(st, 0)) {
        case SQLITE_NULL: out = QStringLiteral("<null>"); break;
        case SQLITE_INTEGER: out = QString::number(sqlite3_column_int64(st, 0)); break;
        case SQLITE_FLOAT: out = QString::number(sqlite3_column_double(st, 0), 'g', 15); break;
        default: out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

} // namespace

class tst_accesssql : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void translation_data();
    void translation();
    void refused_data();
    void refused();
    void functions_data();
    void functions();
    void plainTranslation_data();
    void plainTranslation();
    void plainRefused_data();
    void plainRefused();
    void savedQueries();
    void top_data();
    void top();
    void dependencyOrder_data();
    void dependencyOrder();

private:
    QTemporaryDir dir;
    std::string path, plainPath; // the file and its SQLite export
};

void tst_accesssql::initTestCase()
{
    QVERIFY(dir.isValid());
    path = dir.filePath(QStringLiteral("t.mdb")).toStdString();
    jetwriter::Database db;
    auto& t = db.table("People");
    t.column("ID", jetwriter::Kind::Long)
        .column("First", jetwriter::Kind::Text, 50)
        .column("Last", jetwriter::Kind::Text, 50)
        .column("Born", jetwriter::Kind::DateTime)
        .column("Active", jetwriter::Kind::YesNo);
    t.row({1, "Ada", "Lovelace", jetwriter::Value::date(1815, 12, 10), true});
    t.row({2, "Émile", nullptr, jetwriter::Value::date(1974, 9, 21, 13, 5), false});
    t.row({3, "Bob", "Brown", nullptr, true});
    auto& s = db.table("Scores");
    s.column("ID", jetwriter::Kind::Long)
        .column("Who", jetwriter::Kind::Text, 10)
        .column("Team", jetwriter::Kind::Text, 10)
        .column("Points", jetwriter::Kind::Long);
    const int points[] = {10, 9, 9, 8, 7, 7, 5, 5};
    for (int i = 0; i < 8; ++i)
        s.row({i + 1, std::string(1, char('a' + i)), i % 2 ? "y" : "x", points[i]});
    db.write(path);
    plainPath = dir.filePath(QStringLiteral("t.sqlite")).toStdString();
    ado::Connection cnn;
    cnn.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path);
    auto out = ado::SqliteFile::createNew(plainPath, true);
    ado::convertDatabase(cnn, *out);
    out->commit();
}

void tst_accesssql::translation_data()
{
    QTest::addColumn<QString>("access");
    QTest::addColumn<QString>("sqlite");
    QTest::newRow("brackets and texts") << R"(SELECT [First Name], "it's" FROM [My Table] WHERE x = 'a''b';)"
                                        << R"(SELECT "First Name", 'it''s' FROM "My Table" WHERE x = 'a''b')";
    QTest::newRow("date literal US") << "SELECT * FROM T WHERE d > #9/21/1974 1:05 PM#"
                                     << "SELECT * FROM T WHERE d > '1974-09-21 13:05:00'";
    QTest::newRow("date literal ISO") << "SELECT * FROM T WHERE d = #1974-09-21#"
                                      << "SELECT * FROM T WHERE d = '1974-09-21 00:00:00'";
    QTest::newRow("concatenation") << "SELECT a & ' ' & b AS n, c FROM T"
                                   << "SELECT acc_cat(a, ' ', b) AS n, c FROM T";
    QTest::newRow("concatenation binds less than +") << "SELECT a + 1 & b = c FROM T"
                                                     << "SELECT acc_cat(a + 1, b) = c FROM T";
    QTest::newRow("concatenation in a call") << "SELECT Left(a & b, 2) FROM T"
                                             << "SELECT acc_left(acc_cat(a, b), 2) FROM T";
    QTest::newRow("like") << "SELECT * FROM T WHERE a Like 'B*' AND b NOT LIKE '[!a-c]?'"
                          << "SELECT * FROM T WHERE a MATCH 'B*' AND b NOT MATCH '[!a-c]?'";
    QTest::newRow("truth words") << "SELECT * FROM T WHERE a = True OR b = No"
                                 << "SELECT * FROM T WHERE a = 1 OR b = 0";
    // TOP ranks the rows as ORDER BY does: the LIMIT counts those within n, ties with the n-th among them.
    QTest::newRow("top and distinctrow")
        << "SELECT DISTINCTROW TOP 5 a FROM T ORDER BY a DESC;"
        << R"(SELECT a FROM T ORDER BY a DESC LIMIT (SELECT count(*) FROM (SELECT rank() OVER (ORDER BY "top_key1" )"
           R"(DESC) AS r FROM (SELECT a AS "top_key1", a FROM T)) WHERE r <= 5))";
    QTest::newRow("top in a subquery")
        << "SELECT a FROM T WHERE a IN (SELECT TOP 2 a FROM U ORDER BY a)"
        << R"(SELECT a FROM T WHERE a IN (SELECT a FROM U ORDER BY a LIMIT (SELECT count(*) FROM (SELECT rank() OVER )"
           R"((ORDER BY "top_key1") AS r FROM (SELECT a AS "top_key1", a FROM U)) WHERE r <= 2)))";
    QTest::newRow("top without ORDER BY") << "SELECT TOP 5 a FROM T WHERE b = 1"
                                          << "SELECT a FROM T WHERE b = 1 LIMIT 5";
    QTest::newRow("top percent without ORDER BY")
        << "SELECT DISTINCT TOP 2.5 PERCENT a FROM T"
        << "SELECT DISTINCT a FROM T LIMIT (SELECT (count(*) * 25 + 1000 - 1) / 1000 FROM (SELECT DISTINCT a FROM T))";
    QTest::newRow("top percent, grouped")
        << "SELECT TOP 10 PERCENT a, Count(*) AS n FROM T GROUP BY a ORDER BY n DESC, a"
        << R"(SELECT a, Count(*) AS n FROM T GROUP BY a ORDER BY n DESC, a LIMIT (SELECT count(*) FROM (SELECT )"
           R"(rank() OVER (ORDER BY "top_key1" DESC, "top_key2") AS r, count(*) OVER () AS c FROM (SELECT (Count(*)) )"
           R"(AS "top_key1", a AS "top_key2", a, Count(*) AS n FROM T GROUP BY a)) WHERE (r - 1) * 100 < c * 10))";
    QTest::newRow("parameters")
        << "PARAMETERS [Min Age] Long, Who Text;\nSELECT * FROM T WHERE age > [Min Age] AND n = [Who]"
        << "SELECT * FROM T WHERE age > :Min_Age AND n = :Who";
    QTest::newRow("mod and functions")
        << "SELECT IIf(a Mod 2 = 0, 'even', 'odd'), Nz(b, 0), Sum(c) FROM T GROUP BY a"
        << "SELECT acc_iif(a % 2 = 0, 'even', 'odd'), acc_nz(b, 0), Sum(c) FROM T GROUP BY a";
    QTest::newRow("qualified names") << "SELECT T.[a b], [T].[c], T.* FROM T"
                                     << R"(SELECT T."a b", "T"."c", T.* FROM T)";
    QTest::newRow("joins nested") << "SELECT * FROM (A LEFT JOIN B ON A.x = B.x) INNER JOIN C ON (B.y = C.y)"
                                  << "SELECT * FROM (A LEFT JOIN B ON A.x = B.x) INNER JOIN C ON (B.y = C.y)";
    // What the query builder leaves bare can be a keyword of SQLite's, not of Access's.
    QTest::newRow("SQLite's keywords as names")
        << "SELECT Raise.Action, Match FROM Raise WHERE Raise.Match > 1"
        << R"(SELECT "Raise"."Action", "Match" FROM "Raise" WHERE "Raise"."Match" > 1)";
    QTest::newRow("a one-word parameter without brackets")
        << "PARAMETERS Town Text, [From] Long;\nSELECT * FROM T WHERE City = Town AND ID >= [From] AND T.Town = 1"
        << "SELECT * FROM T WHERE City = :Town AND ID >= :From AND T.Town = 1";
    QTest::newRow("a blank in a parameter's name, unbracketed")
        << "PARAMETERS User Name Text ( 255 );\nSELECT * FROM T WHERE n = [User Name]"
        << "SELECT * FROM T WHERE n = :User_Name";
}

void tst_accesssql::translation()
{
    QFETCH(QString, access);
    QFETCH(QString, sqlite);
    QCOMPARE(QString::fromStdString(translateAccessSql(access.toStdString()).sql), sqlite);
}

void tst_accesssql::refused_data()
{
    QTest::addColumn<QString>("access");
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("at");
    QTest::newRow("crosstab") << "TRANSFORM Count(a) SELECT b FROM T GROUP BY b PIVOT c"
                              << "crosstab" << 1;
    QTest::newRow("update") << "UPDATE T SET a = 1"
                            << "action query (UPDATE)" << 1;
    QTest::newRow("make-table") << "SELECT a INTO U FROM T"
                                << "make-table" << 10;
    QTest::newRow("top in one select of a union") << "SELECT TOP 2 a FROM T UNION SELECT b FROM U"
                                                  << "UNION" << 8;
    QTest::newRow("top after a union") << "SELECT a FROM T UNION SELECT TOP 2 b FROM U ORDER BY b"
                                       << "UNION" << 30;
    QTest::newRow("top distinct by a value not selected") << "SELECT DISTINCT TOP 2 a FROM T ORDER BY b"
                                                          << "not one of the columns" << 17;
    QTest::newRow("top by a position past the list") << "SELECT TOP 2 a FROM T ORDER BY 3"
                                                     << "names no column" << 8;
    QTest::newRow("top by the position of *") << "SELECT TOP 2 * FROM T ORDER BY 1"
                                              << "names no column" << 8;
    QTest::newRow("top of a part of a row") << "SELECT TOP 2.5 a FROM T"
                                            << "whole number" << 8;
    QTest::newRow("user function") << "SELECT a, MyVbaFunc(a) FROM T"
                                   << "MyVbaFunc" << 11;
    QTest::newRow("unknown aggregate") << "SELECT First(a) FROM T"
                                       << "First" << 8;
    QTest::newRow("form reference") << "SELECT a FROM T WHERE a = Forms!F!x"
                                    << "form" << 32;
    QTest::newRow("integer division") << "SELECT a \\ 2 FROM T"
                                      << "integer division" << 10;
    QTest::newRow("bad date") << "SELECT * FROM T WHERE d = #31/31/2000#"
                              << "no date" << 27;
    QTest::newRow("a text that is no date") << "SELECT * FROM T WHERE d = #soon#"
                                            << "no date" << 27;
    QTest::newRow("a day past the month's end") << "SELECT * FROM T WHERE d = #2/30/2021#"
                                                << "no date" << 27;
    QTest::newRow("open bracket") << "SELECT [a FROM T"
                                  << "not closed" << 8;
    QTest::newRow("two statements") << "SELECT 1; SELECT 2"
                                    << "one statement" << 11;
}

void tst_accesssql::refused()
{
    QFETCH(QString, access);
    QFETCH(QString, what);
    QFETCH(int, at);
    try {
        translateAccessSql(access.toStdString());
        QFAIL("translated");
    } catch (const ado::sql::UntranslatableSql& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(what), e.what());
        QCOMPARE(int(e.at), at);
    }
}

void tst_accesssql::functions_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("result");
    // In SQLite's own SQL: empty for the same result, else what the refusal names.
    QTest::addColumn<QString>("plain");
    QTest::newRow("Left Right Mid on characters")
        << "Left('Émile', 2) & '|' & Right('Émile', 3) & '|' & Mid('Émile', 2, 3) & '|' & Mid('abc', 5)"
        << "Ém|ile|mil|" << QString();
    QTest::newRow("Len InStr")
        << "Len('Émile') & ',' & InStr('Hello', 'L') & ',' & InStr(4, 'Hello', 'l') & ',' & InStr('a', 'z')"
        << "5,3,4,0" << QString();
    QTest::newRow("UCase LCase Trim")
        << "UCase('émile') & '|' & LCase('ÉMILE') & '|' & Trim('  a b  ') & '|' & LTrim(' a ') & '|' & RTrim(' a ')"
        << "ÉMILE|émile|a b|a | a"
        << "UCase";
    QTest::newRow("concatenation with Null") << "'a' & Null & 'b'"
                                             << "ab" << QString();
    QTest::newRow("IIf Nz Switch") << "IIf(1 > 2, 'yes', 'no') & Nz(Null, 'none') & Switch(1 = 2, 'x', 2 = 2, 'y')"
                                   << "nononey" << QString();
    QTest::newRow("Round half to even")
        << "Round(2.5) & ',' & Round(3.5) & ',' & Round(-2.5) & ',' & Round(0.125, 2) & ',' & Round(0.375, 2)"
        << "2.0,4.0,-2.0,0.12,0.38" << QString();
    QTest::newRow("CLng CInt banker's") << "CLng(2.5) & ',' & CInt(3.5) & ',' & CLng('12')"
                                        << "2,4,12" << QString();
    QTest::newRow("Int Fix Val Str")
        << "Int(-2.5) & ',' & Fix(-2.5) & ',' & Val('  12.5abc') & ',' & Str(7) & ',' & Str(-7)"
        << "-3.0,-2.0,12.5, 7,-7" << QString();
    QTest::newRow("date parts")
        << "Year(#9/21/1974 1:05 PM#) & '-' & Month(#9/21/1974#) & '-' & Day(#9/21/1974#) & ' ' & Hour(#9/21/1974 1:05 "
           "PM#) & ':' & Minute(#1:05 PM#) & ' ' & Weekday(#9/21/1974#)"
        << "1974-9-21 13:5 7" << QString();
    QTest::newRow("DateSerial carries")
        << "DateSerial(2020, 13, 1) & '|' & DateSerial(2021, 3, 0) & '|' & DateSerial(74, 9, 21)"
        << "2021-01-01 00:00:00|2021-02-28 00:00:00|1974-09-21 00:00:00" << QString();
    QTest::newRow("DateAdd")
        << "DateAdd('m', 1, #1/31/2021#) & '|' & DateAdd('yyyy', -1, #2/29/2020#) & '|' & DateAdd('h', 25, #9/21/1974#)"
        << "2021-02-28 00:00:00|2019-02-28 00:00:00|1974-09-22 01:00:00" << QString();
    QTest::newRow("DateDiff")
        << "DateDiff('d', #9/21/1974#, #9/21/1975#) & ',' & DateDiff('m', #1/31/2021#, #2/1/2021#) & ',' & "
           "DateDiff('yyyy', #12/31/2020#, #1/1/2021#) & ',' & DateDiff('ww', #1/2/2021#, #1/3/2021#)"
        << "365,1,1,1" << QString();
    QTest::newRow("DatePart")
        << "DatePart('q', #9/21/1974#) & ',' & DatePart('y', #2/1/2021#) & ',' & DatePart('ww', #1/3/2021#)"
        << "3,32,2" << QString();
    QTest::newRow("Format")
        << "Format(#9/21/1974 1:05 PM#, 'yyyy-mm-dd hh:nn') & '|' & Format(1234.5, '#,##0.00') & '|' & Format(0.256, "
           "'Percent') & '|' & Format(#9/21/1974#, 'Long Date') & '|' & Format(-1, 'Yes/No')"
        << "1974-09-21 13:05|1,234.50|25.60%|Saturday, September 21, 1974|Yes"
        << "Format";
    QTest::newRow("Like patterns") << "('Brown' Like 'b*') & ('Bob' Like 'B?b') & ('B7' Like 'B#') & ('Cat' Like "
                                      "'[a-c]*') & ('Dog' Like '[!a-c]*') & ('Bob' Like 'B#b')"
                                   << "111110" << QString();
    QTest::newRow("Null & Null is Null") << "Null & Null"
                                         << "<null>" << QString();
    QTest::newRow("Trim TRIM spaces only, Replace, Right")
        << "Trim(' a ') & LTrim(' b') & RTrim('c ') & Replace('aXbX', 'X', 'y') & '|' & Right('abc', 0) & '|' & "
           "Right('abc', 5)"
        << "abcayby||abc" << QString();
    QTest::newRow("Round and its cousins, halves to even")
        << "Round(-3.5) & ',' & Round(2.625, 2) & ',' & Round(1.005, 2) & ',' & CCur(1.03125) & ',' & CCur(1.09375) & "
           "',' & CInt(-2.5) & ',' & Round(7)"
        << "-4.0,2.62,1.0,1.0312,1.0938,-2,7" << QString();
    QTest::newRow("Int Fix of whole numbers") << "Int(7) & ',' & Fix(-7) & ',' & Int(-0.5) & ',' & Fix(0.5)"
                                              << "7,-7,-1.0,0.0" << QString();
    QTest::newRow("DateAdd at month ends and by weeks")
        << "DateAdd('q', 1, #11/30/2020 6:30 PM#) & '|' & DateAdd('ww', -1, #1/3/2021#) & '|' & DateAdd('n', 90, "
           "#12/31/2020 11:00 PM#)"
        << "2021-02-28 18:30:00|2020-12-27 00:00:00|2021-01-01 00:30:00" << QString();
    QTest::newRow("DateDiff by the clock")
        << "DateDiff('h', #1/1/2021 11:59 PM#, #1/2/2021 12:01 AM#) & ',' & DateDiff('n', #1/1/2021 10:00 AM#, "
           "#1/1/2021 9:00 AM#) & ',' & DateDiff('s', #1/1/2021#, #1/2/2021#) & ',' & DateDiff('q', #12/31/2020#, "
           "#1/1/2021#)"
        << "1,-60,86400,1" << QString();
    QTest::newRow("Like classes and letters beyond ASCII")
        << "('émile' Like 'É*') & ('x-y' Like '*[-]*') & ('a]' Like 'a[]]') & ('Q' Like '[!a-z]') & ('7' Like "
           "'[!a-z]') & ('*' Like '[*]') & ('ab' Like '[A-B][A-B]')"
        << "1110111" << QString();
    QTest::newRow("Like with a range beyond ASCII") << "'é' Like '[à-ÿ]'"
                                                    << "1"
                                                    << "range";
    QTest::newRow("InStr of a column") << "(SELECT InStr(First, Last) FROM People WHERE ID = 1)"
                                       << "0"
                                       << "InStr";
    QTest::newRow("CDate") << "CDate('9/21/1974')"
                           << "1974-09-21 00:00:00"
                           << "CDate";
    QTest::newRow("on a table") << "(SELECT First & ' ' & Nz(Last, '?') FROM People WHERE ID = 2)"
                                << "Émile ?" << QString();
    QTest::newRow("dates of a table") << "(SELECT Count(*) FROM People WHERE Born < #1/1/1900# AND Active = True)"
                                      << "1" << QString();
}

void tst_accesssql::functions()
{
    QFETCH(QString, expression);
    QFETCH(QString, result);
    QFETCH(QString, plain);
    ado::Connection cnn;
    cnn.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path);
    ado::sql::QueryEngine engine(cnn);
    ado::sql::TranslatedSql t;
    try {
        t = translateAccessSql(("SELECT " + expression).toStdString());
    } catch (const ado::sql::UntranslatableSql& e) {
        QFAIL(e.what());
    }
    auto q = engine.prepare(t.sql);
    QVERIFY(q.step());
    QCOMPARE(textOf(q.value(0)), result);

    // The same in SQLite's own SQL, over the file's export, or refused naming what.
    try {
        const std::string sql = translateAccessSql(("SELECT " + expression).toStdString(), SqlTarget::Plain).sql;
        QVERIFY2(plain.isEmpty(), ("translated: " + sql).c_str());
        QCOMPARE(plainValue(plainPath, sql), result);
    } catch (const ado::sql::UntranslatableSql& e) {
        QVERIFY2(!plain.isEmpty() && QString::fromUtf8(e.what()).contains(plain), e.what());
    }
}

void tst_accesssql::plainTranslation_data()
{
    QTest::addColumn<QString>("access");
    QTest::addColumn<QString>("sqlite");
    QTest::newRow("concatenation") << "SELECT a & ' ' & b FROM T"
                                   << "SELECT (CASE WHEN a IS NULL AND ' ' IS NULL AND b IS NULL THEN NULL ELSE "
                                      "coalesce(a, '') || coalesce(' ', '') || coalesce(b, '') END) FROM T";
    QTest::newRow("like") << "SELECT * FROM T WHERE a Like 'B?#*' AND b NOT LIKE '[!a-c]'"
                          << "SELECT * FROM T WHERE a GLOB '[Bb]?[0-9]*' AND b NOT GLOB '[^A-Ca-c]'";
    QTest::newRow("calls inside calls and &") << "SELECT IIf(Left(a & b, 1) = 'x', Nz(c), Mid(d, 2)) FROM T"
                                              << "SELECT (CASE WHEN (substr((CASE WHEN a IS NULL AND b IS NULL THEN "
                                                 "NULL ELSE coalesce(a, '') || coalesce(b, '') END), 1, 1) = 'x') "
                                                 "THEN ifnull(c, '') ELSE substr(d, 2) END) FROM T";
    QTest::newRow("top by a key that joins texts")
        << "SELECT TOP 1 a & b AS n FROM T ORDER BY n"
        << "SELECT (CASE WHEN a IS NULL AND b IS NULL THEN NULL ELSE coalesce(a, '') || coalesce(b, '') END) AS n FROM "
           "T ORDER BY n LIMIT (SELECT count(*) FROM (SELECT rank() OVER (ORDER BY \"top_key1\") AS r FROM (SELECT "
           "((CASE WHEN a IS NULL AND b IS NULL THEN NULL ELSE coalesce(a, '') || coalesce(b, '') END)) AS "
           "\"top_key1\", (CASE WHEN a IS NULL AND b IS NULL THEN NULL ELSE coalesce(a, '') || coalesce(b, '') END) "
           "AS n FROM T)) WHERE r <= 1)";
    QTest::newRow("aggregates as they are") << "SELECT Sum(a), Count(*) FROM T GROUP BY b"
                                            << "SELECT Sum(a), Count(*) FROM T GROUP BY b";
}

void tst_accesssql::plainTranslation()
{
    QFETCH(QString, access);
    QFETCH(QString, sqlite);
    QCOMPARE(QString::fromStdString(translateAccessSql(access.toStdString(), SqlTarget::Plain).sql), sqlite);
}

void tst_accesssql::plainRefused_data()
{
    QTest::addColumn<QString>("access");
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("at");
    QTest::newRow("LCase") << "SELECT LCase(a) FROM T"
                           << "LCase changes the case" << 8;
    QTest::newRow("Like over an expression") << "SELECT * FROM T WHERE a Like 'x' & b"
                                             << "Like with a pattern" << 25;
    QTest::newRow("Like with a parameter") << "SELECT * FROM T WHERE a Like [p]"
                                           << "Like with a pattern" << 25;
    QTest::newRow("Round's places from a column") << "SELECT Round(a, b) FROM T"
                                                  << "Round rounds half to even" << 8;
    QTest::newRow("DateAdd's interval from a column") << "SELECT DateAdd(i, 1, d) FROM T"
                                                      << "DateAdd needs its interval" << 8;
    QTest::newRow("DatePart with a first day") << "SELECT DatePart('ww', d, 2) FROM T"
                                               << "first day of the week" << 8;
    QTest::newRow("InStr of a text beyond ASCII") << "SELECT InStr(a, 'é') FROM T"
                                                  << "InStr ignores case" << 8;
    QTest::newRow("wrong number of values") << "SELECT Left(a) FROM T"
                                            << "Left takes 2 values, not 1" << 8;
    QTest::newRow("a pattern not closed") << "SELECT * FROM T WHERE a Like 'a[b'"
                                          << "not closed" << 30;
}

void tst_accesssql::plainRefused()
{
    QFETCH(QString, access);
    QFETCH(QString, what);
    QFETCH(int, at);
    try {
        const std::string sql = translateAccessSql(access.toStdString(), SqlTarget::Plain).sql;
        QFAIL(("translated: " + sql).c_str());
    } catch (const ado::sql::UntranslatableSql& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(what), e.what());
        QCOMPARE(int(e.at), at);
    }
}

void tst_accesssql::savedQueries()
{
    // A saved query as a view that another one uses, and a parameter bound by its declared name.
    ado::Connection cnn;
    cnn.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path);
    ado::sql::QueryEngine engine(cnn);
    engine.defineView("Active People", translateAccessSql("SELECT * FROM People WHERE Active = Yes").sql);
    const auto t =
        translateAccessSql("PARAMETERS [From] Long;\nSELECT First FROM [Active People] WHERE ID >= [From] ORDER BY ID");
    QCOMPARE(t.parameters, std::vector<std::string>{"From"});
    auto q = engine.prepare(t.sql);
    q.bind(ado::sql::parameterName("From"), "2");
    QStringList names;
    while (q.step())
        names << QString::fromUtf8(q.value(0).bytes.data(), qsizetype(q.value(0).bytes.size()));
    QCOMPARE(names, QStringList{"Bob"});
    // The same statement again with another value, once its run has ended; none while it runs.
    q.bind(ado::sql::parameterName("From"), "1");
    names.clear();
    while (q.step())
        names << QString::fromUtf8(q.value(0).bytes.data(), qsizetype(q.value(0).bytes.size()));
    QCOMPARE(names.size(), 2);
    q.bind(ado::sql::parameterName("From"), "1");
    QVERIFY(q.step());
    QVERIFY_THROWS_EXCEPTION(ado::Error, q.bind(ado::sql::parameterName("From"), "2"));
    // A view must read, as any statement.
    QVERIFY_THROWS_EXCEPTION(ado::Error, engine.defineView("x", "DELETE FROM People"));
}

void tst_accesssql::top_data()
{
    // Scores: a to h, teams x and y in turn, 10 9 9 8 7 7 5 5 points. The rows expected, their
    // columns joined by "|" (sorted: rows that tie come in no order).
    QTest::addColumn<QString>("access");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("ties with the last row")
        << "SELECT TOP 2 Points FROM Scores ORDER BY Points DESC" << QStringList{"10", "9", "9"};
    QTest::newRow("no tie past n") << "SELECT TOP 4 Points FROM Scores ORDER BY Points DESC"
                                   << QStringList{"10", "8", "9", "9"};
    QTest::newRow("without ORDER BY, n rows") << "SELECT TOP 3 ID FROM Scores" << QStringList{"1", "2", "3"};
    QTest::newRow("two keys") << "SELECT TOP 1 Who FROM Scores ORDER BY Team, Points - Points"
                              << QStringList{"a", "c", "e", "g"};
    QTest::newRow("a key naming a column's alias")
        << "SELECT TOP 2 Points * 2 AS Twice, Who FROM Scores ORDER BY Twice DESC"
        << QStringList{"18|b", "18|c", "20|a"};
    QTest::newRow("an alias over a column's name")
        << "SELECT TOP 1 ID AS Points FROM Scores ORDER BY Points" << QStringList{"1"};
    QTest::newRow("a key by position") << "SELECT TOP 2 Who, Points FROM Scores ORDER BY 2 DESC"
                                       << QStringList{"a|10", "b|9", "c|9"};
    QTest::newRow("distinct rows ranked")
        << "SELECT DISTINCT TOP 2 Points FROM Scores ORDER BY Points DESC" << QStringList{"10", "9"};
    QTest::newRow("groups ranked") << "SELECT TOP 1 Team FROM Scores GROUP BY Team ORDER BY Count(*)"
                                   << QStringList{"x", "y"};
    QTest::newRow("groups, having")
        << "SELECT TOP 1 Team, Count(*) FROM Scores WHERE Points < 10 GROUP BY Team HAVING Count(*) > 1 "
           "ORDER BY Count(*)"
        << QStringList{"x|3"};
    QTest::newRow("in a subquery") << "SELECT Who FROM Scores WHERE ID IN (SELECT TOP 1 ID FROM Scores ORDER BY "
                                      "Points) ORDER BY Who"
                                   << QStringList{"g", "h"};
    QTest::newRow("a parameter inside")
        << "PARAMETERS [Least] Long;\nSELECT TOP 2 Points FROM Scores WHERE Points >= [Least] ORDER BY Points"
        << QStringList{"8", "9", "9"};
    QTest::newRow("percent, ties") << "SELECT TOP 25 PERCENT Points FROM Scores ORDER BY Points DESC"
                                   << QStringList{"10", "9", "9"};
    QTest::newRow("percent, exactly a row")
        << "SELECT TOP 12.5 PERCENT Points FROM Scores ORDER BY Points DESC" << QStringList{"10"};
    QTest::newRow("percent, a part of a row counts whole")
        << "SELECT TOP 13 PERCENT Points FROM Scores ORDER BY Points DESC" << QStringList{"10", "9", "9"};
    QTest::newRow("percent, ties past the count") << "SELECT TOP 60 PERCENT Points FROM Scores ORDER BY Points DESC"
                                                  << QStringList{"10", "7", "7", "8", "9", "9"};
    QTest::newRow("percent without ORDER BY") << "SELECT TOP 10 PERCENT ID FROM Scores" << QStringList{"1"};
    QTest::newRow("percent of the distinct rows")
        << "SELECT DISTINCT TOP 40 PERCENT Points FROM Scores ORDER BY Points DESC" << QStringList{"10", "9"};
}

void tst_accesssql::top()
{
    QFETCH(QString, access);
    QFETCH(QStringList, rows);
    const std::string least = ado::sql::parameterName("Least");
    auto rowText = [](QStringList row) { return row.join('|'); };
    ado::Connection cnn;
    cnn.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path);
    ado::sql::QueryEngine engine(cnn);
    const auto t = translateAccessSql(access.toStdString());
    auto q = engine.prepare(t.sql);
    if (!t.parameters.empty())
        q.bind(least, int64_t(8));
    QStringList got;
    while (q.step()) {
        QStringList row;
        for (int i = 0; i < q.columnCount(); ++i)
            row << textOf(q.value(i));
        got << rowText(row);
    }
    got.sort();
    QCOMPARE(got, rows);

    // The same in SQLite's own SQL over the export.
    const std::string sql = translateAccessSql(access.toStdString(), SqlTarget::Plain).sql;
    sqlite3* db = nullptr;
    sqlite3_open_v2(plainPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    QVERIFY2(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK, sqlite3_errmsg(db));
    if (const int p = sqlite3_bind_parameter_index(st, least.c_str()))
        sqlite3_bind_int64(st, p, 8);
    got.clear();
    while (sqlite3_step(st) == SQLITE_ROW) {
        QStringList row;
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
        got << rowText(row);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    got.sort();
    QCOMPARE(got, rows);
}

void tst_accesssql::dependencyOrder_data()
{
    // Queries "name: what it reads, ..." (a name no query has is a table); the order expected, and
    // those in or behind a circle.
    QTest::addColumn<QStringList>("queries");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QStringList>("circular");
    QTest::newRow("a chain written backwards")
        << QStringList{"c: b, Tab", "b: A", "a: Tab"} << QStringList{"a", "b", "c"} << QStringList{};
    QTest::newRow("a diamond") << QStringList{"top: left, right", "left: base", "right: base", "base: Tab"}
                               << QStringList{"base", "left", "right", "top"} << QStringList{};
    QTest::newRow("a circle and one behind it") << QStringList{"x: y", "y: z", "z: x", "w: x", "free: Tab"}
                                                << QStringList{"free"} << QStringList{"x", "y", "z", "w"};
    QTest::newRow("itself") << QStringList{"s: s, Tab", "t: Tab"} << QStringList{"t"} << QStringList{"s"};
}

void tst_accesssql::dependencyOrder()
{
    QFETCH(QStringList, queries);
    QFETCH(QStringList, order);
    QFETCH(QStringList, circular);
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> reads;
    for (const QString& q : queries) {
        names.push_back(q.section(':', 0, 0).toStdString());
        reads.emplace_back();
        for (const QString& r : q.section(':', 1).split(',', Qt::SkipEmptyParts))
            reads.back().push_back(r.trimmed().toStdString());
    }
    std::vector<size_t> left;
    QStringList got, gotCircular;
    for (size_t i : ado::sql::dependencyOrder(names, reads, &left))
        got << QString::fromStdString(names[i]);
    for (size_t i : left)
        gotCircular << QString::fromStdString(names[i]);
    gotCircular.sort();
    circular.sort();
    QCOMPARE(got, order);
    QCOMPARE(gotCircular, circular);
}

QTEST_GUILESS_MAIN(tst_accesssql)
#include "tst_accesssql.moc"
