// SPDX-License-Identifier: MIT
// Crafted files, each aimed at one structure: an encrypted file far bigger on paper than on disk,
// rows that all point at one long value, a catalog that lists one name many times, tables whose
// definitions are gone or are the catalog's own. Each file is read by the engine, by jetcat --scan
// and through the data-access layer (every value as text, CSV and JSON) in a child process under
// the damaged-file test's time and memory limits; then what the readers say of it is checked.
// Also jetcat's export of a sound million-row table under an address-space limit, and a file the
// user may not read.
#include "robust/Runner.h"

#include "jet/Internal.h"
#include "jet/Jet.h"
#include "support/FilePatch.h"
#include "support/JetWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string bin = QUARVEL_BINARY_DIR;
using filepatch::kPage;
using filepatch::put32;
using filepatch::readAll;
using filepatch::u16;
using filepatch::writeAll;

robust::Runner& runner()
{
    static robust::Runner r(bin + "/tests/robust_mutate", bin + "/bin/jetcat", bin + "/tests/robust_scan_ado",
                            robust::Limits{});
    return r;
}

// Where row r of a table lies in the file, as the engine's index has it: its offset and length.
std::pair<qsizetype, unsigned> rowIn(jet::Table& t, uint32_t r)
{
    const jet::TableImpl& ti = t.impl();
    const jet::RowIndex& ix = ti.index;
    const size_t run = ix.find(r, 0);
    const uint8_t* row = nullptr;
    unsigned n = 0;
    jet::HeldPage at;
    if (r >= ix.count || !ti.rowBytes(ix.runs[run].page, ix.slot(run, r), at, row, n))
        return {-1, 0};
    return {qsizetype(row - ti.file->data), n};
}

qsizetype rowAt(jet::Table& t, uint32_t r) { return rowIn(t, r).first; }

// The first variable value of a Jet 4 row (the row's only variable column): its offset in the file.
qsizetype firstVarValue(const QByteArray& d, jet::Table& t, uint32_t r)
{
    const auto [row, length] = rowIn(t, r);
    const unsigned cols = u16(d, row);
    const unsigned nullLen = (cols + 7) / 8;
    const qsizetype varPos = row + length - nullLen - 2;
    return row + u16(d, varPos - 2);
}

struct Reads {
    robust::Result engine, jetcat, ado;
};

// Each reader in a child under the harness's limits; none may crash, hang or run out of memory.
Reads readAllWays(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    Reads r;
    for (auto [via, out] : {std::pair{robust::Via::Engine, &r.engine}, std::pair{robust::Via::Jetcat, &r.jetcat},
                            std::pair{robust::Via::Ado, &r.ado}}) {
        robust::Job job;
        job.path = path.toStdString();
        job.fileSize = uint64_t(st.st_size);
        job.via = via;
        *out = runner().runOne(job);
    }
    return r;
}

// The first folder from the root down to `folder` (itself included) that other users may not
// enter, or an empty string.
QString folderClosedToOthers(const QString& folder)
{
    QStringList chain;
    for (QDir d(QDir(folder).absolutePath());;) {
        chain.prepend(d.absolutePath());
        if (d.isRoot() || !d.cdUp())
            break;
    }
    for (const QString& f : chain) {
        struct stat st {};
        if (::stat(QFile::encodeName(f).constData(), &st) != 0 || !(st.st_mode & S_IXOTH))
            return f;
    }
    return {};
}

QString describe(const robust::Result& r) { return QString::fromStdString(r.describe()); }

// jetcat --scan FILE, without limits: its exit code and what it printed.
struct Scan {
    int code = -1;
    QString out, err;
};
Scan jetcatScan(const QString& path)
{
    QProcess p;
    p.start(QString::fromStdString(bin + "/bin/jetcat"), {"--scan", path});
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

class HostileTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }

private slots:
    void initTestCase();
    void encryptedSparseFile();
    void encryptedMovedRows();
    void rowsShareOneLongValue();
    void duplicateCatalogRows();
    void scanGoesPastDamagedTables();
    void damageSaidOnce();
    void unreadableFile_data();
    void unreadableFile();
    void exportUnderAddressSpaceLimit();
};

void HostileTest::initTestCase()
{
    QVERIFY(dir.isValid());
    for (const std::string& tool : {bin + "/tests/robust_mutate", bin + "/bin/jetcat", bin + "/tests/robust_scan_ado"})
        QVERIFY2(QFile::exists(QString::fromStdString(tool)), tool.c_str());
}

void HostileTest::encryptedSparseFile()
{
    // A non-zero database key, and the file made 4 GB long with nothing on disk past its pages:
    // pages are decrypted as they are read, so the size costs nothing.
    const QString plain = path("plain.mdb");
    {
        jetwriter::Database db;
        auto& t = db.table("Notes");
        t.column("ID", jetwriter::Kind::Long).column("Body", jetwriter::Kind::Memo);
        for (int i = 0; i < 200; ++i)
            t.row({i, i % 10 ? jetwriter::Value("short") : jetwriter::Value::repeat("long memo text ", 1000)});
        db.write(plain.toStdString());
    }
    QByteArray data = readAll(plain);
    filepatch::encryptPages(data, 0x5EC0DE17u);
    const QString file = path("encrypted-4gb.mdb");
    QVERIFY(writeAll(file, data));
    QVERIFY(::truncate(QFile::encodeName(file).constData(), off_t(4) << 30) == 0);

    const Reads r = readAllWays(file);
    QVERIFY2(r.engine.outcome == robust::Outcome::Read, qPrintable(describe(r.engine)));
    QVERIFY2(r.jetcat.outcome == robust::Outcome::Read, qPrintable(describe(r.jetcat)));
    QVERIFY2(r.ado.outcome == robust::Outcome::Read, qPrintable(describe(r.ado)));

    // Value for value what the plain file holds, the views staying valid while the row is used.
    auto a = jet::Database::open(plain.toStdString())->table("Notes");
    auto b = jet::Database::open(file.toStdString())->table("Notes");
    QCOMPARE(b->rowCount(), a->rowCount());
    jet::RowReader ra(a), rb(b);
    std::vector<jet::Value> va, vb;
    for (uint32_t row = 0; row < a->rowCount(); ++row) {
        ra.read(row, va);
        rb.read(row, vb);
        QCOMPARE(vb.size(), va.size());
        for (size_t c = 0; c < va.size(); ++c)
            QVERIFY(va[c].kind == vb[c].kind && va[c].i == vb[c].i && va[c].bytes == vb[c].bytes);
    }
}

void HostileTest::encryptedMovedRows()
{
    // The rows of one data page each moved to another page, forty pages in all: an encrypted copy
    // indexes and reads the same rows as the plain file, however many pages are read in between.
    const QString plain = path("moved.mdb");
    {
        jetwriter::Database db;
        auto& t = db.table("Moved");
        t.column("ID", jetwriter::Kind::Long).column("Name", jetwriter::Kind::Text, 100);
        t.generate(4000, [](uint64_t i, jetwriter::Row& row) {
            row = {int64_t(i), "row " + std::to_string(i) + std::string(60, char('a' + i % 26))};
        });
        db.write(plain.toStdString());
    }
    QByteArray data = readAll(plain);
    std::vector<qsizetype> pages;
    const uint32_t tdef = jet::Database::open(plain.toStdString())->table("Moved")->impl().tdefPage;
    filepatch::patchDataPages(
        data, [&](uint32_t owner) { return owner == tdef; },
        [&](qsizetype pg, unsigned rows) {
            if (rows > 0)
                pages.push_back(pg);
            return false;
        });
    QVERIFY(pages.size() > 45);
    const qsizetype first = pages[0];
    const unsigned moved = std::min(40u, u16(data, first + 12));
    QVERIFY(moved >= 30);
    for (unsigned slot = 0; slot < moved; ++slot) {
        const qsizetype entry = first + 14 + 2 * slot;
        const unsigned start = u16(data, entry) & 0x1FFF;
        put32(data, first + start, uint32_t(pages[slot + 1] / kPage) << 8); // row 0 of another page
        data[entry + 1] = char(uint8_t(data[entry + 1]) | 0x40);
    }
    QVERIFY(writeAll(plain, data));
    filepatch::encryptPages(data, 0x13572468u);
    const QString file = path("moved-encrypted.mdb");
    QVERIFY(writeAll(file, data));

    auto a = jet::Database::open(plain.toStdString())->table("Moved");
    auto b = jet::Database::open(file.toStdString())->table("Moved");
    QCOMPARE(b->rowCount(), a->rowCount());
    QCOMPARE(b->damage(), a->damage());
    jet::RowReader ra(a), rb(b);
    std::vector<jet::Value> va, vb;
    for (uint32_t row = 0; row < a->rowCount(); ++row) {
        ra.read(row, va);
        rb.read(row, vb);
        for (size_t c = 0; c < va.size(); ++c)
            QVERIFY2(va[c].kind == vb[c].kind && va[c].i == vb[c].i && va[c].bytes == vb[c].bytes,
                     qPrintable(QString("row %1 column %2").arg(row).arg(c)));
    }
}

void HostileTest::rowsShareOneLongValue()
{
    // Row 0 holds a memo of 1 MB in a chain of long value pages; every other row's memo header is
    // made to point at that chain. Access never shares a long value between rows: together the
    // values may not cost more than the file's size, and the export stays small.
    const QString file = path("shared-long-value.mdb");
    {
        jetwriter::Database db;
        auto& t = db.table("Shared");
        t.column("ID", jetwriter::Kind::Long).column("Body", jetwriter::Kind::Memo);
        std::string big;
        for (int i = 0; i < 65536; ++i)
            big += "0123456789abcdef";
        t.row({0, big});
        t.generate(20000, [](uint64_t i, jetwriter::Row& row) {
            char text[16];
            std::snprintf(text, sizeof text, "memo-%06u", unsigned(i + 1));
            row = {int64_t(i + 1), text};
        });
        db.write(file.toStdString());
    }
    QByteArray data = readAll(file);
    {
        auto t = jet::Database::open(file.toStdString())->table("Shared");
        QCOMPARE(t->rowCount(), 20001u);
        const qsizetype chained = firstVarValue(data, *t, 0);
        QCOMPARE(uint8_t(data[chained + 3]) & 0xC0, 0); // a chain of pages
        const QByteArray header = data.mid(chained, 12);
        for (uint32_t r = 1; r < t->rowCount(); ++r)
            data.replace(firstVarValue(data, *t, r), 12, header);
    }
    QVERIFY(writeAll(file, data));

    const Reads r = readAllWays(file);
    QVERIFY2(r.engine.outcome == robust::Outcome::Read, qPrintable(describe(r.engine)));
    QVERIFY2(r.jetcat.outcome == robust::Outcome::Read, qPrintable(describe(r.jetcat)));
    QVERIFY2(r.ado.outcome == robust::Outcome::Read, qPrintable(describe(r.ado)));

    // The values read in full add up to no more than the file; the others read as Null, and the
    // table's damage says so. Reading a row again gives what it gave the first time.
    auto t = jet::Database::open(file.toStdString())->table("Shared");
    jet::RowReader reader(t);
    jet::Value v;
    uint64_t bytes = 0;
    uint32_t nulls = 0;
    for (uint32_t row = 0; row < t->rowCount(); ++row) {
        reader.read(row, 1, v);
        bytes += v.bytes.size();
        nulls += v.kind == jet::Value::Kind::Null;
    }
    QVERIFY2(bytes <= uint64_t(data.size()), qPrintable(QString::number(bytes)));
    QVERIFY(nulls >= t->rowCount() - 3);
    reader.read(0, 1, v);
    QCOMPARE(v.bytes.size(), size_t(1u << 20));
    QVERIFY2(QString::fromStdString(t->damage()).contains("rows share long values"), t->damage().c_str());

    // The export writes about what the file holds, and says that it left values out (exit status 3).
    QProcess p;
    p.start(QString::fromStdString(bin + "/bin/jetcat"), {file, "Shared"});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 3);
    QVERIFY(p.readAllStandardOutput().size() < 2 * data.size());
}

void HostileTest::duplicateCatalogRows()
{
    // 2000 tables whose catalog names are all made the same: the name is listed once, and the
    // catalog's damage says how often it was found.
    const QString file = path("duplicate-names.mdb");
    {
        jetwriter::Database db;
        for (int i = 1; i <= 2000; ++i) {
            char name[8];
            std::snprintf(name, sizeof name, "T%04d", i);
            db.table(name).column("ID", jetwriter::Kind::Long).row({i});
        }
        db.write(file.toStdString());
    }
    QByteArray data = readAll(file);
    int patched = 0;
    for (qsizetype pg = 3 * kPage; pg + kPage <= data.size(); pg += kPage) {
        if (data[pg] != 0x01 || u16(data, pg + 4) != 2 || u16(data, pg + 6) != 0)
            continue; // not a data page of the catalog
        for (qsizetype at = pg; at + 7 <= pg + kPage; ++at)
            if (data.mid(at, 3) == QByteArray("\xFF\xFET", 3) && std::isdigit(uint8_t(data[at + 3])) &&
                std::isdigit(uint8_t(data[at + 6]))) {
                data.replace(at + 3, 4, "0001");
                ++patched;
            }
    }
    QCOMPARE(patched, 2000);
    QVERIFY(writeAll(file, data));

    const Reads r = readAllWays(file);
    QVERIFY2(r.engine.outcome == robust::Outcome::Read, qPrintable(describe(r.engine)));
    QVERIFY2(r.jetcat.outcome == robust::Outcome::Read, qPrintable(describe(r.jetcat)));
    QVERIFY2(r.ado.outcome == robust::Outcome::Read, qPrintable(describe(r.ado)));

    auto db = jet::Database::open(file.toStdString());
    int listed = 0;
    for (const jet::CatalogEntry& e : db->catalog())
        listed += e.name == "T0001";
    QCOMPARE(listed, 1);
    QCOMPARE(QString::fromStdString(db->damage()),
             QString("The catalog is damaged: it lists 'T0001' 2000 times; only the first row of each name is used."));
    QCOMPARE(db->table("T0001")->rowCount(), 1u);
    const Scan s = jetcatScan(file);
    QCOMPARE(s.code, 3); // read, with the damage named
    QCOMPARE(s.out, QString("tables 1\nrows 1\nvalues 1\n"));
    QCOMPARE(s.err, "jetcat: MSysObjects: " + QString::fromStdString(db->damage()) + "\n");
}

void HostileTest::scanGoesPastDamagedTables()
{
    // Two tables whose definition pages are gone and one whose catalog row names the catalog's own
    // definition page: jetcat --scan reads the sound tables and names each damaged one once.
    const QString file = path("damaged-tables.mdb");
    {
        jetwriter::Database db;
        for (const char* name : {"Alpha", "Bravo", "Charlie", "Delta", "Echo"}) {
            auto& t = db.table(name);
            t.column("ID", jetwriter::Kind::Long).column("Name", jetwriter::Kind::Text, 20);
            for (int i = 0; i < 3; ++i)
                t.row({i, name});
        }
        db.write(file.toStdString());
    }
    QByteArray data = readAll(file);
    uint32_t bravo = 0, delta = 0;
    {
        auto db = jet::Database::open(file.toStdString());
        bravo = db->table("Bravo")->impl().tdefPage;
        delta = db->table("Delta")->impl().tdefPage;
        // Echo's catalog row: its Id (the definition page) made 2, the catalog's page.
        auto catalog = db->table("MSysObjects");
        jet::RowReader reader(catalog);
        const auto& cols = catalog->columns();
        size_t cName = 0, cId = 0;
        for (size_t i = 0; i < cols.size(); ++i) {
            if (cols[i].name == "Name")
                cName = i;
            if (cols[i].name == "Id")
                cId = i;
        }
        QVERIFY(cols[cId].fixed);
        jet::Value v;
        bool found = false;
        for (uint32_t r = 0; r < catalog->rowCount() && !found; ++r) {
            reader.read(r, cName, v);
            if (v.kind == jet::Value::Kind::Text && v.bytes == "Echo") {
                put32(data, rowAt(*catalog, r) + 2 + cols[cId].fixedOffset, 2);
                found = true;
            }
        }
        QVERIFY(found);
    }
    data[qsizetype(bravo) * kPage] = 0;
    data[qsizetype(delta) * kPage] = 0;
    QVERIFY(writeAll(file, data));

    const Reads r = readAllWays(file);
    QVERIFY2(r.engine.outcome == robust::Outcome::Read, qPrintable(describe(r.engine)));
    QVERIFY2(r.jetcat.outcome == robust::Outcome::Read, qPrintable(describe(r.jetcat)));
    QVERIFY2(r.ado.outcome == robust::Outcome::Read, qPrintable(describe(r.ado)));

    const Scan s = jetcatScan(file);
    QCOMPARE(s.code, 3); // the sound tables read, the damaged ones named
    QCOMPARE(s.out, QString("tables 2\nrows 6\nvalues 12\n"));
    QCOMPARE(s.err,
             QString("jetcat: Bravo: The table 'Bravo' is damaged: its definition page %1 is missing.\n"
                     "jetcat: Delta: The table 'Delta' is damaged: its definition page %2 is missing.\n"
                     "jetcat: Echo: The table 'Echo' is damaged: its definition page 2 is the catalog's own.\n")
                 .arg(bravo)
                 .arg(delta));
}

void HostileTest::damageSaidOnce()
{
    // A big table's reference usage map with two entries naming the same page, which is no bitmap
    // page: the damage is found twice and said once.
    const QString file = path("map-twice.mdb");
    {
        jetwriter::Database db;
        jetwriter::addGenerated(db.table("Numbers"), "numbers", 150000);
        db.write(file.toStdString());
    }
    QByteArray data = readAll(file);
    {
        auto t = jet::Database::open(file.toStdString())->table("Numbers");
        const uint32_t ptr = t->impl().usedPagesPtr.raw;
        const qsizetype pg = qsizetype(ptr >> 8) * kPage;
        const unsigned slot = ptr & 0xFF;
        const qsizetype map = pg + (u16(data, pg + 14 + 2 * slot) & 0x1FFF);
        QCOMPARE(int(data[map]), 1); // a reference map
        put32(data, map + 1, 2);
        put32(data, map + 5, 2);
    }
    QVERIFY(writeAll(file, data));

    const Reads r = readAllWays(file);
    QVERIFY2(!robust::isFailure(r.engine.outcome), qPrintable(describe(r.engine)));
    QVERIFY2(!robust::isFailure(r.jetcat.outcome), qPrintable(describe(r.jetcat)));
    QVERIFY2(!robust::isFailure(r.ado.outcome), qPrintable(describe(r.ado)));

    auto t = jet::Database::open(file.toStdString())->table("Numbers");
    QString damage = QString::fromStdString(t->damage());
    QVERIFY2(damage.contains("page 2"), qPrintable(damage));
    damage.remove(0, damage.indexOf(": ") + 2);
    const QStringList parts = damage.split("; ");
    QCOMPARE(QSet<QString>(parts.begin(), parts.end()).size(), parts.size());
}

void HostileTest::unreadableFile_data()
{
    QTest::addColumn<bool>("closedFolder");
    QTest::newRow("file without read permission") << false;
    QTest::newRow("folder without search permission") << true;
}

void HostileTest::unreadableFile()
{
    // A file that may not be read, or one in a folder that may not be searched, is said to be so.
    // Root reads everything: then the reader runs as the unprivileged user "nobody".
    QFETCH(bool, closedFolder);
    const QString folder = path(closedFolder ? "closed" : "open");
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + "/private.mdb";
    {
        jetwriter::Database db;
        db.table("T").column("ID", jetwriter::Kind::Long).row({1});
        db.write(file.toStdString());
    }
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), closedFolder ? 0700 : 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(file).constData(), closedFolder ? 0644 : 0600) == 0);
    QProcess p;
    QString jetcat = QString::fromStdString(bin + "/bin/jetcat");
    if (::geteuid() == 0) {
        // "nobody" may not reach the build tree (a home folder of mode 0700, a checkout made by
        // mktemp -d): it runs a copy in the test's folder, which every user may enter.
        const QString unreachable = folderClosedToOthers(dir.path());
        if (!unreachable.isEmpty())
            QSKIP(qPrintable("the user nobody cannot enter " + unreachable + ", above the temporary folder"));
        const QString copy = path("jetcat");
        if (!QFile::exists(copy))
            QVERIFY(QFile::copy(jetcat, copy));
        QVERIFY(::chmod(QFile::encodeName(copy).constData(), 0755) == 0);
        jetcat = copy;
        p.setChildProcessModifier([] {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(99);
        });
    } else if (closedFolder)
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0) == 0);
    else
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0) == 0);
    p.start(jetcat, {file});
    QVERIFY2(p.waitForStarted(60000), qPrintable(p.errorString()));
    QVERIFY(p.waitForFinished(60000));
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    ::chmod(QFile::encodeName(file).constData(), 0644);
    QCOMPARE(p.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(p.readAllStandardError()), "jetcat: '" + file + "' cannot be read: permission denied\n");
}

void HostileTest::exportUnderAddressSpaceLimit()
{
    // The million-row benchmark table exported on eight threads under ulimit -v of 256 MB plus the
    // file's size: the export ends and writes what it writes without the limit on one thread.
    if (!robust::memoryLimitApplies())
        QSKIP("no address-space limit under the sanitizers");
    const QString file = path("orders.mdb");
    {
        jetwriter::Database db;
        jetwriter::addOrders(db, 1000000);
        db.write(file.toStdString());
    }
    const qint64 limitKb = ((qint64(256) << 20) + QFileInfo(file).size()) / 1024;
    const QString jetcat = QString::fromStdString(bin + "/bin/jetcat");
    auto exportHash = [&](const QString& threads, bool limited, QString& err) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("JETCAT_THREADS", threads);
        env.remove("MALLOC_ARENA_MAX");
        p.setProcessEnvironment(env);
        if (limited)
            p.start("/bin/sh", {"-c", QString("ulimit -v %1 && exec \"$0\" \"$1\" Orders").arg(limitKb), jetcat, file});
        else
            p.start(jetcat, {file, "Orders"});
        QCryptographicHash hash(QCryptographicHash::Sha1);
        qint64 bytes = 0;
        while (p.state() != QProcess::NotRunning || p.bytesAvailable()) {
            p.waitForReadyRead(1000);
            const QByteArray chunk = p.readAllStandardOutput();
            bytes += chunk.size();
            hash.addData(chunk);
        }
        p.waitForFinished();
        err = QString::fromUtf8(p.readAllStandardError());
        return p.exitCode() == 0 ? QString::fromLatin1(hash.result().toHex()) + " " + QString::number(bytes)
                                 : QString();
    };
    QString err;
    const QString expected = exportHash("1", false, err);
    QVERIFY2(!expected.isEmpty(), qPrintable(err));
    for (const char* threads : {"8", "4", "2"}) {
        const QString got = exportHash(threads, true, err);
        QVERIFY2(err.isEmpty(), qPrintable(QString(threads) + " threads: " + err));
        QCOMPARE(got, expected);
    }
}

QTEST_GUILESS_MAIN(HostileTest)
#include "robust_hostile.moc"
