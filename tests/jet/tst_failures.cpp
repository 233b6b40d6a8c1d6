// SPDX-License-Identifier: MIT
// Failure paths: a missing file, files that are no database, truncated files, a password-protected
// header, an encrypted file and page chains that loop. Each damaged file is a patched copy in a
// temporary folder; the corpus itself is never touched.
#include "jet/Jet.h"
#include "support/FilePatch.h"
#include "support/JetWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <map>
#include <unistd.h>

using namespace jet;

namespace {

using filepatch::kPage;
using filepatch::put32;
using filepatch::readAll;
using filepatch::u32;
using filepatch::writeAll;

// Every table's pages but the system tables' (their definitions lie on pages 0 to 2).
bool userTable(uint32_t tdef) { return tdef >= 3; }

// Reads everything a viewer would: the catalog, every table's rows and every value. Returns the
// first error, or an empty string; records damage reports.
QString readEverything(const QString& path, QString* damage = nullptr)
{
    try {
        auto db = Database::open(path.toStdString());
        for (const CatalogEntry& e : db->catalog()) {
            if (e.type != "TABLE")
                continue;
            auto t = db->table(e.name);
            RowReader r(t);
            std::vector<Value> v;
            for (uint32_t i = 0; i < t->rowCount(); ++i)
                r.read(i, v);
            if (damage && !t->damage().empty())
                *damage += QString::fromStdString(t->damage());
        }
    } catch (const Error& e) {
        return QString::fromStdString(e.what());
    }
    return {};
}

enum Patch {
    None,
    Missing,
    TextFile,
    Empty,
    Directory,
    BadVersion,
    HalfPage,
    Password,
    AceCrypto,
    DbKey,
    ShortFile,
    TwoPages,
    Jet3Version
};

} // namespace

class FailureTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void openFails_data();
    void openFails();
    void truncatedAtPageBoundary();
    void tdefChainLoops();
    void longValueChainLoops();
    void longValueDamage_data();
    void longValueDamage();
    void usageMapStrayPage_data();
    void usageMapStrayPage();
    void overflowPointerLoops();
    void usageMapLoops();
    void rowOffsetPastPage();
    void encryptedPages();
    void passwordGiven_data();
    void passwordGiven();
    void changedWhileOpen_data();
    void changedWhileOpen();

private:
    QTemporaryDir tmp;
    QString fixture;    // a small writer-made Jet 4 file
    QString bigFixture; // a table of some thousand pages, indexed on several threads
    QString path(const QString& name) const { return tmp.filePath(name); }
};

void FailureTest::initTestCase()
{
    QVERIFY(tmp.isValid());
    jetwriter::Database db;
    auto& t = db.table("Damaged");
    t.column("ID", jetwriter::Kind::Long)
        .column("Name", jetwriter::Kind::Text, 50)
        .column("Note", jetwriter::Kind::Memo);
    t.row({1, "first", jetwriter::Value::repeat("a long memo that needs a chain of pages. ", 800)});
    for (int i = 2; i <= 300; ++i)
        t.row({i, "row " + std::to_string(i), i % 3 ? jetwriter::Value("short") : jetwriter::Value()});
    fixture = path("fixture.mdb");
    db.write(fixture.toStdString());
    QCOMPARE(readEverything(fixture), QString());
    jetwriter::Database big;
    jetwriter::addGenerated(big.table("Numbers"), "numbers", 200000);
    bigFixture = path("bigfixture.mdb");
    big.write(bigFixture.toStdString());
}

void FailureTest::openFails_data()
{
    QTest::addColumn<QString>("source"); // corpus file name, "fixture", or "" for none
    QTest::addColumn<int>("patch");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text"); // the description, or a part of it

    const int fail = err::Fail, pwd = err::BadPassword;
    QTest::newRow("missing file") << "" << int(Missing) << fail << "Could not find file '%1'.";
    QTest::newRow("directory") << "" << int(Directory) << fail << "Could not find file '%1'.";
    QTest::newRow("text file") << "" << int(TextFile) << fail << "Unrecognized database format '%1'.";
    QTest::newRow("empty file") << "" << int(Empty) << fail << "Unrecognized database format '%1'.";
    QTest::newRow("unknown version") << "fixture" << int(BadVersion) << fail << "Unrecognized database format '%1'.";
    QTest::newRow("truncated inside a page") << "fixture" << int(HalfPage) << fail << "is truncated: its size (";
    QTest::newRow("truncated to its header")
        << "fixture" << int(ShortFile) << fail
        << "'%1' is truncated: it holds 4196 bytes, less than the three pages every database has.";
    QTest::newRow("two whole pages")
        << "fixture" << int(TwoPages) << fail
        << "'%1' is truncated: it holds 8192 bytes, less than the three pages every database has.";
    // Jet 4 pages under the version code of Jet 3: the header's password would be read at the
    // wrong places.
    QTest::newRow("Jet 3 version on Jet 4 pages")
        << "fixture" << int(Jet3Version) << fail << "Unrecognized database format '%1'.";
    QTest::newRow("Jet 3 version on Jet 4 corpus pages")
        << "testV2000.mdb" << int(Jet3Version) << fail << "Unrecognized database format '%1'.";
    QTest::newRow("password, Jet 4") << "fixture" << int(Password) << pwd << "Not a valid password.";
    QTest::newRow("password, Jet 3 corpus") << "testV1997.mdb" << int(Password) << pwd << "Not a valid password.";
    QTest::newRow("password, Jet 4 corpus") << "testV2000.mdb" << int(Password) << pwd << "Not a valid password.";
    QTest::newRow("encrypted ACE corpus") << "testV2007.accdb" << int(AceCrypto) << pwd << "Not a valid password.";
}

void FailureTest::openFails()
{
    QFETCH(QString, source);
    QFETCH(int, patch);
    QFETCH(int, number);
    QFETCH(QString, text);

    QByteArray data;
    if (source == "fixture") {
        data = readAll(fixture);
    } else if (!source.isEmpty()) {
        const QString p = QDir(QStringLiteral(QUARVEL_CORPUS_DIR)).filePath(source);
        if (!QFile::exists(p))
            QSKIP("The corpus folder is absent.");
        data = readAll(p);
    }
    QString target = path(QString("case%1.mdb").arg(patch));
    switch (patch) {
    case Missing: target = path("no such file.mdb"); break;
    case TextFile: data = "This is a plain text file, not a database.\n"; break;
    case Empty: data.clear(); break;
    case Directory:
        target = path("folder.mdb");
        QVERIFY(QDir().mkpath(target));
        break;
    case BadVersion: data[0x14] = char(0x42); break;
    case Jet3Version: data[0x14] = 0; break;
    case HalfPage: data.chop(kPage / 2); break;
    case ShortFile: data.truncate(kPage + 100); break;
    case TwoPages: data.truncate(2 * kPage); break;
    case Password: data[0x42] = char(data[0x42] ^ 0x01); break; // a non-zero byte in the masked password
    case AceCrypto: data[0x299] = 0x10; break;                  // an Office encryption description
    case DbKey: data[0x3E] = char(data[0x3E] ^ 0x5A); break;    // a non-zero database key
    }
    if (patch != Missing && patch != Directory)
        QVERIFY(writeAll(target, data));
    const QString before = patch != Missing && patch != Directory ? QString(readAll(target).toHex()) : QString();
    try {
        Database::open(target.toStdString());
        QFAIL("the file opened");
    } catch (const Error& e) {
        QCOMPARE(e.number, number);
        const QString want = text.contains("%1") ? text.arg(target) : text;
        QVERIFY2(QString::fromStdString(e.what()).contains(want), e.what());
    }
    // The engine never writes, and leaves no lock file.
    if (!before.isEmpty())
        QCOMPARE(QString(readAll(target).toHex()), before);
    QVERIFY(!QFile::exists(QString(target).replace(".mdb", ".ldb")));
}

void FailureTest::truncatedAtPageBoundary()
{
    // Cut at a whole page: what lies past the end is damage, never a crash.
    const QByteArray data = readAll(fixture);
    for (qsizetype pages = 3; pages * kPage < data.size(); ++pages) {
        const QString p = path(QString("cut%1.mdb").arg(pages));
        QVERIFY(writeAll(p, data.left(pages * kPage)));
        QString damage;
        const QString error = readEverything(p, &damage);
        QVERIFY2(error.isEmpty() || error.contains("Damaged") || error.contains("Unrecognized") ||
                     error.contains("damaged"),
                 qPrintable(error));
    }
}

void FailureTest::tdefChainLoops()
{
    // Every table definition page but the catalog's continues on itself.
    QByteArray data = readAll(fixture);
    for (qsizetype p = 3; p * kPage < data.size(); ++p)
        if (data[p * kPage] == 0x02)
            put32(data, p * kPage + 4, uint32_t(p));
    const QString file = path("tdefloop.mdb");
    QVERIFY(writeAll(file, data));
    auto db = Database::open(file.toStdString());
    try {
        db->table("Damaged");
        QFAIL("a looping definition was read");
    } catch (const Error& e) {
        QCOMPARE(e.number, err::Fail);
        QVERIFY2(QString(e.what()).contains("'Damaged'"), e.what());
    }
}

void FailureTest::longValueChainLoops()
{
    // The first piece of every long value chain points back to itself.
    QByteArray data = readAll(fixture);
    int patched = 0;
    for (qsizetype p = 1; p * kPage < data.size(); ++p) {
        const qsizetype pg = p * kPage;
        if (data[pg] != 0x01 || data.mid(pg + 4, 4) != "LVAL")
            continue;
        const unsigned rows = uint8_t(data[pg + 12]) | (uint8_t(data[pg + 13]) << 8);
        for (unsigned r = 0; r < rows; ++r) {
            const unsigned off = (uint8_t(data[pg + 14 + 2 * r]) | (uint8_t(data[pg + 15 + 2 * r]) << 8)) & 0x1FFF;
            if (u32(data, pg + off) != 0) {
                put32(data, pg + off, uint32_t(p << 8 | r));
                ++patched;
            }
        }
    }
    QVERIFY(patched > 0);
    const QString file = path("lvalloop.mdb");
    QVERIFY(writeAll(file, data));
    auto db = Database::open(file.toStdString());
    auto t = db->table("Damaged");
    QCOMPARE(t->rowCount(), 300u);
    QCOMPARE(QString::fromStdString(t->damage()), QString());
    // The looping value reads as Null; the row's other values and the other rows stay readable,
    // and the table's damage names the value.
    RowReader r(t);
    std::vector<Value> v;
    r.read(0, v);
    QCOMPARE(v[0].i, int64_t(1));
    QCOMPARE(std::string(v[1].bytes), std::string("first"));
    QVERIFY(v[2].kind == Value::Kind::Null);
    const std::string noted = t->damage();
    QCOMPARE(QString::fromStdString(noted),
             QString("The table 'Damaged' is damaged: column 'Note' of row 1 has a long value chain that loops, "
                     "so it reads as Null."));
    Value one;
    r.read(0, 2, one);
    QVERIFY(one.kind == Value::Kind::Null);
    r.read(1, v);
    QCOMPARE(std::string(v[1].bytes), std::string("row 2"));
    QCOMPARE(std::string(v[2].bytes), std::string("short"));
    // Read again, by another reader too, the value is noted once.
    RowReader(t).read(0, v);
    QCOMPARE(t->damage(), noted);
    QCOMPARE(readEverything(file), QString());
}

void FailureTest::longValueDamage_data()
{
    QTest::addColumn<int>("patch");
    QTest::addColumn<QString>("what");
    QTest::newRow("chain ends early") << 0 << "has a long value chain that ends early";
    QTest::newRow("missing page") << 1 << "points to a missing long value page";
    QTest::newRow("unknown kind") << 2 << "has an unknown long value kind";
    QTest::newRow("longer than the file") << 3 << "has a long value longer than the file";
}

void FailureTest::longValueDamage()
{
    // The long value header in row 1 (ID 1, the long memo) is damaged in several ways; each time
    // the value reads as Null, the damage says why, and every other value reads as before.
    QFETCH(int, patch);
    QFETCH(QString, what);
    QByteArray data = readAll(fixture);
    // The memo's header in the row: its length word, with the chain's kind bits clear, then the
    // pointer to the first piece. Found by its length: 800 times the 41-character piece, stored
    // compressed (with the two-byte marker) or as UCS-2.
    uint32_t total = 0;
    qsizetype at = -1;
    for (qsizetype i = 3 * kPage; at < 0 && i + 12 <= data.size(); ++i) {
        const uint32_t n = u32(data, i);
        if ((n == 800 * 41 + 2 || n == 2 * 800 * 41) && data[i / kPage * kPage] == 0x01 &&
            data.mid(i / kPage * kPage + 4, 4) != "LVAL") {
            at = i;
            total = n;
        }
    }
    QVERIFY2(at > 0, "the memo's header was not found");
    switch (patch) {
    case 0: put32(data, at, total + 2000); break;                               // longer than its chain
    case 1: put32(data, at + 4, uint32_t(data.size() / kPage + 5) << 8); break; // past the file
    case 2: put32(data, at, total | 0xC0000000u); break;
    case 3: put32(data, at, 0x3FFFFFFFu); break;
    }
    const QString file = path("lvaldamage.mdb");
    QVERIFY(writeAll(file, data));
    QString damage;
    QCOMPARE(readEverything(file, &damage), QString());
    QVERIFY2(damage.contains("column 'Note' of row 1 " + what), qPrintable(damage));
    auto db = Database::open(file.toStdString());
    auto t = db->table("Damaged");
    RowReader r(t);
    std::vector<Value> v;
    r.read(0, v);
    QVERIFY(v[2].kind == Value::Kind::Null);
    QCOMPARE(std::string(v[1].bytes), std::string("first"));
    QCOMPARE(t->rowCount(), 300u);
}

void FailureTest::usageMapStrayPage_data()
{
    QTest::addColumn<int>("pageType"); // what the first data page of one table becomes; -1: zeros
    QTest::addColumn<QString>("note");
    const QString foreign = "page %1 in the usage map is not a data page of this table";
    QTest::newRow("a data page of the other table") << 0x01 << foreign;
    QTest::newRow("an index page") << 0x04 << foreign;
    QTest::newRow("a table definition page") << 0x02 << foreign;
    QTest::newRow("a page of type 0") << 0x00 << foreign;
    QTest::newRow("a page of zeros") << -1 << "page %1 in the usage map holds only zeros";
}

void FailureTest::usageMapStrayPage()
{
    // A page that a table's usage map lists but that holds none of the table's rows: its rows are
    // lost, and the table's damage says so, with the rows the definition counts and those found.
    // The other table is not affected.
    QFETCH(int, pageType);
    QFETCH(QString, note);
    jetwriter::Database db;
    for (const char* name : {"First", "Second"}) {
        auto& t = db.table(name);
        t.column("ID", jetwriter::Kind::Long).column("Name", jetwriter::Kind::Text, 100);
        for (int i = 0; i < 600; ++i)
            t.row({i, std::string(name) + " row " + std::to_string(i) + std::string(60, '.')});
    }
    const QString file = path("stray.mdb");
    db.write(file.toStdString());
    QByteArray data = readAll(file);
    // Data pages by the table definition they belong to.
    std::map<uint32_t, std::vector<qsizetype>> byTable;
    for (qsizetype p = 3; p * kPage < data.size(); ++p)
        if (data[p * kPage] == 0x01 && data.mid(p * kPage + 4, 4) != "LVAL")
            byTable[u32(data, p * kPage + 4)].push_back(p);
    // The two user tables have many pages, the system tables one each.
    std::vector<uint32_t> big;
    for (const auto& [tdef, pages] : byTable)
        if (pages.size() >= 4)
            big.push_back(tdef);
    QCOMPARE(big.size(), size_t(2));
    const uint32_t victim = big[0], other = big[1];
    const qsizetype page = byTable[victim].front();
    if (pageType == 0x01)
        put32(data, page * kPage + 4, other);
    else if (pageType < 0)
        data.replace(page * kPage, kPage, QByteArray(kPage, '\0'));
    else
        data[page * kPage] = char(pageType);
    QVERIFY(writeAll(file, data));

    auto d = Database::open(file.toStdString());
    auto first = d->table("First"), second = d->table("Second");
    const bool firstHit = first->rowCount() < 600;
    QVERIFY(firstHit != (second->rowCount() < 600));
    auto hit = firstHit ? first : second, spared = firstHit ? second : first;
    QCOMPARE(spared->rowCount(), 600u);
    QCOMPARE(QString::fromStdString(spared->damage()), QString());
    const QString name = QString::fromStdString(hit->name());
    const QString count =
        QString("The definition of the table '%1' counts 600 rows; %2 were found.").arg(name).arg(hit->rowCount());
    QCOMPARE(QString::fromStdString(hit->damage()),
             "The table '" + name + "' is damaged: " + note.arg(page) + ". " + count);
    QCOMPARE(QString::fromStdString(hit->rowCountNote()), count);
    // The rows of the page are counted as lost: the definition's count less those found.
    QCOMPARE(hit->lostRows(), 600u - hit->rowCount());
}

void FailureTest::overflowPointerLoops()
{
    // Row slot 0 of every data page of the table becomes a moved row pointing to itself.
    QByteArray data = readAll(fixture);
    const int patched = filepatch::patchDataPages(data, userTable, [&data](qsizetype pg, unsigned rows) {
        if (rows == 0)
            return false;
        unsigned off = filepatch::u16(data, pg + 14) & 0x1FFF;
        put32(data, pg + off, uint32_t((pg / kPage) << 8));
        off |= 0x4000;
        data[pg + 14] = char(off & 0xFF);
        data[pg + 15] = char(off >> 8);
        return true;
    });
    QVERIFY(patched > 0);
    const QString file = path("overflowloop.mdb");
    QVERIFY(writeAll(file, data));
    QString damage;
    QCOMPARE(readEverything(file, &damage), QString());
    QVERIFY2(damage.contains("'Damaged'"), qPrintable(damage));
}

void FailureTest::usageMapLoops()
{
    // A big table has a reference usage map; every reference names the same bitmap page.
    jetwriter::Database db;
    jetwriter::addGenerated(db.table("Numbers"), "numbers", 300000);
    const QString file = path("big.mdb");
    db.write(file.toStdString());
    auto ref = Database::open(file.toStdString());
    const uint32_t rows = ref->table("Numbers")->rowCount();
    QCOMPARE(rows, 300000u);
    QByteArray data = readAll(file);
    qsizetype first = -1;
    for (qsizetype p = 1; p * kPage < data.size(); ++p)
        if (data[p * kPage] == 0x05) {
            first = p;
            break;
        }
    QVERIFY2(first > 0, "the writer made no bitmap page");
    int patched = 0;
    for (qsizetype i = 0; i + 5 <= data.size(); ++i) {
        // A reference map row: type 1 followed by the bitmap page number.
        if (data[i] == 0x01 && u32(data, i + 1) == uint32_t(first)) {
            for (int k = 1; k < 17; ++k)
                put32(data, i + 1 + 4 * k, uint32_t(first));
            ++patched;
            break;
        }
    }
    QVERIFY(patched == 1);
    const QString loop = path("maploop.mdb");
    QVERIFY(writeAll(loop, data));
    auto db2 = Database::open(loop.toStdString());
    auto t = db2->table("Numbers");
    QVERIFY(t->rowCount() <= rows);
    QVERIFY2(QString::fromStdString(t->damage()).contains("usage map"), t->damage().c_str());
}

void FailureTest::rowOffsetPastPage()
{
    // The first row offset of every data page of the table points past the page's end, so the
    // first row and the end of the second lie outside it. Both are skipped as damage.
    QByteArray data = readAll(fixture);
    const int patched = filepatch::pointFirstRowsPastPage(data, userTable);
    QVERIFY(patched > 0);
    const QString file = path("pastpage.mdb");
    QVERIFY(writeAll(file, data));
    auto db = Database::open(file.toStdString());
    auto t = db->table("Damaged");
    QCOMPARE(t->rowCount(), uint32_t(300 - 2 * patched));
    QVERIFY2(QString::fromStdString(t->damage()).contains("outside its page"), t->damage().c_str());
    QCOMPARE(readEverything(file), QString());
}

static void rc4(const uint8_t* key, size_t keyLen, uint8_t* data, size_t n)
{
    uint8_t st[256];
    for (int i = 0; i < 256; ++i)
        st[i] = uint8_t(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + st[i] + key[i % keyLen]) & 0xFF;
        std::swap(st[i], st[j]);
    }
    for (size_t k = 0, i = 0, j = 0; k < n; ++k) {
        i = (i + 1) & 0xFF;
        j = (j + st[i]) & 0xFF;
        std::swap(st[i], st[j]);
        data[k] ^= st[(st[i] + st[j]) & 0xFF];
    }
}

void FailureTest::encryptedPages()
{
    // An encrypted file without a password reads as the plain one: the database key goes into the
    // masked header, and every later page is RC4 with the key XOR its page number.
    QByteArray data = readAll(fixture);
    const uint32_t key = 0x1234ABCDu;
    for (int i = 0; i < 4; ++i)
        data[0x3E + i] = char(data[0x3E + i] ^ char(key >> (8 * i)));
    for (qsizetype p = 1; p * kPage < data.size(); ++p) {
        uint32_t k = key ^ uint32_t(p);
        rc4(reinterpret_cast<const uint8_t*>(&k), 4, reinterpret_cast<uint8_t*>(data.data()) + p * kPage, kPage);
    }
    const QString file = path("encrypted.mdb");
    QVERIFY(writeAll(file, data));
    auto plain = Database::open(fixture.toStdString());
    auto enc = Database::open(file.toStdString());
    auto a = plain->table("Damaged"), b = enc->table("Damaged");
    QCOMPARE(b->rowCount(), a->rowCount());
    RowReader ra(a), rb(b);
    std::vector<Value> va, vb;
    for (uint32_t r = 0; r < a->rowCount(); ++r) {
        ra.read(r, va);
        rb.read(r, vb);
        for (size_t c = 0; c < va.size(); ++c)
            QVERIFY(va[c].kind == vb[c].kind && va[c].i == vb[c].i && va[c].bytes == vb[c].bytes);
    }
    // Both say what they are; the encrypted one also reads its own description.
    QVERIFY(!plain->info().encrypted);
    QVERIFY(enc->info().encrypted);
    QCOMPARE(enc->info().created, plain->info().created);
    // A damaged key gives damage, never a crash.
    data[0x3E] = char(data[0x3E] ^ 0x01);
    QVERIFY(writeAll(file, data));
    const QString error = readEverything(file);
    Q_UNUSED(error);
}

void FailureTest::passwordGiven_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("unicode");
    QTest::newRow("Jet 3") << "testV1997.mdb" << false;
    QTest::newRow("Jet 4") << "testV2000.mdb" << true;
}

void FailureTest::passwordGiven()
{
    // The password "Sésame" put into the masked header: only that exact text opens the file.
    QFETCH(QString, source);
    QFETCH(bool, unicode);
    const QString p = QDir(QStringLiteral(QUARVEL_CORPUS_DIR)).filePath(source);
    if (!QFile::exists(p))
        QSKIP("The corpus folder is absent.");
    QByteArray data = readAll(p);
    const QString pwd = QString::fromUtf8("Sésame");
    QByteArray raw;
    if (unicode) {
        for (QChar c : pwd) {
            raw += char(c.unicode() & 0xFF);
            raw += char(c.unicode() >> 8);
        }
    } else {
        raw = pwd.toLatin1();
    }
    for (qsizetype i = 0; i < raw.size(); ++i)
        data[0x42 + i] = char(data[0x42 + i] ^ raw[i]);
    const QString file = path("withpassword.mdb");
    QVERIFY(writeAll(file, data));
    for (const QString& attempt : {QString(), QString("sésame"), QString("Sésam"), QString("Sésame!")}) {
        try {
            Database::open(file.toStdString(), attempt.toStdString());
            QFAIL(qPrintable("opened with '" + attempt + "'"));
        } catch (const Error& e) {
            QCOMPARE(e.number, err::BadPassword);
            QCOMPARE(QString(e.what()), QString("Not a valid password."));
        }
    }
    auto db = Database::open(file.toStdString(), pwd.toStdString());
    QCOMPARE(db->table("Table1")->rowCount(), 2u);
    QVERIFY(db->info().hasPassword);
    QVERIFY(!Database::open(p.toStdString())->info().hasPassword);
}

enum Stage { BeforeTable, BeforeIndex, AfterIndex };
enum Change { Truncate, CopyOver, ZerosInPlace };

void FailureTest::changedWhileOpen_data()
{
    QTest::addColumn<QString>("source"); // "fixture", "big" or a corpus file name
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("stage"); // what was done before the file changed
    QTest::addColumn<int>("change");
    QTest::addColumn<qint64>("cutTo");

    QTest::newRow("corpus, cut to two pages under a reader")
        << "testV2000.mdb"
        << "Table1" << int(AfterIndex) << int(Truncate) << qint64(8192);
    QTest::newRow("cut under a reader") << "fixture"
                                        << "Damaged" << int(AfterIndex) << int(Truncate) << qint64(8192);
    QTest::newRow("cut to nothing under a reader") << "fixture"
                                                   << "Damaged" << int(AfterIndex) << int(Truncate) << qint64(0);
    QTest::newRow("cut before the row index") << "fixture"
                                              << "Damaged" << int(BeforeIndex) << int(Truncate) << qint64(3 * kPage);
    QTest::newRow("cut before the definition is read")
        << "fixture"
        << "Damaged" << int(BeforeTable) << int(Truncate) << qint64(2 * kPage);
    QTest::newRow("big table cut before its index")
        << "big"
        << "Numbers" << int(BeforeIndex) << int(Truncate) << qint64(100 * kPage);
    QTest::newRow("big table cut under a reader")
        << "big"
        << "Numbers" << int(AfterIndex) << int(Truncate) << qint64(500 * kPage + 123);
    QTest::newRow("a shorter file copied over it in place")
        << "fixture"
        << "Damaged" << int(AfterIndex) << int(CopyOver) << qint64(5 * kPage);
    // Same size, same inode: only fstat's times tell. (cutTo: where the zeros begin.)
    QTest::newRow("zeros written in the middle under a reader")
        << "big"
        << "Numbers" << int(AfterIndex) << int(ZerosInPlace) << qint64(300 * kPage);
    QTest::newRow("zeros written in the middle before the row index")
        << "big"
        << "Numbers" << int(BeforeIndex) << int(ZerosInPlace) << qint64(300 * kPage);
    QTest::newRow("zeros written over the definition before it is read")
        << "fixture"
        << "Damaged" << int(BeforeTable) << int(ZerosInPlace) << qint64(3 * kPage);
}

void FailureTest::changedWhileOpen()
{
    // The file is cut short, overwritten in place by a shorter one, or has zeros written into its
    // middle while the database is open: reading what changed gives the "changed" error, never a
    // bus error or the damage text of a file that was damaged before it was opened.
    QFETCH(QString, source);
    QFETCH(QString, table);
    QFETCH(int, stage);
    QFETCH(int, change);
    QFETCH(qint64, cutTo);

    QByteArray data;
    if (source == "fixture") {
        data = readAll(fixture);
    } else if (source == "big") {
        data = readAll(bigFixture);
    } else {
        const QString p = QDir(QStringLiteral(QUARVEL_CORPUS_DIR)).filePath(source);
        if (!QFile::exists(p))
            QSKIP("The corpus folder is absent.");
        data = readAll(p);
    }
    const QString file = path("changing.mdb");
    QVERIFY(writeAll(file, data));
    const std::string want = err::fileChanged(file.toStdString());

    auto db = Database::open(file.toStdString());
    std::shared_ptr<Table> t;
    std::unique_ptr<RowReader> reader;
    if (stage >= BeforeIndex)
        t = db->table(table.toStdString());
    if (stage >= AfterIndex) {
        QVERIFY(t->rowCount() > 0);
        QCOMPARE(QString::fromStdString(t->damage()), QString());
        reader = std::make_unique<RowReader>(t);
    }

    if (change == Truncate) {
        QVERIFY(::truncate(file.toLocal8Bit().constData(), off_t(cutTo)) == 0);
    } else if (change == CopyOver) {
        QFile f(file); // opened for writing with truncation: the same file, new and shorter contents
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(f.write(data.left(cutTo)) == cutTo);
    } else {
        QFile f(file); // written in place: up to 64 pages of zeros, the size unchanged
        const qint64 zeros = std::min<qint64>(64 * kPage, data.size() - cutTo);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(cutTo));
        QVERIFY(f.write(QByteArray(zeros, '\0')) == zeros);
        f.close();
        QCOMPARE(QFileInfo(file).size(), qint64(data.size()));
    }

    // True when the step fails with the "changed" error; any other error is recorded as wrong.
    QStringList wrong;
    auto expectChanged = [&](const std::function<void()>& step) {
        try {
            step();
        } catch (const Error& e) {
            if (e.number != err::Fail || e.what() != want)
                wrong << QString::number(e.number) + " " + e.what();
            return true;
        }
        return false;
    };
    bool failed = false;
    if (stage == BeforeTable) {
        failed = expectChanged([&] { db->table(table.toStdString()); });
    } else if (stage == BeforeIndex) {
        failed = expectChanged([&] { t->rowCount(); });
        // Asked again, the index is not made from the zeros.
        if (failed)
            QVERIFY(expectChanged([&] { t->rowCount(); }));
    } else {
        std::vector<Value> v;
        Value one;
        const uint32_t n = t->rowCount();
        failed = expectChanged([&] {
            for (uint32_t r = 0; r < n; ++r)
                reader->read(r, v);
        });
        // Once changed, every later read says so, one column or the whole row.
        if (failed) {
            QVERIFY(expectChanged([&] { reader->read(0, v); }));
            QVERIFY(expectChanged([&] { reader->read(n - 1, 0, one); }));
            QVERIFY(expectChanged([&] { RowReader(t).read(0, v); }));
        }
    }
    QCOMPARE(wrong, QStringList());
    QVERIFY2(failed, "the change went unnoticed");
}

QTEST_GUILESS_MAIN(FailureTest)
#include "tst_failures.moc"
