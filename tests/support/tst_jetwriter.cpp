// SPDX-License-Identifier: MIT
// Checks the fixture writer against an independent reader: Debian's mdbtools. Each case writes a
// database into a temporary folder and compares what mdb-tables and mdb-export read with what was
// written. Skips when mdbtools is not installed.
//
// mdb-export conventions allowed for: Null is asked for as "@NULL@" (-0); a zero-length text,
// memo or binary value also comes out as Null; binary values as upper-case hex (-b hex), which
// also turns GUIDs into the hex of their "{...}" text, printed without the fourth dash; dates
// with -T "%Y-%m-%d %H:%M:%S", and dates before 1900 are not formatted at all; Single with 8
// significant digits, Double with about 16; memo values are cut at 200,000 characters.
#include "support/JetWriter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>

using jetwriter::Kind;
using jetwriter::Value;

namespace {

// Passed to mdb-export as its Null marker and compared with the cells it prints. A real text value
// of "@NULL@" could not be told from Null, so no test value may use it.
const QString kNull = QStringLiteral("@NULL@");

// The -1 stands until a program has run to a normal end, so callers need only test for a non-zero
// code.
struct Run {
    int exitCode = -1;
    QByteArray out, err;
};

// Runs a tool with its two outputs kept apart. That lets the callers treat any text on the error
// output as a failure, even when the exit code is 0.
Run run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    Run r;
    // A program that does not start within ten seconds leaves the exit code at -1 and both outputs
    // empty.
    if (!p.waitForStarted(10000))
        return r;
    p.waitForFinished(120000);
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Splits mdb-export's CSV (fields quoted with '"', quotes doubled, line breaks inside quotes).
QList<QStringList> parseCsv(const QString& text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    // "any" tells whether the current row has begun. It decides after the loop whether a last row
    // without a line break is still to be added.
    bool quoted = false, any = false;
    for (int k = 0; k < text.size(); ++k) {
        QChar c = text[k];
        if (quoted) {
            if (c == '"') {
                // A doubled quote stands for one quote, and the second is stepped over so that it
                // does not close the field: "a ""b""" gives a "b".
                if (k + 1 < text.size() && text[k + 1] == '"') {
                    field += '"';
                    ++k;
                } else
                    quoted = false;
            } else
                field += c;
            // Inside quotes commas and line breaks belong to the field, so the separator tests
            // below must not see them.
            continue;
        }
        if (c == '"') {
            quoted = true;
            // An opening quote alone marks the row as begun, so a last row holding just "" is
            // kept.
            any = true;
        } else if (c == ',') {
            row << field;
            field.clear();
            any = true;
        } else if (c == '\n') {
            // The last field of a row has no comma after it, so the line break must add it. A
            // blank line therefore gives a row of one empty field.
            row << field;
            rows << row;
            row.clear();
            field.clear();
            any = false;
        } else if (c != '\r') {
            field += c;
            any = true;
        }
    }
    // After a final line break "any" is false, so no extra empty row appears, which would upset
    // the row counts the tests compare.
    if (any) {
        row << field;
        rows << row;
    }
    return rows;
}

// Upper-case hex in the form mdb-export prints with -b hex. The size is passed along with the
// pointer, so zero bytes inside the value are kept.
QString hex(const std::string& raw)
{
    return QString::fromLatin1(QByteArray(raw.data(), qsizetype(raw.size())).toHex().toUpper());
}

// How kinds() compares a cell that is not Null. Exact compares the text; Single and Double compare
// numbers, as the printed digits may differ; Guid first undoes the hex. EmptyIsNull compares as
// Exact does, but lets an empty text come back as Null.
enum class Compare { Exact, Single, Double, Guid, EmptyIsNull };

// One column kind with the values written and what mdb-export should show for each.
struct KindCase {
    const char* name;
    jetwriter::Column column;
    // Parallel to "expected": entry k of both belongs to the row numbered k + 1. A value added to
    // one list needs its partner at the same place in the other.
    std::vector<Value> values;
    QStringList expected;
    Compare compare = Compare::Exact;
};

// The length is assigned even when the caller leaves it out, so a column made here has length 0
// and not the default of jetwriter::Column.
jetwriter::Column col(const char* name, Kind k, int length = 0)
{
    jetwriter::Column c;
    c.name = name;
    c.kind = k;
    c.length = length;
    return c;
}

// Built on the first call and kept, so the references and the tag names handed out stay valid.
// kinds_data() and kinds() meet through the index into this list, which also numbers the files.
const std::vector<KindCase>& kindCases()
{
    static const std::vector<KindCase> cases = [] {
        std::vector<KindCase> v;
        // A Null written to a Yes/No column is expected back as "0", not as the Null marker.
        v.push_back({"yes/no", col("Paid", Kind::YesNo), {true, false, nullptr, 1, 0}, {"1", "0", "0", "1", "0"}});
        v.push_back({"byte", col("Small", Kind::Byte), {0, 1, 255, nullptr}, {"0", "1", "255", kNull}});
        v.push_back({"integer",
                     col("Qty", Kind::Integer),
                     {-32768, 32767, 0, nullptr, -1},
                     {"-32768", "32767", "0", kNull, "-1"}});
        v.push_back({"long",
                     col("Number", Kind::Long),
                     {INT32_MIN, INT32_MAX, 0, nullptr, 42},
                     {"-2147483648", "2147483647", "0", kNull, "42"}});
        {
            // The ends of the Currency range are given as text because a double cannot hold all
            // their digits. Currency counts ten-thousandths in 64 bits, so this value is -2^63
            // units, and Value::money(12345) in the list below is 1.2345.
            Value exactMin("-922337203685477.5808");
            v.push_back({"currency",
                         col("Amount", Kind::Currency),
                         {Value::money(12345), 7, 2.5, Value("0.0001"), exactMin, Value("922337203685477.5807"),
                          nullptr, -0.125},
                         {"1.2345", "7.0000", "2.5000", "0.0001", "-922337203685477.5808", "922337203685477.5807",
                          kNull, "-0.1250"}});
        }
        // Values such as 0.45 have no exact binary form. With 8 digits it may print as 0.44999999,
        // which is not the same text but reads back as the same float.
        v.push_back({"single",
                     col("Weight", Kind::Single),
                     {3.25, -0.1, 0.45, 1e30, 0, nullptr},
                     {"3.25", "-0.1", "0.45", "1e30", "0", kNull},
                     Compare::Single});
        v.push_back({"double",
                     col("Price", Kind::Double),
                     {1.5e300, -2.5, 0.1, 8715.47, 123456789.123, 0, nullptr, -1e-300},
                     {"1.5e300", "-2.5", "0.1", "8715.47", "123456789.123", "0", kNull, "-1e-300"},
                     Compare::Double});
        // The fourth value is given as text without seconds and must come back with ":00". All
        // dates here are from 1900 on, since mdb-export leaves earlier ones unformatted.
        v.push_back({"date/time",
                     col("When", Kind::DateTime),
                     {Value::date(1999, 12, 31, 23, 59, 59), Value::date(1900, 1, 1),
                      Value::date(2038, 1, 19, 3, 14, 7), Value("2020-02-29 12:30"), Value::date(1974, 9, 21), nullptr},
                     {"1999-12-31 23:59:59", "1900-01-01 00:00:00", "2038-01-19 03:14:07", "2020-02-29 12:30:00",
                      "1974-09-21 00:00:00", kNull}});
        // The hundred x's fill the column to exactly its declared length. "Ā" is U+0100, whose low
        // byte is zero, so text stored in one or two bytes per character must not take that byte
        // for something else.
        v.push_back({"text",
                     col("City name", Kind::Text, 100),
                     {"Zürich", "Genève – ☃ Ω", "plain ascii", "a \"quoted\", comma\nand a line break", "", nullptr,
                      std::string(100, 'x'), "Ā ĀĀ char with zero low byte"},
                     {"Zürich", "Genève – ☃ Ω", "plain ascii", "a \"quoted\", comma\nand a line break", kNull, kNull,
                      QString(100, 'x'), "Ā ĀĀ char with zero low byte"},
                     Compare::EmptyIsNull});
        {
            // Same kind as the case above but with compression off, so even plain "abc" has to be
            // read back from two bytes per character.
            jetwriter::Column plain = col("Uncompressed", Kind::Text, 20);
            plain.compressed = false;
            v.push_back({"text, uncompressed", plain, {"abc", "Ünïcödé", nullptr}, {"abc", "Ünïcödé", kNull}});
        }
        v.push_back({"memo",
                     col("Note", Kind::Memo),
                     {"short memo", "Müller ☃", nullptr, "line 1\nline 2"},
                     {"short memo", "Müller ☃", kNull, "line 1\nline 2"}});
        // The lengths 8 and 3 are given because the second value starts with a zero byte, where a
        // string built from the bare literal would end at once.
        v.push_back(
            {"ole",
             col("Picture", Kind::Ole),
             {Value::bytes(std::string("\x89PNG\r\n\x1a\n", 8)), Value::bytes(std::string("\0\1\2", 3)), nullptr},
             {"89504E470D0A1A0A", "000102", kNull}});
        v.push_back({"binary",
                     col("Raw", Kind::Binary, 16),
                     {Value::bytes(std::string("\xff\x10\x20", 3)), nullptr},
                     {"FF1020", kNull}}); // mdb-export stops a Binary value at a zero byte
        // The first value is written with braces and the second without; both are expected with
        // them.
        v.push_back({"guid",
                     col("Code", Kind::Guid),
                     {"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "00000000-0000-0000-0000-000000000001", nullptr},
                     {"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "{00000000-0000-0000-0000-000000000001}", kNull},
                     Compare::Guid});
        {
            // Precision 18 with scale 4 leaves 14 digits before the point, so 99999999999999.9999
            // is the largest value that fits. Shorter values are shown padded to the scale: "1.5"
            // becomes "1.5000".
            jetwriter::Column d = col("Exact", Kind::Decimal);
            d.precision = 18;
            d.scale = 4;
            v.push_back({"decimal",
                         d,
                         {Value("-12345678901234.5678"), 0, Value("1.5"), 7, nullptr, Value("99999999999999.9999")},
                         {"-12345678901234.5678", "0.0000", "1.5000", "7.0000", kNull, "99999999999999.9999"}});
        }
        return v;
    }();
    return cases;
}

} // namespace

class TestJetWriter : public QObject {
    Q_OBJECT

private:
    // The folder and all databases in it are removed when the test object is destroyed.
    QTemporaryDir dir_;
    // Empty until initTestCase() has found the tools.
    QString mdbTables_, mdbExport_;

    QString path(const QString& name) const { return dir_.filePath(name); }

    // Lists the names in the order mdb-tables prints them, one a line through -1; -S adds the
    // system tables.
    QStringList tables(const QString& file, bool system = false)
    {
        QStringList args{"-1"};
        if (system)
            args << "-S";
        args << file;
        Run r = run(mdbTables_, args);
        if (r.exitCode != 0 || !r.err.isEmpty()) {
            qWarning("mdb-tables: %s", r.err.constData());
            // Not an empty list, because that is the right answer for a database without user
            // tables and would let listing() pass after a failure.
            return {"<failed>"};
        }
        // The output ends in a line break, which would otherwise add an empty name. Trimming means
        // that names with blanks at either end cannot be checked this way.
        QStringList out = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
        for (auto& s : out)
            s = s.trimmed();
        return out;
    }

    // The rows mdb-export reads, header first; fails the test on any complaint of the reader.
    QList<QStringList> exportTable(const QString& file, const QString& table)
    {
        Run r = run(mdbExport_, {"-0", kNull, "-b", "hex", "-T", "%Y-%m-%d %H:%M:%S", file, table});
        if (r.exitCode != 0 || !r.err.isEmpty()) {
            qWarning("mdb-export %s: exit %d: %s", qPrintable(table), r.exitCode, r.err.left(2000).constData());
            // Even an empty table gives its header row, so no rows at all makes the callers' row
            // counts fail.
            return {};
        }
        return parseCsv(QString::fromUtf8(r.out));
    }

private slots:
    // Qt Test runs this before the other slots. A skip or a failure here keeps all of them from
    // running, so they may rely on both tools and the folder.
    void initTestCase()
    {
        mdbTables_ = QStandardPaths::findExecutable("mdb-tables");
        mdbExport_ = QStandardPaths::findExecutable("mdb-export");
        if (mdbTables_.isEmpty() || mdbExport_.isEmpty())
            QSKIP("mdbtools is not installed");
        QVERIFY(dir_.isValid());
    }

    // Every column kind, with Nulls and edge values, in a table and column with accents and blanks.
    void kinds_data()
    {
        // Just the index goes through the data table, so KindCase need not be known to Qt's
        // meta-type system.
        QTest::addColumn<int>("index");
        for (std::size_t k = 0; k < kindCases().size(); ++k)
            QTest::newRow(kindCases()[k].name) << int(k);
    }
    // Writes one case as a table of two columns, a row number and the column under test, in a file
    // of its own. The row number shows that rows come back complete and in order even where the
    // tested value is Null.
    void kinds()
    {
        QFETCH(int, index);
        const KindCase& c = kindCases()[std::size_t(index)];
        jetwriter::Database db;
        auto& t = db.table("Kinds – é");
        t.column("Row no", Kind::Long).column(c.column);
        for (std::size_t k = 0; k < c.values.size(); ++k)
            t.row({int(k + 1), c.values[k]});
        const QString file = path(QStringLiteral("kind%1.mdb").arg(index));
        db.write(file.toStdString());

        QCOMPARE(tables(file), QStringList{"Kinds – é"});
        auto rows = exportTable(file, "Kinds – é");
        // One header row and one row for each value. This check must come first, as the loop below
        // indexes the rows without further tests.
        QCOMPARE(rows.size(), int(c.values.size()) + 1);
        QCOMPARE(rows[0], (QStringList{"Row no", QString::fromStdString(c.column.name)}));
        for (int k = 0; k < c.expected.size(); ++k) {
            const QStringList& r = rows[k + 1];
            QCOMPARE(r.size(), 2);
            QCOMPARE(r[0], QString::number(k + 1));
            QString got = r[1], want = c.expected[k];
            // If either side is Null the two must agree, so a value lost as Null fails and so does
            // a Null read as a value. The one exception is an empty text under EmptyIsNull, for
            // which the reader may print Null or nothing.
            if (want == kNull || got == kNull) {
                if (!(c.compare == Compare::EmptyIsNull && c.values[std::size_t(k)].s.empty()))
                    QCOMPARE(got, want);
                continue;
            }
            switch (c.compare) {
            case Compare::Single: QCOMPARE(got.toFloat(), want.toFloat()); break;
            case Compare::Double: {
                double g = got.toDouble(), w = want.toDouble();
                // The tolerance is relative because the values run from 1e-300 to 1.5e300, where
                // no fixed one would serve. For an expected 0 it is 0, so zero must match exactly.
                QVERIFY2(std::fabs(g - w) <= 1e-15 * std::fabs(w), qPrintable(got + " vs " + want));
                break;
            }
            case Compare::Guid: {
                // mdb-export prints the hex of the GUID's text, so decoding gives text again.
                // Dashes are dropped on both sides, as the reader leaves one out.
                QString text = QString::fromLatin1(QByteArray::fromHex(got.toLatin1()));
                QCOMPARE(text.remove('-'), QString(want).remove('-'));
                break;
            }
            default: QCOMPARE(got, want);
            }
        }
    }

    // Memo and OLE values in the row, on one long-value page, and on chains of pages.
    void longValues_data()
    {
        QTest::addColumn<int>("chars");
        QTest::addColumn<QString>("piece");
        QTest::addColumn<int>("oleBytes");
        // The memo grows by whole pieces until it has at least "chars" characters. Letters such as
        // "xy" can be stored in one byte each, while "☃" needs two, so 1500 of them take 3000
        // bytes. The largest OLE value, 1,000,000 bytes, needs at least 245 pages of 4096 bytes.
        // Memos must stay below the 200,000 characters at which mdb-export cuts.
        QTest::newRow("inline") << 300 << "a" << 500;
        QTest::newRow("one LVAL page, compressed") << 1000 << "xy" << 3000;
        QTest::newRow("one LVAL page, UCS-2") << 1500 << "☃" << 4080;
        QTest::newRow("page chain") << 150000 << "abcdefghij" << 100000;
        QTest::newRow("page chain, UCS-2") << 30000 << "Ωü" << 1000000;
    }
    void longValues()
    {
        QFETCH(int, chars);
        QFETCH(QString, piece);
        QFETCH(int, oleBytes);
        QString memo;
        while (memo.size() < chars)
            memo += piece;
        std::string ole(std::size_t(oleBytes), '\0');
        // The bytes run 3, 10, 17 and so on; k = 36 gives 255 and k = 37 wraps to 6. Neighbours
        // always differ and all 256 values occur, zero included, so a lost or shifted byte shows.
        for (int k = 0; k < oleBytes; ++k)
            ole[std::size_t(k)] = char((k * 7 + 3) & 0xFF);

        jetwriter::Database db;
        auto& t = db.table("Long values");
        // "After" follows the two long columns, so a wrong length for what they leave in the row
        // would show up in its text.
        t.column("ID", Kind::Long).column("Memo", Kind::Memo).column("Blob", Kind::Ole).column("After", Kind::Text, 10);
        t.row({1, memo.toStdString(), Value::bytes(ole), "end"});
        t.row({2, nullptr, nullptr, "null"});
        t.row({3, memo.toStdString(), Value::bytes(ole), "again"}); // a second value after the first
        const QString file = path("long.mdb");
        db.write(file.toStdString());

        auto rows = exportTable(file, "Long values");
        QCOMPARE(rows.size(), 4);
        for (int r : {1, 3}) {
            QCOMPARE(rows[r].size(), 4);
            // Sizes are compared before contents, so a value cut short is reported by its length.
            // Each OLE byte gives two hex digits: 4080 bytes make 8160 characters.
            QCOMPARE(rows[r][1].size(), memo.size());
            QVERIFY(rows[r][1] == memo);
            QCOMPARE(rows[r][2].size(), 2 * oleBytes);
            QVERIFY(rows[r][2] == hex(ole));
        }
        QCOMPARE(rows[2], (QStringList{"2", kNull, kNull, "null"}));
        QCOMPARE(rows[3][3], QString("again"));
    }

    // What mdb-tables lists: user tables in catalog order, never the saved query or the linked
    // table; system tables only with -S.
    void listing_data()
    {
        QTest::addColumn<QStringList>("tableNames");
        QTest::addColumn<bool>("withQueryAndLink");
        QTest::newRow("no user table") << QStringList{} << false;
        QTest::newRow("no user table, query and link") << QStringList{} << true;
        // listing() gives each table one row except the one named "x", which covers a table that
        // has columns but no rows.
        QTest::newRow("names with blanks and accents")
            << QStringList{"Order Details", "Città", "Ärger & Öl", "x"} << true;
        // Sorted by name, "Table 10" would come before "Table 2", so this list also shows that the
        // order of creation is kept.
        QTest::newRow("many tables") << [] {
            QStringList l;
            for (int k = 1; k <= 60; ++k)
                l << QStringLiteral("Table %1").arg(k);
            return l;
        }() << true;
    }
    void listing()
    {
        QFETCH(QStringList, tableNames);
        QFETCH(bool, withQueryAndLink);
        jetwriter::Database db;
        for (const auto& n : tableNames) {
            auto& t = db.table(n.toStdString());
            t.column("ID", Kind::Long);
            if (n != "x")
                t.row({1}); // "x" stays empty
        }
        if (withQueryAndLink) {
            // The arguments are name, SQL, source. Without user tables the source is "Missing", so
            // write() has to accept a query over a table that does not exist.
            db.query("Saved query", "SELECT * FROM [Order Details]", tableNames.value(0, "Missing").toStdString());
            db.link("Linked table", "C:\\Data\\Other.mdb", "Customers");
        }
        const QString file = path("listing.mdb");
        db.write(file.toStdString());
        QCOMPARE(tables(file), tableNames);
        QStringList all = tables(file, true);
        // Only the presence of these four is checked; -S lists the user tables too, and further
        // system tables would do no harm.
        for (const char* s : {"MSysObjects", "MSysACEs", "MSysQueries", "MSysRelationships"})
            QVERIFY2(all.contains(s), s);
        QVERIFY(!all.contains("Saved query"));
        QVERIFY(!all.contains("Linked table"));
        for (const auto& n : tableNames) {
            auto rows = exportTable(file, n);
            // The header counts as a row, so the empty "x" gives 1 and the others 2.
            QCOMPARE(rows.size(), n == "x" ? 1 : 2);
        }
        if (withQueryAndLink) {
            // the catalog holds both entries, with their types
            auto cat = exportTable(file, "MSysObjects");
            QVERIFY(!cat.isEmpty());
            // The catalog columns are found by their header names, so the check does not depend on
            // their order.
            int name = cat[0].indexOf("Name"), type = cat[0].indexOf("Type"), database = cat[0].indexOf("Database"),
                foreign = cat[0].indexOf("ForeignName");
            QVERIFY(name >= 0 && type >= 0 && database >= 0 && foreign >= 0);
            // The comparisons in the loop run only for entries that are found; the flags make a
            // missing entry fail as well.
            bool query = false, link = false;
            for (const auto& r : cat) {
                if (r[name] == "Saved query") {
                    QCOMPARE(r[type], QString("5"));
                    query = true;
                }
                if (r[name] == "Linked table") {
                    QCOMPARE(r[type], QString("6"));
                    QCOMPARE(r[database], QString("C:\\Data\\Other.mdb"));
                    QCOMPARE(r[foreign], QString("Customers"));
                    link = true;
                }
            }
            QVERIFY(query && link);
        }
    }

    // A table of 100,000 rows: many data pages, so a reference usage map with a bitmap page.
    void bigTable()
    {
        const std::uint64_t n = 100000;
        jetwriter::Database db;
        // "Before" fixes the page at which the Orders definition is expected, and "After" shows
        // that a table written behind the many Orders pages can still be read.
        db.table("Before").column("A", Kind::Long).row({1});
        jetwriter::addOrders(db, n);
        db.table("After").column("B", Kind::Text, 10).row({"last"});
        const QString file = path("big.mdb");
        db.write(file.toStdString());

        // The Orders definition (page 7: after the four system tables and "Before") points at a
        // usage map record of type 1.
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Pages are 4096 bytes and numbered from 0, so page 7 starts at byte 28672.
        auto page = [&](quint32 p) {
            f.seek(qint64(p) * 4096);
            return f.read(4096);
        };
        // Reads four bytes, lowest first. The cast to quint8 keeps a byte of 0x80 or more from
        // being sign-extended and spoiling the higher bits.
        auto u32 = [](const QByteArray& b, int at) {
            return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
                quint32(quint8(b[at + 3])) << 24;
        };
        QByteArray tdef = page(7);
        QCOMPARE(int(quint8(tdef[0])), 2);
        QCOMPARE(u32(tdef, 16), quint32(n));
        // The reference holds a page number in its upper 24 bits and a row number in its low byte:
        // 0x1203 would mean row 3 of page 18.
        quint32 used = u32(tdef, 55);
        QByteArray mapPage = page(used >> 8);
        // The page's row offsets start at byte 14, two bytes each with the low byte first, so row
        // 3 has its offset at bytes 20 and 21. The mask keeps the lower 13 bits, which are enough
        // for an offset in a 4096-byte page, and drops the bits above them.
        int rowStart =
            (quint8(mapPage[14 + 2 * int(used & 0xFF)]) | quint8(mapPage[15 + 2 * int(used & 0xFF)]) << 8) & 0x1FFF;
        QCOMPARE(int(quint8(mapPage[rowStart])), 1);

        QCOMPARE(tables(file), (QStringList{"Before", "Orders", "After"}));
        auto rows = exportTable(file, "Orders");
        QCOMPARE(rows.size(), int(n) + 1);
        QCOMPARE(rows[0], (QStringList{"ID", "Qty", "City", "Ordered", "Price", "Amount", "Paid", "Note"}));
        jetwriter::Row r;
        // Compares the first 20 rows and then every 997th: 20, 1017, 2014 and so on, 121 rows in
        // all. The step is no multiple of 10, so the sample also meets the rows with a Null note,
        // such as 6999.
        for (std::uint64_t i = 0; i < n; i += (i < 20 ? 1 : 997)) {
            // Makes row i again on its own, so the row must depend on nothing but i for this to
            // match what addOrders() wrote.
            jetwriter::ordersRow(i, r);
            const QStringList& got = rows[int(i) + 1];
            QCOMPARE(got.size(), 8);
            QCOMPARE(got[0], QString::number(r[0].i));
            QCOMPARE(got[1], QString::number(r[1].i));
            QCOMPARE(got[2], QString::fromStdString(r[2].s));
            QCOMPARE(got[4].toDouble(), r[4].d);
            // Currency is held as a whole number of ten-thousandths, so 12345 is expected as
            // "1.2345".
            QCOMPARE(got[5], QString::number(double(r[5].i) / 10000.0, 'f', 4));
            QCOMPARE(got[6], QString(r[6].b ? "1" : "0"));
            QCOMPARE(got[7], r[7].isNull() ? kNull : QString::fromStdString(r[7].s));
            // Checked apart from the generated row, so the test still fails if the generator stops
            // giving every tenth row a Null note.
            if (i % 10 == 9)
                QCOMPARE(got[7], kNull);
        }
        QCOMPARE(rows.last()[0], QString::number(n));
        // value(1) gives an empty list if the export failed, so the comparison fails cleanly where
        // an index past the end would abort the test.
        QCOMPARE(exportTable(file, "After").value(1), QStringList{"last"});
    }

    // A table definition longer than a page (250 columns with long accented names) continues on
    // further pages.
    void wideTable()
    {
        jetwriter::Database db;
        auto& t = db.table("Wide");
        jetwriter::Row values, nulls(250);
        QStringList header, expected;
        for (int k = 0; k < 250; ++k) {
            QString name = QStringLiteral("Column number %1 with a rather long name – ééé").arg(k, 3, 10, QChar('0'));
            header << name;
            t.column(name.toStdString(), k % 3 ? Kind::Long : Kind::Text, 10);
            const QString text = k % 3 ? QString::number(k) : QStringLiteral("t%1").arg(k);
            values.push_back(k % 3 ? Value(k) : Value(text.toStdString()));
            expected << text;
        }
        t.row(values).row(nulls);
        const QString file = path("wide.mdb");
        db.write(file.toStdString());
        auto rows = exportTable(file, "Wide");
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0], header);
        QCOMPARE(rows[1], expected);
        QCOMPARE(rows[2], QStringList(250, kNull));
    }

    // Dates: mdbtools formats none before 1900 (nor the far future), so the day numbers before 1900
    // are checked directly.
    void dates()
    {
        struct D {
            int y, m, d, h, mi, s;
        };
        // Covers the first day of 1900, the day after February in a year that is not a leap year,
        // a real leap day, and times one second from midnight, where a rounding error in the day
        // fraction would change the date.
        const D ds[] = {{1900, 1, 1, 0, 0, 0},   {1900, 3, 1, 6, 0, 0},   {1969, 12, 31, 23, 59, 59},
                        {2000, 2, 29, 12, 0, 0}, {2100, 12, 31, 0, 0, 1}, {2999, 12, 31, 23, 59, 59}};
        jetwriter::Database db;
        auto& t = db.table("Dates");
        t.column("D", Kind::DateTime);
        for (const auto& d : ds)
            t.row({Value::date(d.y, d.m, d.d, d.h, d.mi, d.s)});
        // Day 0 is 1899-12-30, so 1900-01-01 is day 2. Before day 0 the time is still counted away
        // from zero: 06:00 on day -1 is -1 - 0.25 = -1.25, not -0.75.
        QCOMPARE(Value::dateToDays(1899, 12, 30), 0.0);
        QCOMPARE(Value::dateToDays(1899, 12, 29, 6, 0, 0), -1.25); // Access's convention
        QCOMPARE(Value::dateToDays(1900, 1, 1), 2.0);
        const QString file = path("dates.mdb");
        db.write(file.toStdString());
        auto rows = exportTable(file, "Dates");
        QCOMPARE(rows.size(), int(std::size(ds)) + 1);
        for (std::size_t k = 0; k < std::size(ds); ++k) {
            const D& d = ds[k];
            QCOMPARE(rows[int(k) + 1][0],
                     QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", d.y, d.m, d.d, d.h, d.mi, d.s));
        }
    }

    // Descriptions the writer refuses, before it creates a file.
    void refused_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("text longer than the column") << 0;
        QTest::newRow("integer out of range") << 1;
        QTest::newRow("wrong number of values") << 2;
        QTest::newRow("table name too long") << 3;
        QTest::newRow("text in a number column") << 4;
        QTest::newRow("decimal beyond its precision") << 5;
        QTest::newRow("bad GUID") << 6;
        QTest::newRow("table without columns") << 7;
    }
    // Describing the table must not throw, since only write() is wrapped in the check below: the
    // faults are to be found there, before anything reaches the disk.
    void refused()
    {
        QFETCH(int, which);
        jetwriter::Database db;
        // 65 characters is one more than Access allows in a table name.
        auto& t = db.table(which == 3 ? std::string(65, 'n') : std::string("T"));
        switch (which) {
        case 0: t.column("A", Kind::Text, 3).row({"abcd"}); break;
        case 1: t.column("A", Kind::Integer).row({40000}); break;
        case 2: t.column("A", Kind::Long).column("B", Kind::Long).row({1}); break;
        case 3: t.column("A", Kind::Long); break;
        // Text is refused for a Long column even when it consists of digits; no conversion is
        // made.
        case 4: t.column("A", Kind::Long).row({"12"}); break;
        // Precision 4 with scale 2 leaves two digits before the point, and 123.45 needs three.
        case 5: t.decimal("A", 4, 2).row({Value("123.45")}); break;
        case 6: t.column("A", Kind::Guid).row({"{1234}"}); break;
        case 7: break;
        }
        const QString file = path(QStringLiteral("refused%1.mdb").arg(which));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, db.write(file.toStdString()));
        QVERIFY(!QFile::exists(file));
        // No partly written file may stay behind under the .part name either.
        QVERIFY(!QFile::exists(file + ".part"));
    }

    // mkjet: the sample database of `make run`, the benchmark mode, and errors naming the line.
    void mkjet()
    {
        const QString mkjet = QStringLiteral(QUARVEL_BINARY_DIR "/bin/mkjet");
        // Unlike the skip in initTestCase(), this one leaves out just this case.
        if (!QFile::exists(mkjet))
            QSKIP("mkjet is not built");
        const QString sample = path("sample.mdb");
        Run r = run(mkjet, {QStringLiteral(QUARVEL_SOURCE_DIR "/tests/support/sample.txt"), sample});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QCOMPARE(tables(sample),
                 (QStringList{"Customers", "Products", "Orders", "Order Details", "Shippers", "Empty table"}));
        auto customers = exportTable(sample, "Customers");
        // Seven customers and the header row.
        QCOMPARE(customers.size(), 8);
        QCOMPARE(customers[1][1], QString("Alpenglühen AG"));
        QCOMPARE(customers[2][9], kNull);
        auto products = exportTable(sample, "Products");
        QCOMPARE(products[4][9].size(), 12000); // 6000 bytes of OLE, on a long-value page
        QCOMPARE(exportTable(sample, "Empty table").size(), 1);

        const QString orders = path("orders.mdb");
        r = run(mkjet, {"--orders", "2500", orders});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QCOMPARE(tables(orders), QStringList{"Orders"});
        QCOMPARE(exportTable(orders, "Orders").size(), 2501);

        const QString desc = path("bad.txt");
        QFile f(desc);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("table T\ncolumn A Long\nrow 1\nrow 1, 2\n");
        // Closing writes the buffered text out, so the child process finds the whole description.
        f.close();
        const QString bad = path("bad.mdb");
        r = run(mkjet, {desc, bad});
        // 1 is mkjet's code for a failed run; wrong arguments would give 2.
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("bad.txt:4:"), r.err.constData());
        // mkjet parses the whole description before it writes, so an error on any line leaves no
        // database.
        QVERIFY(!QFile::exists(bad));
    }
};

// Supplies main() with a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestJetWriter)
#include "tst_jetwriter.moc"
