// SPDX-License-Identifier: MIT
// jetcat --dump into real servers: Debian's PostgreSQL and MariaDB, started by the test on Unix
// sockets in temporary folders, load the scripts with their own clients as a user would (psql -v
// ON_ERROR_STOP=1, mysql), and every value is read back: each kind with the hardest values of the
// fixture writer, names built to break out of their quoting, MySQL's wide rows, long names and
// accent-sensitive keys, what a server cannot hold (said, exit 3), and the shared corpus against the
// independent reader's dumps (rows, values, keys, the items of complex columns).
//
// Skips (exit 77) when a server's programs are not installed.
#include "support/CorpusComplex.h"
#include "support/JetcatRun.h"
#include "support/JetWriter.h"
#include "support/SqlServers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

Q_DECLARE_METATYPE(jetwriter::Value)

using jetwriter::Kind;

namespace {

using jetcat_test::Run;
using jetcat_test::run;
const QString corpusDir = QStringLiteral(QUARVEL_CORPUS_DIR);

enum class Server { Postgres, Mariadb };
const char* dialectName(Server s) { return s == Server::Postgres ? "postgres" : "mysql"; }

// A value read back from a server as text: its kind says how to compare it.
enum class Type { Bool, Whole, Decimal, Single, Double, Date, Text, Bytes, Guid, Skip };

Type typeOfExpected(const QString& t)
{
    if (t == "BOOLEAN")
        return Type::Bool;
    if (t == "BYTE" || t == "INT" || t == "LONG" || t == "BIG_INT")
        return Type::Whole;
    if (t == "MONEY" || t == "NUMERIC")
        return Type::Decimal;
    if (t == "FLOAT")
        return Type::Single;
    if (t == "DOUBLE")
        return Type::Double;
    if (t == "SHORT_DATE_TIME" || t == "EXT_DATE_TIME")
        return Type::Date;
    if (t == "TEXT" || t == "MEMO")
        return Type::Text;
    if (t == "BINARY" || t == "OLE")
        return Type::Bytes;
    if (t == "GUID")
        return Type::Guid;
    return Type::Skip; // complex columns: their child tables are checked apart
}

Type typeOfKind(Kind k)
{
    switch (k) {
    case Kind::YesNo: return Type::Bool;
    case Kind::Byte:
    case Kind::Integer:
    case Kind::Long: return Type::Whole;
    case Kind::Currency:
    case Kind::Decimal: return Type::Decimal;
    case Kind::Single: return Type::Single;
    case Kind::Double: return Type::Double;
    case Kind::DateTime: return Type::Date;
    case Kind::Text:
    case Kind::Memo: return Type::Text;
    case Kind::Binary:
    case Kind::Ole: return Type::Bytes;
    case Kind::Guid: return Type::Guid;
    }
    return Type::Skip;
}

// "12.3400" and "12.34" are the same value; so are "-0.0" and "0".
QString trimDecimal(QString s)
{
    const bool neg = s.startsWith('-');
    if (neg || s.startsWith('+'))
        s.remove(0, 1);
    if (s.contains('.')) {
        while (s.endsWith('0'))
            s.chop(1);
        if (s.endsWith('.'))
            s.chop(1);
    }
    while (s.size() > 1 && s.startsWith('0') && s[1] != '.')
        s.remove(0, 1);
    if (s.isEmpty() || s == "0")
        return "0";
    return (neg ? "-" : "") + s;
}

// Seconds of "YYYY-MM-DD[T ]HH:MM[:SS[.fraction]]" since 0001-01-01, and its microseconds.
bool dateParts(const QString& s, qint64& seconds, qint64& micros)
{
    static const QRegularExpression iso(
        QStringLiteral(R"(^(\d{4})-(\d\d)-(\d\d)[T ](\d\d):(\d\d)(?::(\d\d)(?:\.(\d{1,9}))?)?$)"));
    const QRegularExpressionMatch m = iso.match(s);
    if (!m.hasMatch())
        return false;
    const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!day.isValid())
        return false;
    seconds = (day.toJulianDay() - QDate(1, 1, 1).toJulianDay()) * 86400 + m.captured(4).toInt() * 3600 +
        m.captured(5).toInt() * 60 + m.captured(6).toInt();
    micros = (m.captured(7) + QStringLiteral("000000")).left(6).toLongLong();
    return true;
}

// Empty when the text a server gave (null: a Null) is the expected value; else what differs.
QString compareValue(Type t, const QJsonValue& got, const QJsonValue& want)
{
    const auto show = [](const QJsonValue& v) {
        return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).left(300);
    };
    const QString mismatch = "expected " + show(want) + ", got " + show(got);
    if (t == Type::Skip)
        return {};
    if (want.isNull())
        return got.isNull() ? QString() : mismatch;
    if (got.isNull() || !got.isString())
        return mismatch;
    const QString g = got.toString();
    bool ok = false;
    switch (t) {
    case Type::Bool: {
        const bool b = want.isBool() ? want.toBool() : want.toString() == "true";
        ok = (b && (g == "t" || g == "true" || g == "1")) || (!b && (g == "f" || g == "false" || g == "0"));
        break;
    }
    case Type::Whole: ok = g.toLongLong(&ok) == want.toString().toLongLong() && ok; break;
    case Type::Decimal: ok = trimDecimal(g) == trimDecimal(want.toString()); break;
    case Type::Single: ok = float(g.toDouble()) == float(want.toString().toDouble()); break;
    case Type::Double: {
        // Bit for bit (the text of either side reads back to the same double).
        const double a = g.toDouble(&ok), b = want.toString().toDouble();
        ok = ok && (a == b || (std::isnan(a) && std::isnan(b))) && std::signbit(a) == std::signbit(b);
        break;
    }
    case Type::Date: {
        qint64 s1 = 0, s2 = 0, m1 = 0, m2 = 0;
        ok = dateParts(g, s1, m1) && dateParts(want.toString(), s2, m2) && s1 == s2 && m1 == m2;
        break;
    }
    case Type::Text: {
        // The independent reader shows a character it could not decode as U+FFFD.
        const QList<uint> w32 = want.toString().toUcs4(), g32 = g.toUcs4();
        ok = w32.size() == g32.size();
        for (qsizetype i = 0; ok && i < w32.size(); ++i)
            ok = w32[i] == g32[i] || (w32[i] == 0xFFFD && g32[i] >= 0x80);
        break;
    }
    case Type::Bytes: {
        QString w = want.toString();
        if (w.startsWith("0x"))
            w.remove(0, 2);
        ok = g.toLower() == w.toLower();
        break;
    }
    case Type::Guid: {
        const auto bare = [](QString s) { return s.remove('{').remove('}').toUpper(); };
        ok = bare(g) == bare(want.toString());
        break;
    }
    case Type::Skip: ok = true; break;
    }
    return ok ? QString() : mismatch;
}

QString pgName(const QString& n) { return "\"" + QString(n).replace("\"", "\"\"") + "\""; }
QString myName(const QString& n) { return "`" + QString(n).replace("`", "``") + "`"; }

// The query that gives each row as a JSON array of texts.
QString selectAsJson(Server s, const QString& table, const QStringList& columns, const QList<Type>& types,
                     const QString& orderBy = {})
{
    QStringList e;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QString c = s == Server::Postgres ? pgName(columns[i]) : myName(columns[i]);
        if (s == Server::Postgres)
            e << (types[i] == Type::Bytes ? "encode(" + c + ", 'hex')" : c + "::text");
        else if (types[i] == Type::Bytes)
            e << "LOWER(HEX(" + c + "))";
        else if (types[i] == Type::Single)
            e << "CAST(CAST(" + c + " AS DOUBLE) AS CHAR)";
        else
            e << "CAST(" + c + " AS CHAR)";
    }
    const QString order = orderBy.isEmpty() ? QString() : " ORDER BY " + orderBy;
    if (s == Server::Postgres)
        return "SELECT json_build_array(" + e.join(", ") + ")::text FROM " + pgName(table) + order;
    return "SELECT JSON_ARRAY(" + e.join(", ") + ") FROM " + myName(table) + order;
}

QList<QJsonArray> jsonRows(const QByteArray& out, QString* error)
{
    QList<QJsonArray> rows;
    for (const QByteArray& line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError e;
        const QJsonDocument d = QJsonDocument::fromJson(line, &e);
        if (e.error != QJsonParseError::NoError || !d.isArray()) {
            *error = "not a JSON row: " + QString::fromUtf8(line.left(200));
            return {};
        }
        rows << d.array();
    }
    return rows;
}

QList<QJsonValue> parseLines(const QByteArray& data)
{
    QList<QJsonValue> out;
    for (const QByteArray& line : data.split('\n'))
        if (!line.isEmpty()) {
            const QJsonDocument d = QJsonDocument::fromJson(line);
            out << (d.isArray() ? QJsonValue(d.array()) : QJsonValue(d.object()));
        }
    return out;
}

QString databaseName(const QString& file)
{
    return "c_" + QFileInfo(file).fileName().toLower().replace(QRegularExpression("[^a-z0-9]"), "_");
}

} // namespace

class DumpServersTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void kinds_data();
    void kinds();
    void namesStayNames_data();
    void namesStayNames();
    void mysqlTakesWideRowsLongNamesAndAccents();
    void whatCannotGoOver_data();
    void whatCannotGoOver();
    void corpus_data();
    void corpus();
    void corpusComplexColumns_data();
    void corpusComplexColumns();

public:
    sqlservers::Postgres pg;
    sqlservers::Mariadb my;

private:
    // The file dumped and loaded into a new database of the server; empty when it loaded.
    QString loadInto(Server s, const QString& file, const QString& db, Run* dump = nullptr);
    sqlservers::Result query(Server s, const QString& db, const QString& sql)
    {
        return s == Server::Postgres ? pg.query(db, sql) : my.query(db, sql);
    }
    QString path(const QString& name) const { return tmp.filePath(name); }
    QTemporaryDir tmp;
    QString kindsFile;
    int databases = 0;
    struct KindCase {
        QString column;
        Kind kind;
        QJsonValue expected; // as the server gives it back
    };
    QList<KindCase> kindCases;
};

QString DumpServersTest::loadInto(Server s, const QString& file, const QString& db, Run* dumped)
{
    const Run dump = run({"--dump", file, dialectName(s)});
    if (dumped)
        *dumped = dump;
    if (dump.crashed || (dump.exitCode != 0 && dump.exitCode != 3))
        return "jetcat --dump failed: " + QString::fromUtf8(dump.err);
    const bool made = s == Server::Postgres ? pg.createDatabase(db) : my.createDatabase(db);
    if (!made)
        return "could not make the database " + db;
    const sqlservers::Result r = s == Server::Postgres ? pg.load(db, dump.out) : my.load(db, dump.out);
    if (r.exitCode != 0)
        return QString(dialectName(s)) + " did not load the script: " + QString::fromUtf8(r.err.left(3000));
    return {};
}

void DumpServersTest::initTestCase()
{
    QVERIFY(tmp.isValid());
    QVERIFY2(pg.start(), qPrintable(pg.error()));
    QVERIFY2(my.start(), qPrintable(my.error()));

    // One column a case, in the first row; the second row is all Null.
    using V = jetwriter::Value;
    struct Case {
        const char* column;
        Kind kind;
        int length;
        V value;
        QJsonValue expected;
    };
    const float single = 0.1f;
    const std::string nasty = "O'Brien \\ \"q\" `b` ;-- \\. \x1a end";
    const std::vector<Case> cases = {
        {"long", Kind::Long, 0, -2147483647 - 1, "-2147483648"},
        {"integer", Kind::Integer, 0, -7, "-7"},
        {"byte", Kind::Byte, 0, 255, "255"},
        {"yes", Kind::YesNo, 0, true, true},
        {"no", Kind::YesNo, 0, false, false},
        {"currency", Kind::Currency, 0, V::money(-12345), "-1.2345"},
        {"currency, most", Kind::Currency, 0, "922337203685477.5807", "922337203685477.5807"},
        {"currency, least", Kind::Currency, 0, "-922337203685477.5808", "-922337203685477.5808"},
        {"single", Kind::Single, 0, double(single), QString::number(double(single), 'g', 17)},
        {"single, most", Kind::Single, 0, double(std::numeric_limits<float>::max()), "3.4028234663852886e38"},
        {"double", Kind::Double, 0, 727.5636800328681, "727.5636800328681"},
        {"double, huge", Kind::Double, 0, 1e300, "1e300"},
        {"double, least subnormal", Kind::Double, 0, 5e-324, "5e-324"},
        {"double, a third", Kind::Double, 0, 1.0 / 3, "0.3333333333333333"},
        {"date", Kind::DateTime, 0, V::date(1974, 9, 21, 13, 5), "1974-09-21 13:05:00"},
        {"date before 1899", Kind::DateTime, 0, V::date(1880, 1, 4, 6), "1880-01-04 06:00:00"},
        {"date, year 100", Kind::DateTime, 0, V::date(100, 1, 1), "0100-01-01 00:00:00"},
        {"date, last second", Kind::DateTime, 0, V::date(9999, 12, 31, 23, 59, 59), "9999-12-31 23:59:59"},
        {"text, quotes", Kind::Text, 100, nasty, QString::fromStdString(nasty)},
        {"text, lines and tabs", Kind::Text, 100, "a\tb\nc\r\nd\r", "a\tb\nc\r\nd\r"},
        {"text, copy's end", Kind::Text, 10, "\\.", "\\."},
        {"text, beyond the BMP", Kind::Text, 20, "Z\u00fcrich \u6771\u4eac \U0001F600",
         QString::fromUtf8("Z\u00fcrich \u6771\u4eac \U0001F600")},
        {"text, empty", Kind::Text, 10, "", ""},
        {"memo", Kind::Memo, 0, V::repeat("ab\\'", 30000), QString("ab\\'").repeated(30000)},
        {"binary", Kind::Binary, 8, V::bytes(std::string("\x00\x01\xff\x5c\x27\x0a", 6)), "0001ff5c270a"},
        {"binary, empty", Kind::Binary, 8, V::bytes(std::string()), ""},
        {"ole", Kind::Ole, 0, V::bytes(std::string(3000, '\\')), QString("5c").repeated(3000)},
        {"guid", Kind::Guid, 0, "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
    };
    jetwriter::Database db;
    auto& t = db.table("Kinds");
    t.column("ID", Kind::Long);
    t.index({"PrimaryKey", {{"ID", true}}, true, true});
    jetwriter::Row first{1}, second{2};
    for (const Case& c : cases) {
        t.column(c.column, c.kind, c.length);
        first.push_back(c.value);
        second.push_back(nullptr);
        kindCases.push_back({c.column, c.kind, c.expected});
    }
    t.decimal("decimal, 28 digits", 28, 10);
    first.push_back("123456789012345678.1234567891");
    second.push_back(nullptr);
    kindCases.push_back({"decimal, 28 digits", Kind::Decimal, "123456789012345678.1234567891"});
    t.decimal("decimal, below one", 18, 4);
    first.push_back("-0.0001");
    second.push_back(nullptr);
    kindCases.push_back({"decimal, below one", Kind::Decimal, "-0.0001"});
    t.row(first);
    t.row(second);
    kindsFile = path("kinds.mdb");
    db.write(kindsFile.toStdString());
}

void DumpServersTest::kinds_data()
{
    QTest::addColumn<int>("server");
    QTest::addColumn<QString>("column");
    for (Server s : {Server::Postgres, Server::Mariadb})
        for (const KindCase& c : kindCases)
            QTest::newRow(qPrintable(QString(dialectName(s)) + ": " + c.column)) << int(s) << c.column;
}

void DumpServersTest::kinds()
{
    QFETCH(int, server);
    QFETCH(QString, column);
    const Server s = Server(server);
    const QString db = QStringLiteral("kinds");
    static bool loaded[2] = {false, false};
    if (!loaded[server]) {
        Run dump;
        const QString failed = loadInto(s, kindsFile, db, &dump);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QCOMPARE(dump.exitCode, 0);
        QVERIFY2(dump.err.isEmpty(), dump.err.constData());
        loaded[server] = true;
    }
    const auto c =
        std::find_if(kindCases.begin(), kindCases.end(), [&](const KindCase& k) { return k.column == column; });
    const Type t = typeOfKind(c->kind);
    const sqlservers::Result r =
        query(s, db, selectAsJson(s, "Kinds", {column}, {t}, s == Server::Postgres ? "\"ID\"" : "`ID`"));
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QString error;
    const QList<QJsonArray> rows = jsonRows(r.out, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(rows.size(), 2);
    const QString first = compareValue(t, rows[0][0], c->expected);
    QVERIFY2(first.isEmpty(), qPrintable(first));
    if (c->kind == Kind::YesNo)
        QCOMPARE(rows[1][0].toString(), QString(s == Server::Postgres ? "false" : "0")); // Access keeps no Null
    else
        QVERIFY2(rows[1][0].isNull(), "a Null stays Null");
}

// Names are outside input: whatever they hold, they name a table or a column and do nothing else.
void DumpServersTest::namesStayNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("keyword") << "select";
    QTest::newRow("quotes") << "say \"hi\" 'there' `you`";
    QTest::newRow("statement") << "x\"); DROP TABLE \"t\"; --";
    QTest::newRow("backquote statement") << "x`); DROP TABLE `t`; --";
    QTest::newRow("backslashes") << "a\\b\\";
    QTest::newRow("accents, 64 characters") << QString("\u00e9").repeated(64);
}

void DumpServersTest::namesStayNames()
{
    QFETCH(QString, name);
    const QString file = path("names.mdb");
    {
        jetwriter::Database db;
        auto& t = db.table(name.toStdString());
        t.column(name.toStdString(), Kind::Text, 20).column("ID", Kind::Long);
        t.index({name.toStdString(), {{name.toStdString(), true}}, false, true});
        t.row({"kept", 1});
        db.write(file.toStdString());
    }
    for (Server s : {Server::Postgres, Server::Mariadb}) {
        const QString db = "names" + QString::number(++databases);
        Run dump;
        const QString failed = loadInto(s, file, db, &dump);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QCOMPARE(dump.exitCode, 0);
        // The one table, whose name the server keeps (PostgreSQL cuts a name past 63 bytes: the dump
        // says what it became).
        const sqlservers::Result tables = query(
            s, db,
            s == Server::Postgres ? "SELECT table_name FROM information_schema.tables WHERE table_schema = 'public'"
                                  : "SELECT table_name FROM information_schema.tables WHERE table_schema = DATABASE()");
        QVERIFY2(tables.exitCode == 0, tables.err.constData());
        const QStringList names = QString::fromUtf8(tables.out).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(names.size(), 1);
        if (name.toUtf8().size() <= 63 || s == Server::Mariadb)
            QCOMPARE(names[0], name);
        else
            QVERIFY2(dump.out.contains("is named '" + names[0].toUtf8() + "' in PostgreSQL"),
                     dump.out.left(2000).constData());
        const QString column = name.toUtf8().size() <= 63 || s == Server::Mariadb ? name : names[0];
        const sqlservers::Result r = query(s, db, selectAsJson(s, names[0], {column}, {Type::Text}));
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QCOMPARE(QString::fromUtf8(r.out).trimmed(), QStringLiteral("[\"kept\"]"));
    }
}

// MySQL: a row too wide for InnoDB gets TEXT for its widest texts; an index name past 64
// characters is cut; keys that differ only by an accent stay apart, and case does not count.
void DumpServersTest::mysqlTakesWideRowsLongNamesAndAccents()
{
    const QString file = path("wide.mdb");
    {
        jetwriter::Database db;
        auto& narrow = db.table("Narrow texts");
        jetwriter::Row r1, r2;
        for (int i = 0; i < 89; ++i) {
            narrow.column("c" + std::to_string(i), Kind::Text, 50);
            r1.push_back(std::string(20, char('a' + i % 26))); // a row of Jet fits a 4 KB page
            r2.push_back(nullptr);
        }
        narrow.row(r1).row(r2);
        auto& wide = db.table("Wide texts");
        jetwriter::Row w;
        for (int i = 0; i < 70; ++i) {
            wide.column("w" + std::to_string(i), Kind::Text, 255);
            w.push_back(std::string(20, char('A' + i % 26)));
        }
        wide.row(w);
        const std::string longName = std::string(64, 'n');
        auto& named = db.table("T");
        named.column(longName, Kind::Long).column("Name", Kind::Text, 20);
        named.index({"PrimaryKey", {{"Name", true}}, true, true});
        named.index({longName, {{longName, true}}, false, true});
        named.row({1, "Muller"}).row({2, "M\u00fcller"}).row({3, "Mueller"});
        db.write(file.toStdString());
    }
    const QString db = QStringLiteral("wide");
    Run dump;
    const QString failed = loadInto(Server::Mariadb, file, db, &dump);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QCOMPARE(dump.exitCode, 0);
    QVERIFY2(dump.out.contains("InnoDB's limits"), "the script says why columns are TEXT");

    QStringList cols;
    QList<Type> types;
    for (int i = 0; i < 89; ++i)
        cols << "c" + QString::number(i), types << Type::Text;
    sqlservers::Result r = my.query(db, selectAsJson(Server::Mariadb, "Narrow texts", cols, types, "`c0` IS NULL"));
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QString error;
    QList<QJsonArray> rows = jsonRows(r.out, &error);
    QCOMPARE(rows.size(), 2);
    for (int i = 0; i < 89; ++i)
        QCOMPARE(rows[0][i].toString(), QString(20, QChar('a' + i % 26)));
    cols.clear();
    types.clear();
    for (int i = 0; i < 70; ++i)
        cols << "w" + QString::number(i), types << Type::Text;
    r = my.query(db, selectAsJson(Server::Mariadb, "Wide texts", cols, types));
    rows = jsonRows(r.out, &error);
    QCOMPARE(rows.size(), 1);
    for (int i = 0; i < 70; ++i)
        QCOMPARE(rows[0][i].toString(), QString(20, QChar('A' + i % 26)));

    // Three keys, as Access keeps them; a comparison without regard to case but with accents.
    r = my.query(db, "SELECT count(*) FROM T");
    QCOMPARE(r.out.trimmed(), QByteArray("3"));
    r = my.query(db, "SELECT Name FROM T WHERE Name = 'MULLER'");
    QCOMPARE(r.out.trimmed(), QByteArray("Muller"));
    r = my.query(db,
                 "SELECT count(*) FROM information_schema.statistics WHERE table_schema = DATABASE() AND "
                 "table_name = 'T' AND NOT non_unique AND index_name <> 'PRIMARY'");
    QCOMPARE(r.out.trimmed(), QByteArray("1")); // the unique index of the long name, its name cut
}

void DumpServersTest::whatCannotGoOver_data()
{
    QTest::addColumn<int>("server");
    QTest::addColumn<int>("kind");
    QTest::addColumn<jetwriter::Value>("value");
    QTest::addColumn<QJsonValue>("stored");
    QTest::addColumn<QString>("said");
    QTest::newRow("postgres: U+0000 in a text")
        << int(Server::Postgres) << int(Kind::Text) << jetwriter::Value(std::string("a\0b", 3)) << QJsonValue("ab")
        << "held U+0000, which PostgreSQL cannot hold";
    QTest::newRow("mysql: U+0000 in a text goes over")
        << int(Server::Mariadb) << int(Kind::Text) << jetwriter::Value(std::string("a\0b", 3))
        << QJsonValue(QString::fromUtf8("a\0b", 3)) << "";
    QTest::newRow("mysql: NaN") << int(Server::Mariadb) << int(Kind::Double)
                                << jetwriter::Value(std::numeric_limits<double>::quiet_NaN()) << QJsonValue()
                                << "is NaN, which MySQL cannot hold";
    QTest::newRow("mysql: infinity") << int(Server::Mariadb) << int(Kind::Double)
                                     << jetwriter::Value(std::numeric_limits<double>::infinity()) << QJsonValue()
                                     << "is infinite, which MySQL cannot hold";
    QTest::newRow("postgres: NaN goes over")
        << int(Server::Postgres) << int(Kind::Double) << jetwriter::Value(std::numeric_limits<double>::quiet_NaN())
        << QJsonValue("NaN") << "";
}

void DumpServersTest::whatCannotGoOver()
{
    QFETCH(int, server);
    QFETCH(int, kind);
    QFETCH(jetwriter::Value, value);
    QFETCH(QJsonValue, stored);
    QFETCH(QString, said);
    const QString file = path("over.mdb");
    {
        jetwriter::Database db;
        db.table("T").column("ID", Kind::Long).column("v", Kind(kind), 20).row({1, value});
        db.write(file.toStdString());
    }
    const Server s = Server(server);
    const QString db = "over" + QString::number(++databases);
    Run dump;
    const QString failed = loadInto(s, file, db, &dump);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    if (said.isEmpty()) {
        QCOMPARE(dump.exitCode, 0);
        QVERIFY2(dump.err.isEmpty(), dump.err.constData());
    } else {
        // Said on standard error and in the script, and the exit status says it.
        QCOMPARE(dump.exitCode, 3);
        QVERIFY2(dump.err.startsWith("jetcat: T: 1 value of the column 'v' (the first in row 1) ") &&
                     dump.err.contains(said.toUtf8()),
                 dump.err.constData());
        QVERIFY2(dump.out.contains("-- T: 1 value of the column 'v'"), "the script's comment");
    }
    const sqlservers::Result r = query(s, db, selectAsJson(s, "T", {"v"}, {Type::Text}));
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QString error;
    const QList<QJsonArray> rows = jsonRows(r.out, &error);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][0], stored);
}

void DumpServersTest::corpus_data()
{
    QTest::addColumn<int>("server");
    QTest::addColumn<QString>("file");
    const QStringList files = QDir(corpusDir).entryList({"*.mdb", "*.accdb"}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        QSKIP("the shared corpus is not there");
    for (Server s : {Server::Postgres, Server::Mariadb})
        for (const QString& f : files)
            QTest::newRow(qPrintable(QString(dialectName(s)) + ": " + f)) << int(s) << corpusDir + "/" + f;
}

// Every table: its rows and values as the independent reader saw them (rows matched as a set: a
// server need not give them in stored order), and its keys.
void DumpServersTest::corpus()
{
    QFETCH(int, server);
    QFETCH(QString, file);
    const Server s = Server(server);
    QFile f(file + ".expected.jsonl");
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QJsonValue> expected = parseLines(f.readAll());
    QVERIFY(!expected.isEmpty());
    const QString db = databaseName(file);
    Run dump;
    const QString failed = loadInto(s, file, db, &dump);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QVERIFY2(dump.exitCode == 0, dump.err.constData());

    QStringList complexColumns;
    for (qsizetype i = 1; i < expected.size(); ++i) {
        const QJsonObject head = expected[i].toObject();
        if (head.isEmpty())
            continue;
        QList<QJsonArray> wantRows;
        qsizetype j = i + 1;
        for (; j < expected.size() && expected[j].isArray(); ++j)
            wantRows << expected[j].toArray();
        i = j - 1;
        if (head.value("linked").toBool() || head.contains("error") || head.contains("rowsError"))
            continue;
        const QString table = head.value("table").toString();
        for (const QJsonValue& c : head.value("columns").toArray())
            if (c.toObject().value("type").toString() == "COMPLEX_TYPE")
                complexColumns << c.toObject().value("name").toString();
        QStringList columns;
        QList<Type> types;
        QList<qsizetype> shown;
        const QJsonArray cols = head.value("columns").toArray();
        for (qsizetype c = 0; c < cols.size(); ++c) {
            const Type t = typeOfExpected(cols[c].toObject().value("type").toString());
            if (t == Type::Skip)
                continue;
            columns << cols[c].toObject().value("name").toString();
            types << t;
            shown << c;
        }
        const sqlservers::Result r = query(s, db, selectAsJson(s, table, columns, types));
        QVERIFY2(r.exitCode == 0, qPrintable(table + ": " + QString::fromUtf8(r.err)));
        QString error;
        QList<QJsonArray> got = jsonRows(r.out, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(got.size() == wantRows.size(),
                 qPrintable(QString("%1: %2 rows, expected %3").arg(table).arg(got.size()).arg(wantRows.size())));
        // Each expected row finds a loaded row equal in every value.
        for (const QJsonArray& want : wantRows) {
            QString firstDifference;
            qsizetype found = -1;
            for (qsizetype g = 0; g < got.size() && found < 0; ++g) {
                QString diff;
                for (qsizetype c = 0; c < shown.size() && diff.isEmpty(); ++c)
                    diff = compareValue(types[c], got[g][c], want[shown[c]]);
                if (diff.isEmpty())
                    found = g;
                else if (firstDifference.isEmpty())
                    firstDifference = diff;
            }
            QVERIFY2(found >= 0,
                     qPrintable(table + ": no loaded row is " +
                                QString::fromUtf8(QJsonDocument(want).toJson(QJsonDocument::Compact)).left(300) + " (" +
                                firstDifference + ")"));
            got.removeAt(found);
        }
    }

    // The keys: the primary key and the unique indexes, and the relationships Access enforces.
    QFile k(file + ".expected-keys.jsonl");
    if (!k.open(QIODevice::ReadOnly))
        return;
    for (const QJsonValue& line : parseLines(k.readAll())) {
        const QJsonObject o = line.toObject();
        if (o.contains("index")) {
            if (!o.value("primary").toBool() && !o.value("unique").toBool())
                continue;
            QStringList cols;
            for (const QJsonValue& c : o.value("columns").toArray())
                cols << c.toArray().at(0).toString();
            // Access's unique index of a complex column is on its ids; the column holds its items'
            // text, which need not be unique, and the items have a table of their own.
            if (complexColumns.contains(cols.join(',')))
                continue;
            // The columns of the table's unique keys, each as "a,b".
            const QString table = o.value("table").toString();
            const QString sql = s == Server::Postgres
                ? "SELECT string_agg(a.attname, ',' ORDER BY k.n) FROM pg_index i "
                  "CROSS JOIN LATERAL unnest(i.indkey) WITH ORDINALITY AS k(attnum, n) "
                  "JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum "
                  "WHERE i.indrelid = '" +
                    pgName(table).replace("'", "''") + "'::regclass AND i.indisunique " +
                    (o.value("primary").toBool() ? "AND i.indisprimary " : "") + "GROUP BY i.indexrelid"
                : "SELECT GROUP_CONCAT(column_name ORDER BY seq_in_index) FROM information_schema.statistics "
                  "WHERE table_schema = DATABASE() AND table_name = '" +
                    QString(table).replace("'", "''") + "' AND NOT non_unique " +
                    (o.value("primary").toBool() ? "AND index_name = 'PRIMARY' " : "") + "GROUP BY index_name";
            const sqlservers::Result r = query(s, db, sql);
            QVERIFY2(r.exitCode == 0, r.err.constData());
            const QStringList keys = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
            QVERIFY2(keys.contains(cols.join(',')),
                     qPrintable(table + ": no unique key (" + cols.join(',') + ") among " + keys.join(" | ")));
        } else if (o.contains("relationship") && o.value("integrity").toBool()) {
            QStringList from, to;
            for (const QJsonValue& c : o.value("fromColumns").toArray())
                from << c.toString();
            for (const QJsonValue& c : o.value("toColumns").toArray())
                to << c.toString();
            const QString child = o.value("to").toString(), parent = o.value("from").toString();
            const QString sql = s == Server::Postgres
                ? "SELECT (SELECT string_agg(attname, ',' ORDER BY n) FROM unnest(c.conkey) WITH ORDINALITY "
                  "AS k(a, n) JOIN pg_attribute ON attrelid = c.conrelid AND attnum = k.a) || '>' || "
                  "c.confrelid::regclass::text || '.' || (SELECT string_agg(attname, ',' ORDER BY n) FROM "
                  "unnest(c.confkey) WITH ORDINALITY AS k(a, n) JOIN pg_attribute ON attrelid = c.confrelid "
                  "AND attnum = k.a) FROM pg_constraint c WHERE c.contype = 'f' AND c.conrelid = '" +
                    pgName(child).replace("'", "''") + "'::regclass"
                : "SELECT CONCAT(GROUP_CONCAT(column_name ORDER BY ordinal_position), '>', "
                  "MAX(referenced_table_name), '.', GROUP_CONCAT(referenced_column_name ORDER BY "
                  "ordinal_position)) FROM information_schema.key_column_usage WHERE table_schema = DATABASE() "
                  "AND table_name = '" +
                    QString(child).replace("'", "''") +
                    "' AND referenced_table_name IS NOT NULL GROUP BY constraint_name";
            const sqlservers::Result r = query(s, db, sql);
            QVERIFY2(r.exitCode == 0, r.err.constData());
            const QStringList fks = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
            const QString want =
                to.join(',') + ">" + (s == Server::Postgres ? pgName(parent) : parent) + "." + from.join(',');
            QVERIFY2(fks.contains(want) || fks.contains(to.join(',') + ">" + parent + "." + from.join(',')),
                     qPrintable(child + ": no foreign key " + want + " among " + fks.join(" | ")));
        }
    }
}

void DumpServersTest::corpusComplexColumns_data()
{
    QTest::addColumn<int>("server");
    QTest::newRow("postgres") << int(Server::Postgres);
    QTest::newRow("mysql") << int(Server::Mariadb);
}

// The items of multi-value and attachment columns and the version history of a memo, in child
// tables keyed by the parent's key, with the attachments' decoded bytes; the parent keeps the text
// of its items.
void DumpServersTest::corpusComplexColumns()
{
    QFETCH(int, server);
    const Server s = Server(server);
    const QString file = corpusDir + "/complexDataTestV2007.accdb";
    if (!QFile::exists(file))
        QSKIP("the corpus is not there");
    const QString db = "complex" + QString::number(server);
    const QString failed = loadInto(s, file, db);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    const auto q = [&](const QString& sql) {
        const sqlservers::Result r = query(s, db, sql);
        return QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    };
    const bool pgs = s == Server::Postgres;
    const auto n = [&](const QString& name) { return pgs ? pgName(name) : myName(name); };
    const QString cat = pgs ? "%1 || ':' || %2" : "CONCAT(%1, ':', %2)";
    QCOMPARE(q("SELECT " + n("multi-value-data") + " FROM " + n("Table1") + " WHERE " + n("id") + " = 'row3'"),
             QStringList{"value1; value2; value3; value4"});
    QCOMPARE(q("SELECT " + cat.arg(n("id"), n("Value")) + " FROM " + n("Table1_multi-value-data") + " ORDER BY 1"),
             (QStringList{"row2:value1", "row2:value4", "row3:value1", "row3:value2", "row3:value3", "row3:value4"}));
    const QString bytes = pgs ? "convert_from(" + n("FileData") + ", 'UTF8')" : "CAST(" + n("FileData") + " AS CHAR)";
    QCOMPARE(q("SELECT " + cat.arg(n("id"), n("FileName")) + " FROM " + n("Table1_attach-data") + " ORDER BY 1"),
             (QStringList{"row2:test_data.txt", "row2:test_data2.txt", "row4:test_data2.txt"}));
    QCOMPARE(q("SELECT " + bytes + " FROM " + n("Table1_attach-data") + " ORDER BY " + n("id") + ", " + n("FileName")),
             (QStringList{"this is some test data for attachment.", "this is some more test data for attachment.",
                          "this is some more test data for attachment."}));
    const QStringList history = q("SELECT " + cat.arg(n("id"), n("append-memo-data")) + " FROM " +
                                  n("Table1_VersionHistory_F5F8918F-0A3F-4DA9-AE71-184EE5012880") + " ORDER BY 1");
    QCOMPARE(history,
             (QStringList{"row2:row2-memo", "row3:row3-memo", "row3:row3-memo-again", "row3:row3-memo-revised",
                          "row4:row4-memo"}));
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    {
        const QString pg = sqlservers::Postgres().missing(), my = sqlservers::Mariadb().missing();
        if (!pg.isEmpty() || !my.isEmpty()) {
            std::fprintf(stderr, "skipped: %s\n", qPrintable(pg.isEmpty() ? my : pg));
            return 77;
        }
    }
    DumpServersTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_jetcat_dump.moc"
