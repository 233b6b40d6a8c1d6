// SPDX-License-Identifier: MIT
// End to end through jetcat: every file of the shared corpus lists the expected tables, with the
// expected columns, types and values in stored order (jetcat FILE, jetcat --json FILE TABLE, against
// NAME.expected.jsonl); and jetcat's export bytes and failure reports on writer-made files.
#include "support/CorpusComplex.h"
#include "support/FilePatch.h"
#include "support/JetcatRun.h"
#include "support/JetWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <cmath>

namespace {

using jetcat_test::jetcat;
using jetcat_test::Run;
using jetcat_test::run;

int adoType(const QString& name)
{
    static const QHash<QString, int> codes = {{"BOOLEAN", 11},
                                              {"BYTE", 17},
                                              {"INT", 2},
                                              {"LONG", 3},
                                              {"MONEY", 6},
                                              {"FLOAT", 4},
                                              {"DOUBLE", 5},
                                              {"SHORT_DATE_TIME", 7},
                                              {"TEXT", 202},
                                              {"MEMO", 203},
                                              {"BINARY", 204},
                                              {"OLE", 205},
                                              {"GUID", 72},
                                              {"NUMERIC", 131},
                                              {"COMPLEX_TYPE", 136},
                                              {"EXT_DATE_TIME", 135},
                                              {"BIG_INT", 20}};
    return codes.value(name, -1);
}

// "12.3400" and "12.34" are the same value; so are "-0.0" and "0".
QString trimDecimal(QString s)
{
    bool neg = s.startsWith('-');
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

// Seconds of an ISO local date-time "YYYY-MM-DDTHH:MM[:SS[.fff]]".
qint64 isoSeconds(const QString& s, bool* ok)
{
    const QDateTime d = QDateTime::fromString(s.left(19).size() == 16 ? s + ":00" : s.left(19), Qt::ISODate);
    *ok = d.isValid();
    QDateTime utc(d.date(), d.time(), Qt::UTC);
    return utc.toSecsSinceEpoch();
}

// 100 ns units since 0001-01-01 of an ISO local date-time "YYYY-MM-DDTHH:MM[:SS[.fraction]]"; -1
// when it is none.
qint64 isoTicks(const QString& s)
{
    static const QRegularExpression iso(
        QStringLiteral(R"(^(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d)(?::(\d\d)(?:\.(\d{1,9}))?)?$)"));
    const QRegularExpressionMatch m = iso.match(s);
    if (!m.hasMatch())
        return -1;
    const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!day.isValid())
        return -1;
    const qint64 secs = m.captured(4).toInt() * 3600 + m.captured(5).toInt() * 60 + m.captured(6).toInt();
    const QString frac = (m.captured(7) + QStringLiteral("0000000")).left(7);
    return (day.toJulianDay() - QDate(1, 1, 1).toJulianDay()) * 864000000000 + secs * 10000000 + frac.toLongLong();
}

// Empty when the value jetcat wrote agrees with the expected one.
QString compare(const QString& type, const QJsonValue& got, const QJsonValue& want)
{
    const QString mismatch =
        QStringLiteral("%1: expected %2, got %3")
            .arg(type, QString::fromUtf8(QJsonDocument(QJsonArray{want}).toJson(QJsonDocument::Compact)),
                 QString::fromUtf8(QJsonDocument(QJsonArray{got}).toJson(QJsonDocument::Compact)));
    if (want.isNull())
        return got.isNull() ? QString() : mismatch;
    if (want.isBool())
        return got.isBool() && got.toBool() == want.toBool() ? QString() : mismatch;
    const QString w = want.toString();
    bool ok = true;
    if (type == "BYTE" || type == "INT" || type == "LONG" || type == "COMPLEX_TYPE" || type == "BIG_INT") {
        ok = got.isDouble() && qint64(got.toDouble()) == w.toLongLong(&ok) && ok;
    } else if (type == "FLOAT") {
        ok = got.isDouble() && float(got.toDouble()) == float(w.toDouble());
    } else if (type == "DOUBLE") {
        ok = got.isDouble() && got.toDouble() == w.toDouble();
    } else if (type == "MONEY" || type == "NUMERIC") {
        // Strings with all their scale digits.
        ok = got.isString() && trimDecimal(got.toString()) == trimDecimal(w);
        if (ok && type == "MONEY")
            ok = got.toString().section('.', 1).size() == 4;
    } else if (type == "EXT_DATE_TIME") {
        // All seven digits of the fraction, equal to the 100 ns.
        ok = got.isString() && got.toString().size() == 27 && isoTicks(got.toString()) == isoTicks(w) &&
            isoTicks(w) >= 0;
    } else if (type == "SHORT_DATE_TIME") {
        bool a = false, b = false;
        ok = got.isString() && got.toString().size() == 19 && isoSeconds(got.toString(), &a) == isoSeconds(w, &b) &&
            a && b;
    } else if (type == "TEXT" || type == "MEMO") {
        // The independent reader shows a character it could not decode as U+FFFD.
        const QList<uint> want32 = w.toUcs4(), have32 = got.toString().toUcs4();
        ok = got.isString() && want32.size() == have32.size();
        for (qsizetype i = 0; ok && i < want32.size(); ++i)
            ok = want32[i] == have32[i] || (want32[i] == 0xFFFD && have32[i] >= 0x80);
    } else if (type == "GUID") {
        ok = got.isString() && got.toString().compare(w, Qt::CaseInsensitive) == 0 &&
            got.toString() == got.toString().toUpper() && got.toString().startsWith('{');
    } else { // BINARY, OLE
        ok = got.isString() && got.toString() == w;
    }
    return ok ? QString() : mismatch;
}

QList<QJsonValue> parseLines(const QByteArray& data, QString* error)
{
    QList<QJsonValue> out;
    for (const QByteArray& line : data.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError e;
        const QJsonDocument d = QJsonDocument::fromJson(line, &e);
        if (e.error != QJsonParseError::NoError) {
            *error = e.errorString() + ": " + QString::fromUtf8(line.left(200));
            return {};
        }
        out << (d.isArray() ? QJsonValue(d.array()) : QJsonValue(d.object()));
    }
    return out;
}

} // namespace

class JetcatTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void corpus_data();
    void corpus();
    void exportBytes();
    void benchmarkTableBytes();
    void jsonOfFixture();
    void failures_data();
    void failures();
    void helpAndVersion_data();
    void helpAndVersion();
    void wrongCommandLine_data();
    void wrongCommandLine();
    void closedPipeEndsQuietly();
    void fileSizeLimitIsReported();
    void damagedTableWritten_data();
    void damagedTableWritten();

private:
    QTemporaryDir dir;
};

void JetcatTest::initTestCase()
{
    QVERIFY2(QFile::exists(jetcat), "build the jetcat target first");
    QVERIFY(dir.isValid());
    using jetwriter::Kind;
    using jetwriter::Value;
    jetwriter::Database db;
    auto& t = db.table("People");
    t.column("ID", Kind::Long)
        .column("Name", Kind::Text)
        .column("Price", Kind::Double)
        .column("Born", Kind::DateTime)
        .column("Paid", Kind::YesNo)
        .column("Amount", Kind::Currency)
        .column("Data", Kind::Ole);
    t.row({1, "Smith", 2.5, Value::date(1974, 9, 21), true, Value::money(35000), nullptr});
    t.row({2, nullptr, nullptr, Value::date(1974, 9, 21, 13, 5, 0), false, nullptr,
           Value::bytes(std::string("\x01\xab", 2))});
    t.row({3, "Doe, \"J\"\r\nline", 0.1, nullptr, false, Value::money(-1), nullptr});
    db.table("Empty one").column("A", Kind::Long).column("B, c", Kind::Text);
    db.write((dir.path() + "/people.mdb").toStdString());
    // Far more output than a pipe holds (about 900 KB).
    jetwriter::Database big;
    auto& many = big.table("Many");
    many.column("ID", Kind::Long).column("Text", Kind::Text);
    for (int i = 0; i < 20000; ++i)
        many.row({i, std::string(40, char('a' + i % 26))});
    big.write((dir.path() + "/many.mdb").toStdString());
    QFile f(dir.path() + "/garbage.mdb");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(5000, 'z'));
}

void JetcatTest::corpus_data()
{
    QTest::addColumn<QString>("file");
    const QDir corpus(QStringLiteral(QUARVEL_CORPUS_DIR));
    const QStringList names = corpus.entryList({"*.mdb", "*.accdb"}, QDir::Files, QDir::Name);
    if (!corpus.exists() || names.isEmpty())
        QSKIP("The corpus folder is absent.");
    for (const QString& n : names)
        if (QFile::exists(corpus.filePath(n + ".expected.jsonl")))
            QTest::newRow(qPrintable(n)) << corpus.filePath(n);
}

void JetcatTest::corpus()
{
    QFETCH(QString, file);
    QFile f(file + ".expected.jsonl");
    QVERIFY(f.open(QIODevice::ReadOnly));
    QString error;
    const QList<QJsonValue> expected = parseLines(f.readAll(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!expected.isEmpty());

    // The tables the tree lists, in the schema rowset's order.
    const Run list = run({file});
    QVERIFY(!list.crashed);
    QCOMPARE(list.exitCode, 0);
    QStringList tables = QString::fromUtf8(list.out).split('\n', Qt::SkipEmptyParts);
    QStringList wantTables;
    for (const QJsonValue& t : expected.first().toObject().value("tables").toArray())
        wantTables << t.toString();
    QCOMPARE(tables, wantTables);

    // Each table: header, then its rows in stored order.
    for (qsizetype i = 1; i < expected.size(); ++i) {
        const QJsonObject head = expected[i].toObject();
        if (head.isEmpty())
            continue; // a row of the previous table, handled below
        const QString table = head.value("table").toString();
        if (head.value("linked").toBool()) {
            QVERIFY2(!tables.contains(table), "a linked table is not listed");
            continue;
        }
        QList<QJsonArray> wantRows;
        qsizetype j = i + 1;
        for (; j < expected.size() && expected[j].isArray(); ++j)
            wantRows << expected[j].toArray();
        i = j - 1;
        if (head.contains("error") || head.contains("rowsError"))
            continue; // the independent reader could not read it either

        const Run dump = run({"--json", file, table});
        QVERIFY(!dump.crashed);
        QVERIFY2(dump.exitCode == 0, dump.err.constData());
        const QList<QJsonValue> got = parseLines(dump.out, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(!got.isEmpty());
        const QJsonObject gotHead = got.first().toObject();
        QCOMPARE(gotHead.value("table").toString(), table);
        QCOMPARE(gotHead.value("rowCount").toInt(), head.value("rowCount").toInt());
        // The dump lists the version history of an append-only memo among the columns; Access keeps
        // it out of sight, and so does jetcat.
        QJsonArray wantCols;
        QList<qsizetype> shown;
        const QJsonArray dumpCols = head.value("columns").toArray();
        for (qsizetype c = 0; c < dumpCols.size(); ++c) {
            const QJsonObject col = dumpCols[c].toObject();
            if (col.value("type").toString() == "COMPLEX_TYPE" &&
                col.value("name").toString().startsWith("VersionHistory_"))
                continue;
            wantCols << col;
            shown << c;
        }
        for (QJsonArray& w : wantRows) {
            QJsonArray kept;
            for (qsizetype c : shown)
                kept << w[c];
            w = kept;
        }
        const QJsonArray gotCols = gotHead.value("columns").toArray();
        QCOMPARE(gotCols.size(), wantCols.size());
        QStringList types;
        for (qsizetype c = 0; c < wantCols.size(); ++c) {
            const QJsonObject w = wantCols[c].toObject(), g = gotCols[c].toObject();
            QCOMPARE(g.value("name").toString(), w.value("name").toString());
            QCOMPARE(g.value("type").toInt(), adoType(w.value("type").toString()));
            types << w.value("type").toString();
        }
        QCOMPARE(got.size() - 1, wantRows.size());
        for (qsizetype r = 0; r < wantRows.size(); ++r) {
            const QJsonArray g = got[r + 1].toArray();
            QCOMPARE(g.size(), wantRows[r].size());
            for (qsizetype c = 0; c < g.size(); ++c) {
                // A complex column shows its items, not the id that the dump gives.
                QJsonValue want = wantRows[r][c];
                QString type = types[c];
                if (type == "COMPLEX_TYPE") {
                    QVERIFY2(corpus::complexCell(QFileInfo(file).fileName(),
                                                 wantCols[c].toObject().value("name").toString(), int(r + 1), want),
                             "no expected items for a complex column");
                    type = "TEXT";
                    if (want.isNull()) {
                        QVERIFY2(g[c].isNull(),
                                 qPrintable(QString("%1 row %2 column %3").arg(table).arg(r + 1).arg(c)));
                        continue;
                    }
                }
                const QString m = compare(type, g[c], want);
                QVERIFY2(m.isEmpty(),
                         qPrintable(QString("%1 row %2 column %3: %4").arg(table).arg(r + 1).arg(c).arg(m)));
            }
        }
    }
}

void JetcatTest::exportBytes()
{
    const QString file = dir.path() + "/people.mdb";
    // Under the C locale: short date "d MMM yyyy", long time "HH:mm:ss".
    Run r = run({file, "People"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out,
             QByteArray("ID,Name,Price,Born,Paid,Amount,Data\r\n"
                        "1,Smith,2.5,21 Sep 1974,True,3.5,\r\n"
                        "2,,,21 Sep 1974 13:05:00,False,,0x01ab\r\n"
                        "3,\"Doe, \"\"J\"\"\r\nline\",0.1,,False,-0.0001,\r\n"));
    // Under German settings the decimal comma makes a field that needs quotes.
    r = run({file, "People"}, "de_DE.UTF-8");
    QCOMPARE(r.exitCode, 0);
    const QList<QByteArray> lines = r.out.split('\n');
    QCOMPARE(lines.value(1), QByteArray("1,Smith,\"2,5\",21.09.1974,True,\"3,5\",\r"));
    // A table without rows: the header alone, names quoted where they must be.
    r = run({file, "Empty one"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QByteArray("A,\"B, c\"\r\n"));
    // The listing.
    r = run({file});
    QCOMPARE(r.out, QByteArray("Empty one\nPeople\n"));
    r = run({"--scan", file});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QByteArray("tables 2\nrows 3\nvalues 21\n"));
}

// The benchmark table, enough rows for the export to run on several threads: its text stays the
// same byte for byte (the first rows written out, the rest by their checksum).
void JetcatTest::benchmarkTableBytes()
{
    const QString file = dir.path() + "/orders.mdb";
    if (!QFile::exists(file)) {
        jetwriter::Database db;
        jetwriter::addOrders(db, 70000);
        db.write(file.toStdString());
    }
    Run r = run({file, "Orders"});
    QCOMPARE(r.exitCode, 0);
    const QByteArray head = QByteArray("ID,Qty,City,Ordered,Price,Amount,Paid,Note\r\n"
                                       "1,280,Praha,4 Jan 1880,4357.86,4943.5761,True,Order 1 \xE2\x80\x93 urgent\r\n"
                                       "2,59,Wien,17 Jan 1880 01:00:00,8715.47,387.1522,False,Order 2\r\n"
                                       "3,339,Paris,30 Jan 1880 02:00:00,3073.08,5830.7283,False,Order 3\r\n"
                                       "4,118,\xC3\x85re,12 Feb 1880 03:00:00,7430.69,1274.3044,True,Order 4\r\n");
    QCOMPARE(r.out.left(head.size()), head);
    QCOMPARE(QCryptographicHash::hash(r.out, QCryptographicHash::Sha256).toHex(),
             QByteArray("ed840e56e571e874a337c4011a1135531af89a47c467b50dfd3646db36df7ded"));
    r = run({"--csv", file, "Orders"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(QCryptographicHash::hash(r.out, QCryptographicHash::Sha256).toHex(),
             QByteArray("8ac93be8a861060cefdd8db97c7070be161000fff4da3ffa40e71d51fc12e733"));
}

void JetcatTest::jsonOfFixture()
{
    const Run r = run({"--json", dir.path() + "/people.mdb", "people"});
    QCOMPARE(r.exitCode, 0);
    const QList<QByteArray> lines = r.out.split('\n');
    QCOMPARE(lines.value(0),
             QByteArray("{\"table\":\"People\",\"rowCount\":3,\"columns\":["
                        "{\"name\":\"ID\",\"type\":3,\"kind\":\"Long Integer\"},"
                        "{\"name\":\"Name\",\"type\":202,\"kind\":\"Text\"},"
                        "{\"name\":\"Price\",\"type\":5,\"kind\":\"Double\"},"
                        "{\"name\":\"Born\",\"type\":7,\"kind\":\"Date/Time\"},"
                        "{\"name\":\"Paid\",\"type\":11,\"kind\":\"Yes/No\"},"
                        "{\"name\":\"Amount\",\"type\":6,\"kind\":\"Currency\"},"
                        "{\"name\":\"Data\",\"type\":205,\"kind\":\"OLE Object\"}]}"));
    QCOMPARE(lines.value(1), QByteArray("[1,\"Smith\",2.5,\"1974-09-21T00:00:00\",true,\"3.5000\",null]"));
    QCOMPARE(lines.value(2), QByteArray("[2,null,null,\"1974-09-21T13:05:00\",false,null,\"0x01ab\"]"));
    QCOMPARE(lines.value(3), QByteArray("[3,\"Doe, \\\"J\\\"\\r\\nline\",0.1,null,false,\"-0.0001\",null]"));
}

void JetcatTest::failures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected"); // stderr, %1 the temporary folder
    QTest::newRow("missing file") << QStringList{"%1/missing.mdb"}
                                  << "jetcat: -2147467259 Could not find file '%1/missing.mdb'.\n";
    QTest::newRow("not a database") << QStringList{"--scan", "%1/garbage.mdb"}
                                    << "jetcat: -2147467259 Unrecognized database format '%1/garbage.mdb'.\n";
    QTest::newRow("unknown table")
        << QStringList{"%1/people.mdb", "Nope"}
        << "jetcat: -2147217865 The Microsoft Jet database engine cannot find the input table or query "
           "'Nope'.  Make sure it exists and that its name is spelled correctly.\n";
    QTest::newRow("unknown table json")
        << QStringList{"--json", "%1/people.mdb", "Nope"}
        << "jetcat: -2147217865 The Microsoft Jet database engine cannot find the input table or query "
           "'Nope'.  Make sure it exists and that its name is spelled correctly.\n";
}

void JetcatTest::failures()
{
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    for (QString& a : args)
        a.replace("%1", dir.path());
    const Run r = run(args);
    QVERIFY(!r.crashed);
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(QString::fromUtf8(r.err), expected.replace("%1", dir.path()));
    QVERIFY(r.out.isEmpty());
}

// --help and --version answer on standard output with exit code 0.
void JetcatTest::helpAndVersion_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("starts");
    QTest::newRow("--help") << "--help"
                            << "usage: jetcat FILE";
    QTest::newRow("-h") << "-h"
                        << "usage: jetcat FILE";
    QTest::newRow("--version") << "--version"
                               << "jetcat " QUARVEL_VERSION "\n";
}

void JetcatTest::helpAndVersion()
{
    QFETCH(QString, option);
    QFETCH(QString, starts);
    const Run r = run({option});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.startsWith(starts.toUtf8()), r.out.constData());
    QVERIFY(r.err.isEmpty());
}

// A command line jetcat does not take: the usage on standard error, exit code 2.
void JetcatTest::wrongCommandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("unknown option") << QStringList{"--nope"};
    QTest::newRow("too many") << QStringList{"a", "b", "c"};
    QTest::newRow("--json without a table") << QStringList{"--json", "a"};
    QTest::newRow("--help with more") << QStringList{"--help", "a"};
}

void JetcatTest::wrongCommandLine()
{
    QFETCH(QStringList, args);
    const Run r = run(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.startsWith("usage: jetcat") || r.err.startsWith("jetcat: "), r.err.constData());
    QVERIFY2(r.err.contains("\nusage: jetcat") || r.err.startsWith("usage: jetcat"), r.err.constData());
}

// jetcat FILE TABLE | head: jetcat ends by SIGPIPE, as cat does, with nothing on standard error.
void JetcatTest::closedPipeEndsQuietly()
{
    QProcess p;
    p.start(QStringLiteral("bash"),
            {QStringLiteral("-c"), QStringLiteral("set -o pipefail; \"$0\" \"$1\" Many | head -n 2 > /dev/null"),
             jetcat, dir.path() + "/many.mdb"});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 128 + 13); // the shell's status of a death by SIGPIPE
    QCOMPARE(p.readAllStandardError(), QByteArray());
}

// Past the file-size limit the export stops with a clear message and exit code 1, instead of
// a death by SIGXFSZ.
void JetcatTest::fileSizeLimitIsReported()
{
    QProcess p;
    p.start(QStringLiteral("bash"),
            {QStringLiteral("-c"), QStringLiteral("ulimit -f 16; exec \"$0\" \"$1\" Many > \"$2\""), jetcat,
             dir.path() + "/many.mdb", dir.path() + "/limited.csv"});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    QCOMPARE(
        p.readAllStandardError(),
        QByteArray("jetcat: -2147467259 Could not write the output: it would pass the file size limit (ulimit -f).\n"));
    QCOMPARE(QFileInfo(dir.path() + "/limited.csv").size(), 16 * 1024);
}

// A damaged table is written with what can be read; what was left out is said on standard error
// and the exit status is 3, in both formats. (Sound tables exit with 0: exportBytes.)
void JetcatTest::damagedTableWritten_data()
{
    QTest::addColumn<QStringList>("args"); // %1: the damaged file
    QTest::addColumn<int>("lines");        // lines written: a header and the rows read
    QTest::newRow("csv") << QStringList{"%1", "Damaged"} << 5;
    QTest::newRow("json") << QStringList{"--json", "%1", "damaged"} << 5;
}

void JetcatTest::damagedTableWritten()
{
    QFETCH(QStringList, args);
    QFETCH(int, lines);
    const QString file = dir.path() + "/damaged.mdb";
    if (!QFile::exists(file)) {
        jetwriter::Database db;
        auto& t = db.table("Damaged");
        t.column("ID", jetwriter::Kind::Long).column("Name", jetwriter::Kind::Text, 20);
        for (int i = 1; i <= 6; ++i)
            t.row({i, "row " + std::to_string(i)});
        db.write(file.toStdString());
        QByteArray data = filepatch::readAll(file);
        QCOMPARE(filepatch::pointFirstRowsPastPage(data, [](uint32_t tdef) { return tdef >= 3; }), 1);
        QVERIFY(filepatch::writeAll(file, data));
    }
    for (QString& a : args)
        a.replace("%1", file);
    const Run r = run(args);
    QVERIFY(!r.crashed);
    QCOMPARE(r.exitCode, 3);
    QCOMPARE(r.out.count('\n'), lines);
    const QList<QByteArray> said = r.err.split('\n');
    QCOMPARE(said.value(0),
             QByteArray("jetcat: Damaged: 2 rows of the table 'Damaged' could not be read and were left out of the "
                        "export."));
    QVERIFY2(said.value(1).startsWith("jetcat: Damaged: The table 'Damaged' is damaged: row 0 of page "), r.err);
}

QTEST_GUILESS_MAIN(JetcatTest)
#include "tst_jetcat.moc"
