// SPDX-License-Identifier: MIT
// End to end through jetcat: every file of the shared corpus lists the expected tables, with the
// expected columns, types and values in stored order (jetcat FILE, jetcat --json FILE TABLE, against
// NAME.expected.jsonl); its list against the viewer's schema rowset; its command lines and their
// answers; and its export bytes, column facts and failure reports on writer-made files.
#include "support/CorpusComplex.h"
#include "support/FilePatch.h"
#include "support/JetcatRun.h"
#include "support/JetWriter.h"

#include "data/Connection.h"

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

using Names = std::vector<std::string>;

// The user tables of the schema rowset, in its order: the list the viewer's tree shows.
QList<QByteArray> schemaRowsetTables(const QString& file)
{
    ado::Connection cnn;
    cnn.SetProvider(ado::makeConnectionText(file.toStdString(), false));
    cnn.Open({}, {}, {}, -1);
    ado::Recordset rs = cnn.OpenSchema(ado::adSchemaTables);
    const ado::Fields f = rs.Fields();
    QList<QByteArray> names;
    for (; !rs.Eof(); rs.MoveNext())
        if (f.Item("TABLE_TYPE").raw().bytes == "TABLE")
            names << QByteArray(f.Item("TABLE_NAME").raw().bytes.data(),
                                qsizetype(f.Item("TABLE_NAME").raw().bytes.size()));
    return names;
}

// The names of a list, each ended by end.
QList<QByteArray> entries(const QByteArray& out, char end)
{
    QList<QByteArray> l = out.split(end);
    if (!l.isEmpty() && l.back().isEmpty())
        l.removeLast();
    return l;
}

// jetcat with JETCAT_THREADS set to threads (unset when empty).
Run runWithThreads(const QStringList& args, const QString& threads)
{
    if (threads.isEmpty())
        return run(args);
    return jetcat_test::runProgram(QStringLiteral("/usr/bin/env"),
                                   QStringList{"JETCAT_THREADS=" + threads, jetcat} + args, "C.UTF-8");
}

// The usage as --help starts with it: its lines before the first blank one.
QByteArray usage()
{
    const QByteArray help = run({"--help"}).out;
    return help.left(help.indexOf("\n\n") + 1);
}

} // namespace

Q_DECLARE_METATYPE(Names)

class JetcatTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void corpus_data();
    void corpus();
    void exportBytes();
    void benchmarkTableBytes();
    void jsonOfFixture();
    void listIsTheSchemaRowsets_data();
    void listIsTheSchemaRowsets();
    void nulTerminatedList();
    void csvChoices_data();
    void csvChoices();
    void columns();
    void corpusColumns();
    void schemaOfOneTable();
    void failures_data();
    void failures();
    void commandLines_data();
    void commandLines();
    void usageListsEveryOption();
    void closedPipeEndsQuietly();
    void fileSizeLimitIsReported();
    void writeFailuresAreReported_data();
    void writeFailuresAreReported();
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
    // A folder is named as such by every mode, --info too (which looks for a password first).
    QTest::newRow("a folder") << QStringList{"--count", "%1", "T"} << "jetcat: '%1' is a folder\n";
    QTest::newRow("--info of a folder") << QStringList{"--info", "%1"} << "jetcat: '%1' is a folder\n";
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

// Command lines and what jetcat answers: the exit status, the start of standard output, the first
// line of standard error, and whether the usage follows it. %P is a sound file with the tables
// People and "Empty one". Threads is JETCAT_THREADS (unset when empty).
void JetcatTest::commandLines_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("threads");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    QTest::addColumn<bool>("usage");
    const auto wrong = [](const char* tag, const QStringList& args, const char* err) {
        QTest::newRow(tag) << args << QString() << 2 << QByteArray() << QByteArray(err) << true;
    };
    const auto answered = [](const char* tag, const QStringList& args, const QByteArray& out) {
        QTest::newRow(tag) << args << QString() << 0 << out << QByteArray() << false;
    };
    // Operands missing or too many: said before the usage.
    wrong("nothing", {}, "jetcat: FILE is missing: jetcat takes FILE or FILE TABLE");
    wrong("one operand too many", {"%P", "People", "x"},
          "jetcat: 'x' is one operand too many: jetcat takes FILE or FILE TABLE");
    wrong("--csv without its table", {"--csv", "%P"}, "jetcat: TABLE is missing: --csv takes FILE TABLE");
    wrong("--count of two tables", {"--count", "%P", "A", "B"},
          "jetcat: 'B' is one operand too many: --count takes FILE TABLE");
    wrong("--json alone", {"--json"}, "jetcat: FILE is missing: --json takes FILE TABLE");
    wrong("--sqlite without its output", {"--sqlite", "%P"}, "jetcat: OUT is missing: --sqlite takes FILE OUT");
    wrong("--schema with three", {"--schema", "%P", "postgres", "x", "y"},
          "jetcat: 'x' and 1 more are operands too many: --schema takes FILE [DIALECT]");
    wrong("--help with an operand", {"--help", "a"}, "jetcat: 'a' is one operand too many: --help takes no operand");
    // Options it does not know, or not with that mode, or without their values.
    wrong("unknown option", {"--nope"}, "jetcat: unknown option '--nope'");
    wrong("unknown option with a value", {"--nope=1", "%P"}, "jetcat: unknown option '--nope'");
    wrong("unknown short option", {"-V"}, "jetcat: unknown option '-V'");
    wrong("a switch with a value", {"--csv", "--crlf=yes", "%P", "People"}, "jetcat: '--crlf' takes no value");
    wrong("a mode with a value", {"--csv=yes", "%P", "People"}, "jetcat: '--csv' takes no value");
    wrong("a short switch with more", {"-0x", "%P"}, "jetcat: unknown option '-0x'");
    wrong("a value missing", {"--csv", "%P", "People", "--null"}, "jetcat: '--null' needs a value");
    wrong("two modes", {"--json", "--csv", "%P", "People"}, "jetcat: '--csv' goes with no other mode");
    wrong("--json with --csv's option", {"--json", "--crlf", "%P", "People"},
          "jetcat: '--crlf' goes with --csv or --sql");
    wrong("an option of --csv without it", {"--crlf", "%P", "People"}, "jetcat: '--crlf' goes with --csv or --sql");
    wrong("--system with a table", {"--system", "%P", "People"}, "jetcat: '--system' goes with --tables");
    wrong("-0 with --csv", {"--csv", "-0", "%P", "People"}, "jetcat: '-0' goes with --tables");
    wrong("--table without --schema", {"-T", "People", "%P"}, "jetcat: '-T' goes with --schema");
    const char* delimiter = "jetcat: the delimiter is one character other than a double quote, CR or LF";
    wrong("a delimiter of two characters", {"--csv", "--delimiter", "ab", "%P", "People"}, delimiter);
    wrong("a delimiter of an accent and more", {"--csv", "--delimiter=\u00e9x", "%P", "People"}, delimiter);
    wrong("a quote as delimiter", {"--csv", "--delimiter", "\"", "%P", "People"}, delimiter);
    wrong("an empty delimiter", {"--csv", "--delimiter=", "%P", "People"}, delimiter);
    wrong("binary as octal", {"--csv", "--binary", "octal", "%P", "People"},
          "jetcat: --binary is hex, raw or strip, not 'octal'");
    wrong("unknown dialect", {"--schema", "%P", "oracle"},
          "jetcat: unknown SQL dialect 'oracle' (sqlite, postgres or mysql)");
    // JETCAT_THREADS is a number of threads, or refused (without the usage: the line is fine).
    for (const char* t : {"abc", "0", "-3", "2x", " 2"})
        QTest::newRow(qPrintable(QStringLiteral("JETCAT_THREADS=%1").arg(t)))
            << QStringList{"%P", "People"} << QString(t) << 2 << QByteArray()
            << QByteArray("jetcat: JETCAT_THREADS is '") + t +
                "': it is the number of threads, a whole number from 1 up"
            << false;
    QTest::newRow("JETCAT_THREADS=2") << QStringList{"--count", "%P", "People"} << "2" << 0 << QByteArray("3\n")
                                      << QByteArray() << false;
    // Lines it takes.
    answered("--help", {"--help"}, "usage: jetcat [--tables]");
    answered("-h", {"-h"}, "usage: jetcat [--tables]");
    answered("--version", {"--version"}, "jetcat " QUARVEL_VERSION "\n");
    answered("-- ends the options", {"--count", "--", "%P", "People"}, "3\n");
    answered("--tables", {"--tables", "%P"}, "Empty one\nPeople\n");
    answered("a value joined to its option", {"--csv", "--null=-", "--no-header", "%P", "People"},
             "1,Smith,2.5,1974-09-21 00:00:00,true,3.5000,-\n");
    answered("-T joined to its value", {"--schema", "-TPeople", "%P"}, "CREATE TABLE \"People\" (");
    answered("--table=", {"--schema", "--table=people", "%P", "postgres"}, "CREATE TABLE \"People\" (");
    answered("--columns", {"--columns", "%P", "People"}, "Name\tKind\tSize\tRequired\tAllow Zero Length\t");
    answered("--columns --json", {"--columns", "--json", "%P", "People"}, "{\"name\":\"ID\",\"kind\":\"Long Integer\"");
    answered("--json --columns", {"--json", "--columns", "%P", "People"}, "{\"name\":\"ID\",\"kind\":\"Long Integer\"");
    // SQL over the file: written as --csv writes a table, parameters bound by name; only reading
    // statements run, and an SQL error is said as one.
    answered("--sql", {"--sql", "%P", "SELECT ID, upper(Name) AS who, Price * 2 FROM People WHERE Paid"},
             "ID,who,Price * 2\n1,SMITH,5\n");
    answered("--sql --param",
             {"--sql", "--no-header", "--param", "n=smith", "%P", "SELECT count(*) FROM People WHERE Name LIKE :n"},
             "1\n");
    answered("--sql --json", {"--sql", "--json", "%P", "SELECT Name FROM People ORDER BY ID LIMIT 1"},
             "{\"table\":\"query\"");
    QTest::newRow("--sql that writes") << QStringList{"--sql", "%P", "DELETE FROM People"} << QString() << 1
                                       << QByteArray()
                                       << QByteArray("jetcat: SQL error: table People may not be modified") << false;
    QTest::newRow("--sql that is wrong") << QStringList{"--sql", "%P", "SELEC 1"} << QString() << 1 << QByteArray()
                                         << QByteArray("jetcat: SQL error: near \"SELEC\": syntax error") << false;
    wrong("--param without =", {"--sql", "--param", "x", "%P", "SELECT 1"}, "jetcat: --param is NAME=VALUE");
    wrong("--sql without its statement", {"--sql", "%P"}, "jetcat: SQL is missing: --sql takes FILE SQL");
}

void JetcatTest::commandLines()
{
    QFETCH(QStringList, args);
    QFETCH(QString, threads);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QFETCH(bool, usage);
    for (QString& a : args)
        a.replace("%P", dir.path() + "/people.mdb");
    const Run r = runWithThreads(args, threads);
    QVERIFY(!r.crashed);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.out.startsWith(out), r.out.constData());
    if (err.isEmpty()) {
        QVERIFY2(r.err.isEmpty(), r.err.constData());
        return;
    }
    QCOMPARE(r.err.left(r.err.indexOf('\n')), err);
    QCOMPARE(r.err.mid(r.err.indexOf('\n') + 1), usage ? ::usage() : QByteArray());
}

// --help's usage names every option that its list of options describes, each with its value.
void JetcatTest::usageListsEveryOption()
{
    const Run r = run({"--help"});
    QCOMPARE(r.exitCode, 0);
    const QByteArray use = ::usage();
    const qsizetype at = r.out.indexOf("\nOptions:\n");
    QVERIFY(at > 0);
    static const QRegularExpression option(QStringLiteral(R"(^  (?:-\S, |    )(--[a-z0-9-]+)( [A-Z=]+)?)"),
                                           QRegularExpression::MultilineOption);
    const QString options = QString::fromUtf8(r.out.mid(at, r.out.indexOf("\n\n", at + 1) - at));
    int seen = 0;
    for (const QRegularExpressionMatch& m : option.globalMatch(options)) {
        const QByteArray shown = "[" + (m.captured(1) + m.captured(2)).toUtf8() + "]";
        QVERIFY2(use.contains(shown), shown.constData());
        ++seen;
    }
    QVERIFY(seen >= 12);
    for (const char* mode : {"--tables", "--json", "--csv", "--columns", "--sqlite", "--schema", "--info", "--count",
                             "--scan", "--help", "--version"})
        QVERIFY2(use.contains(mode), mode);
}

// The list is the viewer's: the user tables in the schema rowset's order (its collation), in either
// form of the list, the system tables after them.
void JetcatTest::listIsTheSchemaRowsets_data()
{
    QTest::addColumn<Names>("tables");
    QTest::newRow("plain, tricky") << Names{"Zebra", "a-b", "ab", "_x", "T10", "T2", "a b", "ABC", "$", "a~"};
    QTest::newRow("accents") << Names{"Zebra", "\xc3\xa4pfel", "apfel2", "Apfel", "\xc3\x84pfel", "ab"};
    QTest::newRow("a control character") << Names{"b",
                                                  "a\x01"
                                                  "b",
                                                  "a", "ab"};
    QTest::newRow("one name not plain among plain ones") << Names{"T2", "T10", "a-b", "ab", "caf\xc3\xa9"};
}

void JetcatTest::listIsTheSchemaRowsets()
{
    QFETCH(Names, tables);
    jetwriter::Database db;
    for (const std::string& t : tables)
        db.table(t).column("ID", jetwriter::Kind::Long);
    const QString file = dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') + ".mdb");
    db.write(file.toStdString());
    const QList<QByteArray> want = schemaRowsetTables(file);
    QCOMPARE(want.size(), qsizetype(tables.size()));
    const Run list = run({file});
    QCOMPARE(list.exitCode, 0);
    QVERIFY(list.err.isEmpty());
    QCOMPARE(entries(list.out, '\n'), want);
    const Run system = run({"--tables", "--system", file});
    QCOMPARE(system.exitCode, 0);
    const QList<QByteArray> all = entries(system.out, '\n');
    QCOMPARE(all.mid(0, want.size()), want);
    QVERIFY(all.size() > want.size());
    for (const QByteArray& s : all.mid(want.size()))
        QVERIFY2(s.startsWith("MSys"), s.constData());
}

// A name that holds a line feed splits the list of lines; -0 ends each name with a NUL instead.
void JetcatTest::nulTerminatedList()
{
    jetwriter::Database db;
    for (const char* t : {"plain", "two\nlines", "Zed"})
        db.table(t).column("ID", jetwriter::Kind::Long);
    const QString file = dir.filePath("lines.mdb");
    db.write(file.toStdString());
    const QList<QByteArray> want = schemaRowsetTables(file);
    QCOMPARE(want.size(), 3);
    for (const QStringList& args : {QStringList{"-0", file}, QStringList{"--print0", file}}) {
        const Run r = run(args);
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.endsWith('\0'));
        QCOMPARE(entries(r.out, '\0'), want);
    }
    const Run lines = run({file});
    QCOMPARE(lines.out.count('\n'), 4); // the name of two lines counts twice
    const Run system = run({"--tables", "--system", "-0", file});
    QCOMPARE(system.exitCode, 0);
    const QList<QByteArray> all = entries(system.out, '\0');
    QCOMPARE(all.mid(0, 3), want);
    QVERIFY(all.contains("MSysObjects"));
    QVERIFY(!system.out.contains("MSysObjects\n"));
}

// --csv's choices, each against the whole text it writes.
void JetcatTest::csvChoices_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray plain = "ID,Bytes,Text,When\n"
                             "1,0x612c62,caf\xc3\xa9,2001-02-05 04:05:06\n"
                             "2,0x012278,x,1850-06-02 00:00:00\n"
                             "3,,,\n";
    QTest::newRow("by default") << QStringList{} << "C.UTF-8" << plain;
    QTest::newRow("binary as hex") << QStringList{"--binary", "hex"} << "C.UTF-8" << plain;
    QTest::newRow("binary raw") << QStringList{"--binary", "raw"} << "C.UTF-8"
                                << QByteArray("ID,Bytes,Text,When\n"
                                              "1,\"a,b\",caf\xc3\xa9,2001-02-05 04:05:06\n"
                                              "2,\"\x01\"\"x\",x,1850-06-02 00:00:00\n"
                                              "3,,,\n");
    QTest::newRow("binary stripped, as a Null") << QStringList{"--binary=strip", "--null", "N"} << "C.UTF-8"
                                                << QByteArray("ID,Bytes,Text,When\n"
                                                              "1,N,caf\xc3\xa9,2001-02-05 04:05:06\n"
                                                              "2,N,x,1850-06-02 00:00:00\n"
                                                              "3,N,N,N\n");
    QTest::newRow("binary stripped by its short name, as mdb-export -b")
        << QStringList{"-b", "strip"} << "C.UTF-8"
        << QByteArray("ID,Bytes,Text,When\n1,,caf\xc3\xa9,2001-02-05 04:05:06\n2,,x,1850-06-02 00:00:00\n3,,,\n");
    QTest::newRow("hex prefix") << QStringList{"--hex-prefix", "\\x"} << "C.UTF-8"
                                << QByteArray(plain).replace(",0x", ",\\x");
    QTest::newRow("an accented delimiter, a field holding it quoted")
        << QStringList{"--delimiter", "\u00e9"} << "C.UTF-8"
        << QByteArray("ID\xc3\xa9"
                      "Bytes\xc3\xa9"
                      "Text\xc3\xa9When\n"
                      "1\xc3\xa9"
                      "0x612c62\xc3\xa9\"caf\xc3\xa9\"\xc3\xa9"
                      "2001-02-05 04:05:06\n"
                      "2\xc3\xa9"
                      "0x012278\xc3\xa9x\xc3\xa9"
                      "1850-06-02 00:00:00\n"
                      "3\xc3\xa9\xc3\xa9\xc3\xa9\n");
    QTest::newRow("a delimiter joined to its option")
        << QStringList{"--delimiter=;"} << "C.UTF-8" << QByteArray(plain).replace(',', ';');
    QTest::newRow("a tab as \\t") << QStringList{"--delimiter", "\\t", "--binary", "raw"} << "C.UTF-8"
                                  << QByteArray("ID\tBytes\tText\tWhen\n"
                                                "1\ta,b\tcaf\xc3\xa9\t2001-02-05 04:05:06\n"
                                                "2\t\"\x01\"\"x\"\tx\t1850-06-02 00:00:00\n"
                                                "3\t\t\t\n");
    const QByteArray formatted = "ID,Bytes,Text,When\n"
                                 "1,0x612c62,caf\xc3\xa9,05/02/2001 04:05 Mon February 036\n"
                                 "2,0x012278,x,02/06/1850 00:00 Sun June 153\n"
                                 "3,,,\n";
    QTest::newRow("date format") << QStringList{"--date-format", "%d/%m/%Y %H:%M %a %B %j"} << "C.UTF-8" << formatted;
    QTest::newRow("date format, the same under German settings")
        << QStringList{"--date-format=%d/%m/%Y %H:%M %a %B %j"} << "de_DE.UTF-8" << formatted;
    QTest::newRow("date format by its short name, as mdb-export -D")
        << QStringList{"-D", "%d/%m/%Y %H:%M %a %B %j"} << "C.UTF-8" << formatted;
    QTest::newRow("date format of a comma, quoted") << QStringList{"--date-format", "%Y,%m"} << "C.UTF-8"
                                                    << QByteArray("ID,Bytes,Text,When\n"
                                                                  "1,0x612c62,caf\xc3\xa9,\"2001,02\"\n"
                                                                  "2,0x012278,x,\"1850,06\"\n"
                                                                  "3,,,\n");
}

void JetcatTest::csvChoices()
{
    QFETCH(QStringList, options);
    QFETCH(QString, locale);
    const QString file = dir.filePath("bytes.mdb");
    if (!QFile::exists(file)) {
        using jetwriter::Kind;
        using jetwriter::Value;
        jetwriter::Database db;
        auto& t = db.table("Bytes");
        t.column("ID", Kind::Long)
            .column("Bytes", Kind::Binary, 10)
            .column("Text", Kind::Text, 10)
            .column("When", Kind::DateTime);
        t.row({1, Value::bytes("a,b"), "caf\xc3\xa9", Value::date(2001, 2, 5, 4, 5, 6)});
        t.row({2, Value::bytes(std::string("\x01\"x", 3)), "x", Value::date(1850, 6, 2)});
        t.row({3, nullptr, nullptr, nullptr});
        db.write(file.toStdString());
    }
    const Run r = run(QStringList{"--csv"} + options + QStringList{file, "Bytes"}, locale);
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    QCOMPARE(r.exitCode, 0);
    QTEST(r.out, "expected");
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

// Writing to a full disk fails with a message and exit status 1, --help and --version too.
void JetcatTest::writeFailuresAreReported_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("--help") << QStringList{"--help"};
    QTest::newRow("--version") << QStringList{"--version"};
    QTest::newRow("the list") << QStringList{"%P"};
    QTest::newRow("--csv") << QStringList{"--csv", "%P", "People"};
}

void JetcatTest::writeFailuresAreReported()
{
    QFETCH(QStringList, args);
    if (!QFileInfo(QStringLiteral("/dev/full")).exists())
        QSKIP("this system has no /dev/full");
    for (QString& a : args)
        a.replace("%P", dir.path() + "/people.mdb");
    QProcess p;
    p.start(QStringLiteral("bash"), QStringList{"-c", "exec \"$0\" \"$@\" > /dev/full", jetcat} + args);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    QCOMPARE(p.readAllStandardError(),
             QByteArray("jetcat: -2147467259 Could not write the output: No space left on device\n"));
}

// A damaged table is written with what can be read; what was left out is said on standard error
// and the exit status is 3, in every mode that reads its rows. (Sound tables exit with 0:
// exportBytes.)
void JetcatTest::damagedTableWritten_data()
{
    QTest::addColumn<QStringList>("args"); // %1: the damaged file
    QTest::addColumn<QByteArray>("out");   // the start of what is written
    QTest::addColumn<int>("lines");        // lines written: a header and the rows read
    QTest::addColumn<QByteArray>("err");   // the start of standard error
    const QByteArray lost = "jetcat: Damaged: 2 rows of the table 'Damaged' could not be read and were left out of the "
                            "export.\njetcat: Damaged: The table 'Damaged' is damaged: row 0 of page ";
    const QByteArray damaged = "jetcat: Damaged: The table 'Damaged' is damaged: row 0 of page ";
    QTest::newRow("text") << QStringList{"%1", "Damaged"} << QByteArray("ID,Name\r\n") << 5 << lost;
    QTest::newRow("csv") << QStringList{"--csv", "%1", "Damaged"} << QByteArray("ID,Name\n") << 5 << lost;
    QTest::newRow("json") << QStringList{"--json", "%1", "damaged"} << QByteArray("{\"table\":\"Damaged\"") << 5
                          << lost;
    QTest::newRow("scan") << QStringList{"--scan", "%1"} << QByteArray("tables 1\nrows 4\nvalues 8\n") << 3 << damaged;
    QTest::newRow("count") << QStringList{"--count", "%1", "Damaged"} << QByteArray("4\n") << 1 << damaged;
}

void JetcatTest::damagedTableWritten()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, out);
    QFETCH(int, lines);
    QFETCH(QByteArray, err);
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
    QVERIFY2(r.out.startsWith(out), r.out.constData());
    QCOMPARE(r.out.count('\n'), lines);
    QVERIFY2(r.err.startsWith(err), r.err.constData());
}

// --columns: one line a column, tab-separated under a header, a tab, CR, LF or backslash of a name
// escaped; or one JSON object a column. The fixture has no properties: their fields are empty.
void JetcatTest::columns()
{
    const QString file = dir.filePath("columns.mdb");
    {
        using jetwriter::Kind;
        jetwriter::Database db;
        jetwriter::Column id{"N", Kind::Long};
        id.autoNumber = true;
        db.table("Odd")
            .column(id)
            .column("a\tb\\c", Kind::Text, 20)
            .column("Bytes", Kind::Binary, 16)
            .decimal("Price", 18, 4)
            .column("Note", Kind::Memo)
            .column("Done", Kind::YesNo);
        db.write(file.toStdString());
    }
    Run r = run({"--columns", file, "odd"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out,
             QByteArray("Name\tKind\tSize\tRequired\tAllow Zero Length\tDefault Value\tDescription\tFormat\tCaption\n"
                        "N\tAutoNumber\t\tNo\t\t\t\t\t\n"
                        "a\\tb\\\\c\tText\t20\tNo\tNo\t\t\t\t\n"
                        "Bytes\tBinary\t16\tNo\t\t\t\t\t\n"
                        "Price\tDecimal\t18,4\tNo\t\t\t\t\t\n"
                        "Note\tMemo\t\tNo\tNo\t\t\t\t\n"
                        "Done\tYes/No\t\tNo\t\t\t\t\t\n"));
    r = run({"--columns", "--json", file, "Odd"});
    QCOMPARE(r.exitCode, 0);
    const QList<QByteArray> lines = entries(r.out, '\n');
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines[1],
             QByteArray("{\"name\":\"a\\tb\\\\c\",\"kind\":\"Text\",\"size\":\"20\",\"required\":false,"
                        "\"allowZeroLength\":false,\"default\":null,\"description\":null,\"format\":null,"
                        "\"caption\":null}"));
    QCOMPARE(lines[3],
             QByteArray("{\"name\":\"Price\",\"kind\":\"Decimal\",\"size\":\"18,4\",\"required\":false,"
                        "\"allowZeroLength\":null,\"default\":null,\"description\":null,\"format\":null,"
                        "\"caption\":null}"));
}

// The column facts of a file Access wrote, as the independent reader's property dump has them
// (mdb-prop): defaults, formats, Allow Zero Length.
void JetcatTest::corpusColumns()
{
    const QString file = QStringLiteral(QUARVEL_CORPUS_DIR "/testV2000.mdb");
    if (!QFile::exists(file))
        QSKIP("The corpus folder is absent.");
    const Run r = run({"--columns", file, "Table1"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out,
             QByteArray("Name\tKind\tSize\tRequired\tAllow Zero Length\tDefault Value\tDescription\tFormat\tCaption\n"
                        "A\tText\t50\tNo\tNo\t\t\t\t\n"
                        "B\tText\t100\tNo\tNo\t\t\t\t\n"
                        "C\tByte\t\tNo\t\t0\t\t\t\n"
                        "D\tInteger\t\tNo\t\t0\t\t\t\n"
                        "E\tLong Integer\t\tNo\t\t0\t\t\t\n"
                        "F\tDouble\t\tNo\t\t0\t\t\t\n"
                        "G\tDate/Time\t\tNo\t\t\t\t\t\n"
                        "H\tCurrency\t\tNo\t\t0\t\t$#,##0.00;($#,##0.00)\t\n"
                        "I\tYes/No\t\tNo\t\t\t\tYes/No\t\n"));
    // The schema carries the defaults that translate for sure.
    const Run schema = run({"--schema", "-T", "table1", file, "postgres"});
    QCOMPARE(schema.exitCode, 0);
    for (const char* column : {"\"C\" smallint DEFAULT 0", "\"D\" smallint DEFAULT 0", "\"E\" integer DEFAULT 0",
                               "\"F\" double precision DEFAULT 0", "\"H\" numeric(19,4) DEFAULT 0"})
        QVERIFY2(schema.out.contains(column), column);
    QCOMPARE(schema.out.count("DEFAULT"), 5);
}

// --schema --table: that table alone, with its foreign keys; --drop-table before each CREATE.
void JetcatTest::schemaOfOneTable()
{
    const QString file = dir.filePath("related.mdb");
    {
        using jetwriter::Kind;
        jetwriter::Database db;
        db.table("Parent").column("ID", Kind::Long).index({"PrimaryKey", {{"ID", true}}, true, true});
        db.table("Child").column("ID", Kind::Long).column("Parent", Kind::Long);
        db.table("Other").column("X", Kind::Long);
        db.relationship({"ParentChild", "Parent", {"ID"}, "Child", {"Parent"}, 0});
        db.write(file.toStdString());
    }
    Run r = run({"--schema", "--table", "child", file, "postgres"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out.count("CREATE TABLE"), 1);
    QVERIFY(r.out.startsWith("CREATE TABLE \"Child\" ("));
    QVERIFY2(r.out.contains("ALTER TABLE \"Child\" ADD CONSTRAINT \"Child_ParentChild\" FOREIGN KEY (\"Parent\") "
                            "REFERENCES \"Parent\" (\"ID\") DEFERRABLE INITIALLY DEFERRED;\n"),
             r.out.constData());
    r = run({"--schema", "-T", "Parent", file});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out,
             QByteArray("CREATE TABLE \"Parent\" (\n  \"ID\" INTEGER NOT NULL,\n  PRIMARY KEY (\"ID\" ASC)\n);\n"));
    r = run({"--schema", "--drop-table", file, "postgres"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out.count("DROP TABLE IF EXISTS"), 3);
    QVERIFY(r.out.contains("DROP TABLE IF EXISTS \"Other\" CASCADE;\nCREATE TABLE \"Other\" ("));
    r = run({"--schema", "-T", "Nope", file});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.startsWith("jetcat: -2147217865 "), r.err.constData());
}

QTEST_GUILESS_MAIN(JetcatTest)
#include "tst_jetcat.moc"
