// SPDX-License-Identifier: MIT
// Access files into SQLite, read back through SQLite's own API: each kind's value as SQLite keeps
// it, a damaged table converted as far as it reads with its damage noted, the keys, indexes,
// foreign keys and complex columns of real files; and jetcat's --sqlite, --csv, --schema, --info
// and --count on small fixtures, its refusals included.
#include "support/FilePatch.h"
#include "support/JetcatRun.h"
#include "support/JetWriter.h"

#include "text/NeutralText.h"
#include "export/CsvSink.h"
#include "export/sql/SqliteExport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstring>
#include <limits>
#include <set>

Q_DECLARE_METATYPE(jetwriter::Value)
Q_DECLARE_METATYPE(jet::Value)

using jetwriter::Kind;

namespace {

using jetcat_test::jetcat;
using jetcat_test::Run;
using jetcat_test::run;
const QString corpus = QStringLiteral(QUARVEL_CORPUS_DIR);

// An SQLite file opened read-only, with one-column queries.
struct Lite {
    sqlite3* db = nullptr;
    explicit Lite(const QString& path) { sqlite3_open_v2(QFile::encodeName(path), &db, SQLITE_OPEN_READONLY, nullptr); }
    ~Lite() { sqlite3_close(db); }
    QStringList column(const QString& sql) const
    {
        QStringList out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            return {"error: " + QString::fromUtf8(sqlite3_errmsg(db))};
        while (sqlite3_step(st) == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(st, 0);
            out << (t ? QString::fromUtf8(reinterpret_cast<const char*>(t)) : QStringLiteral("<null>"));
        }
        sqlite3_finalize(st);
        return out;
    }
    QString one(const QString& sql) const { return column(sql).value(0); }
    double real(const QString& sql) const
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr);
        const double d = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_double(st, 0) : -1;
        sqlite3_finalize(st);
        return d;
    }
};

void convert(const QString& mdb, const QString& out, const ado::SqliteConversion& how = {})
{
    ado::Connection cnn;
    cnn.SetProvider(ado::makeConnectionText(mdb.toStdString(), false));
    cnn.Open({}, {}, {}, -1);
    auto db = ado::SqliteFile::createNew(out.toStdString(), true);
    ado::convertDatabase(cnn, *db, how);
    db->commit();
}

// Everything an SQLite file holds, as lines: its schema in order, then every table's rows, each
// value as quote() gives it.
QStringList contents(const QString& path)
{
    const Lite lite(path);
    QStringList out = lite.column("SELECT type || ' ' || name || ' ' || tbl_name || ' ' || coalesce(sql, '-') "
                                  "FROM sqlite_master ORDER BY rowid");
    for (const QString& table : lite.column("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid")) {
        const QString values = lite.one("SELECT group_concat('quote(\"' || replace(name, '\"', '\"\"') || '\")', "
                                        "' || '','' || ') FROM pragma_table_info('" +
                                        QString(table).replace("'", "''") + "')");
        const QString quoted = "\"" + QString(table).replace("\"", "\"\"") + "\"";
        for (const QString& row : lite.column("SELECT " + values + " FROM " + quoted + " ORDER BY rowid"))
            out << table + ": " + row;
    }
    return out;
}

} // namespace

class SqliteExportTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void values_data();
    void values();
    void dataText_data();
    void dataText();
    void exactNumbers();
    void amountsCompareAsAccess_data();
    void amountsCompareAsAccess();
    void amountsOrderAsAccess();
    void nullTextIsTold_data();
    void nullTextIsTold();
    void damagedTableIsConvertedAsFarAsItReads();
    void corpusKeysAndIndexes();
    void corpusComplexColumns();
    void schemaSetAside_data();
    void schemaSetAside();
    void refusals_data();
    void refusals();
    void forceReplacesAndLeavesNoTemporaryFile();
    void csv_data();
    void csv();
    void schemaRunsInSqlite();
    void infoAndCount();

private:
    QTemporaryDir tmp;
    QString people; // a small table of every common kind
    QString path(const QString& name) const { return tmp.filePath(name); }
};

void SqliteExportTest::initTestCase()
{
    QVERIFY(tmp.isValid());
    jetwriter::Database db;
    auto& t = db.table("People");
    t.column("ID", Kind::Long).column("Name", Kind::Text, 50).column("Price", Kind::Double).column("Paid", Kind::YesNo);
    t.row({1, "Smith, \"J\"", 727.5636800328681, true});
    t.row({2, "", nullptr, false});
    t.row({3, nullptr, 0.1, false});
    people = path("people.mdb");
    db.write(people.toStdString());
}

// One file a case: a column of the kind, one row with the value; what SQLite holds (quote() shows
// the storage class: 'text', numbers bare, X'..' for a blob, NULL).
void SqliteExportTest::values_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("length");
    QTest::addColumn<jetwriter::Value>("value");
    QTest::addColumn<QString>("type"); // of the column, as declared
    QTest::addColumn<QString>("quoted");
    using V = jetwriter::Value;
    const auto row = [](const char* tag, Kind k, int len, V v, const char* type, const char* q) {
        QTest::newRow(tag) << int(k) << len << v << type << q;
    };
    row("long", Kind::Long, 0, -2147483647 - 1, "INTEGER", "-2147483648");
    row("integer", Kind::Integer, 0, -7, "SMALLINT", "-7");
    row("byte", Kind::Byte, 0, 255, "TINYINT", "255");
    row("yes", Kind::YesNo, 0, true, "BOOLEAN", "1");
    row("no", Kind::YesNo, 0, false, "BOOLEAN", "0");
    // Amounts are numbers (amountsCompareAsAccess below has the proof).
    row("currency", Kind::Currency, 0, V::money(-12345), "DECIMAL(19,4)", "-1.2345");
    row("currency, whole", Kind::Currency, 0, 12, "DECIMAL(19,4)", "12");
    row("currency, past a double's digits", Kind::Currency, 0, "922337203685477.5807", "DECIMAL(19,4)",
        "9.22337203685477625015e+14");
    row("date and time", Kind::DateTime, 0, V::date(1974, 9, 21, 13, 5), "DATETIME", "'1974-09-21 13:05:00'");
    row("date before 1899-12-30", Kind::DateTime, 0, V::date(1880, 1, 4, 6), "DATETIME", "'1880-01-04 06:00:00'");
    row("midnight", Kind::DateTime, 0, V::date(2020, 2, 29), "DATETIME", "'2020-02-29 00:00:00'");
    row("text", Kind::Text, 20, "O'Brien", "VARCHAR(20)", "'O''Brien'");
    row("empty text stays empty", Kind::Text, 20, "", "VARCHAR(20)", "''");
    row("null stays null", Kind::Text, 20, nullptr, "VARCHAR(20)", "NULL");
    row("memo", Kind::Memo, 0, V::repeat("ab", 3000), "TEXT",
        QString("'%1'").arg(QString("ab").repeated(3000)).toUtf8().constData());
    row("binary", Kind::Binary, 8, V::bytes(std::string("\x01\xab\x00\xff", 4)), "BLOB", "X'01AB00FF'");
    row("empty binary", Kind::Binary, 8, V::bytes(std::string()), "BLOB", "X''");
    row("ole", Kind::Ole, 0, V::bytes(std::string(3000, '\x7f')), "BLOB",
        ("X'" + QString("7F").repeated(3000) + "'").toUtf8().constData());
    row("guid", Kind::Guid, 0, "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "CHAR(38)",
        "'{6F9619FF-8B86-D011-B42D-00C04FC964FF}'");
}

void SqliteExportTest::values()
{
    QFETCH(int, kind);
    QFETCH(int, length);
    QFETCH(jetwriter::Value, value);
    const QString mdb = path("value.mdb"), out = path("value.sqlite");
    {
        jetwriter::Database db;
        auto& t = db.table("T");
        t.column("v", Kind(kind), length);
        t.row({value});
        db.write(mdb.toStdString());
    }
    convert(mdb, out);
    Lite lite(out);
    QTEST(lite.one("SELECT type FROM pragma_table_info('T')"), "type");
    QTEST(lite.one("SELECT quote(v) FROM T"), "quoted");
}

// Values the fixture writer does not make, as --csv and SQLite write them.
void SqliteExportTest::dataText_data()
{
    QTest::addColumn<jet::Value>("value");
    QTest::addColumn<QString>("text");
    const auto v = [](jet::Value::Kind k) {
        jet::Value x;
        x.kind = k;
        return x;
    };
    jet::Value ext = v(jet::Value::Kind::ExtDate);
    ext.i = 637593075123456789; // 2021-06-14 22:45:12.3456789
    QTest::newRow("date/time extended, all seven digits") << ext << "2021-06-14 22:45:12.3456789";
    jet::Value first = v(jet::Value::Kind::ExtDate);
    first.i = 0;
    QTest::newRow("date/time extended, year 1") << first << "0001-01-01 00:00:00.0000000";
    jet::Value f = v(jet::Value::Kind::Float);
    f.f = 0.1f;
    QTest::newRow("single, shortest") << f << "0.1";
    jet::Value d = v(jet::Value::Kind::Double);
    d.d = 1e300;
    QTest::newRow("double, exponent") << d << "1e+300";
    d.d = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("double, NaN") << d << "NaN";
    d.d = -std::numeric_limits<double>::infinity();
    QTest::newRow("double, minus infinity") << d << "-Infinity";
    jet::Value m = v(jet::Value::Kind::Money);
    m.i = std::numeric_limits<int64_t>::min();
    QTest::newRow("currency, least") << m << "-922337203685477.5808";
    jet::Value dec = v(jet::Value::Kind::Decimal);
    dec.dec.negative = true;
    dec.dec.scale = 3;
    dec.dec.words[0] = 5;
    QTest::newRow("decimal below one") << dec << "-0.005";
    jet::Value bad = v(jet::Value::Kind::Date);
    bad.d = 1e12;
    QTest::newRow("a date past the calendar: its day number") << bad << "1e+12";
}

void SqliteExportTest::dataText()
{
    QFETCH(jet::Value, value);
    std::string out;
    ado::appendNeutralText(out, value);
    QTEST(QString::fromStdString(out), "text");
}

// Single and Double: bit for bit in SQLite, the shortest text that reads back in --csv and --json
// (the export and the grid keep Access's 15 digits).
void SqliteExportTest::exactNumbers()
{
    const QString out = path("exact.sqlite");
    convert(people, out);
    Lite lite(out);
    const double stored = 727.5636800328681;
    QCOMPARE(lite.real("SELECT Price FROM People WHERE ID = 1"), stored);
    QCOMPARE(lite.one("SELECT typeof(Price) FROM People WHERE ID = 2"), QStringLiteral("null"));
    const Run csv = run({"--csv", people, "People"});
    QCOMPARE(csv.exitCode, 0);
    QVERIFY2(csv.out.contains(",727.5636800328681,"), csv.out.constData());
    const Run json = run({"--json", people, "People"});
    QVERIFY2(json.out.contains(",727.5636800328681,"), json.out.constData());
    const Run text = run({people, "People"});
    QVERIFY2(text.out.contains(",727.563680032868,"), text.out.constData());
}

namespace {

// A decimal's value as plain digits without needless zeros ("12.34", "-0.0001", "0"), from plain
// digits or SQLite's text of a REAL ("1.0e-28", "9.22337203685478e+14").
QString plainDecimal(const QString& text)
{
    QString s = text;
    const bool negative = s.startsWith('-');
    if (negative)
        s.remove(0, 1);
    int exponent = 0;
    if (const qsizetype e = s.indexOf(QRegularExpression("[eE]")); e >= 0) {
        exponent = s.mid(e + 1).toInt();
        s.truncate(e);
    }
    qsizetype point = s.indexOf('.');
    if (point < 0)
        point = s.size();
    QString digits = s;
    digits.remove('.');
    point += exponent;
    while (point <= 0) {
        digits.prepend('0');
        ++point;
    }
    while (point > digits.size())
        digits.append('0');
    QString whole = digits.left(point), fraction = digits.mid(point);
    while (whole.size() > 1 && whole.startsWith('0'))
        whole.remove(0, 1);
    while (fraction.endsWith('0'))
        fraction.chop(1);
    if (whole.isEmpty())
        whole = "0";
    const QString out = fraction.isEmpty() ? whole : whole + "." + fraction;
    return out == "0" ? out : (negative ? "-" : "") + out;
}

// Compares two plain decimals as numbers: -1, 0 or 1.
int compareDecimals(const QString& a, const QString& b)
{
    const bool na = a.startsWith('-'), nb = b.startsWith('-');
    if (na != nb)
        return na ? -1 : 1;
    QString x = na ? a.mid(1) : a, y = nb ? b.mid(1) : b;
    QString xw = x.section('.', 0, 0), yw = y.section('.', 0, 0), xf = x.section('.', 1), yf = y.section('.', 1);
    const qsizetype w = std::max(xw.size(), yw.size()), f = std::max(xf.size(), yf.size());
    x = xw.rightJustified(w, '0') + xf.leftJustified(f, '0');
    y = yw.rightJustified(w, '0') + yf.leftJustified(f, '0');
    const int c = x < y ? -1 : x > y ? 1 : 0;
    return na ? -c : c;
}

// The amounts of the proof: Currency's extremes and neighbours, decimals of 28 digits, whole
// decimals past 64 bits, and values of at most 15 digits, which must come back as written.
struct Amount {
    const char* tag;
    Kind kind;
    int precision, scale;
    const char* value;
    const char* storage; // what typeof() says (SQLite keeps a whole double within 64 bits as INTEGER)
    bool keptApart;      // its exact digits in _exact_numbers
};
const Amount kAmounts[] = {
    {"currency, most", Kind::Currency, 0, 0, "922337203685477.5807", "real", true},
    {"currency, least", Kind::Currency, 0, 0, "-922337203685477.5808", "real", true},
    {"currency, most whole", Kind::Currency, 0, 0, "922337203685477", "integer", false},
    {"currency, next to the most", Kind::Currency, 0, 0, "922337203685477.5806", "real", true},
    {"currency, zero", Kind::Currency, 0, 0, "0", "integer", false},
    {"currency, least step", Kind::Currency, 0, 0, "0.0001", "real", false},
    {"currency, least step below zero", Kind::Currency, 0, 0, "-0.0001", "real", false},
    {"currency, cents", Kind::Currency, 0, 0, "12.34", "real", false},
    {"currency, 899", Kind::Currency, 0, 0, "899", "integer", false},
    {"currency, 6799", Kind::Currency, 0, 0, "6799", "integer", false},
    {"currency, 1000", Kind::Currency, 0, 0, "1000", "integer", false},
    {"currency, 1000.0001", Kind::Currency, 0, 0, "1000.0001", "real", false},
    {"currency, 15 digits", Kind::Currency, 0, 0, "99999999999.9999", "real", false},
    {"currency, 16 digits", Kind::Currency, 0, 0, "100000000000.0001", "real", true},
    {"decimal, 28 digits", Kind::Decimal, 28, 10, "123456789012345678.1234567891", "integer", true},
    {"decimal, 28 digits below zero", Kind::Decimal, 28, 10, "-123456789012345678.1234567891", "integer", true},
    {"decimal, the most", Kind::Decimal, 28, 10, "999999999999999999.9999999999", "integer", true},
    {"decimal, the least", Kind::Decimal, 28, 10, "-999999999999999999.9999999999", "integer", true},
    {"decimal, the least step", Kind::Decimal, 28, 10, "0.0000000001", "real", false},
    {"decimal, 15 digits", Kind::Decimal, 28, 10, "12345.6789012345", "real", false},
    {"decimal, 16 digits", Kind::Decimal, 28, 10, "12345.6789012346", "real", false},
    {"decimal, whole 28 digits", Kind::Decimal, 28, 0, "9999999999999999999999999999", "real", true},
    {"decimal, whole 10^27", Kind::Decimal, 28, 0, "1000000000000000000000000000", "real", false},
    {"decimal, the most of 64 bits", Kind::Decimal, 28, 0, "9223372036854775807", "integer", false},
    {"decimal, past 64 bits", Kind::Decimal, 28, 0, "9223372036854775808", "real", true},
    {"decimal, 28 decimals", Kind::Decimal, 28, 28, "0.1234567890123456789012345678", "real", true},
    {"decimal, the least of 28 decimals", Kind::Decimal, 28, 28, "0.0000000000000000000000000001", "real", false},
};

// A file of one table a column kind, its rows the amounts of that kind and size (ID first).
QString amountsFile(const QString& path)
{
    jetwriter::Database db;
    int id = 0;
    for (const Amount& a : kAmounts) {
        const std::string name = a.kind == Kind::Currency
            ? std::string("Money")
            : "Dec" + std::to_string(a.precision) + "_" + std::to_string(a.scale);
        auto& t = db.table(name);
        if (t.columns().empty()) {
            t.column("ID", Kind::Long);
            if (a.kind == Kind::Currency)
                t.column("v", Kind::Currency);
            else
                t.decimal("v", a.precision, a.scale);
        }
        t.row({++id, a.value});
    }
    db.write(path.toStdString());
    return path;
}

QString tableOf(const Amount& a)
{
    return a.kind == Kind::Currency ? QStringLiteral("Money") : QString("Dec%1_%2").arg(a.precision).arg(a.scale);
}

} // namespace

// Each amount: a number of the storage the scheme gives it, whose every digit can be had back: from
// the number itself where it shows as the value (at most 15 digits), else from _exact_numbers.
void SqliteExportTest::amountsCompareAsAccess_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(std::size(kAmounts)); ++i)
        QTest::newRow(kAmounts[i].tag) << i;
}

void SqliteExportTest::amountsCompareAsAccess()
{
    QFETCH(int, index);
    static const QString out = [this] {
        const QString o = path("amounts.sqlite");
        convert(amountsFile(path("amounts.mdb")), o);
        return o;
    }();
    const Amount& a = kAmounts[index];
    const QString table = tableOf(a);
    Lite lite(out);
    const QString row = QString("FROM \"%1\" WHERE ID = %2").arg(table).arg(index + 1);
    QCOMPARE(lite.one("SELECT typeof(v) " + row), QString(a.storage));
    const QString exact = lite.one(QString("SELECT value FROM _exact_numbers WHERE \"table\" = '%1' AND \"column\" = "
                                           "'v' AND \"row\" = (SELECT rowid %2)")
                                       .arg(table, row));
    if (a.keptApart) {
        QCOMPARE(plainDecimal(exact), plainDecimal(a.value));
        // The number is the nearest double: within half a unit of its last place.
        const double d = lite.real("SELECT v " + row);
        QCOMPARE(d, QString(a.value).toDouble());
    } else {
        QCOMPARE(exact, QString()); // nothing kept apart: the number shows the value
        QCOMPARE(plainDecimal(lite.one("SELECT CAST(v AS TEXT) " + row)), plainDecimal(a.value));
    }
    // Against every other amount of its table, < = > as the decimals compare; only two values that
    // meet at one double, of which one has its digits kept apart, compare equal (the extremes of
    // Currency and their neighbours: 19 digits).
    for (int j = 0; j < int(std::size(kAmounts)); ++j) {
        if (tableOf(kAmounts[j]) != table || j == index)
            continue;
        int want = compareDecimals(plainDecimal(a.value), plainDecimal(kAmounts[j].value));
        const Amount& b = kAmounts[j];
        const auto exactInteger = [](const Amount& x) { return !x.keptApart && QString(x.storage) == "integer"; };
        if ((a.keptApart || b.keptApart) && !exactInteger(a) && !exactInteger(b) &&
            QString(a.value).toDouble() == QString(b.value).toDouble())
            want = 0;
        const QStringList answers = lite.column(
            QString("SELECT (a.v > b.v) || (a.v = b.v) FROM \"%1\" a, \"%1\" b WHERE a.ID = %2 AND b.ID = %3")
                .arg(table)
                .arg(index + 1)
                .arg(j + 1));
        QCOMPARE(answers, QStringList{want > 0 ? "10" : want == 0 ? "01" : "00"});
    }
}

// What the user asked on a table of amounts: a filter, the order, the extremes and the sum.
void SqliteExportTest::amountsOrderAsAccess()
{
    const QString mdb = path("costs.mdb"), out = path("costs.sqlite");
    QStringList costs;
    {
        jetwriter::Database db;
        auto& t = db.table("Items");
        t.column("ID", Kind::Long).column("Cost", Kind::Currency);
        const char* values[] = {"899.0000", "6799.0000", "1000.0000", "1000.0001", "99.9900",   "12000.5000",
                                "0.0100",   "-5.2500",   "999.9999",  "2500.0000", "10000.0000"};
        int id = 0;
        for (const char* v : values) {
            t.row({++id, v});
            costs << v;
        }
        db.write(mdb.toStdString());
    }
    convert(mdb, out);
    Lite lite(out);
    QCOMPARE(lite.one("SELECT count(*) FROM Items WHERE Cost > 1000"), QStringLiteral("5"));
    QCOMPARE(lite.one("SELECT max(Cost) FROM Items"), QStringLiteral("12000.5"));
    QCOMPARE(lite.one("SELECT min(Cost) FROM Items"), QStringLiteral("-5.25"));
    QCOMPARE(lite.column("SELECT ID FROM Items ORDER BY Cost DESC"),
             (QStringList{"6", "11", "2", "10", "4", "3", "9", "1", "5", "7", "8"}));
    // sum() adds doubles; rounded to Currency's four places it is Access's sum.
    QCOMPARE(lite.one("SELECT printf('%.4f', sum(Cost)) FROM Items"), QStringLiteral("35293.2500"));
    QCOMPARE(lite.one("SELECT sum(CAST(round(Cost * 10000) AS INTEGER)) FROM Items"), QStringLiteral("352932500"));
}

void SqliteExportTest::nullTextIsTold_data()
{
    QTest::addColumn<QString>("null");
    QTest::addColumn<QString>("text"); // a Text value; "<null>" for a Null
    QTest::addColumn<QString>("field");
    QTest::newRow("a text equal to the null text is quoted") << "NULL"
                                                             << "NULL"
                                                             << "\"NULL\"";
    QTest::newRow("the null itself is bare") << "NULL"
                                             << "<null>"
                                             << "NULL";
    QTest::newRow("another text is as it is") << "NULL"
                                              << "null"
                                              << "null";
    QTest::newRow("the default: an empty text") << ""
                                                << ""
                                                << "\"\"";
    QTest::newRow("the default: a null") << ""
                                         << "<null>"
                                         << "";
    QTest::newRow("a null text that CSV quotes") << "a,b"
                                                 << "<null>"
                                                 << "\"a,b\"";
    QTest::newRow("a number equal to the null text") << "0"
                                                     << "<0>"
                                                     << "\"0\"";
}

void SqliteExportTest::nullTextIsTold()
{
    QFETCH(QString, null);
    QFETCH(QString, text);
    QFETCH(QString, field);
    ado::CsvOptions options;
    options.null = null.toStdString();
    ado::CsvSink sink(options, [](std::string_view) {});
    jet::Value v;
    const std::string bytes = text.toStdString();
    if (text == "<0>") {
        v.kind = jet::Value::Kind::Int;
        v.i = 0;
    } else if (text != "<null>") {
        v.kind = jet::Value::Kind::Text;
        v.bytes = bytes;
    }
    std::string out;
    sink.appendRow(out, {v});
    QCOMPARE(QString::fromStdString(out), field + "\n");
}

void SqliteExportTest::damagedTableIsConvertedAsFarAsItReads()
{
    const QString mdb = path("damaged.mdb"), out = path("damaged.sqlite");
    {
        jetwriter::Database db;
        db.table("Sound").column("ID", Kind::Long).row({1});
        auto& t = db.table("Broken");
        t.column("ID", Kind::Long).column("Pad", Kind::Text, 255);
        t.generate(200, [](uint64_t i, jetwriter::Row& r) { r = {int64_t(i + 1), std::string(200, 'x')}; });
        db.write(mdb.toStdString());
    }
    QByteArray data = filepatch::readAll(mdb);
    auto opened = jet::Database::open(mdb.toStdString());
    const uint32_t brokenTdef = [&] {
        // The definition page of "Broken": the one its data pages name that "Sound"'s do not.
        std::set<uint32_t> pages;
        filepatch::patchDataPages(
            data, [&](uint32_t tdef) { return pages.insert(tdef), false; }, [](qsizetype, unsigned) { return false; });
        return *pages.rbegin();
    }();
    QVERIFY(filepatch::pointFirstRowsPastPage(data, [&](uint32_t tdef) { return tdef == brokenTdef; }) > 0);
    QVERIFY(filepatch::writeAll(mdb, data));

    const Run r = run({"--sqlite", mdb, out});
    QCOMPARE(r.exitCode, 3); // converted, without what the damage left out
    QVERIFY2(r.err.startsWith("jetcat: Broken: "), r.err.constData());
    Lite lite(out);
    QCOMPARE(lite.one("PRAGMA integrity_check"), QStringLiteral("ok"));
    QCOMPARE(lite.one("SELECT count(*) FROM Sound"), QStringLiteral("1"));
    const int kept = lite.one("SELECT count(*) FROM Broken").toInt();
    QVERIFY2(kept > 0 && kept < 200, qPrintable(QString::number(kept)));
    QCOMPARE(lite.column("SELECT DISTINCT \"table\" FROM _conversion_notes"), QStringList{"Broken"});
}

void SqliteExportTest::corpusKeysAndIndexes()
{
    const QString mdb = corpus + "/indexTestV2000.mdb";
    if (!QFile::exists(mdb))
        QSKIP("the corpus is not there");
    const QString out = path("index.sqlite");
    const Run r = run({"--sqlite", mdb, out});
    QCOMPARE(r.exitCode, 0);
    Lite lite(out);
    QCOMPARE(lite.one("PRAGMA integrity_check"), QStringLiteral("ok"));
    QCOMPARE(lite.column("PRAGMA foreign_key_check"), QStringList());
    QCOMPARE(lite.column("SELECT name FROM pragma_table_info('Table1') WHERE pk"), QStringList{"id"});
    // The relationships Access enforces, as foreign keys, with their cascades.
    QCOMPARE(lite.column("SELECT \"from\" || '>' || \"table\" || '.' || \"to\" || ' ' || on_update || '/' || "
                         "on_delete FROM pragma_foreign_key_list('Table1') ORDER BY 1"),
             (QStringList{"otherfk1>Table2.id NO ACTION/CASCADE", "otherfk2>Table3.id CASCADE/NO ACTION"}));
    // Every other index, under the table's name, with its uniqueness.
    QCOMPARE(lite.column("SELECT name || ' ' || \"unique\" FROM pragma_index_list('Table2') WHERE origin = 'c' "
                         "ORDER BY name"),
             (QStringList{"Table2_.rC 1", "Table2_id 0"}));
    QCOMPARE(lite.column("SELECT name FROM pragma_index_info('Table1_Table2Table1')"), QStringList{"otherfk1"});
}

void SqliteExportTest::corpusComplexColumns()
{
    const QString mdb = corpus + "/complexDataTestV2007.accdb";
    if (!QFile::exists(mdb))
        QSKIP("the corpus is not there");
    const QString out = path("complex.sqlite");
    const Run r = run({"--sqlite", mdb, out});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    Lite lite(out);
    QCOMPARE(lite.column("PRAGMA foreign_key_check"), QStringList());
    // The parent keeps the items' text; the items are rows of a child table keyed by the parent's key.
    QCOMPARE(lite.one("SELECT \"multi-value-data\" FROM Table1 WHERE id = 'row3'"),
             QStringLiteral("value1; value2; value3; value4"));
    QCOMPARE(lite.column("SELECT id || ':' || Value FROM \"Table1_multi-value-data\" ORDER BY 1"),
             (QStringList{"row2:value1", "row2:value4", "row3:value1", "row3:value2", "row3:value3", "row3:value4"}));
    // Attachments with their names, types and the file's bytes as decoded.
    QCOMPARE(lite.column("SELECT id || ' ' || FileName || ' ' || FileType || ' ' || CAST(FileData AS TEXT) "
                         "FROM \"Table1_attach-data\" ORDER BY 1"),
             (QStringList{"row2 test_data.txt txt this is some test data for attachment.",
                          "row2 test_data2.txt txt this is some more test data for attachment.",
                          "row4 test_data2.txt txt this is some more test data for attachment."}));
    QCOMPARE(lite.one("SELECT typeof(FileData) FROM \"Table1_attach-data\" LIMIT 1"), QStringLiteral("blob"));
}

void SqliteExportTest::schemaSetAside_data()
{
    QTest::addColumn<QString>("source"); // a corpus file, or a file of this many small tables
    QTest::addColumn<int>("pageSize");   // of the SQLite file; 0: not looked at
    QTest::newRow("keys, indexes and relationships") << corpus + "/indexTestV2000.mdb" << 0;
    QTest::newRow("complex columns and their child tables") << corpus + "/complexDataTestV2007.accdb" << 0;
    QTest::newRow("every common kind") << corpus + "/testV2000.mdb" << 0;
    QTest::newRow("600 small tables, one damaged") << "600" << 4096;
}

void SqliteExportTest::schemaSetAside()
{
    // The tables written are taken out of SQLite's schema now and then and put back at the end:
    // the file holds the same schema, in the same order, and the same rows as one written without,
    // and SQLite finds nothing wrong with it.
    QFETCH(QString, source);
    QFETCH(int, pageSize);
    QString mdb = source;
    if (source.toInt() > 0) {
        mdb = path("small-tables.mdb");
        jetwriter::Database db;
        for (int i = 0; i < source.toInt(); ++i) {
            auto& t = db.table("T" + std::to_string(i));
            t.column("ID", Kind::Long).column("Name", Kind::Text, 200);
            for (int r = 0; r < (i == 300 ? 40 : 2); ++r)
                t.row({r, std::string(i == 300 ? 150 : 5, char('a' + i % 26))});
        }
        db.write(mdb.toStdString());
        QByteArray data = filepatch::readAll(mdb);
        const qsizetype big = data.indexOf(QByteArray(150, char('a' + 300 % 26)));
        QVERIFY(big > 0);
        const uint32_t tdef = filepatch::u32(data, big / filepatch::kPage * filepatch::kPage + 4);
        QVERIFY(filepatch::pointFirstRowsPastPage(data, [&](uint32_t owner) { return owner == tdef; }) > 0);
        QVERIFY(filepatch::writeAll(mdb, data));
    } else if (!QFile::exists(mdb)) {
        QSKIP("the corpus is not there");
    }
    const QString whole = path("whole.sqlite");
    ado::SqliteConversion never;
    never.setAsideEvery = 0;
    convert(mdb, whole, never);
    const QStringList expected = contents(whole);
    QVERIFY(expected.size() > 2);
    for (size_t every : {size_t(1), size_t(7), size_t(256)}) {
        const QString out = path(QString("aside-%1.sqlite").arg(every));
        ado::SqliteConversion how;
        how.setAsideEvery = every;
        convert(mdb, out, how);
        const Lite lite(out);
        QCOMPARE(lite.one("PRAGMA integrity_check"), QStringLiteral("ok"));
        QCOMPARE(lite.column("PRAGMA foreign_key_check"), QStringList());
        if (pageSize)
            QCOMPARE(lite.one("PRAGMA page_size"), QString::number(pageSize));
        QCOMPARE(contents(out), expected);
    }
    if (source.toInt() > 0)
        QCOMPARE(Lite(whole).column("SELECT DISTINCT \"table\" FROM _conversion_notes"), QStringList{"T300"});
}

void SqliteExportTest::refusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // the start of standard error; %1 the folder
    QTest::newRow("existing out") << QStringList{"--sqlite", "%P", "%1/exists.sqlite"} << 1
                                  << "jetcat: '%1/exists.sqlite' already exists (--force replaces it)\n";
    QTest::newRow("out is the input") << QStringList{"--sqlite", "%P", "%P", "--force"} << 1
                                      << "jetcat: '%P' is the database being read\n";
    QTest::newRow("out is a folder") << QStringList{"--force", "--sqlite", "%P", "%1"} << 1
                                     << "jetcat: '%1' is a folder\n";
    QTest::newRow("input is a folder") << QStringList{"%1"} << 1 << "jetcat: '%1' is a folder\n";
    QTest::newRow("input is a pipe") << QStringList{"--count", "%1/fifo", "T"} << 1
                                     << "jetcat: '%1/fifo' is not a file: jetcat reads files, not pipes\n";
    QTest::newRow("unknown option") << QStringList{"-V"} << 2 << "jetcat: unknown option '-V'\nusage: jetcat";
    QTest::newRow("--force elsewhere") << QStringList{"--force", "%P"} << 2 << "jetcat: '--force' goes with --sqlite\n";
    QTest::newRow("unknown dialect") << QStringList{"--schema", "%P", "oracle"} << 2
                                     << "jetcat: unknown SQL dialect 'oracle' (sqlite, postgres or mysql)\n";
    QTest::newRow("bad delimiter") << QStringList{"--csv", "--delimiter", "ab", "%P", "People"} << 2
                                   << "jetcat: the delimiter is one character";
}

void SqliteExportTest::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const QString dir = path("refusals");
    QDir().mkpath(dir);
    QFile::copy(people, dir + "/people.mdb");
    QFile f(dir + "/exists.sqlite");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("keep me");
    f.close();
    ::mkfifo(QFile::encodeName(dir + "/fifo").constData(), 0600);
    for (QString& a : args)
        a.replace("%1", dir).replace("%P", dir + "/people.mdb");
    message.replace("%1", dir).replace("%P", dir + "/people.mdb");
    const Run r = run(args);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.err.startsWith(message.toUtf8()), r.err.constData());
    QVERIFY(r.out.isEmpty());
    // Nothing was written: the file that was there is as it was, and no temporary file is left.
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("keep me"));
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System),
             (QStringList{"exists.sqlite", "fifo", "people.mdb"}));
    QVERIFY(QFile::exists(dir + "/people.mdb"));
}

void SqliteExportTest::forceReplacesAndLeavesNoTemporaryFile()
{
    const QString dir = path("force");
    QDir().mkpath(dir);
    const QString out = dir + "/out.sqlite";
    QFile f(out);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();
    const Run r = run({"--sqlite", "--force", people, out});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.isEmpty(), r.err.constData()); // stderr is no terminal: no progress
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"out.sqlite"});
    Lite lite(out);
    QCOMPARE(lite.column("SELECT quote(Name) FROM People ORDER BY ID"), (QStringList{"'Smith, \"J\"'", "''", "NULL"}));
    QCOMPARE(lite.one("PRAGMA integrity_check"), QStringLiteral("ok"));
}

void SqliteExportTest::csv_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray plain = "ID,Name,Price,Paid\n1,\"Smith, \"\"J\"\"\",727.5636800328681,true\n2,\"\",,false\n"
                             "3,,0.1,false\n";
    QTest::newRow("default") << QStringList{} << "C.UTF-8" << plain;
    QTest::newRow("de_DE writes the same") << QStringList{} << "de_DE.UTF-8" << plain;
    QTest::newRow("ja_JP writes the same") << QStringList{} << "ja_JP.UTF-8" << plain;
    QTest::newRow("crlf") << QStringList{"--crlf"} << "C.UTF-8" << QByteArray(plain).replace("\n", "\r\n");
    QTest::newRow("delimiter, no header, null text")
        << QStringList{"--delimiter", ";", "--no-header", "--null", "NULL"} << "C.UTF-8"
        << QByteArray("1;\"Smith, \"\"J\"\"\";727.5636800328681;true\n2;\"\";NULL;false\n3;NULL;0.1;false\n");
}

void SqliteExportTest::csv()
{
    QFETCH(QStringList, options);
    QFETCH(QString, locale);
    const Run r = run(QStringList{"--csv"} + options + QStringList{people, "People"}, locale);
    QCOMPARE(r.exitCode, 0);
    QTEST(r.out, "expected");
}

// The SQLite script of --schema makes the tables the conversion makes.
void SqliteExportTest::schemaRunsInSqlite()
{
    const QString mdb = corpus + "/indexTestV2000.mdb";
    if (!QFile::exists(mdb))
        QSKIP("the corpus is not there");
    const Run r = run({"--schema", mdb});
    QCOMPARE(r.exitCode, 0);
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, r.out.constData(), nullptr, nullptr, &err);
    const QString why = err ? QString::fromUtf8(err) : QString();
    sqlite3_free(err);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(why));
    const Run pg = run({"--schema", mdb, "postgres"});
    QCOMPARE(pg.exitCode, 0);
    QVERIFY2(pg.out.contains("CONSTRAINT \"Table1_PrimaryKey\" PRIMARY KEY (\"id\")"), pg.out.constData());
    QVERIFY2(pg.out.contains("DEFERRABLE INITIALLY DEFERRED;"), pg.out.constData());
}

void SqliteExportTest::infoAndCount()
{
    const Run info = run({"--info", people});
    QCOMPARE(info.exitCode, 0);
    QCOMPARE(info.out,
             QByteArray("File: " + people.toUtf8() +
                        "\nFormat: Access 2000\nEngine: Jet 4\nCode page: 1252\nSort order: 1033\n"
                        "Tables: 1\nLinked tables: 0\nQueries: 0\nEncrypted: no\nDatabase password: no\nProtection: "
                        "none\nPassword needed: no\n"
                        "Created: 2020-01-01 12:00:00\n"));
    const Run count = run({"--count", people, "people"});
    QCOMPARE(count.exitCode, 0);
    QCOMPARE(count.out, QByteArray("3\n"));
    const Run list = run({"--tables", "--system", people});
    QCOMPARE(list.exitCode, 0);
    QVERIFY2(list.out.startsWith("People\nMSys"), list.out.constData());
    QVERIFY(list.out.contains("\nMSysObjects\n"));
}

QTEST_GUILESS_MAIN(SqliteExportTest)
#include "tst_sqliteexport.moc"
