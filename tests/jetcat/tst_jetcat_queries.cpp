// SPDX-License-Identifier: MIT
// jetcat's modes for saved queries (--queries, --queries --json, --query), linked tables (--links, and
// every mode reading through a link) and a Jet 3 file's code page (--codepage), run as a child process
// on writer-made files and on the corpus.
#include "support/JetWriter.h"
#include "support/JetcatRun.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using jetcat_test::run;
using jetcat_test::Run;

QString corpusFile(const QString& name) { return QDir(QStringLiteral(QUARVEL_CORPUS_DIR)).filePath(name); }

QString spaced(QString s)
{
    return s.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" ")).trimmed();
}

} // namespace

class JetcatQueriesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void listed();
    void json();
    void query_data();
    void query();
    void corpusQueries();
    void links();
    void readThroughLinks_data();
    void readThroughLinks();
    void codePage_data();
    void codePage();
    void info();
    void usage_data();
    void usage();

private:
    QTemporaryDir tmp;
    QString queries, linked;
    QString path(const QString& name) const { return tmp.filePath(name); }
};

void JetcatQueriesTest::initTestCase()
{
    QVERIFY(tmp.isValid());
    queries = path("queries.mdb");
    {
        jetwriter::Database db;
        db.table("Orders").column("id", jetwriter::Kind::Long).row({1});
        db.query("beta", "", "Orders");
        db.queryRows("~sq_fOrders",
                     {{1, 1, nullptr, nullptr, nullptr, 1, nullptr},
                      {5, 1, "Orders", nullptr, nullptr, nullptr, nullptr},
                      {6, 1, nullptr, nullptr, "Orders.id", 0, nullptr}});
        db.queryRows("Alpha",
                     {{1, 1, nullptr, nullptr, nullptr, 1, nullptr},
                      {3, 1, "5", nullptr, nullptr, 0x10, nullptr},
                      {5, 1, "Orders", nullptr, nullptr, nullptr, nullptr},
                      {6, 1, nullptr, nullptr, "Orders.id", 0, nullptr},
                      {11, 1, "D", nullptr, "Orders.id", nullptr, nullptr}});
        db.queryRows("Odd", {{1, 1, nullptr, nullptr, nullptr, 77, nullptr}});
        db.queryRows("Zap", {{1, 1, nullptr, nullptr, std::string("DROP TABLE Orders;\0", 19), 7, nullptr}});
        db.write(queries.toStdString());
    }
    {
        jetwriter::Database target;
        auto& t = target.table("Customers");
        t.column("ID", jetwriter::Kind::Long).column("Name", jetwriter::Kind::Text, 20);
        t.row({1, "Ann"});
        t.row({2, "Bob"});
        target.write(path("linkee1.mdb").toStdString());
    }
    linked = path("links.mdb");
    {
        jetwriter::Database db;
        db.table("Local").column("A", jetwriter::Kind::Long).row({1});
        db.link("Table1", "C:\\db\\linkee1.mdb", "Customers");
        db.link("Gone", "C:\\db\\gone.mdb", "Customers");
        db.odbcLink("Server", "ODBC;DSN=shop;UID=ann;PWD=s3cret", "dbo.Orders");
        db.query("Q", "", "Local");
        db.write(linked.toStdString());
    }
}

void JetcatQueriesTest::listed()
{
    // In the tables' order (case aside), Access's hidden ones last; a query that cannot be rebuilt
    // is listed, said on standard error, and the exit status says so.
    const Run r = run({"--queries", queries});
    QCOMPARE(r.exitCode, 3);
    QCOMPARE(r.out,
             QByteArray("Alpha\tselect\nbeta\tselect\nOdd\tunknown\nZap\tdata-definition\n~sq_fOrders\tselect\n"));
    QCOMPARE(r.err, QByteArray("jetcat: Odd: its kind (77) is unknown\n"));
}

void JetcatQueriesTest::json()
{
    for (const QStringList& args :
         {QStringList{"--queries", "--json", queries}, QStringList{"--json", "--queries", queries}}) {
        const Run r = run(args);
        QCOMPARE(r.exitCode, 3);
        const QList<QByteArray> lines = r.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 5);
        const QJsonObject alpha = QJsonDocument::fromJson(lines[0]).object();
        QCOMPARE(alpha.keys(), (QStringList{"kind", "name", "sql"}));
        QCOMPARE(alpha.value("name").toString(), QString("Alpha"));
        QCOMPARE(alpha.value("kind").toString(), QString("select"));
        QCOMPARE(alpha.value("sql").toString(),
                 QString("SELECT TOP 5 Orders.id\nFROM Orders\nORDER BY Orders.id DESC;"));
        const QJsonObject odd = QJsonDocument::fromJson(lines[2]).object();
        QCOMPARE(odd.value("sql").toString(), QString());
        QCOMPARE(odd.value("problem").toString(), QString("its kind (77) is unknown"));
        const QJsonObject zap = QJsonDocument::fromJson(lines[3]).object();
        QCOMPARE(zap.value("sql").toString(), QString("DROP TABLE Orders;"));
    }
}

void JetcatQueriesTest::query_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    QTest::newRow("by its name") << "Alpha" << 0
                                 << QByteArray("SELECT TOP 5 Orders.id\nFROM Orders\nORDER BY Orders.id DESC;\n")
                                 << QByteArray();
    QTest::newRow("case aside") << "BETA" << 0 << QByteArray("SELECT [Orders].*\nFROM Orders;\n") << QByteArray();
    QTest::newRow("a hidden one") << "~sq_fOrders" << 0 << QByteArray("SELECT Orders.id\nFROM Orders;\n")
                                  << QByteArray();
    QTest::newRow("no such query")
        << "Nope" << 1 << QByteArray()
        << QByteArray(
               "jetcat: -2147217865 The Microsoft Jet database engine cannot find the input table or query 'Nope'.  "
               "Make sure it exists and that its name is spelled correctly.\n");
    QTest::newRow("one that cannot be rebuilt")
        << "Odd" << 1 << QByteArray()
        << QByteArray("jetcat: -2147467259 The SQL of the query 'Odd' cannot be rebuilt: its kind (77) is unknown.\n");
    QTest::newRow("a table is no query")
        << "Orders" << 1 << QByteArray()
        << QByteArray("jetcat: -2147217865 The Microsoft Jet database engine cannot find the input table or query "
                      "'Orders'.  Make sure it exists and that its name is spelled correctly.\n");
}

void JetcatQueriesTest::query()
{
    QFETCH(QString, name);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    const Run r = run({"--query", queries, name});
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, out);
    QCOMPARE(r.err, err);
}

void JetcatQueriesTest::corpusQueries()
{
    QFile expected(corpusFile("queryTestV2000.mdb.expected-queries.jsonl"));
    if (!expected.open(QIODevice::ReadOnly))
        QSKIP("no corpus");
    const Run r = run({"--queries", "--json", corpusFile("queryTestV2000.mdb")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.err.isEmpty());
    const std::map<QString, QString> kinds = {{"SELECT", "select"},
                                              {"MAKE_TABLE", "make-table"},
                                              {"APPEND", "append"},
                                              {"UPDATE", "update"},
                                              {"DELETE", "delete"},
                                              {"CROSS_TAB", "crosstab"},
                                              {"DATA_DEFINITION", "data-definition"},
                                              {"PASSTHROUGH", "pass-through"},
                                              {"UNION", "union"}};
    std::map<QString, QJsonObject> got;
    for (const QByteArray& line : r.out.trimmed().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        got[o.value("name").toString()] = o;
    }
    int compared = 0;
    while (!expected.atEnd()) {
        const QJsonObject e = QJsonDocument::fromJson(expected.readLine()).object();
        const QString name = e.value("name").toString();
        QVERIFY2(got.count(name), qPrintable(name));
        QCOMPARE(got[name].value("kind").toString(), kinds.at(e.value("type").toString()));
        QString sql = e.value("sql").toString();
        while (sql.endsWith(QChar(0))) // the stored statement's closing NUL is no part of the SQL
            sql.chop(1);
        QCOMPARE(spaced(got[name].value("sql").toString()), spaced(sql));
        ++compared;
    }
    QCOMPARE(int(got.size()), compared);
    // One query's text alone, as --query writes it.
    const Run one = run({"--query", corpusFile("queryTestV2000.mdb"), "DataDefinitionQuery"});
    QCOMPARE(one.out, QByteArray("CREATE TABLE Table5 (col1 CHAR, col2 CHAR);\n"));
}

void JetcatQueriesTest::links()
{
    const Run r = run({"--links", linked});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out,
             QByteArray("Gone\tC:\\db\\gone.mdb\tCustomers\nServer\tODBC\tODBC;DSN=shop;UID=ann;PWD=\xE2\x80\xA6\n"
                        "Table1\tC:\\db\\linkee1.mdb\tCustomers\n"));
    QVERIFY(!r.out.contains("s3cret") && !r.err.contains("s3cret"));
    // The tables list stays the local tables'.
    QCOMPARE(run({linked}).out, QByteArray("Local\n"));
}

void JetcatQueriesTest::readThroughLinks_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QString>("err"); // %1: the folder of the files
    QTest::newRow("csv") << QStringList{"--csv", "%L", "Table1"} << 0 << QByteArray("ID,Name\n1,Ann\n2,Bob\n") << "";
    QTest::newRow("count") << QStringList{"--count", "%L", "table1"} << 0 << QByteArray("2\n") << "";
    QTest::newRow("json keeps the name it has here")
        << QStringList{"--json", "%L", "Table1"} << 0
        << QByteArray("{\"table\":\"Table1\",\"rowCount\":2,\"columns\":[{\"name\":\"ID\",\"type\":3,\"kind\":\"Long "
                      "Integer\"},{\"name\":\"Name\",\"type\":202,\"kind\":\"Text\"}]}\n[1,\"Ann\"]\n[2,\"Bob\"]\n")
        << "";
    QTest::newRow("missing file")
        << QStringList{"--csv", "%L", "Gone"} << 1 << QByteArray()
        << "jetcat: -2147467259 The table 'Gone' is linked to C:\\db\\gone.mdb, which was not "
           "found (looked for gone.mdb in %1/).\n";
    QTest::newRow("missing file, counted")
        << QStringList{"--count", "%L", "Gone"} << 1 << QByteArray()
        << "jetcat: -2147467259 The table 'Gone' is linked to C:\\db\\gone.mdb, which "
           "was not found (looked for gone.mdb in %1/).\n";
    QTest::newRow("ODBC") << QStringList{"--csv", "%L", "Server"} << 1 << QByteArray()
                          << QString::fromUtf8(
                                 "jetcat: -2147467259 The table 'Server' is linked to an ODBC data source "
                                 "(ODBC;DSN=shop;UID=ann;PWD=…), which this reader cannot read.\n");
}

void JetcatQueriesTest::readThroughLinks()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QString, err);
    args.replaceInStrings("%L", linked);
    const Run r = run(args);
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, out);
    QCOMPARE(QString::fromUtf8(r.err), err.arg(tmp.path()));
}

void JetcatQueriesTest::codePage_data()
{
    QTest::addColumn<QStringList>("args"); // %3: the Access 97 file written on a Chinese system
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("outContains");
    QTest::addColumn<QString>("err");
    QTest::newRow("936") << QStringList{"--csv", "--codepage", "936", "%3", "Table1"} << 0
                         << QString::fromUtf8("abcdefg,GBK编码ab,") << "";
    QTest::newRow("the header's") << QStringList{"--csv", "%3", "Table1"} << 0
                                  << QString::fromUtf8("abcdefg,GBK±àÂëab,") << "";
    QTest::newRow("the list") << QStringList{"--codepage=936", "%3"} << 0 << "Table1\nTable2\n"
                              << "";
    QTest::newRow("unknown") << QStringList{"--codepage", "1234", "%3"} << 2 << ""
                             << "jetcat: unknown code page '1234' (874, 932, 936, 949, 950 or 1250 to 1258)\n";
}

void JetcatQueriesTest::codePage()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, outContains);
    QFETCH(QString, err);
    QFile in(corpusFile("testV1997.mdb"));
    if (!in.open(QIODevice::ReadOnly))
        QSKIP("no corpus");
    QByteArray data = in.readAll();
    const qsizetype at = data.indexOf("hijklmnop");
    QVERIFY(at > 0);
    data.replace(at, 9,
                 QByteArray("GBK\xB1\xE0\xC2\xEB"
                            "ab"));
    const QString file = path("chinese97.mdb");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(data), data.size());
    out.close();
    args.replaceInStrings("%3", file);
    const Run r = run(args);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(QString::fromUtf8(r.out).contains(outContains), r.out.constData());
    if (exitCode == 2)
        QVERIFY2(QString::fromUtf8(r.err).startsWith(err), r.err.constData());
    else
        QCOMPARE(QString::fromUtf8(r.err), err);
}

void JetcatQueriesTest::info()
{
    const Run r = run({"--info", linked});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains("\nTables: 1\nLinked tables: 3\nQueries: 1\n"), r.out.constData());
    QVERIFY2(run({"--info", queries}).out.contains("\nQueries: 5\n"), "queries counted");
    // A Jet 4 file's text is Unicode: a code page asked for is said to be of no use, and changes nothing.
    const Run unicode = run({"--info", "--codepage", "936", linked});
    QCOMPARE(unicode.exitCode, 0);
    QVERIFY2(unicode.out.contains("\nCode page: 1252\n"), unicode.out.constData());
    QCOMPARE(unicode.err,
             "jetcat: --codepage is for Access 97 (Jet 3) files; '" + linked.toUtf8() +
                 "' stores its text as Unicode and is read as it is\n");
    if (QFile::exists(corpusFile("testV1997.mdb")))
        QVERIFY(run({"--info", "--codepage", "1251", corpusFile("testV1997.mdb")})
                    .out.contains("\nCode page: 1252 (text read in 1251)\n"));
}

void JetcatQueriesTest::usage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("err");
    QTest::newRow("--query without a name")
        << QStringList{"--query", "a.mdb"} << "jetcat: NAME is missing: --query takes FILE NAME";
    QTest::newRow("--queries with a table")
        << QStringList{"--queries", "a.mdb", "T"} << "jetcat: 'T' is one operand too many: --queries takes FILE";
    QTest::newRow("--links with --csv") << QStringList{"--links", "--csv", "a.mdb"}
                                        << "jetcat: '--csv' goes with no other mode";
    QTest::newRow("--codepage without a number")
        << QStringList{"a.mdb", "--codepage"} << "jetcat: '--codepage' needs a value";
}

void JetcatQueriesTest::usage()
{
    QFETCH(QStringList, args);
    QFETCH(QString, err);
    const Run r = run(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(QString::fromUtf8(r.err).startsWith(err), r.err.constData());
}

QTEST_GUILESS_MAIN(JetcatQueriesTest)
#include "tst_jetcat_queries.moc"
