// SPDX-License-Identifier: MIT
// The connection, the schema rowset, the record count query, recordset navigation, bookmarks,
// clones, Find and the failure numbers, on small databases written by the fixture writer.
#include "data/Connection.h"
#include "FieldValue.h"
#include "data/Criteria.h"

#include "support/JetWriter.h"

#include <QFile>
#include <QtTest>

#include <fstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString tempDir;

constexpr int kManyRows = 300000;

std::string path(const char* name) { return (tempDir + "/" + name).toStdString(); }

// Cities: ID Long, City Text, Qty Integer, Price Double, Amount Currency, Ordered Date/Time, Paid Yes/No.
void writeFixtures()
{
    using jetwriter::Kind;
    using jetwriter::Value;
    {
        jetwriter::Database db;
        auto& t = db.table("Cities");
        t.column("ID", Kind::Long)
            .column("City name", Kind::Text, 50)
            .column("Qty", Kind::Integer)
            .column("Price", Kind::Double)
            .column("Amount", Kind::Currency)
            .column("Ordered", Kind::DateTime)
            .column("Paid", Kind::YesNo)
            .column("Weight", Kind::Single);
        t.row({1, "Berlin", 12, 2.5, Value::money(35000), Value::date(1974, 9, 21), true, 0.1});
        t.row({2, "bern", 7, 0.1, Value::money(10000), Value::date(1974, 9, 21, 12, 30, 0), false, 1.5});
        t.row({3, "O'Neil's town", 12, 0.30000000000000004, nullptr, Value::date(2001, 1, 2), true, nullptr});
        t.row({4, nullptr, nullptr, nullptr, Value::money(-5), nullptr, false, 444.555});
        t.row({5, "BERGEN", 3, 1e20, Value::money(35000), Value::date(1899, 12, 30, 6, 0, 0), true, 2.0});
        t.row({6, "Zürich", 12, -2.5, Value::money(0), Value::date(1974, 9, 21), false, 3.0});
        db.table("empty table").column("A", Kind::Long).column("B", Kind::Text);
        db.table("alpha").column("X", Kind::Long).row({1});
        db.table("Beta").column("X", Kind::Long);
        db.query("A query", "SELECT * FROM [Cities]", "Cities");
        db.link("Linked", "C:\\data\\other.mdb", "Customers");
        db.write(path("cities.mdb"));
    }
    {
        // Enough rows for a search read ahead on other threads, in blocks (N = row + 1, Label "n<N>").
        jetwriter::Database db;
        db.pages = jetwriter::Database::Pages::Mixed;
        jetwriter::addGenerated(db.table("Numbers"), "numbers", kManyRows);
        jetwriter::addGenerated(db.table("Others"), "numbers", kManyRows / 10);
        db.write(path("numbers.mdb"));
    }
    std::ofstream(path("not-a-database.mdb")) << std::string(8192, 'x');
}

ado::Recordset openCities(ado::Connection& cnn)
{
    if (cnn.State() != ado::adStateOpen) {
        cnn.SetProvider("Microsoft.Jet.OLEDB.4.0;Data Source=" + path("cities.mdb") + ";Persist Security Info=False");
        cnn.Open({}, {}, {}, -1);
    }
    return cnn.OpenTable("Cities");
}

int32_t errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ado::Error& e) {
        return e.number;
    }
    return 0;
}

long idOf(const ado::Recordset& rs) { return FieldValue(rs.Fields().Item("ID")).toInt(); }

// The Find dialog's loop from the first row: find from the current row, take the match, move past
// it. What `of` gives for each match (ten at the most), joined by blanks.
template <typename Of>
QString findEach(ado::Recordset& rs, const QString& criteria, Of of)
{
    QStringList found;
    rs.MoveFirst();
    for (int guard = 0; guard < 10; ++guard) {
        rs.Find(criteria.toStdString(), 0, ado::adSearchForward);
        if (rs.Eof())
            break;
        found << QString::number(of(rs));
        rs.MoveNext();
    }
    return found.join(' ');
}

// A database with one table, "Fruit", of `rows` rows whose names start with `prefix`.
// The rows of another source, counted only as far as they are asked for, as a big table's are
// while its index is built: at first one row is counted; waitRows counts up to the rows asked for
// and rowCount all of them.
class CountedOnDemand : public ado::RowSource {
public:
    explicit CountedOnDemand(std::shared_ptr<ado::RowSource> rows) : inner(std::move(rows)) {}
    const std::vector<ado::FieldInfo>& fields() const override { return inner->fields(); }
    uint32_t rowCount() override { return counted = inner->rowCount(); }
    uint32_t rowsFound(bool& complete) override
    {
        complete = counted == inner->rowCount();
        return counted;
    }
    uint32_t waitRows(uint32_t rows) override
    {
        counted = std::max(counted, std::min(rows, inner->rowCount()));
        return counted;
    }
    std::unique_ptr<ado::RowAccess> newAccess() override { return inner->newAccess(); }
    uint32_t counted = 1;

private:
    std::shared_ptr<ado::RowSource> inner;
};

// The cities table, whole (counted) or counted as its rows are asked for.
ado::Recordset openCities(ado::Connection& cnn, bool counted)
{
    ado::Recordset rs = openCities(cnn);
    return counted ? std::move(rs) : ado::Recordset::fromSource(std::make_shared<CountedOnDemand>(rs.source()));
}

void writeFruit(const std::string& file, int rows, const std::string& prefix)
{
    jetwriter::Database db;
    auto& t = db.table("Fruit");
    t.column("ID", jetwriter::Kind::Long).column("Name", jetwriter::Kind::Text, 50);
    for (int i = 1; i <= rows; ++i)
        t.row({i, prefix + std::to_string(i)});
    db.write(file);
}

QByteArray fileBytes(const std::string& file)
{
    QFile f(QString::fromStdString(file));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

ado::Recordset openFruit(ado::Connection& cnn, const std::string& file)
{
    cnn.Open(ado::makeConnectionText(file, true));
    return cnn.OpenTable("Fruit");
}

} // namespace

class RecordsetTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void connectionText_data();
    void connectionText();
    void connection();
    void schemaOrder();
    void countQuery();
    void refusedSql_data();
    void refusedSql();
    void failures_data();
    void failures();
    void navigation_data();
    void navigation();
    void navigate(bool counted, const QString& moves, const QString& expected);
    void emptyRecordset();
    void bookmarksAndClones();
    void fields();
    void find_data();
    void find();
    void findSteps();
    void findOverManyRows_data();
    void findOverManyRows();
    void likeWildcards_data();
    void likeWildcards();
    void findRefused_data();
    void findRefused();
    void memoryRows();
    void findExtendedDates_data();
    void findExtendedDates();
    void replacedFile_data();
    void replacedFile();
    void fileCutWhileOpen();
    void manyTables();
    void accentedNamesOrder();
    void formatKeptByOpen_data();
    void formatKeptByOpen();

private:
    QTemporaryDir dir;
};

void RecordsetTest::initTestCase()
{
    QVERIFY(dir.isValid());
    tempDir = dir.path();
    writeFixtures();
}

void RecordsetTest::connectionText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("source");
    QTest::newRow("provider property") << "Microsoft.Jet.OLEDB.4.0;Data Source=/a/b.mdb;Persist Security Info=False"
                                       << "Microsoft.Jet.OLEDB.4.0"
                                       << "/a/b.mdb";
    QTest::newRow("connection string")
        << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/a b/c.mdb;Persist Security Info=False"
        << "Microsoft.Jet.OLEDB.4.0"
        << "/a b/c.mdb";
    QTest::newRow("keys any case") << "provider=x;DATA SOURCE = /d.mdb"
                                   << "x"
                                   << "/d.mdb";
    QTest::newRow("quoted with semicolon")
        << "Microsoft.Jet.OLEDB.4.0;Data Source=\"/a;b/c.mdb\";Persist Security Info=False"
        << "Microsoft.Jet.OLEDB.4.0"
        << "/a;b/c.mdb";
    QTest::newRow("doubled quote") << "Data Source='/it''s.mdb'"
                                   << ""
                                   << "/it's.mdb";
    // A file name may end in a line feed or start with a carriage return; unquoted, they would be lost.
    QTest::newRow("line feed at the end") << "Data Source=\"/a/b.mdb\n\""
                                          << ""
                                          << "/a/b.mdb\n";
    QTest::newRow("carriage return first") << "Data Source=\"\r.mdb\""
                                           << ""
                                           << "\r.mdb";
}

void RecordsetTest::connectionText()
{
    QFETCH(QString, text);
    QFETCH(QString, provider);
    QFETCH(QString, source);
    const ado::ConnectionText ct = ado::parseConnectionText(text.toStdString());
    QCOMPARE(QString::fromStdString(ct.provider), provider);
    QCOMPARE(QString::fromStdString(ct.dataSource), source);
    // What makeConnectionText builds reads back as the same path, whatever the path holds.
    for (bool withKey : {false, true}) {
        const auto back = ado::parseConnectionText(ado::makeConnectionText(source.toStdString(), withKey));
        QCOMPARE(QString::fromStdString(back.dataSource), source);
        QCOMPARE(QString::fromStdString(back.provider), QStringLiteral("Microsoft.Jet.OLEDB.4.0"));
    }
}

void RecordsetTest::connection()
{
    ado::Connection cnn;
    QCOMPARE(cnn.State(), ado::adStateClosed);
    cnn.SetProvider(ado::makeConnectionText(path("cities.mdb"), false));
    cnn.Open({}, {}, {}, -1);
    QCOMPARE(cnn.State(), ado::adStateOpen);
    QCOMPARE(errorOf([&] { cnn.Open(); }), ado::err::ObjectOpen);
    cnn.Close();
    QCOMPARE(cnn.State(), ado::adStateClosed);
    QCOMPARE(errorOf([&] { cnn.OpenSchema(20); }), ado::err::ObjectClosed);
    // The full connection string of the data control opens the same way.
    ado::Connection dat;
    dat.Open(ado::makeConnectionText(path("cities.mdb"), true));
    QCOMPARE(dat.State(), ado::adStateOpen);
    // Two connections to one file share the table object, so its row index is built once.
    ado::Connection other;
    other.Open(ado::makeConnectionText(path("cities.mdb"), true));
    QVERIFY(dat.table("Cities") == other.table("cities"));
    QCOMPARE(errorOf([&] { dat.OpenSchema(21); }), ado::err::NotSupported);
    ado::Connection bad;
    QCOMPARE(errorOf([&] { bad.Open("Provider=SQLOLEDB;Data Source=" + path("cities.mdb")); }),
             ado::err::ProviderNotFound);
}

void RecordsetTest::schemaOrder()
{
    ado::Connection cnn;
    openCities(cnn);
    ado::Recordset rs = cnn.OpenSchema(ado::adSchemaTables);
    QStringList rows, tables;
    const ado::Fields f = rs.Fields();
    while (!rs.Eof()) {
        const QString type = FieldValue(f.Item("TABLE_TYPE")).toString();
        const QString name = FieldValue(f.Item("TABLE_NAME")).toString();
        rows << type + ":" + name;
        if (type == "TABLE")
            tables << name;
        rs.MoveNext();
    }
    // By type, then by name without regard to case.
    QStringList sorted = rows;
    std::stable_sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        const QString ta = a.section(':', 0, 0), tb = b.section(':', 0, 0);
        if (ta != tb)
            return ta < tb;
        return a.section(':', 1).compare(b.section(':', 1), Qt::CaseInsensitive) < 0;
    });
    QCOMPARE(rows, sorted);
    QCOMPARE(tables, (QStringList{"alpha", "Beta", "Cities", "empty table"}));
    QVERIFY(rows.contains("LINK:Linked"));
    QVERIFY(rows.contains("VIEW:A query"));
    QVERIFY(std::any_of(rows.begin(), rows.end(), [](const QString& r) { return r.startsWith("SYSTEM TABLE:MSys"); }));
    rs.MoveFirst();
    QVERIFY(FieldValue(f.Item("TABLE_CATALOG")).isNull());
    rs.Close();
    QCOMPARE(rs.State(), ado::adStateClosed);
}

void RecordsetTest::countQuery()
{
    ado::Connection cnn;
    ado::Recordset table = openCities(cnn);
    ado::Recordset rsWork;
    rsWork.SetActiveConnection(&cnn);
    rsWork.Open("SELECT COUNT(*) FROM [Cities]", nullptr, -1, -1, -1);
    QCOMPARE(rsWork.Fields().Count(), 1);
    QCOMPARE(FieldValue(rsWork.Fields().Item(0)).toInt(), 6);
    QCOMPARE(rsWork.Fields().Item(0).Type(), ado::type::Integer);
    QCOMPARE(errorOf([&] { rsWork.Open("SELECT COUNT(*) FROM [Cities]"); }), ado::err::ObjectOpen);
    rsWork.Close();
    // Opened again after close, on a name with a blank.
    rsWork.Open("SELECT COUNT(*) FROM [empty table]", nullptr, -1, -1, -1);
    QCOMPARE(FieldValue(rsWork.Fields().Item(0)).toInt(), 0);
    rsWork.Close();
    // The count comes from the row index the table recordset uses.
    QVERIFY(cnn.table("Cities") == table.table());
    // An unknown table.
    QCOMPARE(errorOf([&] { rsWork.Open("SELECT COUNT(*) FROM [No such]"); }), ado::err::NoSuchTable);
    QCOMPARE(rsWork.State(), ado::adStateClosed);
    // A closed connection.
    cnn.Close();
    QCOMPARE(errorOf([&] { rsWork.Open("SELECT COUNT(*) FROM [Cities]"); }), ado::err::NoConnection);
}

void RecordsetTest::refusedSql_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("delete") << "DELETE FROM [Cities]";
    QTest::newRow("where") << "SELECT COUNT(*) FROM [Cities] WHERE ID=1";
    QTest::newRow("two statements") << "SELECT COUNT(*) FROM [Cities]; DROP TABLE [Cities]";
    QTest::newRow("unclosed bracket") << "SELECT COUNT(*) FROM [Cities";
    QTest::newRow("columns") << "SELECT ID FROM [Cities]";
    QTest::newRow("empty") << "";
}

void RecordsetTest::refusedSql()
{
    QFETCH(QString, sql);
    ado::Connection cnn;
    openCities(cnn);
    ado::Recordset rs;
    rs.SetActiveConnection(&cnn);
    QCOMPARE(errorOf([&] { rs.Open(sql.toStdString()); }), ado::err::BadSql);
    QCOMPARE(rs.State(), ado::adStateClosed);
}

void RecordsetTest::failures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("description");
    QTest::newRow("missing file") << "missing.mdb" << int(ado::err::Fail) << "Could not find file '%1'.";
    QTest::newRow("not a database") << "not-a-database.mdb" << int(ado::err::Fail)
                                    << "Unrecognized database format '%1'.";
}

void RecordsetTest::failures()
{
    QFETCH(QString, file);
    QFETCH(int, number);
    QFETCH(QString, description);
    const std::string p = path(file.toUtf8().constData());
    ado::Connection cnn;
    cnn.SetProvider(ado::makeConnectionText(p, false));
    try {
        cnn.Open({}, {}, {}, -1);
        QFAIL("the open should fail");
    } catch (const ado::Error& e) {
        QCOMPARE(e.number, int32_t(number));
        QCOMPARE(QString::fromUtf8(e.what()), description.arg(QString::fromStdString(p)));
    }
    QCOMPARE(cnn.State(), ado::adStateClosed);
}

void RecordsetTest::navigation_data()
{
    // Moves from a fresh recordset (first row current) over 6 rows; the result is the current ID,
    // or BOF / EOF.
    QTest::addColumn<QString>("moves");
    QTest::addColumn<QString>("expected");
    QTest::newRow("fresh") << ""
                           << "1";
    QTest::newRow("next") << "N"
                          << "2";
    QTest::newRow("last") << "L"
                          << "6";
    QTest::newRow("past the end") << "L N"
                                  << "EOF";
    QTest::newRow("next at EOF stays") << "L N N"
                                       << "EOF";
    QTest::newRow("back from EOF") << "L N P"
                                   << "6";
    QTest::newRow("before the start") << "P"
                                      << "BOF";
    QTest::newRow("forward from BOF") << "P N"
                                      << "1";
    QTest::newRow("move 3") << "M3"
                            << "4";
    QTest::newRow("move from first by 5") << "F M5"
                                          << "6";
    QTest::newRow("move past the end") << "M6"
                                       << "EOF";
    QTest::newRow("move far past the end") << "M2147483647"
                                           << "EOF";
    QTest::newRow("move back past the start") << "M2 M-3"
                                              << "BOF";
    QTest::newRow("move far back") << "M-2147483648"
                                   << "BOF";
    QTest::newRow("move 0") << "M2 M0"
                            << "3";
    QTest::newRow("first after EOF") << "M9 F"
                                     << "1";
    QTest::newRow("last after BOF") << "P L"
                                    << "6";
    QTest::newRow("go to row 4") << "F M3"
                                 << "4";
}

void RecordsetTest::navigation()
{
    QFETCH(QString, moves);
    QFETCH(QString, expected);
    for (bool counted : {true, false}) {
        navigate(counted, moves, expected);
        if (QTest::currentTestFailed())
            qWarning() << (counted ? "counted" : "while counted");
    }
}

void RecordsetTest::navigate(bool counted, const QString& moves, const QString& expected)
{
    ado::Connection cnn;
    ado::Recordset rs = openCities(cnn, counted);
    QVERIFY(rs.RecordsFound() >= 1);
    for (const QString& m : moves.split(' ', Qt::SkipEmptyParts)) {
        if (m == "N")
            rs.MoveNext();
        else if (m == "P")
            rs.MovePrevious();
        else if (m == "F")
            rs.MoveFirst();
        else if (m == "L")
            rs.MoveLast();
        else if (m.startsWith('M'))
            rs.Move(m.mid(1).toLongLong());
    }
    QString got;
    if (rs.BOF())
        got = "BOF";
    else if (rs.Eof())
        got = "EOF";
    else
        got = QString::number(idOf(rs));
    QCOMPARE(got, expected);
    QVERIFY(!(rs.BOF() && rs.Eof()));
    if (got == "BOF" || got == "EOF") {
        QCOMPARE(errorOf([&] { rs.Bookmark(); }), ado::err::NoCurrentRecord);
        QCOMPARE(errorOf([&] { FieldValue(rs.Fields().Item(0)); }), ado::err::NoCurrentRecord);
    } else {
        QCOMPARE(rs.Bookmark(), idOf(rs));           // the IDs count the rows from 1
        QVERIFY(rs.RecordsFound() >= rs.Bookmark()); // a row reached is a row counted
    }
    bool complete = false;
    QVERIFY(rs.RecordsFound(&complete) <= 6);
    QCOMPARE(rs.RecordCount(), 6L);
    QCOMPARE(rs.RecordsFound(&complete), 6L);
    QVERIFY(complete);
}

void RecordsetTest::emptyRecordset()
{
    ado::Connection cnn;
    openCities(cnn);
    ado::Recordset rs = cnn.OpenTable("empty table");
    QVERIFY(rs.BOF());
    QVERIFY(rs.Eof());
    QCOMPARE(rs.Fields().Count(), 2); // the columns are there without rows
    QCOMPARE(errorOf([&] { rs.MoveFirst(); }), ado::err::NoCurrentRecord);
    QCOMPARE(errorOf([&] { rs.MoveLast(); }), ado::err::NoCurrentRecord);
    QCOMPARE(errorOf([&] { rs.Bookmark(); }), ado::err::NoCurrentRecord);
    rs.MoveNext();
    rs.Move(-3);
    QVERIFY(rs.BOF() && rs.Eof());
    rs.Find("A=1");
    QVERIFY(rs.Eof());
    ado::Recordset clone = rs.Clone();
    QVERIFY(clone.BOF() && clone.Eof());
    QCOMPARE(errorOf([&] { cnn.OpenTable("nope"); }), ado::err::NoSuchTable);
    rs.Close();
    QCOMPARE(errorOf([&] { rs.MoveNext(); }), ado::err::ObjectClosed);
    QCOMPARE(errorOf([&] { rs.Clone(); }), ado::err::ObjectClosed);
}

void RecordsetTest::bookmarksAndClones()
{
    ado::Connection cnn;
    ado::Recordset rs = openCities(cnn);
    rs.Move(3);
    const long mark = rs.Bookmark();
    QCOMPARE(mark, 4L);
    ado::Recordset clone = rs.Clone(-1);
    QCOMPARE(clone.Bookmark(), 1L); // a clone starts on the first row
    clone.MoveLast();
    QCOMPARE(rs.Bookmark(), 4L); // and moves on its own
    clone.SetBookmark(mark);     // bookmarks are the same in both
    QCOMPARE(idOf(clone), idOf(rs));
    rs.MoveFirst();
    rs.SetBookmark(clone.Bookmark());
    QCOMPARE(idOf(rs), 4L);
    // The way Find hands a match to the data control: first row, then bookmark - 1 rows on.
    clone.SetBookmark(5);
    rs.MoveFirst();
    rs.Move(clone.Bookmark() - 1);
    QCOMPARE(idOf(rs), 5L);
    QCOMPARE(errorOf([&] { rs.SetBookmark(0); }), ado::err::BadArgument);
    QCOMPARE(errorOf([&] { rs.SetBookmark(7); }), ado::err::BadArgument);
    // A clone shares the table and outlives the recordset it came from.
    QVERIFY(clone.table() == rs.table());
    rs.Close();
    clone.MoveFirst();
    QCOMPARE(idOf(clone), 1L);
    // Reading rows without moving.
    auto access = clone.rowAccess();
    QCOMPARE(access->row(5)[0].i, int64_t(6));
    QCOMPARE(clone.Bookmark(), 1L);
}

void RecordsetTest::fields()
{
    ado::Connection cnn;
    ado::Recordset rs = openCities(cnn);
    const ado::Fields f = rs.Fields();
    QCOMPARE(f.Count(), 8);
    const int types[] = {3, 202, 2, 5, 6, 7, 11, 4};
    const char* names[] = {"ID", "City name", "Qty", "Price", "Amount", "Ordered", "Paid", "Weight"};
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(f.Item(i).Type(), types[i]);
        QCOMPARE(QString::fromStdString(f.Item(i).Name()), QString::fromLatin1(names[i]));
    }
    QCOMPARE(FieldValue(f.Item("city NAME")).toString(), QStringLiteral("Berlin"));
    QCOMPARE(FieldValue(f.Item("Paid")), QVariant(true));
    QCOMPARE(FieldValue(f.Item("Amount")).toDouble(), 3.5);
    QCOMPARE(FieldValue(f.Item("Ordered")).toDateTime(), QDateTime(QDate(1974, 9, 21), QTime(0, 0), Qt::UTC));
    QCOMPARE(FieldValue(f.Item("Weight")).typeId(), int(QMetaType::Float));
    QCOMPARE(errorOf([&] { f.Item("nope"); }), ado::err::ItemNotFound);
    QCOMPARE(errorOf([&] { f.Item(8); }), ado::err::ItemNotFound);
    QCOMPARE(errorOf([&] { f.Item(-1); }), ado::err::ItemNotFound);
    rs.Move(3);
    QVERIFY(FieldValue(f.Item("City name")).isNull());
    QVERIFY(FieldValue(f.Item(2)).isNull());
    QCOMPARE(FieldValue(f.Item("Paid")), QVariant(false)); // Yes/No is never Null
}

void RecordsetTest::find_data()
{
    // The criteria, the locale its literals are read under, and the IDs of the matches in order.
    QTest::addColumn<QString>("criteria");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("matches");
    QTest::newRow("number") << "Qty=12"
                            << "en_US"
                            << "1 3 6";
    QTest::newRow("bracketed name") << "[City name] LIKE 'Ber*'"
                                    << "en_US"
                                    << "1 2 5";
    QTest::newRow("like ignores case") << "[City name] LIKE 'BER*'"
                                       << "en_US"
                                       << "1 2 5";
    QTest::newRow("like non-ASCII case") << "[City name] LIKE 'zü*'"
                                         << "en_US"
                                         << "6";
    QTest::newRow("like whole value") << "[City name] LIKE 'bern'"
                                      << "en_US"
                                      << "2";
    QTest::newRow("like inner star") << "[City name] LIKE 'B*n'"
                                     << "en_US"
                                     << "1 2 5";
    QTest::newRow("like star alone") << "[City name] LIKE '*'"
                                     << "en_US"
                                     << "1 2 3 5 6"; // Null matches nothing
    QTest::newRow("like percent at the end") << "[City name] LIKE 'Ber%'"
                                             << "en_US"
                                             << "1 2 5";
    QTest::newRow("like percent at both ends") << "[City name] LIKE '%er%'"
                                               << "en_US"
                                               << "1 2 5";
    QTest::newRow("like percent first, star last") << "[City name] LIKE '%RI*'"
                                                   << "en_US"
                                                   << "6";
    QTest::newRow("like percent alone") << "[City name] LIKE '%'"
                                        << "en_US"
                                        << "1 2 3 5 6";
    QTest::newRow("like underscore is no wildcard") << "[City name] LIKE 'B_rlin*'"
                                                    << "en_US"
                                                    << "";
    QTest::newRow("like question mark is no wildcard") << "[City name] LIKE 'Berl?n*'"
                                                       << "en_US"
                                                       << "";
    QTest::newRow("doubled apostrophe") << "[City name] LIKE 'O''Neil*'"
                                        << "en_US"
                                        << "3";
    QTest::newRow("apostrophe cannot end the text") << "[City name] LIKE 'O''*'"
                                                    << "en_US"
                                                    << "3";
    QTest::newRow("equal text") << "[City name] = 'BERLIN'"
                                << "en_US"
                                << "1";
    QTest::newRow("bare name blanks") << "  ID =  4 "
                                      << "en_US"
                                      << "4";
    QTest::newRow("negative number") << "Price=-2.5"
                                     << "en_US"
                                     << "6";
    QTest::newRow("locale decimal sign") << "Price=-2,5"
                                         << "de_DE"
                                         << "6";
    QTest::newRow("double as shown") << "Price=0.3"
                                     << "en_US"
                                     << "3";
    QTest::newRow("double exponent") << "Price=1E+20"
                                     << "en_US"
                                     << "5";
    QTest::newRow("single as shown") << "Weight=444.555"
                                     << "en_US"
                                     << "4";
    QTest::newRow("single tenth") << "Weight=0,1"
                                  << "de_DE"
                                  << "1";
    QTest::newRow("currency") << "Amount=3.5"
                              << "en_US"
                              << "1 5";
    QTest::newRow("currency small") << "Amount=-0.0005"
                                    << "en_US"
                                    << "4";
    QTest::newRow("currency not whole") << "Amount=3.50001"
                                        << "en_US"
                                        << "";
    QTest::newRow("whole number not fractional") << "Qty=12.5"
                                                 << "en_US"
                                                 << "";
    QTest::newRow("yes/no as -1") << "Paid=-1"
                                  << "en_US"
                                  << "1 3 5";
    QTest::newRow("date at midnight") << "Ordered=#9/21/1974#"
                                      << "en_US"
                                      << "1 6";
    QTest::newRow("date German") << "Ordered=#21.09.1974#"
                                 << "de_DE"
                                 << "1 6";
    QTest::newRow("date French") << "[Ordered]=#21/09/1974#"
                                 << "fr_FR"
                                 << "1 6";
    QTest::newRow("date with time") << "Ordered=#9/21/1974 12:30:00 PM#"
                                    << "en_US"
                                    << "2";
    QTest::newRow("time alone") << "Ordered=#6:00:00 AM#"
                                << "en_US"
                                << "5";
    QTest::newRow("date ISO") << "Ordered=#2001-01-02#"
                              << "de_DE"
                              << "3";
    QTest::newRow("no match") << "Qty=99"
                              << "en_US"
                              << "";
}

void RecordsetTest::find()
{
    QFETCH(QString, criteria);
    QFETCH(QString, locale);
    QFETCH(QString, matches);
    const ado::ValueFormat fmt{QLocale(locale)};
    // On the whole table, and on one whose rows are counted as the search reaches them.
    for (bool counted : {true, false}) {
        ado::Connection cnn;
        ado::Recordset rs = openCities(cnn, counted);
        rs.setValueFormat(&fmt);
        QCOMPARE(findEach(rs, criteria, [](const ado::Recordset& r) { return idOf(r); }), matches);
        QVERIFY(rs.Eof());
        // A find from past the last row reports no match without failing.
        rs.Find(criteria.toStdString());
        QVERIFY(rs.Eof());
    }
}

void RecordsetTest::findOverManyRows_data()
{
    // The Find dialog's loop from row `from` (0-based) over a table opened just before, whose rows
    // are still being counted: the matches' N in row order.
    QTest::addColumn<QString>("criteria");
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("matches");
    QTest::newRow("the first row") << "[N] = 1" << 0 << "1";
    QTest::newRow("a block's first row") << "[N] = 32769" << 0 << "32769";
    QTest::newRow("the last row") << QString("[N] = %1").arg(kManyRows) << 0 << QString::number(kManyRows);
    QTest::newRow("an early match and later ones")
        << "[Label] LIKE 'n29999*'" << 0
        << "29999 299990 299991 299992 299993 299994 299995 299996 299997 299998 299999";
    QTest::newRow("from past the early match") << "[Label] LIKE 'n29999*'" << 100000
                                               << "299990 299991 299992 299993 "
                                                  "299994 299995 299996 299997 "
                                                  "299998 299999";
    QTest::newRow("from the match itself") << "[N] = 200000" << 199999 << "200000";
    QTest::newRow("no match") << "[Label] LIKE 'zzzz*'" << 0 << "";
}

void RecordsetTest::findOverManyRows()
{
    QFETCH(QString, criteria);
    QFETCH(int, from);
    QFETCH(QString, matches);
    ado::Connection cnn;
    cnn.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path("numbers.mdb"));
    ado::Recordset rs = cnn.OpenTable("Numbers");
    rs.Move(from);
    QStringList found;
    for (int guard = 0; guard < 20; ++guard) {
        rs.Find(criteria.toStdString(), 0, ado::adSearchForward);
        if (rs.Eof())
            break;
        found << FieldValue(rs.Fields().Item("N")).toString();
        QCOMPARE(rs.Bookmark(), long(FieldValue(rs.Fields().Item("N")).toInt()));
        rs.MoveNext();
    }
    QCOMPARE(found.join(' '), matches);
    QVERIFY(rs.Eof());
    QCOMPARE(rs.RecordCount(), long(kManyRows));
}

void RecordsetTest::findSteps()
{
    ado::Connection cnn;
    ado::Recordset rs = openCities(cnn);
    // The current row is included.
    rs.SetBookmark(3);
    rs.Find("Qty=12");
    QCOMPARE(rs.Bookmark(), 3L);
    // Skip, backward, and a start bookmark.
    rs.Find("Qty=12", 1);
    QCOMPARE(rs.Bookmark(), 6L);
    rs.Find("Qty=12", 1, ado::adSearchBackward);
    QCOMPARE(rs.Bookmark(), 3L);
    rs.Find("Qty=12", 1, ado::adSearchBackward);
    QCOMPARE(rs.Bookmark(), 1L);
    rs.Find("Qty=12", 1, ado::adSearchBackward);
    QVERIFY(rs.BOF());
    rs.Find("Qty=12", 0, ado::adSearchForward, 2L);
    QCOMPARE(rs.Bookmark(), 3L);
    // Find in a clone leaves the recordset where it was.
    rs.MoveLast();
    ado::Recordset clone = rs.Clone();
    clone.Find("[City name] LIKE 'ber*'");
    QCOMPARE(clone.Bookmark(), 1L);
    QCOMPARE(rs.Bookmark(), 6L);
    // The fields read after a find show the matched row.
    clone.MoveNext();
    clone.Find("[City name] LIKE 'ber*'");
    QCOMPARE(FieldValue(clone.Fields().Item("City name")).toString(), QStringLiteral("bern"));
}

void RecordsetTest::likeWildcards_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("matches");
    QTest::newRow("star at the end") << "ab*"
                                     << "abc" << true;
    QTest::newRow("percent at the end") << "ab%"
                                        << "abc" << true;
    QTest::newRow("percent at both ends") << "%b%"
                                          << "abc" << true;
    QTest::newRow("percent at the start") << "%bc"
                                          << "abc" << true;
    QTest::newRow("percent at the start, other end") << "%bc"
                                                     << "abcd" << false;
    QTest::newRow("percent and star") << "%b*"
                                      << "abc" << true;
    QTest::newRow("percent inside") << "a%c"
                                    << "abbc" << true;
    QTest::newRow("percent matches nothing too") << "abc%"
                                                 << "abc" << true;
    QTest::newRow("underscore matches itself") << "a_c*"
                                               << "a_cd" << true;
    QTest::newRow("underscore is no one character") << "a_c*"
                                                    << "abcd" << false;
    QTest::newRow("question mark matches itself") << "a?c"
                                                  << "a?c" << true;
    QTest::newRow("question mark is no one character") << "a?c"
                                                       << "abc" << false;
    QTest::newRow("no wildcard: the whole value") << "abc"
                                                  << "ABC" << true;
}

// "*" and "%" are the wildcards of a LIKE pattern; "_" and "?" are plain characters.
void RecordsetTest::likeWildcards()
{
    QFETCH(QString, pattern);
    QFETCH(QString, value);
    QFETCH(bool, matches);
    const ado::ValueFormat fmt{QLocale::c()};
    const ado::Criteria c = ado::parseCriteria("[T] LIKE '" + pattern.toStdString() + "'", fmt);
    const ado::CriteriaMatcher m(c, fmt);
    const std::string text = value.toStdString();
    jet::Value v;
    v.kind = jet::Value::Kind::Text;
    v.bytes = text;
    QCOMPARE(m.matches(v), matches);
}

void RecordsetTest::findRefused_data()
{
    QTest::addColumn<QString>("criteria");
    QTest::addColumn<int>("number");
    QTest::newRow("unknown column") << "Nope=1" << int(ado::err::ItemNotFound);
    QTest::newRow("blank in a bare name") << "City name LIKE 'B*'" << int(ado::err::BadArgument);
    QTest::newRow("lone apostrophe") << "[City name] LIKE 'O'Neil*'" << int(ado::err::BadArgument);
    QTest::newRow("unclosed quote") << "[City name] LIKE 'Ber*" << int(ado::err::BadArgument);
    QTest::newRow("unclosed bracket") << "[City name LIKE 'Ber*'" << int(ado::err::BadArgument);
    QTest::newRow("not a number") << "Qty=abc" << int(ado::err::BadArgument);
    QTest::newRow("not a date") << "Ordered=#31/31/1974#" << int(ado::err::BadArgument);
    QTest::newRow("like without quotes") << "[City name] LIKE Ber" << int(ado::err::BadArgument);
    QTest::newRow("a second condition") << "Qty=12 OR 1=1" << int(ado::err::BadArgument);
    QTest::newRow("empty") << "" << int(ado::err::BadArgument);
}

void RecordsetTest::findRefused()
{
    QFETCH(QString, criteria);
    QFETCH(int, number);
    const ado::ValueFormat fmt{QLocale(QLocale::English, QLocale::UnitedStates)};
    ado::Connection cnn;
    ado::Recordset rs = openCities(cnn);
    rs.setValueFormat(&fmt);
    rs.SetBookmark(2);
    QCOMPARE(errorOf([&] { rs.Find(criteria.toStdString()); }), int32_t(number));
    QCOMPARE(rs.Bookmark(), 2L); // a refused criteria does not move
}

void RecordsetTest::memoryRows()
{
    ado::FieldInfo f;
    f.name = "N";
    f.type = ado::type::Integer;
    f.column = jet::ColumnType::Long;
    auto rows = std::make_shared<ado::MemoryRows>(std::vector<ado::FieldInfo>{f});
    for (int i = 1; i <= 3; ++i) {
        jet::Value v;
        v.kind = jet::Value::Kind::Int;
        v.i = i * 10;
        rows->addRow({v});
    }
    ado::Recordset rs = ado::Recordset::fromSource(rows);
    rows.reset();
    rs.Find("N=20");
    QCOMPARE(rs.Bookmark(), 2L);
    auto access = rs.rowAccess();
    rs.Close();
    QCOMPARE(access->row(2)[0].i, int64_t(30)); // the reader keeps the rows alive
}

void RecordsetTest::findExtendedDates_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("criteria");
    QTest::addColumn<QString>("matches"); // the rows found, 1-based
    // Rows: 2021-06-14 22:45:12.3456789, 22:45:12.9, 22:45:13, 2021-06-14 at midnight; the column
    // shows three digits of the fraction.
    QTest::newRow("no fraction: the whole second") << "en_US"
                                                   << "D=#6/14/2021 10:45:12 PM#"
                                                   << "1 2";
    QTest::newRow("the shown text") << "en_US"
                                    << "D=#6/14/2021 10:45:12.346 PM#"
                                    << "1";
    QTest::newRow("fewer digits, rounded") << "en_US"
                                           << "D=#6/14/2021 10:45:12.9 PM#"
                                           << "2";
    QTest::newRow("all seven digits") << "en_US"
                                      << "D=#6/14/2021 10:45:12.3456789 PM#"
                                      << "1";
    QTest::newRow("German decimal sign") << "de_DE"
                                         << "D=#14.06.2021 22:45:12,346#"
                                         << "1";
    QTest::newRow("German date alone") << "de_DE"
                                       << "D=#14.06.2021#"
                                       << "4";
    QTest::newRow("ISO with a fraction") << "en_US"
                                         << "D=#2021-06-14 22:45:13.000#"
                                         << "3";
    QTest::newRow("no such fraction") << "en_US"
                                      << "D=#6/14/2021 10:45:12.5 PM#"
                                      << "";
    QTest::newRow("text of the value") << "en_US"
                                       << "D LIKE '*12.346 PM'"
                                       << "1";
}

void RecordsetTest::findExtendedDates()
{
    QFETCH(QString, locale);
    QFETCH(QString, criteria);
    QFETCH(QString, matches);
    ado::FieldInfo f;
    f.name = "D";
    f.type = ado::type::DBTimeStamp;
    f.column = jet::ColumnType::ExtDateTime;
    auto rows = std::make_shared<ado::MemoryRows>(std::vector<ado::FieldInfo>{f});
    const int64_t day = 737954; // 2021-06-14, days since 0001-01-01
    const int64_t second = 10000000, at = day * jet::kExtTicksPerDay + (22 * 3600 + 45 * 60 + 12) * second;
    for (int64_t ticks : {at + 3456789, at + 9000000, at + second, day * jet::kExtTicksPerDay}) {
        jet::Value v;
        v.kind = jet::Value::Kind::ExtDate;
        v.i = ticks;
        v.dec.scale = 3;
        rows->addRow({v});
    }
    const ado::ValueFormat fmt{QLocale(locale)};
    ado::Recordset rs = ado::Recordset::fromSource(rows);
    rs.setValueFormat(&fmt);
    QCOMPARE(findEach(rs, criteria, [](const ado::Recordset& r) { return r.Bookmark(); }), matches);
}

enum Replace { RenamedOver, RewrittenInPlace, SameSizeInPlace };

void RecordsetTest::replacedFile_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("another file renamed over it") << int(RenamedOver);
    QTest::newRow("rewritten in place, longer") << int(RewrittenInPlace);
    QTest::newRow("rewritten in place, same size") << int(SameSizeInPlace);
}

void RecordsetTest::replacedFile()
{
    // The main window opens a file again while the grid still holds rows of the old one (and with
    // them a connection): the new connection must show the file as it is now.
    QFETCH(int, how);
    const std::string file = path("replaced.mdb"), other = path("replacement.mdb");
    writeFruit(file, 3, "old ");
    // An old modification time, so that a rewrite within the same clock tick still differs.
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, file.c_str(), old, 0), 0);

    ado::Connection shown;
    ado::Recordset grid = openFruit(shown, file);
    QCOMPARE(grid.RecordCount(), 3L);

    writeFruit(other, how == SameSizeInPlace ? 3 : 500, "new ");
    if (how == RenamedOver) {
        QCOMPARE(::rename(other.c_str(), file.c_str()), 0);
    } else {
        const QByteArray bytes = fileBytes(other);
        if (how == SameSizeInPlace)
            QCOMPARE(bytes.size(), fileBytes(file).size());
        QFile f(QString::fromStdString(file));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(bytes), bytes.size());
    }

    ado::Connection reopened;
    ado::Recordset rs = openFruit(reopened, file);
    QCOMPARE(rs.RecordCount(), how == SameSizeInPlace ? 3L : 500L);
    QCOMPARE(FieldValue(rs.Fields().Item("Name")).toString(), QStringLiteral("new 1"));
    ado::Recordset count;
    count.Open("SELECT COUNT(*) FROM [Fruit]", &reopened);
    QCOMPARE(FieldValue(count.Fields().Item(0)).toInt(), how == SameSizeInPlace ? 3 : 500);
    QVERIFY(reopened.table("Fruit") != shown.table("Fruit"));

    // The unchanged file is still shared: one table object, one row index.
    ado::Connection third;
    openFruit(third, file);
    QVERIFY(third.table("Fruit") == reopened.table("Fruit"));

    // The old rows read on from the old file, or say that it changed; they never crash.
    try {
        grid.MoveLast();
        (void)FieldValue(grid.Fields().Item("Name"));
    } catch (const ado::Error& e) {
        QCOMPARE(e.number, ado::err::Fail);
    }
}

void RecordsetTest::fileCutWhileOpen()
{
    // A file cut short while its table is shown: the next read fails with a clear error.
    const std::string file = path("cut.mdb");
    writeFruit(file, 3000, "fruit ");
    ado::Connection cnn;
    ado::Recordset rs = openFruit(cnn, file);
    QCOMPARE(rs.RecordCount(), 3000L);
    QCOMPARE(FieldValue(rs.Fields().Item("Name")).toString(), QStringLiteral("fruit 1"));
    QCOMPARE(::truncate(file.c_str(), 8192), 0);
    rs.MoveLast();
    try {
        (void)FieldValue(rs.Fields().Item("Name"));
        QFAIL("a row past the end of the file was read");
    } catch (const ado::Error& e) {
        QCOMPARE(e.number, ado::err::Fail);
        QCOMPARE(QString::fromUtf8(e.what()),
                 QString("The database file '%1' was changed while it was open.").arg(QString::fromStdString(file)));
    }
}

void RecordsetTest::manyTables()
{
    // A file of 3000 tables: each is found by its name in any case; a table in use is one object
    // for every look-up, however many other tables were opened since; one let go is soon released,
    // so a scan of every table holds the few in use.
    const std::string file = path("many.mdb");
    {
        jetwriter::Database db;
        jetwriter::addManyTables(db, 3000);
        db.write(file);
    }
    ado::Connection cnn;
    cnn.Open(ado::makeConnectionText(file, true));
    ado::Recordset shown = cnn.OpenTable("T001500");
    std::weak_ptr<jet::Table> released = cnn.table("T000001");
    QVERIFY(!released.expired()); // still among the last ones opened
    QCOMPARE(cnn.table("t000001"), released.lock());
    uint32_t rows = 0;
    for (int i = 1; i <= 3000; ++i) {
        const QString name = QString("t%1").arg(i, 6, 10, QChar('0'));
        const auto t = cnn.table((i % 2 ? name.toUpper() : name).toStdString());
        QCOMPARE(QString::fromStdString(t->name()), name.toUpper());
        rows += t->rowCount();
    }
    QCOMPARE(rows, 6000u);
    QVERIFY(released.expired());
    QCOMPARE(cnn.table("t001500"), shown.table());
    ado::Recordset count;
    count.Open("SELECT COUNT(*) FROM [t001500]", &cnn);
    QCOMPARE(FieldValue(count.Fields().Item(0)).toInt(), 2);
    QCOMPARE(FieldValue(shown.Fields().Item("Name")).toString(), QStringLiteral("T001500"));
    QCOMPARE(errorOf([&] { cnn.OpenTable("T003001"); }), ado::err::NoSuchTable);
}

void RecordsetTest::accentedNamesOrder()
{
    // Names with accents sort beside the same letters without them, case and accents breaking
    // only ties, whatever the order the tables were made in.
    const std::string file = path("accents.mdb");
    {
        jetwriter::Database db;
        for (const char* name : {"Zebra", "apfel2", "Öl", "Birnen", "Élan", "Äpfel", "elf", "ober", "Eis", "Ähre"})
            db.table(name).column("X", jetwriter::Kind::Long);
        db.query("Über alles", "SELECT * FROM [Zebra]", "Zebra");
        db.query("Abfrage", "SELECT * FROM [Zebra]", "Zebra");
        db.write(file);
    }
    ado::Connection cnn;
    cnn.Open(ado::makeConnectionText(file, true));
    ado::Recordset rs = cnn.OpenSchema(ado::adSchemaTables);
    QStringList tables, views;
    while (!rs.Eof()) {
        const QString type = FieldValue(rs.Fields().Item("TABLE_TYPE")).toString();
        const QString name = FieldValue(rs.Fields().Item("TABLE_NAME")).toString();
        if (type == "TABLE")
            tables << name;
        else if (type == "VIEW")
            views << name;
        rs.MoveNext();
    }
    QCOMPARE(tables, (QStringList{"Ähre", "Äpfel", "apfel2", "Birnen", "Eis", "Élan", "elf", "ober", "Öl", "Zebra"}));
    QCOMPARE(views, (QStringList{"Abfrage", "Über alles"}));
}

void RecordsetTest::formatKeptByOpen_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("options");
    QTest::newRow("table name") << "Cities" << int(ado::adCmdTable);
    QTest::newRow("table name in brackets") << "[Cities]" << int(ado::adCmdTable);
    QTest::newRow("select all") << "SELECT * FROM [Cities]" << int(ado::adCmdText);
}

void RecordsetTest::formatKeptByOpen()
{
    // A value format set before Open is the one Find reads its literals with, however the
    // recordset is opened.
    QFETCH(QString, source);
    QFETCH(int, options);
    const ado::ValueFormat german{QLocale(QLocale::German, QLocale::Germany)};
    ado::Connection cnn;
    openCities(cnn);
    ado::Recordset rs;
    rs.SetActiveConnection(&cnn);
    rs.setValueFormat(&german);
    rs.Open(source.toStdString(), nullptr, -1, -1, options);
    rs.Find("Price=-2,5");
    QVERIFY(!rs.Eof());
    QCOMPARE(idOf(rs), 6L);
    rs.MoveFirst();
    rs.Find("Ordered=#21.09.1974#");
    QCOMPARE(idOf(rs), 1L);
}

QTEST_GUILESS_MAIN(RecordsetTest)
#include "tst_recordset.moc"
