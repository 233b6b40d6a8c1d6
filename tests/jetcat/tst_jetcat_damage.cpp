// SPDX-License-Identifier: MIT
// Damage that could hide, through jetcat: pages of a table's usage map that hold none of its rows
// (zeros, another kind of page), a table definition whose row count the rows fall short of, and
// rows lost from the catalog itself. Each is said on standard error and in _conversion_notes, with
// the exit status of a table written without its lost rows; a short count alone is said as a fact.
#include "jet/Internal.h" // before Qt's headers, whose "slots" it uses as a name
#include "jet/Jet.h"

#include "support/FilePatch.h"
#include "support/JetcatRun.h"
#include "support/JetWriter.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <vector>

namespace {

using filepatch::kFormat;
using filepatch::kPage;
using filepatch::put32;
using filepatch::u16;
using filepatch::u32;
using jetcat_test::Run;
using jetcat_test::run;

// One-column queries on an SQLite file, read-only.
QStringList sqliteColumn(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    QStringList out;
    if (sqlite3_open_v2(QFile::encodeName(path), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW) {
                const unsigned char* t = sqlite3_column_text(st, 0);
                out << (t ? QString::fromUtf8(reinterpret_cast<const char*>(t)) : QStringLiteral("<null>"));
            }
        else
            out << "error: " + QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

// The data pages of the file's tables (long value pages left out), by definition page, ascending.
std::map<uint32_t, std::vector<qsizetype>> dataPages(QByteArray data)
{
    std::map<uint32_t, std::vector<qsizetype>> pages;
    filepatch::patchDataPages(
        data, [](uint32_t) { return true; },
        [&](qsizetype pg, unsigned) {
            pages[u32(data, pg + kFormat.dataTdefPage)].push_back(pg / kPage);
            return false;
        });
    return pages;
}

enum Damage {
    ZeroPage,       // the table's second data page made zeros
    ZeroPages,      // its pages 2 to 4 made zeros
    RetypedPage,    // its second data page's type byte made 5 (a usage map page)
    CountAbove,     // its definition counts 25 rows more than it holds
    CountBelow,     // its definition counts one row less (as Access leaves a count now and then)
    ZeroCatalogPage // the catalog's first data page made zeros
};

} // namespace

class JetcatDamageTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString sound; // "Orders" (1500 rows on some pages) and "Other" (3 rows)
    QString path(const QString& name) const { return dir.filePath(name); }
    // A file laid out as a grown one (Orders and Deliveries on pages in between each other) with
    // zeros at several places; per table its definition's count and the rows the zeroed pages held.
    struct Zeroed {
        QString file;
        std::map<QString, std::pair<int, int>> rows; // table: (count, lost)
    } zeroed;
    void makeZeroed();

private slots:
    void initTestCase();
    void lostRowsAreSaid_data();
    void lostRowsAreSaid();
    void zeroedPagesInEveryMode_data();
    void zeroedPagesInEveryMode();
    void queriesSayWhatTheyLack_data();
    void queriesSayWhatTheyLack();
    void refusedRowsSaidOnce_data();
    void refusedRowsSaidOnce();
    void leftoverTemporaries_data();
    void leftoverTemporaries();
    void interruptedRuns_data();
    void interruptedRuns();
    void failedWriteLeavesNothing();
    void namesForSql_data();
    void namesForSql();
    void fileTooBigToMap();
};

void JetcatDamageTest::initTestCase()
{
    QVERIFY(dir.isValid());
    sound = path("sound.mdb");
    jetwriter::Database db;
    jetwriter::addOrders(db, 1500);
    auto& other = db.table("Other");
    other.column("ID", jetwriter::Kind::Long);
    for (int i = 1; i <= 3; ++i)
        other.row({i});
    db.write(sound.toStdString());
}

void JetcatDamageTest::lostRowsAreSaid_data()
{
    QTest::addColumn<int>("damage");
    QTest::addColumn<int>("exitCode"); // of --csv and --sqlite
    QTest::addColumn<QString>("said"); // on standard error, %1.. the pages changed; empty: nothing
    QTest::newRow("a page of zeros") << int(ZeroPage) << 3 << "page %1 in the usage map holds only zeros";
    QTest::newRow("three pages of zeros")
        << int(ZeroPages) << 3 << "3 pages in the usage map hold only zeros: %1, %2, %3";
    QTest::newRow("a page of another type")
        << int(RetypedPage) << 3 << "page %1 in the usage map is not a data page of this table";
    QTest::newRow("a count above the rows")
        << int(CountAbove) << 0 << "The definition of the table 'Orders' counts 1525 rows; 1500 were found.";
    QTest::newRow("a count below the rows") << int(CountBelow) << 0 << QString();
    QTest::newRow("a page of the catalog made zeros")
        << int(ZeroCatalogPage) << 3 << "The table 'MSysObjects' is damaged: page %1 in the usage map holds only zeros";
}

void JetcatDamageTest::lostRowsAreSaid()
{
    QFETCH(int, damage);
    QFETCH(int, exitCode);
    QFETCH(QString, said);

    QByteArray data = filepatch::readAll(sound);
    const auto db = jet::Database::open(sound.toStdString());
    const uint32_t tdef = db->table("Orders")->impl().tdefPage;
    const auto pages = dataPages(data);
    const std::vector<qsizetype>& orders = pages.at(tdef);
    QVERIFY(orders.size() >= 5);
    // The rows the pages changed held, as the sound file has them.
    auto rowsOn = [&](qsizetype pg) { return int(u16(data, pg * kPage + kFormat.dataNumRows)); };
    int lost = 0;
    switch (Damage(damage)) {
    case ZeroPage:
    case ZeroPages:
        for (size_t k = 1; k <= (damage == ZeroPage ? 1u : 3u); ++k) {
            lost += rowsOn(orders[k]);
            data.replace(orders[k] * kPage, kPage, QByteArray(kPage, '\0'));
            said = said.arg(orders[k]);
        }
        break;
    case RetypedPage:
        lost = rowsOn(orders[1]);
        data[orders[1] * kPage] = 0x05;
        said = said.arg(orders[1]);
        break;
    case CountAbove:
    case CountBelow: {
        const qsizetype count = qsizetype(tdef) * kPage + kFormat.tdefNumRows;
        QCOMPARE(u32(data, count), 1500u);
        put32(data, count, damage == CountAbove ? 1525 : 1499);
        break;
    }
    case ZeroCatalogPage: {
        const qsizetype first = pages.at(2).front();
        said = said.arg(first);
        data.replace(first * kPage, kPage, QByteArray(kPage, '\0'));
        break;
    }
    }
    const QString file = path("damaged.mdb"), out = path("damaged.sqlite");
    QVERIFY(filepatch::writeAll(file, data));
    QFile::remove(out);

    if (damage != ZeroCatalogPage) {
        // The count names what it found and why; the export says what it left out.
        const Run count = run({"--count", file, "Orders"});
        QCOMPARE(count.out, QByteArray::number(1500 - lost) + "\n");
        const Run csv = run({"--csv", file, "Orders"});
        QCOMPARE(csv.exitCode, exitCode);
        QCOMPARE(csv.out.count('\n'), 1 + 1500 - lost);
        if (said.isEmpty()) {
            QCOMPARE(count.err, QByteArray());
            QCOMPARE(csv.err, QByteArray());
        } else {
            QVERIFY2(count.err.startsWith("jetcat: Orders: ") && count.err.contains(said.toUtf8()),
                     count.err.constData());
            QVERIFY2(csv.err.contains(said.toUtf8()), csv.err.constData());
        }
        if (lost) {
            const QByteArray summary = QByteArray::number(lost) +
                " rows of the table 'Orders' could not be read and were left out of the export.";
            QVERIFY2(csv.err.contains(summary), csv.err.constData());
            QVERIFY2(csv.err.contains("The definition of the table 'Orders' counts 1500 rows; " +
                                      QByteArray::number(1500 - lost) + " were found."),
                     csv.err.constData());
        }
    }

    const Run sqlite = run({"--sqlite", file, out});
    QCOMPARE(sqlite.exitCode, exitCode);
    const QStringList notes = sqliteColumn(out, "SELECT \"table\" || ': ' || note FROM _conversion_notes");
    if (said.isEmpty()) {
        QCOMPARE(sqlite.err, QByteArray());
        QCOMPARE(notes, QStringList{"error: no such table: _conversion_notes"});
    } else {
        QVERIFY2(sqlite.err.contains(said.toUtf8()), sqlite.err.constData());
        QCOMPARE(notes.filter(said).size(), 1);
    }
    if (damage != ZeroCatalogPage)
        QCOMPARE(sqliteColumn(out, "SELECT count(*) FROM Orders"), QStringList{QString::number(1500 - lost)});
}

void JetcatDamageTest::makeZeroed()
{
    if (!zeroed.file.isEmpty())
        return;
    const QString sound2 = path("mixed.mdb");
    jetwriter::Database db;
    db.pages = jetwriter::Database::Pages::Mixed;
    jetwriter::addOrders(db, 20000);
    jetwriter::addGenerated(db.table("Deliveries"), "numbers", 5000);
    db.write(sound2.toStdString());

    QByteArray data = filepatch::readAll(sound2);
    const auto file = jet::Database::open(sound2.toStdString());
    const uint32_t orders = file->table("Orders")->impl().tdefPage;
    const uint32_t deliveries = file->table("Deliveries")->impl().tdefPage;
    const auto pages = dataPages(data);
    const std::vector<qsizetype>& op = pages.at(orders);
    QVERIFY(op.size() > 20);
    // Orders' first and last data page, and a stretch of eight pages around the middle one of
    // Deliveries, among Orders' pages.
    const std::vector<qsizetype>& dp = pages.at(deliveries);
    QVERIFY(!dp.empty());
    std::vector<qsizetype> hit = {op.front(), op.back()};
    for (qsizetype pg = dp[dp.size() / 2] - 3, end = pg + 8; pg < end; ++pg)
        hit.push_back(pg);
    zeroed.rows["Orders"] = {20000, 0};
    zeroed.rows["Deliveries"] = {5000, 0};
    for (const qsizetype pg : hit) {
        const qsizetype at = pg * kPage;
        QCOMPARE(int(data[at]), 0x01);
        const uint32_t owner = u32(data, at + kFormat.dataTdefPage);
        QVERIFY(owner == orders || owner == deliveries);
        int live = 0; // the rows of the page that are not deleted
        for (unsigned i = 0, n = u16(data, at + kFormat.dataNumRows); i < n; ++i)
            live += (u16(data, at + kFormat.dataRowTable + 2 * i) & (jet::kRowDeleted | 0x4000)) == 0;
        zeroed.rows[owner == orders ? "Orders" : "Deliveries"].second += live;
        data.replace(at, kPage, QByteArray(kPage, '\0'));
    }
    QVERIFY(zeroed.rows["Deliveries"].second > 0 && zeroed.rows["Orders"].second > 0);
    zeroed.file = path("mixed-zeroed.mdb");
    QVERIFY(filepatch::writeAll(zeroed.file, data));
}

void JetcatDamageTest::zeroedPagesInEveryMode_data()
{
    QTest::addColumn<QString>("mode");
    for (const char* m : {"--count", "--csv", "--json", "export", "--scan", "--sqlite", "--dump"})
        QTest::newRow(m) << m;
}

// Zeros at several places of a grown file: every way of reading it exits 3, names the count each
// damaged table's definition gives and the rows found, and gives those rows, none fewer.
void JetcatDamageTest::zeroedPagesInEveryMode()
{
    QFETCH(QString, mode);
    makeZeroed();
    QVERIFY(!zeroed.file.isEmpty());
    const QString out = path("zeroed.sqlite");
    QFile::remove(out);
    int scanned = 0;
    auto found = [](const std::pair<int, int>& r) { return r.first - r.second; };
    auto checkSaid = [&](const Run& r, const QString& table) {
        QCOMPARE(r.exitCode, 3);
        const auto [count, lost] = zeroed.rows.at(table);
        const QByteArray fact = "The definition of the table '" + table.toUtf8() + "' counts " +
            QByteArray::number(count) + " rows; " + QByteArray::number(count - lost) + " were found.";
        QVERIFY2(r.err.contains(fact), r.err.constData());
    };
    if (mode == "--scan" || mode == "--sqlite" || mode == "--dump") {
        const Run r = mode == "--scan" ? run({mode, zeroed.file})
            : mode == "--sqlite"       ? run({mode, zeroed.file, out})
                                       : run({mode, zeroed.file, "sqlite"});
        for (const auto& [table, rows] : zeroed.rows) {
            checkSaid(r, table);
            scanned += found(rows);
        }
        if (mode == "--scan") {
            QVERIFY2(r.out.contains("\nrows " + QByteArray::number(scanned) + "\n"), r.out.constData());
        } else {
            if (mode == "--dump") {
                // The script run by SQLite gives the same database.
                sqlite3* db = nullptr;
                QCOMPARE(sqlite3_open(QFile::encodeName(out).constData(), &db), SQLITE_OK);
                char* error = nullptr;
                const QByteArray script = QByteArray(r.out).replace(".bail on\n", "");
                const int rc = sqlite3_exec(db, script.constData(), nullptr, nullptr, &error);
                const QString why = error ? QString::fromUtf8(error) : QString();
                sqlite3_free(error);
                sqlite3_close(db);
                QVERIFY2(rc == SQLITE_OK, qPrintable(why));
            }
            for (const auto& [table, rows] : zeroed.rows)
                QCOMPARE(sqliteColumn(out, "SELECT count(*) FROM " + table), QStringList{QString::number(found(rows))});
            QCOMPARE(sqliteColumn(out, "SELECT DISTINCT \"table\" FROM _conversion_notes ORDER BY 1"),
                     (QStringList{"Deliveries", "Orders"}));
        }
        return;
    }
    for (const auto& [table, rows] : zeroed.rows) {
        const Run r = mode == "export" ? run({zeroed.file, table}) : run({mode, zeroed.file, table});
        checkSaid(r, table);
        if (mode == "--count")
            QCOMPARE(r.out, QByteArray::number(found(rows)) + "\n");
        else // a header line, then a line a row
            QCOMPARE(int(r.out.count('\n')), 1 + found(rows));
    }
}

void JetcatDamageTest::queriesSayWhatTheyLack_data()
{
    // The arguments after the file; the tables whose damage is said (a sound table is read too
    // where Other is named), the rows or the count written.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("damaged");
    QTest::addColumn<QByteArray>("out");            // empty: not compared
    const QStringList both{"Orders", "Deliveries"}; // in the order first read
    QTest::newRow("--sql over one table")
        << QStringList{"--sql", "SELECT count(*) FROM Orders"} << QStringList{"Orders"} << QByteArray("count(*)\n%O\n");
    QTest::newRow("--sql, one table read twice, another once")
        << QStringList{"--sql",
                       "SELECT (SELECT count(*) FROM Orders), (SELECT count(*) FROM Deliveries), "
                       "(SELECT count(*) FROM Orders o JOIN Other t ON t.ID = o.ID)"}
        << both << QByteArray();
    QTest::newRow("--sql --json") << QStringList{"--sql", "--json", "SELECT * FROM Orders WHERE ID > 0"}
                                  << QStringList{"Orders"} << QByteArray();
    QTest::newRow("--sql, the first rows only")
        << QStringList{"--sql", "SELECT ID FROM Orders LIMIT 2"} << QStringList{"Orders"} << QByteArray("ID\n1\n2\n");
    QTest::newRow("--sql over the sound table")
        << QStringList{"--sql", "SELECT count(*) FROM Other"} << QStringList{} << QByteArray("count(*)\n3\n");
    QTest::newRow("--sql over no table") << QStringList{"--sql", "SELECT 1 AS x"} << QStringList{}
                                         << QByteArray("x\n1\n");
    QTest::newRow("a saved query") << QStringList{"All orders"} << QStringList{"Orders"} << QByteArray();
    QTest::newRow("a saved query, --csv")
        << QStringList{"--csv", "All orders"} << QStringList{"Orders"} << QByteArray();
    QTest::newRow("a saved query, --json")
        << QStringList{"--json", "All orders"} << QStringList{"Orders"} << QByteArray();
    QTest::newRow("a saved query, --count")
        << QStringList{"--count", "All orders"} << QStringList{"Orders"} << QByteArray("%O\n");
}

// SQL and saved queries over damaged tables: the rows that could be read, each damaged table a
// statement read named once on standard error as the table modes name it, and exit status 3; a
// statement that read only sound tables says nothing and exits 0.
void JetcatDamageTest::queriesSayWhatTheyLack()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, damaged);
    QFETCH(QByteArray, out);
    static QString file;
    static std::map<QString, int> found; // the rows the damaged file still holds
    if (file.isEmpty()) {
        const QString made = path("queried.mdb");
        jetwriter::Database db;
        jetwriter::addOrders(db, 3000);
        QVERIFY(jetwriter::addGenerated(db.table("Deliveries"), "numbers", 3000));
        auto& other = db.table("Other");
        other.column("ID", jetwriter::Kind::Long);
        for (int i = 1; i <= 3; ++i)
            other.row({i});
        db.query("All orders", "SELECT * FROM [Orders]", "Orders");
        db.write(made.toStdString());
        QByteArray data = filepatch::readAll(made);
        const auto sound = jet::Database::open(made.toStdString());
        const auto pages = dataPages(data);
        for (const char* name : {"Orders", "Deliveries"}) {
            const std::vector<qsizetype>& own = pages.at(sound->table(name)->impl().tdefPage);
            QVERIFY(own.size() >= 3);
            found[name] = 3000 - int(u16(data, own[1] * kPage + kFormat.dataNumRows));
            data.replace(own[1] * kPage, kPage, QByteArray(kPage, '\0'));
        }
        file = path("queried-damaged.mdb");
        QVERIFY(filepatch::writeAll(file, data));
    }
    args.insert(args.size() - 1, file);
    const Run r = run(args);
    QCOMPARE(r.exitCode, damaged.isEmpty() ? 0 : 3);
    if (!out.isEmpty())
        QCOMPARE(r.out, out.replace("%O", QByteArray::number(found["Orders"])));
    else if (args.contains("--csv") || args.contains("--json") || args.size() == 2)
        QVERIFY2(r.out.count('\n') >= found["Orders"], r.out.left(200).constData());
    QByteArray said;
    for (const QString& t : damaged)
        said += "jetcat: " + t.toUtf8() + ": The table '" + t.toUtf8() + "' is damaged: page ";
    QByteArray err = r.err;
    // The page and the counts vary with the layout: only the lines' beginnings are compared.
    QByteArray starts;
    for (const QByteArray& line : err.split('\n'))
        if (!line.isEmpty())
            starts += line.left(line.indexOf("page ") + 5);
    QCOMPARE(starts, said);
    for (const QString& t : damaged)
        QVERIFY2(err.contains("The definition of the table '" + t.toUtf8() + "' counts 3000 rows; " +
                              QByteArray::number(found[t]) + " were found."),
                 err.constData());
}

void JetcatDamageTest::refusedRowsSaidOnce_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("textKey"); // the primary key is Name, not ID
    QTest::addColumn<QString>("note"); // the one note of the table
    QTest::newRow("one key twice") << 3 << false << "Row 3 (ID 1) was left out: UNIQUE constraint failed: Dup.ID.";
    QTest::newRow("a key 1998 times more")
        << 2000 << false
        << "1998 rows were left out: UNIQUE constraint failed: Dup.ID; the first: row 3 (ID 1), row 4 (ID 1), "
           "row 5 (ID 1), row 6 (ID 1), row 7 (ID 1) and 1993 more.";
    // At most 40 bytes of a text, not cut inside a character, its control characters escaped.
    const QString key = "Name 'it''s a key\\x0aof more than forty bytes, Ä'...";
    QTest::newRow("a long text key with a quote and a line feed")
        << 5 << true
        << "2 rows were left out: UNIQUE constraint failed: Dup.Name; the first: row 4 (" + key + "), row 5 (" + key +
            ").";
}

void JetcatDamageTest::refusedRowsSaidOnce()
{
    // A primary key whose values the rows repeat (damage: Access keeps them unique): SQLite refuses
    // the rows, and each cause is said once, with how many rows and the first ones with their keys,
    // on standard error and in _conversion_notes.
    QFETCH(int, rows);
    QFETCH(bool, textKey);
    QFETCH(QString, note);
    const QString file = path("duplicates.mdb"), out = path("duplicates.sqlite");
    {
        jetwriter::Database db;
        auto& t = db.table("Dup");
        t.column("ID", jetwriter::Kind::Long).column("Name", jetwriter::Kind::Text, 100);
        jetwriter::Index pk;
        pk.name = "PrimaryKey";
        pk.primary = pk.unique = pk.required = true;
        pk.columns = {{textKey ? "Name" : "ID", true}};
        t.index(pk);
        const std::string longKey = "it's a key\nof more than forty bytes, ÄÖÜ and more";
        for (int r = 0; r < rows; ++r)
            t.row({r < 2 ? r : 1, r < 2 ? "key " + std::to_string(r) : longKey});
        db.write(file.toStdString());
    }
    QFile::remove(out);
    const Run r = run({"--sqlite", file, out});
    QCOMPARE(r.exitCode, 3);
    QCOMPARE(QString::fromUtf8(r.err), "jetcat: Dup: " + note + "\n");
    QCOMPARE(sqliteColumn(out, "SELECT \"table\" || ': ' || note FROM _conversion_notes"), QStringList{"Dup: " + note});
    QCOMPARE(sqliteColumn(out, "SELECT count(*) FROM Dup"), QStringList{textKey ? "3" : "2"});
}

void JetcatDamageTest::leftoverTemporaries_data()
{
    QTest::addColumn<QString>("name");   // a file in OUT's folder, OUT being out.sqlite
    QTest::addColumn<QString>("holder"); // "": none; "run": a run's lock; "sqlite": an SQLite connection
    QTest::addColumn<bool>("removed");
    QTest::newRow("left by a killed run") << ".out.sqlite.Ab3xYz"
                                          << "" << true;
    QTest::newRow("of a run still writing") << ".out.sqlite.Ab3xYz"
                                            << "run" << false;
    QTest::newRow("open in SQLite") << ".out.sqlite.Ab3xYz"
                                    << "sqlite" << false;
    QTest::newRow("for another file") << ".other.sqlite.Ab3xYz"
                                      << "" << false;
    QTest::newRow("not such a name") << ".out.sqlite.Ab3xY!"
                                     << "" << false;
    QTest::newRow("a name of another length") << ".out.sqlite.Ab3xYzz"
                                              << "" << false;
}

void JetcatDamageTest::leftoverTemporaries()
{
    // A temporary file that a run killed before its end left beside OUT is removed by the next run
    // for OUT; one that a program holds, and any other file, stays.
    QFETCH(QString, name);
    QFETCH(QString, holder);
    QFETCH(bool, removed);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString leftover = folder.filePath(name), out = folder.filePath("out.sqlite");
    {
        QFile f(leftover);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(3 * 4096, 'x'));
    }
    int fd = -1;
    sqlite3* db = nullptr;
    if (holder == "run") {
        // The lock a run holds on its temporary file: one byte at 1 TB, of its open file.
        fd = ::open(QFile::encodeName(leftover).constData(), O_RDWR | O_CLOEXEC);
        struct flock l {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        l.l_start = off_t(1) << 40;
        l.l_len = 1;
        QVERIFY(fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &l) == 0);
    } else if (holder == "sqlite") {
        QVERIFY(QFile::remove(leftover));
        QCOMPARE(sqlite3_open(QFile::encodeName(leftover).constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; CREATE TABLE t (x); BEGIN EXCLUSIVE", nullptr,
                              nullptr, nullptr),
                 SQLITE_OK);
    }
    const Run r = run({"--sqlite", sound, out});
    if (fd >= 0)
        ::close(fd);
    sqlite3_close(db);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(QFile::exists(leftover), !removed);
    // Nothing else of the run stays beside OUT.
    QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    left.removeAll(name);
    QCOMPARE(left, QStringList{"out.sqlite"});
}

void JetcatDamageTest::interruptedRuns_data()
{
    QTest::addColumn<bool>("kill");   // killed by SIGKILL, then run again
    QTest::addColumn<bool>("rename"); // OUT's folder renamed while it is written
    QTest::newRow("killed, then run again") << true << false;
    QTest::newRow("folder renamed while written") << false << true;
}

void JetcatDamageTest::interruptedRuns()
{
    // jetcat --sqlite is stopped once its temporary file is there. Killed, it leaves the file, and
    // the next run removes it; with the folder renamed meanwhile, the database appears in the
    // folder as renamed and nothing is left behind.
    QFETCH(bool, kill);
    QFETCH(bool, rename);
    const QString big = path("big.mdb");
    if (!QFile::exists(big)) {
        jetwriter::Database db;
        jetwriter::addOrders(db, 300000);
        db.write(big.toStdString());
    }
    QTemporaryDir top;
    QVERIFY(top.isValid());
    const QString folder = top.filePath("out"), moved = top.filePath("moved");
    QVERIFY(QDir().mkpath(folder));
    const auto temporaries = [](const QString& in) {
        return QDir(in).entryList({".out.sqlite.*"}, QDir::Files | QDir::Hidden);
    };
    QProcess p;
    p.start(jetcat_test::jetcat, {"--sqlite", big, folder + "/out.sqlite"});
    QVERIFY(p.waitForStarted());
    while (temporaries(folder).isEmpty() && p.state() == QProcess::Running)
        QThread::usleep(200);
    QVERIFY(::kill(pid_t(p.processId()), SIGSTOP) == 0);
    QCOMPARE(temporaries(folder).size(), 1); // stopped while it writes
    if (rename)
        QVERIFY(QDir().rename(folder, moved));
    ::kill(pid_t(p.processId()), kill ? SIGKILL : SIGCONT);
    QVERIFY(p.waitForFinished(60000));
    if (kill) {
        QCOMPARE(temporaries(folder).size(), 1);
        const Run again = run({"--sqlite", big, folder + "/out.sqlite"});
        QCOMPARE(again.exitCode, 0);
    } else {
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }
    const QString result = rename ? moved : folder;
    QCOMPARE(QDir(result).entryList(QDir::Files | QDir::Hidden), QStringList{"out.sqlite"});
    QCOMPARE(sqliteColumn(result + "/out.sqlite", "SELECT count(*) FROM Orders"), QStringList{"300000"});
    QVERIFY(!QFile::exists(folder) || !rename);
}

void JetcatDamageTest::failedWriteLeavesNothing()
{
    // The SQLite file cannot be written whole (the file size limit stands for a full disk): exit
    // status 1 with the reason, and nothing left in OUT's folder, neither OUT nor its temporary.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString file = path("many-rows.mdb"), out = folder.filePath("out.sqlite");
    if (!QFile::exists(file)) {
        jetwriter::Database db;
        jetwriter::addOrders(db, 20000);
        db.write(file.toStdString());
    }
    const Run r = jetcat_test::runProgram(
        "/bin/sh", {"-c", "ulimit -f 256 && exec \"$0\" --sqlite \"$1\" \"$2\"", jetcat_test::jetcat, file, out},
        "C.UTF-8");
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.startsWith("jetcat: -2147467259 ") && r.err.contains("disk") && r.err.contains("ulimit -f") &&
                 r.err.count('\n') == 1,
             r.err.constData());
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

void JetcatDamageTest::namesForSql_data()
{
    QTest::addColumn<QString>("dialect");
    QTest::addColumn<QStringList>("columns"); // the first table's, as the script names them
    QTest::addColumn<bool>("twinRenamed");    // "val" after "VAL"
    QTest::newRow("sqlite") << "sqlite" << QStringList{"\"A_B\" INTEGER", "\"VAL\" INTEGER", "\"val_2\" VARCHAR(20)"}
                            << true;
    QTest::newRow("postgres") << "postgres" << QStringList{"\"A_B\" integer", "\"VAL\" integer", "\"val\" varchar(20)"}
                              << false;
    QTest::newRow("mysql") << "mysql"
                           << QStringList{"`A_B` INT", "`VAL` INT",
                                          "`val_2` VARCHAR(20) /*M!101000 COLLATE utf8mb4_uca1400_nopad_as_ci */"}
                           << true;
}

void JetcatDamageTest::namesForSql()
{
    // A table and a column whose names hold control characters (a NUL, a line feed, an escape), and
    // two columns whose names differ in case only (damage: Access tells names apart without regard
    // to case). The script holds no control character, each change is said in a comment, the case
    // twins stay apart where the dialect keeps them apart, and the table after them is whole.
    QFETCH(QString, dialect);
    QFETCH(QStringList, columns);
    QFETCH(bool, twinRenamed);
    const QString file = path("names.mdb");
    if (!QFile::exists(file)) {
        jetwriter::Database db;
        auto& t = db.table("Bad\nNa\x1bme");
        t.column(std::string("A\0B", 3), jetwriter::Kind::Long)
            .column("VAL", jetwriter::Kind::Long)
            .column("val", jetwriter::Kind::Text, 20);
        t.row({1, 2, "x"});
        db.table("Next").column("ID", jetwriter::Kind::Long).row({7});
        db.write(file.toStdString());
    }
    const Run r = run({"--schema", file, dialect});
    QCOMPARE(r.exitCode, 0);
    for (char c : r.out)
        QVERIFY2(uint8_t(c) >= 0x20 || c == '\n', qPrintable(QString("byte %1 in the script").arg(int(uint8_t(c)))));
    const QString script = QString::fromUtf8(r.out);
    const QString q = dialect == "mysql" ? "`" : "\"";
    QVERIFY2(script.contains("CREATE TABLE " + q + "Bad_Na_me" + q + " (\n  " + columns.join(",\n  ") + "\n)"),
             qPrintable(script));
    QVERIFY2(script.contains("CREATE TABLE " + q + "Next" + q), qPrintable(script));
    QVERIFY(script.contains(
        "-- Bad_Na_me: The table 'Bad\\x0aNa\\x1bme' is named 'Bad_Na_me': its name holds control characters.\n"));
    QVERIFY(script.contains("-- Bad_Na_me: The column 'A\\x00B' is named 'A_B': its name holds control characters.\n"));
    QCOMPARE(script.contains("The column 'val' is named 'val_2': the table has a column 'VAL' before it, which"),
             twinRenamed);
    if (dialect != "sqlite")
        return;
    // The script runs in SQLite; so does the conversion, with the same names and notes.
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(":memory:", &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, r.out.constData(), nullptr, nullptr, &error);
    const QString why = error ? QString::fromUtf8(error) : QString();
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(why));
    const QString out = path("names.sqlite");
    QFile::remove(out);
    const Run lite = run({"--sqlite", file, out});
    QCOMPARE(lite.exitCode, 0);
    QCOMPARE(sqliteColumn(out, "SELECT \"A_B\" || VAL || val_2 FROM Bad_Na_me"), QStringList{"12x"});
    QCOMPARE(sqliteColumn(out, "SELECT ID FROM Next"), QStringList{"7"});
    QCOMPARE(sqliteColumn(out, "SELECT count(*) FROM _conversion_notes WHERE \"table\" = 'Bad_Na_me'"),
             QStringList{"3"});
    QCOMPARE(lite.err.count('\n'), 3);
}

void JetcatDamageTest::fileTooBigToMap()
{
    // A file of more than 4 GB (sparse: a sound file made longer) under an address-space limit of
    // 1 GB: the failure says that the file could not be mapped, and why.
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer reserves more address space than any such limit");
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
    QSKIP("the sanitizers reserve more address space than any such limit");
#endif
#endif
    const QString file = path("big.sparse.mdb");
    QFile::remove(file);
    QVERIFY(QFile::copy(sound, file));
    QVERIFY(::truncate(QFile::encodeName(file).constData(), off_t(4500) << 20) == 0);
    const Run r = jetcat_test::runProgram(
        "/bin/sh", {"-c", "ulimit -v 1048576 && exec \"$0\" \"$1\"", jetcat_test::jetcat, file}, "C.UTF-8");
    QFile::remove(file);
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(QString::fromUtf8(r.err),
             "jetcat: -2147467259 The database file '" + file +
                 "' could not be read: its 4.4 GB could not be mapped into memory (Cannot allocate memory), as this "
                 "process may use 1.0 GB of address space at most.\n");
}

QTEST_GUILESS_MAIN(JetcatDamageTest)
#include "tst_jetcat_damage.moc"
