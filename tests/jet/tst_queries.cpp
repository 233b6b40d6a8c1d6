// SPDX-License-Identifier: MIT
// Saved queries: the SQL rebuilt from MSysQueries' rows. The real file of the corpus against the SQL
// an independent reader rebuilt of it; crafted rows for every kind and clause (the builder is a
// function of the rows alone); rows that make no query; and the rows read back from a written file.
#include "jet/Queries.h"
#include "support/JetWriter.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <map>

using namespace jet;
namespace qr = jet::queryrow;

Q_DECLARE_METATYPE(std::vector<jet::QueryRow>)

namespace {

// A row of MSysQueries: R(attribute, order).n1("...").e("...").f(2).
struct R {
    int attribute, order;
    std::string name1, name2, expression;
    bool hasName1 = false, hasName2 = false, hasExpression = false;
    std::optional<int> flag;
    std::optional<int64_t> extra;
    R(int a, int o = 1) : attribute(a), order(o) {}
    R& n1(std::string s) { return name1 = std::move(s), hasName1 = true, *this; }
    R& n2(std::string s) { return name2 = std::move(s), hasName2 = true, *this; }
    R& e(std::string s) { return expression = std::move(s), hasExpression = true, *this; }
    R& f(int v) { return flag = v, *this; }
    R& x(int64_t v) { return extra = v, *this; }
    operator QueryRow() const
    {
        QueryRow r;
        r.attribute = attribute;
        r.order = std::string("\0\0\0", 3) + char(order);
        if (hasName1)
            r.name1.emplace(name1);
        if (hasName2)
            r.name2.emplace(name2);
        if (hasExpression)
            r.expression.emplace(expression);
        r.flag = flag;
        r.extra = extra;
        return r;
    }
};

std::vector<QueryRow> rows(std::initializer_list<R> list)
{
    std::vector<QueryRow> out;
    out.push_back(R(qr::Start).f(0));
    for (const R& r : list)
        out.push_back(r);
    out.push_back(R(qr::End));
    return out;
}

R kind(QueryKind k) { return R(qr::Kind).f(int(k)); }

// White space aside: every run of it one space, none at the ends.
QString spaced(QString s)
{
    return s.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" ")).trimmed();
}

QString corpusFile(const char* name)
{
    return QDir(QStringLiteral(QUARVEL_CORPUS_DIR)).filePath(QString::fromLatin1(name));
}

} // namespace

class QueriesTest : public QObject {
    Q_OBJECT
private slots:
    void corpus_data();
    void corpus();
    void sql_data();
    void sql();
    void joins_data();
    void joins();
    void problems_data();
    void problems();
    void masking_data();
    void masking();
    void parts();
    void readFromFile();
};

void QueriesTest::corpus_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<QString>("sql");
    QFile expected(corpusFile("queryTestV2000.mdb.expected-queries.jsonl"));
    if (!expected.open(QIODevice::ReadOnly))
        QSKIP("no corpus");
    const std::map<QString, QString> kinds = {{"SELECT", "select"},
                                              {"MAKE_TABLE", "make-table"},
                                              {"APPEND", "append"},
                                              {"UPDATE", "update"},
                                              {"DELETE", "delete"},
                                              {"CROSS_TAB", "crosstab"},
                                              {"DATA_DEFINITION", "data-definition"},
                                              {"PASSTHROUGH", "pass-through"},
                                              {"UNION", "union"}};
    while (!expected.atEnd()) {
        const QJsonObject o = QJsonDocument::fromJson(expected.readLine()).object();
        QString sql = o.value("sql").toString();
        // The reference keeps the NUL that ends a stored statement; it is no part of the SQL.
        while (sql.endsWith(QChar(0)))
            sql.chop(1);
        const QString name = o.value("name").toString();
        QTest::newRow(qPrintable(name)) << name << kinds.at(o.value("type").toString()) << o.value("hidden").toBool()
                                        << sql;
    }
}

void QueriesTest::corpus()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(bool, hidden);
    QFETCH(QString, sql);
    const auto db = Database::open(corpusFile("queryTestV2000.mdb").toStdString());
    std::string damage;
    const std::vector<SavedQuery> all = readQueries(*db, &damage);
    QCOMPARE(QString::fromStdString(damage), QString());
    QCOMPARE(all.size(), size_t(9));
    const auto q =
        std::find_if(all.begin(), all.end(), [&](const SavedQuery& s) { return s.name == name.toStdString(); });
    QVERIFY(q != all.end());
    QCOMPARE(QString::fromLatin1(queryKindName(q->kind)), kind);
    QCOMPARE(q->hidden, hidden);
    QCOMPARE(QString::fromStdString(q->problem), QString());
    QVERIFY2(q->sql.find('\0') == std::string::npos, "no NUL in the SQL");
    QCOMPARE(spaced(QString::fromStdString(q->sql)), spaced(sql));
}

void QueriesTest::sql_data()
{
    QTest::addColumn<std::vector<QueryRow>>("given");
    QTest::addColumn<QString>("sql");
    using K = QueryKind;

    QTest::newRow("select, aliases and names in brackets")
        << rows({kind(K::Select), R(qr::Table).n1("Order Details").n2("od"),
                 R(qr::Column, 1).e("od.Qty").n1("How many"), R(qr::Column, 2).e("Sum(od.Price)").n1("Total"),
                 R(qr::Column, 3).e("[od].[Note]")})
        << "SELECT od.Qty AS [How many], Sum(od.Price) AS Total, [od].[Note]\nFROM [Order Details] AS od;";
    QTest::newRow("rows out of order come in their Order")
        << rows({R(qr::Column, 3).e("c"), R(qr::Table, 2).n1("T2"), kind(K::Select), R(qr::Column, 1).e("a"),
                 R(qr::Table, 1).n1("T1"), R(qr::Column, 2).e("b")})
        << "SELECT a, b, c\nFROM T1, T2;";
    QTest::newRow("DISTINCTROW") << rows({kind(K::Select), R(qr::Flags).f(qr::DistinctRow), R(qr::Table).n1("T"),
                                          R(qr::Column).e("T.a")})
                                 << "SELECT DISTINCTROW T.a\nFROM T;";
    QTest::newRow("TOP n") << rows({kind(K::Select), R(qr::Flags).f(qr::Top).n1("5"), R(qr::Table).n1("T"),
                                    R(qr::Column).e("T.a"), R(qr::OrderBy).e("T.a").n1("D")})
                           << "SELECT TOP 5 T.a\nFROM T\nORDER BY T.a DESC;";
    QTest::newRow("DISTINCT TOP n PERCENT")
        << rows({kind(K::Select), R(qr::Flags).f(qr::Distinct | qr::Top | qr::Percent).n1("25"), R(qr::Table).n1("T"),
                 R(qr::Column).e("T.a")})
        << "SELECT DISTINCT TOP 25 PERCENT T.a\nFROM T;";
    QTest::newRow("all fields and owner's access")
        << rows({kind(K::Select), R(qr::Flags).f(qr::SelectStar | qr::OwnerAccess), R(qr::Table).n1("T"),
                 R(qr::Column).e("T.a * 2").n1("Twice")})
        << "SELECT T.a * 2 AS Twice, *\nFROM T\nWITH OWNERACCESS OPTION;";
    QTest::newRow("PARAMETERS of several types")
        << rows({kind(K::Select), R(qr::Parameter, 1).n1("[From date]").f(8), R(qr::Parameter, 2).n1("Who").f(10).x(50),
                 R(qr::Parameter, 3).n1("N").f(4), R(qr::Table).n1("T"), R(qr::Column).e("T.a"),
                 R(qr::Where).e("T.d >= [From date] AND T.who = Who")})
        << "PARAMETERS [From date] DateTime, Who Text(50), N Long;\nSELECT T.a\nFROM T\nWHERE T.d >= [From date] "
           "AND T.who = Who;";
    QTest::newRow("WHERE, GROUP BY, HAVING, ORDER BY")
        << rows({kind(K::Select), R(qr::Table).n1("T"), R(qr::Column, 1).e("T.city"),
                 R(qr::Column, 2).e("Count(*)").n1("n"), R(qr::Where).e("T.open=True"), R(qr::GroupBy, 1).e("T.city"),
                 R(qr::GroupBy, 2).e("T.zip"), R(qr::Having).e("Count(*)>1"), R(qr::OrderBy, 1).e("Count(*)").n1("D"),
                 R(qr::OrderBy, 2).e("T.city")})
        << "SELECT T.city, Count(*) AS n\nFROM T\nWHERE T.open=True\nGROUP BY T.city, T.zip\nHAVING Count(*)>1\n"
           "ORDER BY Count(*) DESC, T.city;";
    QTest::newRow("tables of another database")
        << rows({kind(K::Select), R(qr::RemoteDatabase).n1("C:\\data\\O'Brien.mdb"), R(qr::Table).n1("Clients"),
                 R(qr::Column).e("Clients.name")})
        << "SELECT Clients.name\nFROM Clients IN 'C:\\data\\O''Brien.mdb';";
    QTest::newRow("an ODBC source, its password masked")
        << rows({kind(K::Select), R(qr::RemoteDatabase).n1("").e("ODBC;DSN=shop;UID=ann;PWD=s3cret;"),
                 R(qr::Table).n1("dbo_orders"), R(qr::Column).e("dbo_orders.id")})
        << "SELECT dbo_orders.id\nFROM dbo_orders IN '' [ODBC;DSN=shop;UID=ann;PWD=\u2026;];";
    QTest::newRow("make-table into another database")
        << rows({kind(K::MakeTable).n1("Old orders").n2("C:\\archive.mdb"), R(qr::Table).n1("Orders"),
                 R(qr::Column).e("Orders.*"), R(qr::Where).e("Orders.year<2000")})
        << "SELECT Orders.* INTO [Old orders] IN 'C:\\archive.mdb'\nFROM Orders\nWHERE Orders.year<2000;";
    QTest::newRow("append of VALUES") << rows({kind(K::Append).n1("Log"),
                                               R(qr::Column, 1).n2("when").e("Now()").f(qr::AppendValue),
                                               R(qr::Column, 2).n2("what text").e("\"start\"").f(qr::AppendValue)})
                                      << "INSERT INTO Log (when, [what text])\nVALUES (Now(), \"start\");";
    QTest::newRow("append of a SELECT with GROUP BY")
        << rows({kind(K::Append).n1("Totals"), R(qr::Table).n1("Orders"), R(qr::Column, 1).n2("city").e("Orders.city"),
                 R(qr::Column, 2).n2("total").e("Sum(Orders.amount)").n1("SumOfamount"),
                 R(qr::GroupBy).e("Orders.city")})
        << "INSERT INTO Totals (city, total)\nSELECT Orders.city, Sum(Orders.amount) AS SumOfamount\nFROM Orders\n"
           "GROUP BY Orders.city;";
    QTest::newRow("update over a join")
        << rows({kind(K::Update), R(qr::Table, 1).n1("Orders"), R(qr::Table, 2).n1("Clients"),
                 R(qr::Join).n1("Orders").n2("Clients").e("Orders.client = Clients.id").f(1),
                 R(qr::Column, 1).n2("Orders.region").e("Clients.region"), R(qr::Column, 2).n2("Orders.seen").e("True"),
                 R(qr::Where).e("Clients.active")})
        << "UPDATE Orders INNER JOIN Clients ON Orders.client = Clients.id\nSET Orders.region = Clients.region, "
           "Orders.seen = True\nWHERE Clients.active;";
    QTest::newRow("delete of all columns")
        << rows({kind(K::Delete), R(qr::Flags).f(qr::DistinctRow), R(qr::Table).n1("Log"), R(qr::Column).e("Log.*"),
                 R(qr::Where).e("Log.old")})
        << "DELETE DISTINCTROW Log.*\nFROM Log\nWHERE Log.old;";
    QTest::newRow("delete without columns") << rows({kind(K::Delete), R(qr::Table).n1("Log")}) << "DELETE\nFROM Log;";
    QTest::newRow("crosstab")
        << rows({kind(K::Crosstab), R(qr::Table).n1("Sales"), R(qr::Column, 1).e("Sum(Sales.amount)").n1("Total"),
                 R(qr::Column, 2).e("Sales.city").f(qr::CrosstabRowHeading),
                 R(qr::Column, 3).e("Format(Sales.day,\"yyyy\")").f(qr::CrosstabPivot),
                 R(qr::GroupBy, 1).e("Sales.city").f(qr::CrosstabRowHeading),
                 R(qr::GroupBy, 2).e("Format(Sales.day,\"yyyy\")").f(qr::CrosstabPivot),
                 R(qr::OrderBy).e("Sales.city")})
        << "TRANSFORM Sum(Sales.amount) AS Total\nSELECT Sales.city\nFROM Sales\nGROUP BY Sales.city\n"
           "ORDER BY Sales.city\nPIVOT Format(Sales.day,\"yyyy\");";
    QTest::newRow("union") << rows({kind(K::Union), R(qr::Flags).f(qr::UnionDistinct),
                                    R(qr::Table, 1).n2("X7YZ_____1").e("SELECT a FROM T\r\n"),
                                    R(qr::Table, 2).n2("X7YZ_____2").e("SELECT b FROM U"), R(qr::OrderBy).e("a")})
                           << "SELECT a FROM T\nUNION SELECT b FROM U\nORDER BY a;";
    QTest::newRow("union all with parameters")
        << rows({kind(K::Union), R(qr::Parameter).n1("p").f(4), R(qr::Flags).f(0),
                 R(qr::Table, 1).e("SELECT a FROM T WHERE a>p"), R(qr::Table, 2).e("SELECT b FROM U")})
        << "PARAMETERS p Long;\nSELECT a FROM T WHERE a>p\nUNION ALL SELECT b FROM U;";
    QTest::newRow("data definition without its closing NUL")
        << rows({kind(K::DataDefinition).e(std::string("CREATE TABLE T (a CHAR);\0", 25))})
        << "CREATE TABLE T (a CHAR);";
    QTest::newRow("pass-through")
        << rows({kind(K::PassThrough).n1("ODBC;DSN=x;PWD=y;").e(std::string("EXEC report 2020\0", 17))})
        << "EXEC report 2020";
}

void QueriesTest::sql()
{
    QFETCH(std::vector<QueryRow>, given);
    QFETCH(QString, sql);
    const SavedQuery q = buildQuery("Q", given);
    QCOMPARE(QString::fromStdString(q.problem), QString());
    QCOMPARE(QString::fromStdString(q.sql), sql);
}

void QueriesTest::joins_data()
{
    QTest::addColumn<std::vector<QueryRow>>("given");
    QTest::addColumn<QString>("from");
    const auto t = [](int order, std::string name, std::string alias = {}) {
        R r(qr::Table, order);
        r.n1(std::move(name));
        if (!alias.empty())
            r.n2(std::move(alias));
        return r;
    };
    const auto j = [](int order, std::string left, std::string right, std::string on, int how) {
        return R(qr::Join, order).n1(std::move(left)).n2(std::move(right)).e(std::move(on)).f(how);
    };
    QTest::newRow("tables without joins") << rows({t(1, "A"), t(2, "B")}) << "A, B";
    QTest::newRow("a join of two, another table beside")
        << rows({t(1, "C"), t(2, "A"), t(3, "B"), j(1, "A", "B", "A.id=B.id", 1)}) << "C, A INNER JOIN B ON A.id=B.id";
    QTest::newRow("a join nested on the left")
        << rows({t(1, "A"), t(2, "B"), t(3, "C"), j(1, "A", "B", "A.x = B.x", 2), j(2, "B", "C", "B.y = C.y", 3)})
        << "(A LEFT JOIN B ON A.x = B.x) RIGHT JOIN C ON B.y = C.y";
    QTest::newRow("a join nested on the right")
        << rows({t(1, "A"), t(2, "B"), t(3, "C"), j(1, "B", "C", "B.y = C.y", 1), j(2, "A", "B", "A.x = B.x", 2)})
        << "A LEFT JOIN (B INNER JOIN C ON B.y = C.y) ON A.x = B.x";
    QTest::newRow("two joins nested on either side")
        << rows({t(1, "A"), t(2, "B"), t(3, "C"), t(4, "D"), j(1, "A", "B", "A.k=B.k", 1), j(2, "C", "D", "C.k=D.k", 1),
                 j(3, "B", "C", "B.k=C.k", 2)})
        << "(A INNER JOIN B ON A.k=B.k) LEFT JOIN (C INNER JOIN D ON C.k=D.k) ON B.k=C.k";
    QTest::newRow("rows of one pair make one join, the last condition first")
        << rows({t(1, "A"), t(2, "B"), j(1, "A", "B", "A.a = B.a", 1), j(2, "A", "B", "A.b = B.b", 1),
                 j(3, "A", "B", "A.c = B.c", 1)})
        << "A INNER JOIN B ON (A.c = B.c) AND (A.b = B.b) AND (A.a = B.a)";
    QTest::newRow("a table joined through its alias")
        << rows({t(1, "Staff"), t(2, "Staff", "Boss"), j(1, "Staff", "Boss", "Staff.boss = Boss.id", 2)})
        << "Staff LEFT JOIN Staff AS Boss ON Staff.boss = Boss.id";
    QTest::newRow("a join of a table no table row names")
        << rows({t(1, "A"), j(1, "A", "Other Table", "A.id = [Other Table].id", 1)})
        << "A INNER JOIN [Other Table] ON A.id = [Other Table].id";
    QTest::newRow("a join whose tables are joined already")
        << rows({t(1, "A"), t(2, "B"), t(3, "C"), j(1, "A", "B", "A.x=B.x", 1), j(2, "B", "C", "B.y=C.y", 1),
                 j(3, "A", "C", "A.z=C.z", 1)})
        << "(A INNER JOIN B ON A.x=B.x) INNER JOIN C ON (B.y=C.y) AND (A.z=C.z)";
    QTest::newRow("names compared without regard to case")
        << rows({t(1, "Alpha"), t(2, "beta"), j(1, "ALPHA", "Beta", "Alpha.id=beta.id", 1)})
        << "Alpha INNER JOIN beta ON Alpha.id=beta.id";
}

void QueriesTest::joins()
{
    QFETCH(std::vector<QueryRow>, given);
    QFETCH(QString, from);
    std::vector<QueryRow> all = given;
    all.push_back(kind(QueryKind::Select));
    all.push_back(R(qr::Column).e("1"));
    const SavedQuery q = buildQuery("Q", all);
    QCOMPARE(QString::fromStdString(fromClause(q.parts)), from);
    QCOMPARE(QString::fromStdString(q.sql), "SELECT 1\nFROM " + from + ";");
}

void QueriesTest::problems_data()
{
    QTest::addColumn<std::vector<QueryRow>>("given");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("sql");
    QTest::newRow("no rows") << std::vector<QueryRow>{} << "unknown"
                             << "MSysQueries holds no rows of it"
                             << "";
    QTest::newRow("no kind row") << rows({R(qr::Table).n1("T")}) << "unknown"
                                 << "MSysQueries gives it no kind"
                                 << "";
    QTest::newRow("a kind of no number") << rows({R(qr::Kind).f(12)}) << "unknown"
                                         << "its kind (12) is unknown"
                                         << "";
    QTest::newRow("a union of one SELECT")
        << rows({kind(QueryKind::Union), R(qr::Table).e("SELECT a FROM T")}) << "union"
        << "it holds 1 of the two SELECTs of a union"
        << "";
    QTest::newRow("a make-table query without its table")
        << rows({kind(QueryKind::MakeTable), R(qr::Table).n1("T"), R(qr::Column).e("T.a")}) << "make-table"
        << "it names no table to write"
        << "";
    QTest::newRow("an empty data definition") << rows({kind(QueryKind::DataDefinition)}) << "data-definition"
                                              << "it holds no statement"
                                              << "";
    QTest::newRow("a parameter of an unknown type")
        << rows({kind(QueryKind::Select), R(qr::Parameter).n1("p").f(99), R(qr::Column).e("p")}) << "select"
        << "parameter 'p' is of an unknown type (99)"
        << "PARAMETERS p Value;\nSELECT p;";
}

void QueriesTest::problems()
{
    QFETCH(std::vector<QueryRow>, given);
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    QFETCH(QString, sql);
    const SavedQuery q = buildQuery("Q", given);
    QCOMPARE(QString::fromLatin1(queryKindName(q.kind)), kind);
    QCOMPARE(QString::fromStdString(q.problem), problem);
    QCOMPARE(QString::fromStdString(q.sql), sql);
}

void QueriesTest::masking_data()
{
    QTest::addColumn<QString>("connect");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ODBC") << "ODBC;DSN=shop;UID=ann;PWD=s3cret;APP=x"
                          << "ODBC;DSN=shop;UID=ann;PWD=\u2026;APP=x";
    QTest::newRow("any case, blanks around the key") << "odbc;Pwd=a; password =b"
                                                     << "odbc;Pwd=\u2026; password =\u2026";
    QTest::newRow("a value in braces with a ;") << "DRIVER={SQL Server};PWD={a;b}}c};UID=u"
                                                << "DRIVER={SQL Server};PWD=\u2026;UID=u";
    QTest::newRow("an Access file's password") << "MS Access;PWD=secret"
                                               << "MS Access;PWD=\u2026";
    QTest::newRow("nothing to mask") << "ODBC;DSN=shop;UID=ann"
                                     << "ODBC;DSN=shop;UID=ann";
    QTest::newRow("a key that only ends in pwd") << "OLDPWD=keep;PWD="
                                                 << "OLDPWD=keep;PWD=\u2026";
}

void QueriesTest::masking()
{
    QFETCH(QString, connect);
    QFETCH(QString, shown);
    QCOMPARE(QString::fromStdString(maskPasswords(connect.toStdString())), shown);
}

void QueriesTest::parts()
{
    // What code that runs a query needs besides its text: its pieces, as stored.
    const SavedQuery q = buildQuery(
        "Q",
        rows({kind(QueryKind::Select), R(qr::Parameter).n1("Least").f(4), R(qr::Table, 1).n1("Orders").n2("o"),
              R(qr::Table, 2).n1("Clients"), R(qr::Join).n1("o").n2("Clients").e("o.c=Clients.id").f(2),
              R(qr::Column).e("o.id").n1("Order"), R(qr::Where).e("o.n>Least"), R(qr::OrderBy).e("o.id").n1("D")}));
    QCOMPARE(q.kind, QueryKind::Select);
    QVERIFY(!q.hidden);
    const QueryParts& p = q.parts;
    QCOMPARE(p.parameters.size(), size_t(1));
    QCOMPARE(QString::fromStdString(p.parameters[0].typeName), QString("Long"));
    QCOMPARE(p.tables.size(), size_t(2));
    QCOMPARE(QString::fromStdString(p.tables[0].key()), QString("o"));
    QCOMPARE(p.joins.size(), size_t(1));
    QCOMPARE(p.joins[0].kind, QueryJoin::Kind::Left);
    QCOMPARE(QString::fromStdString(p.columns[0].alias), QString("Order"));
    QCOMPARE(QString::fromStdString(p.where), QString("o.n>Least"));
    QVERIFY(p.orderBy[0].descending);
    QVERIFY(hiddenQueryName("~sq_fOrders"));
    QVERIFY(hiddenQueryName("~SQ_cReport"));
    QVERIFY(!hiddenQueryName("~sqx"));
}

void QueriesTest::readFromFile()
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("queries.mdb").toStdString();
    {
        jetwriter::Database db;
        db.table("Orders").column("id", jetwriter::Kind::Long).column("client", jetwriter::Kind::Long);
        db.table("Clients").column("id", jetwriter::Kind::Long);
        using V = jetwriter::Value;
        db.queryRows("Late orders",
                     {{0, 1, nullptr, nullptr, nullptr, 0, nullptr},
                      {1, 1, nullptr, nullptr, nullptr, 1, nullptr},
                      {5, 2, "Clients", nullptr, nullptr, nullptr, nullptr},
                      {5, 1, "Orders", nullptr, nullptr, nullptr, nullptr},
                      {7, 1, "Orders", "Clients", "Orders.client = Clients.id", 2, nullptr},
                      {6, 1, nullptr, nullptr, "Orders.id", 0, nullptr},
                      {2, 1, "Since", nullptr, nullptr, 8, nullptr},
                      {255, 1, nullptr, nullptr, nullptr, nullptr, nullptr}});
        db.queryRows("~sq_fOrders",
                     {{1, 1, nullptr, nullptr, nullptr, 1, nullptr},
                      {5, 1, "Orders", nullptr, nullptr, nullptr, nullptr},
                      {6, 1, nullptr, nullptr, V("Orders.*"), 0, nullptr}});
        db.queryRows("Broken", {{1, 1, nullptr, nullptr, nullptr, 42, nullptr}});
        db.query("Everything", "SELECT * FROM Orders", "Orders");
        db.write(path);
    }
    const auto db = Database::open(path);
    std::string damage = "x";
    const std::vector<SavedQuery> all = readQueries(*db, &damage);
    QCOMPARE(QString::fromStdString(damage), QString());
    std::map<std::string, const SavedQuery*> byName;
    for (const SavedQuery& q : all)
        byName[q.name] = &q;
    QCOMPARE(byName.size(), size_t(4));
    QCOMPARE(QString::fromStdString(byName.at("Late orders")->sql),
             QString("PARAMETERS Since DateTime;\nSELECT Orders.id\nFROM Orders LEFT JOIN Clients ON Orders.client = "
                     "Clients.id;"));
    QVERIFY(byName.at("~sq_fOrders")->hidden);
    QCOMPARE(QString::fromStdString(byName.at("~sq_fOrders")->sql), QString("SELECT Orders.*\nFROM Orders;"));
    QCOMPARE(QString::fromStdString(byName.at("Broken")->problem), QString("its kind (42) is unknown"));
    QCOMPARE(QString::fromStdString(byName.at("Everything")->sql), QString("SELECT [Orders].*\nFROM Orders;"));

    // A file without saved queries has none.
    const std::string plain = dir.filePath("plain.mdb").toStdString();
    {
        jetwriter::Database db;
        db.table("T").column("a", jetwriter::Kind::Long);
        db.write(plain);
    }
    QVERIFY(readQueries(*Database::open(plain)).empty());
}

QTEST_GUILESS_MAIN(QueriesTest)
#include "tst_queries.moc"
