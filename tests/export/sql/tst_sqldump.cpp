// SPDX-License-Identifier: MIT
// jetcat --dump's SQLite script, run by the sqlite3 shell as a user would, makes the database that
// --sqlite makes: the same tables, types, keys and every value (the shared corpus and a fixture of
// hard values and names); doubles come back bit for bit though SQLite's own parser misses some; what
// SQLite cannot hold is said; and the command line's refusals.
#include "support/JetcatRun.h"
#include "support/JetWriter.h"

#include "export/sql/SqlDump.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QtTest>

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <limits>

Q_DECLARE_METATYPE(jet::Value)

using jetcat_test::Run;
using jetcat_test::run;
using jetwriter::Kind;

namespace {

const QString corpusDir = QStringLiteral(QUARVEL_CORPUS_DIR);

struct Lite {
    sqlite3* db = nullptr;
    explicit Lite(const QString& path) { sqlite3_open_v2(QFile::encodeName(path), &db, SQLITE_OPEN_READONLY, nullptr); }
    ~Lite() { sqlite3_close(db); }
    QStringList rows(const QString& sql) const
    {
        QStringList out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            return {"error: " + QString::fromUtf8(sqlite3_errmsg(db))};
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList cells;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const unsigned char* t = sqlite3_column_text(st, i);
                cells << (t ? QString::fromUtf8(reinterpret_cast<const char*>(t), sqlite3_column_bytes(st, i))
                            : QStringLiteral("<null>"));
            }
            out << cells.join('|');
        }
        sqlite3_finalize(st);
        return out;
    }
};

QString quoted(const QString& name) { return "\"" + QString(name).replace("\"", "\"\"") + "\""; }

// Everything a database holds, table by table: its definition, and its rows as SQLite quotes them
// (the storage class shows: 'text', 12, 1.5, X'..'; a REAL with all its digits), in rowid order.
QStringList contents(const QString& path)
{
    Lite lite(path);
    QStringList out = lite.rows("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name");
    for (const QString& table : lite.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        QStringList cols;
        for (const QString& c : lite.rows("SELECT name FROM pragma_table_info(" +
                                          QString("'%1'").arg(QString(table).replace("'", "''")) + ")"))
            cols << "quote(" + quoted(c) + ") || ':' || typeof(" + quoted(c) + ") || ':' || hex(" + quoted(c) + ")";
        const QString order = table == "_conversion_notes" ? QString() : " ORDER BY rowid";
        for (const QString& r : lite.rows("SELECT rowid, " + cols.join(", ") + " FROM " + quoted(table) + order))
            out << table + ": " + r;
    }
    return out;
}

// The script through the sqlite3 shell, as the man page says; its exit status and messages.
Run sqliteShell(const QString& db, const QByteArray& script)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {db});
    Run r;
    if (!p.waitForStarted())
        return r;
    p.write(script);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace

class SqlDumpTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void valuesInEachDialect_data();
    void valuesInEachDialect();
    void realsReadBackBitForBit_data();
    void realsReadBackBitForBit();
    void scriptMakesTheConversion_data();
    void scriptMakesTheConversion();
    void whatSqliteCannotHold();
    void commandLine_data();
    void commandLine();

private:
    QString path(const QString& name) const { return tmp.filePath(name); }
    QTemporaryDir tmp;
    QString fixture;
};

void SqlDumpTest::initTestCase()
{
    QVERIFY(tmp.isValid());
    using V = jetwriter::Value;
    jetwriter::Database db;
    const std::string name = "say \"hi\"; DROP TABLE x; --";
    auto& parent = db.table("Customers");
    parent.column("ID", Kind::Long).column("Name", Kind::Text, 60);
    parent.index({"PrimaryKey", {{"ID", true}}, true, true});
    parent.row({1, "O'Brien"}).row({2, "line\r\nbreak\rand\nmore"}).row({3, std::string("nul\0inside", 10)});
    parent.row({4, "\U0001F600 Z\u00fcrich"}).row({5, ""}).row({6, nullptr});
    auto& t = db.table(name);
    t.column("ID", Kind::Long)
        .column("Customer", Kind::Long)
        .column(name, Kind::Text, 50)
        .column("Cost", Kind::Currency)
        .column("Price", Kind::Double)
        .column("Weight", Kind::Single)
        .column("When", Kind::DateTime)
        .column("Data", Kind::Ole)
        .column("Paid", Kind::YesNo)
        .column("Guid", Kind::Guid)
        .decimal("Exact", 28, 10);
    t.index({"ByCustomer", {{"Customer", true}, {"When", false}}});
    t.row({1, 1, "a'b\"c", "922337203685477.5807", 0.1, 0.1, V::date(1974, 9, 21, 13, 5),
           V::bytes(std::string("\0\x01'", 3)), true, "{6F9619FF-8B86-D011-B42D-00C04FC964FF}",
           "123456789012345678.1234567891"});
    t.row({2, 2, "", "-12.3400", 3.0122e-08, 3.4028234663852886e38, V::date(1880, 1, 4, 6), V::bytes(""), false,
           nullptr, "-0.0000000001"});
    t.row({3, 1, nullptr, nullptr, 1.0 / 3, nullptr, nullptr, nullptr, false, nullptr, nullptr});
    t.row({4, 2, "x", "100000000000.0001", 5e-324, -0.0, V::date(9999, 12, 31, 23, 59, 59),
           V::bytes(std::string(5000, 'z')), true, nullptr, "12345.6789"});
    db.relationship({"CustomersOrders", "Customers", {"ID"}, name, {"Customer"}, 0x1000});
    fixture = path("fixture.mdb");
    db.write(fixture.toStdString());
}

// A value as each dialect's script has it, and what could not go over as it is.
void SqlDumpTest::valuesInEachDialect_data()
{
    QTest::addColumn<int>("dialect");
    QTest::addColumn<int>("type"); // of the column
    QTest::addColumn<int>("precision");
    QTest::addColumn<int>("scale");
    QTest::addColumn<jet::Value>("value");
    QTest::addColumn<QByteArray>("written"); // the row's text in the script
    QTest::addColumn<QString>("lost");       // the start of the note's cause; empty: nothing lost
    using K = jet::Value::Kind;
    using T = jet::ColumnType;
    const auto value = [](K k) {
        jet::Value v;
        v.kind = k;
        return v;
    };
    const auto text = [&](const char* bytes, size_t n) {
        jet::Value v = value(K::Text);
        v.bytes = std::string_view(bytes, n);
        return v;
    };
    const int pg = int(ado::sql::Dialect::Postgres), my = int(ado::sql::Dialect::Mysql),
              lite = int(ado::sql::Dialect::Sqlite);
    const auto row = [](const char* tag, int d, T t, int p, int sc, const jet::Value& v, const QByteArray& w,
                        const char* lost = "") { QTest::newRow(tag) << d << int(t) << p << sc << v << w << lost; };
    static const char escapes[] = "a\\b\tc\nd\re'f\x1a";
    row("postgres: COPY's escapes", pg, T::Text, 0, 0, text(escapes, sizeof escapes - 1), "a\\\\b\\tc\\nd\\re'f\x1a\n");
    row("postgres: U+0000 is left out", pg, T::Text, 0, 0, text("a\0b", 3), "ab\n", "held U+0000");
    row("mysql: U+0000 goes over", my, T::Text, 0, 0, text("a\0b", 3), "('a\\0b')");
    row("mysql: every escape", my, T::Text, 0, 0, text(escapes, sizeof escapes - 1), "('a\\\\b\tc\\nd\\re\\'f\\Z')");
    row("sqlite: quotes doubled", lite, T::Text, 0, 0, text("it's", 4), "('it''s')");
    row("sqlite: a CR goes as bytes", lite, T::Text, 0, 0, text("a\r\n", 3), "(CAST(X'610d0a' AS TEXT))");
    jet::Value bytes = value(K::Binary);
    bytes.bytes = std::string_view("\0\xff'", 3);
    row("postgres: bytea", pg, T::Ole, 0, 0, bytes, "\\\\x00ff27\n");
    row("mysql: binary", my, T::Ole, 0, 0, bytes, "(X'00ff27')");
    row("sqlite: blob", lite, T::Ole, 0, 0, bytes, "(X'00ff27')");
    jet::Value yes = value(K::Bool);
    yes.b = true;
    row("postgres: yes", pg, T::Boolean, 0, 0, yes, "t\n");
    row("mysql: yes", my, T::Boolean, 0, 0, yes, "(1)");
    jet::Value single = value(K::Float);
    single.f = 0.1f;
    row("postgres: a single's own digits", pg, T::Float, 0, 0, single, "0.1\n");
    row("mysql: a single widened", my, T::Float, 0, 0, single, "(0.10000000149011612)");
    jet::Value nan = value(K::Double);
    nan.d = std::numeric_limits<double>::quiet_NaN();
    row("postgres: NaN goes over", pg, T::Double, 0, 0, nan, "NaN\n");
    row("mysql: NaN", my, T::Double, 0, 0, nan, "(NULL)", "is NaN");
    row("sqlite: NaN", lite, T::Double, 0, 0, nan, "(NULL)", "is NaN");
    jet::Value inf = value(K::Double);
    inf.d = -std::numeric_limits<double>::infinity();
    row("postgres: infinity goes over", pg, T::Double, 0, 0, inf, "-Infinity\n");
    row("mysql: infinity", my, T::Double, 0, 0, inf, "(NULL)", "is infinite");
    row("sqlite: infinity goes over", lite, T::Double, 0, 0, inf, "(-9e999)");
    jet::Value ext = value(K::ExtDate);
    ext.i = 637593075123456789; // 2021-06-14 22:45:12.3456789
    row("postgres: microseconds", pg, T::ExtDateTime, 0, 0, ext, "2021-06-14 22:45:12.345678\n",
        "with tenths of a microsecond");
    row("mysql: microseconds", my, T::ExtDateTime, 0, 0, ext, "('2021-06-14 22:45:12.345678')",
        "with tenths of a microsecond");
    row("sqlite: all seven digits", lite, T::ExtDateTime, 0, 0, ext, "('2021-06-14 22:45:12.3456789')");
    jet::Value whole = ext;
    whole.i = 637593075123456780;
    row("postgres: no tenth to lose", pg, T::ExtDateTime, 0, 0, whole, "2021-06-14 22:45:12.345678\n");
    jet::Value noDate = value(K::Date);
    noDate.d = 1e12;
    row("postgres: no date", pg, T::DateTime, 0, 0, noDate, "\\N\n", "is no date");
    row("sqlite: no date keeps its day number", lite, T::DateTime, 0, 0, noDate, "(1000000000000.0)");
    jet::Value dec = value(K::Decimal);
    dec.dec.scale = 2;
    dec.dec.words[0] = 12345; // 123.45
    row("postgres: past the precision", pg, T::Numeric, 4, 2, dec, "\\N\n", "with more digits");
    row("mysql: within the precision", my, T::Numeric, 5, 2, dec, "(123.45)");
    jet::Value scaled = value(K::Decimal);
    scaled.dec.scale = 3;
    scaled.dec.words[0] = 1234; // 1.234
    row("mysql: past the scale", my, T::Numeric, 4, 2, scaled, "(1.234)", "with more decimals");
    scaled.dec.words[0] = 1230; // 1.230
    row("mysql: zeros past the scale", my, T::Numeric, 4, 2, scaled, "(1.230)");
    jet::Value guid = value(K::Guid);
    guid.bytes = std::string_view("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    row("postgres: no Replication ID", pg, T::Guid, 0, 0, guid, "\\N\n", "is no Replication ID");
    jet::Value money = value(K::Money);
    money.i = std::numeric_limits<int64_t>::max();
    row("sqlite: an amount and its digits", lite, T::Money, 0, 0, money,
        "(" +
            QByteArray(std::string([] {
                           std::string s;
                           ado::appendSqliteReal(s, 922337203685477.5807);
                           return s;
                       }())
                           .c_str()) +
            ");\nCREATE TABLE IF NOT EXISTS \"_exact_numbers\"");
}

void SqlDumpTest::valuesInEachDialect()
{
    QFETCH(int, dialect);
    QFETCH(int, type);
    QFETCH(int, precision);
    QFETCH(int, scale);
    QFETCH(jet::Value, value);
    QFETCH(QByteArray, written);
    QFETCH(QString, lost);
    ado::sql::TableDef def;
    def.name = "T";
    ado::sql::ColumnDef c;
    c.name = "v";
    c.type = jet::ColumnType(type);
    c.precision = precision;
    c.scale = scale;
    def.columns = {c};
    QByteArray out;
    ado::SqlDumpSink sink(ado::sql::Dialect(dialect), def,
                          [&](std::string_view t) { out.append(t.data(), qsizetype(t.size())); });
    sink.begin(ado::TableInfo{});
    auto block = sink.newBlock();
    sink.add(*block, {value});
    sink.take(*block);
    sink.finish();
    QVERIFY2(out.contains(written), out.constData());
    const std::vector<std::string> notes = sink.lost();
    if (lost.isEmpty()) {
        QCOMPARE(notes.size(), size_t(0));
    } else {
        QCOMPARE(notes.size(), size_t(1));
        const QString note = QString::fromStdString(notes[0]);
        QVERIFY2(note.startsWith("1 value of the column 'v' (the first in row 1) " + lost), qPrintable(note));
        QVERIFY2(out.contains(("-- T: " + note).toUtf8()), out.constData()); // in the script's comments
    }
}

// The text SQLite reads back to the very double: among them values whose shortest decimal text
// SQLite's parser (before 3.43) reads one bit off.
void SqlDumpTest::realsReadBackBitForBit_data()
{
    QTest::addColumn<double>("x");
    QTest::newRow("a tenth") << 0.1;
    QTest::newRow("3.0122e-08: SQLite misreads its shortest text") << 3.0122e-08;
    QTest::newRow("5.056011882e-17: misread too") << 5.056011882e-17;
    QTest::newRow("a third") << 1.0 / 3;
    QTest::newRow("whole") << 123.0;
    QTest::newRow("past 2^53") << 9007199254740994.0;
    QTest::newRow("the largest") << std::numeric_limits<double>::max();
    QTest::newRow("the least normal") << std::numeric_limits<double>::min();
    QTest::newRow("the least subnormal") << std::numeric_limits<double>::denorm_min();
    QTest::newRow("below zero") << -727.5636800328681;
    QTest::newRow("minus zero") << -0.0;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity();
}

void SqlDumpTest::realsReadBackBitForBit()
{
    QFETCH(double, x);
    std::string literal;
    ado::appendSqliteReal(literal, x);
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_stmt* st = nullptr;
    QCOMPARE(sqlite3_prepare_v2(db, ("SELECT " + literal).c_str(), -1, &st, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_step(st), SQLITE_ROW);
    const int type = sqlite3_column_type(st, 0);
    const double got = sqlite3_column_double(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    QCOMPARE(type, SQLITE_FLOAT);
    QVERIFY2(std::memcmp(&got, &x, sizeof x) == 0, literal.c_str());
}

void SqlDumpTest::scriptMakesTheConversion_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("fixture") << QString();
    for (const QString& f : QDir(corpusDir).entryList({"*.mdb", "*.accdb"}, QDir::Files, QDir::Name))
        QTest::newRow(qPrintable(f)) << corpusDir + "/" + f;
}

void SqlDumpTest::scriptMakesTheConversion()
{
    QFETCH(QString, file);
    if (file.isEmpty())
        file = fixture;
    if (QStandardPaths::findExecutable("sqlite3").isEmpty())
        QSKIP("the sqlite3 shell (Debian package sqlite3) is not installed");
    const QString converted = path("converted.sqlite"), loaded = path("loaded.sqlite");
    QFile::remove(converted);
    QFile::remove(loaded);
    const Run conversion = run({"--sqlite", file, converted});
    QVERIFY2(conversion.exitCode == 0, conversion.err.constData());
    const Run dump = run({"--dump", file, "sqlite"});
    QVERIFY2(dump.exitCode == 0, dump.err.constData());
    QVERIFY2(dump.err.isEmpty(), dump.err.constData());
    const Run shell = sqliteShell(loaded, dump.out);
    QVERIFY2(shell.exitCode == 0 && shell.err.isEmpty(), shell.err.constData());
    // The saved queries that --sqlite keeps (_access_queries, the views and the notes of the
    // queries that are none) are no table of the file: the script has none of them.
    QStringList want = contents(converted);
    want.removeIf([](const QString& line) {
        return line.startsWith("_access_queries: ") || line.contains("|_access_queries|") || line.startsWith("view|") ||
            (line.startsWith("_conversion_notes: ") && line.contains("'The query is no view: "));
    });
    if (want.filter(QRegularExpression("^_conversion_notes: ")).isEmpty())
        want.removeIf([](const QString& line) { return line.startsWith("table|_conversion_notes|"); });
    const QStringList got = contents(loaded);
    for (qsizetype i = 0; i < std::min(want.size(), got.size()); ++i)
        QCOMPARE(got[i], want[i]);
    QCOMPARE(got.size(), want.size());
    Lite lite(loaded);
    QCOMPARE(lite.rows("PRAGMA foreign_key_check"), QStringList());
    QCOMPARE(lite.rows("PRAGMA integrity_check"), QStringList{"ok"});
}

// A NaN is no SQLite number: it is Null, and that is said on standard error, in the script and in
// _conversion_notes; infinities go over.
void SqlDumpTest::whatSqliteCannotHold()
{
    if (QStandardPaths::findExecutable("sqlite3").isEmpty())
        QSKIP("the sqlite3 shell (Debian package sqlite3) is not installed");
    const QString file = path("nan.mdb"), loaded = path("nan.sqlite");
    {
        jetwriter::Database db;
        db.table("T")
            .column("ID", Kind::Long)
            .column("v", Kind::Double)
            .row({1, std::numeric_limits<double>::quiet_NaN()})
            .row({2, std::numeric_limits<double>::infinity()})
            .row({3, std::numeric_limits<double>::quiet_NaN()});
        db.write(file.toStdString());
    }
    const Run dump = run({"--dump", file, "sqlite"});
    QCOMPARE(dump.exitCode, 3);
    const QByteArray note =
        "T: 2 values of the column 'v' (the first in row 1) are NaN, which SQLite cannot hold: they "
        "are Null.";
    QCOMPARE(dump.err, "jetcat: " + note + "\n");
    QVERIFY2(dump.out.contains("-- " + note + "\n"), dump.out.constData());
    QFile::remove(loaded);
    const Run shell = sqliteShell(loaded, dump.out);
    QVERIFY2(shell.exitCode == 0, shell.err.constData());
    Lite lite(loaded);
    QCOMPARE(lite.rows("SELECT ID, quote(v) FROM T ORDER BY ID"), (QStringList{"1|NULL", "2|Inf", "3|NULL"}));
    QCOMPARE(lite.rows("SELECT \"table\" || ': ' || note FROM _conversion_notes"),
             QStringList{QString::fromUtf8(note)});
}

void SqlDumpTest::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("no dialect") << QStringList{"--dump", "%F"} << 2
                                << "jetcat: DIALECT is missing: --dump takes FILE DIALECT\n";
    QTest::newRow("unknown dialect") << QStringList{"--dump", "%F", "oracle"} << 2
                                     << "jetcat: unknown SQL dialect 'oracle' (sqlite, postgres or mysql)\n";
    QTest::newRow("a table too") << QStringList{"--dump", "%F", "mysql", "T"} << 2
                                 << "jetcat: 'T' is one operand too many: --dump takes FILE DIALECT\n";
    QTest::newRow("no such file") << QStringList{"--dump", "%F.gone", "postgres"} << 1 << "jetcat: ";
    QTest::newRow("--force is --sqlite's")
        << QStringList{"--dump", "--force", "%F", "postgres"} << 2 << "jetcat: '--force' goes with --sqlite\n";
}

void SqlDumpTest::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    for (QString& a : args)
        a.replace("%F", fixture);
    const Run r = run(args);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.err.startsWith(message.toUtf8()), r.err.constData());
    QVERIFY(r.out.isEmpty());
}

QTEST_GUILESS_MAIN(SqlDumpTest)
#include "tst_sqldump.moc"
