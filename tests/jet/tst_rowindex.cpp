// SPDX-License-Identifier: MIT
// The row index: the table's pages read in ranges (on several threads for a big table) must give the
// same rows, in the same order, with the same damage report, wherever the ranges begin and end and
// wherever a damaged page lies in them. The expected rows come from the test's own reading of the
// pages' slot tables, not from the engine.
#include "jet/Internal.h"
#include "jet/Jet.h"
#include "support/FilePatch.h"
#include "support/JetWriter.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>
#include <unistd.h>

using namespace jet;
using filepatch::kPage;
using filepatch::put32;
using filepatch::readAll;
using filepatch::u16;
using filepatch::u32;
using filepatch::writeAll;

namespace {

enum Patch {
    Intact,
    DeletedRow,  // slot 1 flagged deleted
    BadRowCount, // a row count whose slot table runs past the page
    RowsOutside, // slot 0 points past the page: slots 0 and 1 lie outside it
    OtherTable,  // the page names another table as its owner
    MovedRow,    // slot 0 becomes a pointer to slot 0 of the page after the next
    EverySlot    // the page claims as many slots as it has room for
};

// Where a table's data pages are, and the value of the first column (N) of each row on them,
// read straight from the bytes.
struct Layout {
    uint32_t tdef = 0;
    std::vector<uint32_t> pages;
    std::vector<std::vector<int32_t>> ids; // per page, by slot (rows of the intact file)
};

Layout layoutOf(const QByteArray& d)
{
    std::map<uint32_t, int> owners;
    for (qsizetype pg = 3 * kPage; pg + kPage <= d.size(); pg += kPage)
        if (d[pg] == 0x01 && d.mid(pg + 4, 4) != "LVAL")
            ++owners[u32(d, pg + 4)];
    Layout l;
    int most = 0;
    for (auto [t, n] : owners)
        if (n > most)
            most = n, l.tdef = t;
    for (qsizetype pg = 3 * kPage; pg + kPage <= d.size(); pg += kPage) {
        if (d[pg] != 0x01 || d.mid(pg + 4, 4) == "LVAL" || u32(d, pg + 4) != l.tdef)
            continue;
        l.pages.push_back(uint32_t(pg / kPage));
        std::vector<int32_t> ids;
        for (unsigned s = 0; s < u16(d, pg + 12); ++s)
            ids.push_back(int32_t(u32(d, pg + (u16(d, pg + 14 + 2 * s) & 0x1FFF) + 2))); // after the column count
        l.ids.push_back(std::move(ids));
    }
    return l;
}

// The value of N in every row, through the engine, with the pages read in `slices` ranges.
std::vector<int32_t> readIds(const QString& file, unsigned slices, std::string* damage = nullptr,
                             size_t* indexBytes = nullptr)
{
    auto db = Database::open(file.toStdString());
    auto t = db->table("Numbers");
    t->impl().indexSlices = slices;
    RowReader r(t);
    std::vector<int32_t> ids;
    Value v;
    for (uint32_t i = 0; i < t->rowCount(); ++i) {
        r.read(i, 0, v);
        ids.push_back(int32_t(v.i));
    }
    if (damage)
        *damage = t->damage();
    if (indexBytes)
        *indexBytes = t->impl().index.bytes();
    return ids;
}

} // namespace

class RowIndexTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void damagedPageInRanges_data();
    void damagedPageInRanges();
    void everyPageClaimsEverySlot();
    void withoutUsageMaps_data();
    void withoutUsageMaps();
    void readWhileIndexed_data();
    void readWhileIndexed();
    void droppedWhileIndexed();
    void workersEndWithTheIndex();

private:
    QTemporaryDir tmp;
    QString fixture;
    QByteArray intact;
    Layout layout;
};

void RowIndexTest::initTestCase()
{
    QVERIFY(tmp.isValid());
    jetwriter::Database db;
    jetwriter::addGenerated(db.table("Numbers"), "numbers", 40000);
    auto& other = db.table("Other");
    other.column("ID", jetwriter::Kind::Long);
    for (int i = 0; i < 50; ++i)
        other.row({i});
    fixture = tmp.filePath("numbers.mdb");
    db.write(fixture.toStdString());
    intact = readAll(fixture);
    layout = layoutOf(intact);
    QVERIFY2(layout.pages.size() >= 100, "the table needs enough pages for many ranges");
}

void RowIndexTest::damagedPageInRanges_data()
{
    QTest::addColumn<int>("patch");
    QTest::addColumn<double>("where"); // the damaged page's place among the table's pages, 0 to 1

    // Half-way is where two ranges meet (2 ranges), a third and two thirds too (3 ranges); the pages
    // beside them lie at a range's end or start, the others inside one.
    const struct {
        const char* name;
        double at;
    } places[] = {
        {"first page", 0},
        {"last page", 1},
        {"in the middle of the first of two ranges", 0.25},
        {"last of the first of two ranges", -0.5},
        {"first of the second of two ranges", 0.5},
        {"where the second of three ranges begins", 1.0 / 3},
    };
    const struct {
        const char* name;
        Patch p;
    } patches[] = {
        {"intact", Intact},
        {"deleted row", DeletedRow},
        {"bad row count", BadRowCount},
        {"rows outside the page", RowsOutside},
        {"page of another table", OtherTable},
        {"moved row", MovedRow},
        {"every slot claimed", EverySlot},
    };
    for (const auto& p : patches)
        for (const auto& w : places)
            if (p.p != Intact || w.at == 0)
                QTest::newRow((std::string(p.name) + ", " + w.name).c_str()) << int(p.p) << w.at;
}

void RowIndexTest::damagedPageInRanges()
{
    QFETCH(int, patch);
    QFETCH(double, where);

    const size_t n = layout.pages.size();
    // A negative place is the page just before the one at that place.
    size_t k = where < 0 ? size_t(n * -where) - 1 : std::min(n - 1, size_t(n * where));
    if (patch == MovedRow && k + 2 >= n)
        k = n - 3;
    const qsizetype pg = qsizetype(layout.pages[k]) * kPage;
    QByteArray d = intact;
    std::vector<std::vector<int32_t>> want = layout.ids;
    switch (Patch(patch)) {
    case Intact: break;
    case DeletedRow:
        d[pg + 14 + 3] = char(uint8_t(d[pg + 14 + 3]) | 0x80);
        want[k].erase(want[k].begin() + 1);
        break;
    case BadRowCount:
        d[pg + 12] = char(0xFF);
        d[pg + 13] = char(0x7F);
        want[k].clear();
        break;
    case RowsOutside:
        d[pg + 14] = char(0xF0);
        d[pg + 15] = char(0x1F);
        want[k].erase(want[k].begin(), want[k].begin() + 2);
        break;
    case OtherTable:
        put32(d, pg + 4, layout.tdef + 1);
        want[k].clear();
        break;
    case MovedRow: {
        const qsizetype row = pg + (u16(d, pg + 14) & 0x1FFF);
        put32(d, row, layout.pages[k + 2] << 8);
        d[pg + 15] = char(uint8_t(d[pg + 15]) | 0x40);
        want[k][0] = layout.ids[k + 2][0];
        break;
    }
    case EverySlot:
        d[pg + 12] = char(((kPage - 14) / 2) & 0xFF);
        d[pg + 13] = char(((kPage - 14) / 2) >> 8);
        want[k].clear(); // the slot table now covers the whole page: every slot lies outside it
        break;
    }
    std::vector<int32_t> expected;
    for (const auto& ids : want)
        expected.insert(expected.end(), ids.begin(), ids.end());

    const QString file = tmp.filePath("patched.mdb");
    QVERIFY(writeAll(file, d));
    std::string oneRange;
    QCOMPARE(readIds(file, 1, &oneRange), expected);
    QCOMPARE(oneRange.empty(), patch == Intact || patch == DeletedRow || patch == MovedRow);
    // Ranges of every size: two, three, a prime number of pages, one page each, and more ranges
    // than pages.
    for (unsigned slices : {2u, 3u, 8u, unsigned(n / 7), unsigned(n), unsigned(n + 5)}) {
        std::string damage;
        const std::vector<int32_t> got = readIds(file, slices, &damage);
        QVERIFY2(
            got == expected,
            qPrintable(
                QStringLiteral("%1 ranges: %2 rows, %3 expected").arg(slices).arg(got.size()).arg(expected.size())));
        QCOMPARE(damage, oneRange);
    }
}

void RowIndexTest::everyPageClaimsEverySlot()
{
    // Every data page claims as many row slots as it has room for. Nothing is set aside for the
    // claims: the index holds only the rows it found, the report names five of the bad rows and
    // counts the rest.
    QByteArray d = intact;
    const unsigned room = (kPage - 14) / 2;
    for (uint32_t p : layout.pages) {
        d[qsizetype(p) * kPage + 12] = char(room & 0xFF);
        d[qsizetype(p) * kPage + 13] = char(room >> 8);
    }
    const QString file = tmp.filePath("claims.mdb");
    QVERIFY(writeAll(file, d));
    for (unsigned slices : {1u, 4u}) {
        std::string damage;
        size_t bytes = 0;
        QCOMPARE(readIds(file, slices, &damage, &bytes), std::vector<int32_t>());
        QVERIFY2(bytes < 64 * 1024, qPrintable(QString::number(bytes)));
        const QString text = QString::fromStdString(damage);
        QCOMPARE(text.count(QStringLiteral("lies outside its page")), 5);
        // Slots whose entry (now read from row bytes) carries the deleted flag are no rows at all.
        const QRegularExpressionMatch m =
            QRegularExpression(
                QStringLiteral("; and (\\d+) more\\. (\\d+) rows could not be read\\. "
                               "The definition of the table 'Numbers' counts \\d+ rows; 0 were found\\.$"))
                .match(text);
        QVERIFY2(m.hasMatch(), qPrintable(text));
        const qint64 bad = m.captured(2).toLongLong();
        QCOMPARE(m.captured(1).toLongLong(), bad - 5);
        QVERIFY2(bad > qint64(layout.pages.size() * room / 2) && bad <= qint64(layout.pages.size() * room),
                 qPrintable(text));
    }
}

void RowIndexTest::withoutUsageMaps_data()
{
    QTest::addColumn<qint64>("sparseTo"); // 0: the file as written
    QTest::newRow("file as written") << qint64(0);
    QTest::newRow("sparse 4 GB file") << (qint64(4) << 30);
    QTest::newRow("sparse 80 GB file") << (qint64(80) << 30);
}

void RowIndexTest::withoutUsageMaps()
{
    // Every table's usage map pointer leads to page 0, which is no map: each table takes its pages
    // from the one pass over the file, and finds the same rows as with its map. Past the written
    // pages the file is a hole.
    QFETCH(qint64, sparseTo);
    QByteArray d = intact;
    for (qsizetype pg = 2 * kPage; pg + kPage <= d.size(); pg += kPage)
        if (d[pg] == 0x02 && d[pg + 1] == 0x01)
            put32(d, pg + 55, 0);
    const QString file = tmp.filePath("nomaps.mdb");
    QVERIFY(writeAll(file, d));
    if (sparseTo)
        QVERIFY(::truncate(file.toLocal8Bit().constData(), off_t(sparseTo)) == 0);

    std::vector<int32_t> all;
    for (const auto& ids : layout.ids)
        all.insert(all.end(), ids.begin(), ids.end());
    auto db = Database::open(file.toStdString());
    for (const char* name : {"Numbers", "Other"}) {
        auto t = db->table(name);
        RowReader r(t);
        Value v;
        std::vector<int32_t> got;
        for (uint32_t i = 0; i < t->rowCount(); ++i) {
            r.read(i, 0, v);
            got.push_back(int32_t(v.i));
        }
        if (std::string(name) == "Numbers") {
            QCOMPARE(got, all);
        } else {
            QCOMPARE(got.size(), size_t(50));
            QCOMPARE(got.back(), 49);
        }
        QCOMPARE(QString::fromStdString(t->damage()),
                 QStringLiteral("The table '%1' is damaged: its usage map is unreadable, so every page was searched.")
                     .arg(name));
    }
}

void RowIndexTest::readWhileIndexed_data()
{
    QTest::addColumn<unsigned>("slices");
    QTest::newRow("ranges by size") << 0u;
    QTest::newRow("3 ranges") << 3u;
    QTest::newRow("a range a page") << unsigned(layout.pages.size());
}

void RowIndexTest::readWhileIndexed()
{
    // Readers start at once, while the index is still being built on other threads: each row
    // read is the right one, far rows included (the reader waits for them), and the count seen
    // meanwhile only grows, up to the final one.
    QFETCH(unsigned, slices);
    std::vector<int32_t> want;
    for (const auto& page : layout.ids)
        want.insert(want.end(), page.begin(), page.end());
    auto db = Database::open(fixture.toStdString());
    auto t = db->table("Numbers");
    t->impl().indexSlices = slices;
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (uint32_t k = 0; k < 3; ++k)
        readers.emplace_back([&, k] {
            RowReader r(t);
            Value v;
            // Reader 0 reads from the last row back, the others every third row from the start.
            for (uint32_t i = 0; i < want.size(); ++i) {
                const uint32_t row = k == 0 ? uint32_t(want.size()) - 1 - i : i;
                if (k != 0 && row % 3 != k)
                    continue;
                r.read(row, 0, v);
                if (v.i != want[row])
                    ++wrong;
            }
        });
    uint32_t seen = 0;
    bool complete = false;
    while (!complete) {
        const uint32_t n = t->rowsFound(&complete);
        QVERIFY2(n >= seen && n <= want.size(), qPrintable(QString("%1 after %2").arg(n).arg(seen)));
        seen = n;
        std::this_thread::yield();
    }
    QCOMPARE(size_t(seen), want.size());
    QVERIFY(t->waitRows(uint32_t(want.size()) + 1) == want.size()); // no more rows to wait for
    for (auto& r : readers)
        r.join();
    QCOMPARE(wrong.load(), 0);
    QCOMPARE(size_t(t->rowCount()), want.size());
    QCOMPARE(QString::fromStdString(t->damage()), QString());
    // A row past the last one is refused, not waited for.
    RowReader r(t);
    Value v;
    try {
        r.read(uint32_t(want.size()), 0, v);
        QFAIL("a row past the last one was read");
    } catch (const Error& e) {
        QCOMPARE(e.number, err::BadArgument);
    }
}

void RowIndexTest::droppedWhileIndexed()
{
    // A table let go while its index is being built ends the building and goes; nothing waits on it
    // or reads from it later.
    for (int round = 0; round < 20; ++round) {
        auto db = Database::open(fixture.toStdString());
        auto t = db->table("Numbers");
        t->impl().indexSlices = unsigned(layout.pages.size());
        RowReader r(t);
        Value v;
        r.read(0, 0, v);
        QCOMPARE(int32_t(v.i), layout.ids.front().front());
    }
}

void RowIndexTest::workersEndWithTheIndex()
{
    // The threads that build an index are gone once it is complete, while the table stays open: a
    // file of many tables keeps no threads for the tables it has counted.
    auto threads = [] { return QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
    const auto before = threads();
    auto db = Database::open(fixture.toStdString());
    std::vector<std::shared_ptr<Table>> open;
    for (int k = 0; k < 3; ++k) {
        // One database, so one table object: open it through a database of its own each time.
        auto other = Database::open(fixture.toStdString());
        auto t = other->table("Numbers");
        t->impl().indexSlices = unsigned(layout.pages.size());
        QVERIFY(t->rowCount() > 0);
        open.push_back(t);
    }
    QCOMPARE(threads(), before);
    bool complete = false;
    auto t = db->table("Numbers");
    t->impl().indexSlices = unsigned(layout.pages.size());
    RowReader r(t);
    while (!complete)
        t->rowsFound(&complete);
    QCOMPARE(threads(), before);
}

QTEST_GUILESS_MAIN(RowIndexTest)
#include "tst_rowindex.moc"
