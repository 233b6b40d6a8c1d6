// SPDX-License-Identifier: MIT
// Damage inside one row: a bad variable column offset, a value too short for its type or an inline
// memo whose header does not fit spoils that value alone. It reads as Null and the table's damage
// names it, once; the row's other values and the other rows read as before. A row whose own layout
// lies outside it (its column count, its variable column count) cannot be read at all and is left
// out. Each damaged file is a patched copy, in a temporary folder, of a writer-made Jet 4 file or
// (for the one-byte offsets of Jet 3) of a corpus file.
#include "jet/Jet.h"
#include "support/JetWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

using namespace jet;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

unsigned u16(const QByteArray& b, qsizetype at) { return uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8); }
uint32_t u32(const QByteArray& b, qsizetype at) { return u16(b, at) | (uint32_t(u16(b, at + 2)) << 16); }
void put16(QByteArray& b, qsizetype at, unsigned v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

// Jet 4 layout, as the writer writes it.
constexpr int kPage = 4096;
constexpr int kRowCount = 12;

// The bytes of one stored row: where it starts in the file and how long it is.
struct RowBytes {
    qsizetype at = -1;
    unsigned length = 0;
};

// The row of a data page that holds `marker`.
RowBytes findRow(const QByteArray& data, const QByteArray& marker)
{
    const qsizetype hit = data.indexOf(marker);
    if (hit < 0)
        return {};
    const qsizetype pg = hit / kPage * kPage;
    if (data[pg] != 0x01)
        return {};
    const unsigned rows = u16(data, pg + 12);
    unsigned end = kPage;
    for (unsigned slot = 0; slot < rows; ++slot) {
        const unsigned start = u16(data, pg + 14 + 2 * slot) & 0x1FFF;
        if (pg + start <= hit && hit < pg + end)
            return {pg + start, end - start};
        end = start;
    }
    return {};
}

// Where a variable column's start offset lies in a row: entry i counts back from the variable
// column count, which comes just before the null mask.
qsizetype varEntry(const RowBytes& row, unsigned numCols, unsigned i)
{
    const unsigned varPos = row.length - (numCols + 7) / 8 - 2;
    return row.at + varPos - 2 * (i + 1);
}

// The column block of the table definition that holds the column `varIndex` of the variable ones.
qsizetype varColumnBlock(const QByteArray& data, uint32_t tdefPage, unsigned varIndex)
{
    const qsizetype pg = qsizetype(tdefPage) * kPage;
    const unsigned numCols = u16(data, pg + 45);
    const qsizetype blocks = pg + 63 + qsizetype(u32(data, pg + 51)) * 12;
    for (unsigned i = 0; i < numCols; ++i) {
        const qsizetype b = blocks + 25 * i;
        if (!(data[b + 15] & 0x01) && u16(data, b + 7) == varIndex)
            return b;
    }
    return -1;
}

std::string tagBytes(int i)
{
    const size_t len = i == 3 ? 2 : i == 7 ? 3 : 8;
    std::string s;
    for (size_t k = 0; k < len; ++k)
        s += char(0x40 + i + int(k));
    return s;
}

// Reads every value of the table with a fresh reader; throws what a read throws.
void readAllRows(const std::shared_ptr<Table>& t)
{
    RowReader r(t);
    std::vector<Value> v;
    for (uint32_t i = 0; i < t->rowCount(); ++i)
        r.read(i, v);
}

QString corpusFile(const char* name) { return QStringLiteral(QUARVEL_CORPUS_DIR "/") + QLatin1String(name); }

// The damage text of a table whose values in `notes` read as Null.
QString damageOf(const QString& table, const QStringList& notes)
{
    if (notes.isEmpty())
        return {};
    QStringList said;
    for (const QString& n : notes)
        said << n + ", so it reads as Null";
    return "The table '" + table + "' is damaged: " + said.join("; ") + ".";
}

enum Patch { NameStartAfterEnd, TagEndPastValues, NameStartInCount, EveryOffsetWild, VarCountTooBig, ColCountTooBig };

} // namespace

class RowDamageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void badOffset_data();
    void badOffset();
    void valueTooShort_data();
    void valueTooShort();
    void olderRow_data();
    void olderRow();
    void inlineMemo_data();
    void inlineMemo();
    void jet3Offsets_data();
    void jet3Offsets();

private:
    QTemporaryDir tmp;
    QString fixture;
    QString path(const QString& name) const { return tmp.filePath(name); }
};

void RowDamageTest::initTestCase()
{
    QVERIFY(tmp.isValid());
    jetwriter::Database db;
    auto& t = db.table("People");
    t.column("ID", jetwriter::Kind::Long)
        .column("Name", jetwriter::Kind::Text, 50)
        .column("City", jetwriter::Kind::Text, 50)
        .column("Amount", jetwriter::Kind::Double)
        .column("Tag", jetwriter::Kind::Binary, 16);
    for (int i = 1; i <= kRowCount; ++i)
        t.row({i, "name " + std::to_string(i), "city " + std::to_string(i), i * 1.5,
               jetwriter::Value::bytes(tagBytes(i))});
    fixture = path("people.mdb");
    db.write(fixture.toStdString());
    auto opened = Database::open(fixture.toStdString());
    auto people = opened->table("People");
    QCOMPARE(people->rowCount(), uint32_t(kRowCount));
    readAllRows(people);
    QCOMPARE(QString::fromStdString(people->damage()), QString());
}

void RowDamageTest::badOffset_data()
{
    QTest::addColumn<int>("patch");
    QTest::addColumn<QStringList>("nullColumns"); // of row 3, noted as damaged in that order
    QTest::addColumn<QString>("rowFails");        // the index's note when row 3 is left out

    QTest::newRow("a value that starts after its end") << int(NameStartAfterEnd) << QStringList{"Name"} << QString();
    QTest::newRow("a value that ends past the values") << int(TagEndPastValues) << QStringList{"Tag"} << QString();
    QTest::newRow("a value that starts in the column count")
        << int(NameStartInCount) << QStringList{"Name"} << QString();
    QTest::newRow("every offset wild") << int(EveryOffsetWild) << QStringList{"Name", "City", "Tag"} << QString();
    QTest::newRow("a variable column count past the row") << int(VarCountTooBig) << QStringList() << "is unreadable";
    QTest::newRow("a column count past the row") << int(ColCountTooBig) << QStringList() << "is unreadable";
}

void RowDamageTest::badOffset()
{
    QFETCH(int, patch);
    QFETCH(QStringList, nullColumns);
    QFETCH(QString, rowFails);

    QByteArray data = readAll(fixture);
    const RowBytes row = findRow(data, "name 3");
    QVERIFY2(row.at > 0, "row 3 was not found");
    const unsigned numCols = u16(data, row.at);
    QCOMPARE(numCols, 5u);
    const qsizetype varCount = row.at + row.length - 1 - 2;
    QCOMPARE(u16(data, varCount), 3u);
    const unsigned nameStart = u16(data, varEntry(row, numCols, 0));
    const unsigned cityStart = u16(data, varEntry(row, numCols, 1));
    QVERIFY(nameStart < cityStart);
    switch (patch) {
    case NameStartAfterEnd: put16(data, varEntry(row, numCols, 0), cityStart + 1); break;
    case TagEndPastValues: put16(data, varEntry(row, numCols, 3), row.length); break;
    case NameStartInCount: put16(data, varEntry(row, numCols, 0), 1); break;
    case EveryOffsetWild:
        for (unsigned i = 0; i <= 3; ++i)
            put16(data, varEntry(row, numCols, i), 0xFFF0 - i);
        break;
    case VarCountTooBig: put16(data, varCount, 0x7FFF); break;
    case ColCountTooBig: put16(data, row.at, 0xFFFF); break;
    }
    const QString file = path("offsets.mdb");
    QVERIFY(writeAll(file, data));

    auto db = Database::open(file.toStdString());
    auto t = db->table("People");
    const bool left = !rowFails.isEmpty();
    QCOMPARE(t->rowCount(), uint32_t(left ? kRowCount - 1 : kRowCount));
    RowReader r(t);
    std::vector<Value> v;
    // Every row but the damaged one reads in full, and so does the damaged one apart from its
    // spoiled values.
    for (uint32_t k = 0; k < t->rowCount(); ++k) {
        const int id = int(k) + 1 + (left && k >= 2 ? 1 : 0);
        QVERIFY_THROWS_NO_EXCEPTION(r.read(k, v));
        QCOMPARE(v.size(), size_t(5));
        QCOMPARE(v[0].kind, Value::Kind::Int);
        QCOMPARE(v[0].i, int64_t(id));
        QCOMPARE(v[3].d, id * 1.5);
        const bool damaged = id == 3;
        auto check = [&](int col, const char* name, const std::string& expected) {
            if (damaged && nullColumns.contains(name)) {
                QVERIFY2(v[col].kind == Value::Kind::Null, name);
            } else {
                QVERIFY2(v[col].kind != Value::Kind::Null, name);
                QCOMPARE(std::string(v[col].bytes), expected);
            }
        };
        check(1, "Name", "name " + std::to_string(id));
        check(2, "City", "city " + std::to_string(id));
        check(4, "Tag", tagBytes(id));
    }
    if (left) {
        QVERIFY2(QString::fromStdString(t->damage()).contains(rowFails), t->damage().c_str());
        QVERIFY2(QString::fromStdString(t->damage()).contains("1 rows could not be read"), t->damage().c_str());
        return;
    }
    QStringList notes;
    for (const QString& c : nullColumns)
        notes << "column '" + c + "' of row 3 has a bad variable column offset, so it reads as Null";
    const QString expected = "The table 'People' is damaged: " + notes.join("; ") + ".";
    QCOMPARE(QString::fromStdString(t->damage()), expected);
    // Read again, one value at a time and by another reader, each value is noted once.
    Value one;
    r.read(2, 1, one);
    QCOMPARE(one.kind, nullColumns.contains("Name") ? Value::Kind::Null : Value::Kind::Text);
    readAllRows(t);
    QCOMPARE(QString::fromStdString(t->damage()), expected);
}

void RowDamageTest::olderRow_data()
{
    // A row written before the table's last columns were added (Access leaves such rows as they
    // are): no damage, the columns it does not store read as Null (a Yes/No one as No).
    QTest::addColumn<bool>("shortened"); // its fixed part ends before Amount (else: its column count does)
    QTest::addColumn<bool>("flag");      // Flag, the last column, as the row reads

    QTest::newRow("column count before Amount") << false << false;
    QTest::newRow("fixed part ending before Amount") << true << true;
}

void RowDamageTest::olderRow()
{
    QFETCH(bool, shortened);
    QFETCH(bool, flag);

    jetwriter::Database db;
    auto& t = db.table("Fixed");
    t.column("ID", jetwriter::Kind::Long)
        .column("Amount", jetwriter::Kind::Double)
        .column("Flag", jetwriter::Kind::YesNo);
    for (int i = 1; i <= kRowCount; ++i)
        t.row({0x5A5A0000 + i, i * 2.5, true});
    const QString made = path("fixed.mdb");
    db.write(made.toStdString());
    QByteArray data = readAll(made);
    // The last row: its column count (2 bytes), ID, Amount, the null mask; Yes/No values are mask
    // bits. It lies lowest on its page, so it can start later without touching another row.
    const int target = kRowCount;
    const uint32_t targetId = 0x5A5A0000 + target;
    const char idBytes[] = {char(targetId & 0xFF), char((targetId >> 8) & 0xFF), char((targetId >> 16) & 0xFF),
                            char(targetId >> 24)};
    const RowBytes row = findRow(data, QByteArray(idBytes, 4));
    QVERIFY2(row.at > 0, "the last row was not found");
    QCOMPARE(row.length, 2u + 4u + 8u + 1u);
    QCOMPARE(u16(data, row.at), 3u);
    if (shortened) {
        // The row starts 8 bytes on, without Amount's bytes: its slot (the page's last) points there.
        const qsizetype pg = row.at / kPage * kPage;
        const qsizetype entry = pg + 14 + 2 * (u16(data, pg + 12) - 1);
        QCOMPARE(u16(data, entry) & 0x1FFF, unsigned(row.at - pg));
        const QByteArray head = data.mid(row.at, 6), mask = data.mid(row.at + 14, 1);
        data.replace(row.at + 8, 7, head + mask);
        put16(data, entry, (u16(data, entry) & ~0x1FFFu) | unsigned(row.at + 8 - pg));
    } else {
        put16(data, row.at, 1);
    }
    const QString file = path("older.mdb");
    QVERIFY(writeAll(file, data));

    auto opened = Database::open(file.toStdString());
    auto fixed = opened->table("Fixed");
    QCOMPARE(fixed->rowCount(), uint32_t(kRowCount));
    RowReader r(fixed);
    std::vector<Value> v;
    for (uint32_t k = 0; k < fixed->rowCount(); ++k) {
        const int id = int(k) + 1;
        r.read(k, v);
        QCOMPARE(v.size(), size_t(3));
        QCOMPARE(v[0].kind, Value::Kind::Int);
        QCOMPARE(v[0].i, int64_t(0x5A5A0000 + id));
        QCOMPARE(v[2].kind, Value::Kind::Bool);
        if (id == target) {
            QCOMPARE(v[1].kind, Value::Kind::Null);
            QCOMPARE(v[2].b, flag);
        } else {
            QCOMPARE(v[1].kind, Value::Kind::Double);
            QCOMPARE(v[1].d, id * 2.5);
            QVERIFY(v[2].b);
        }
        // One value at a time, the same.
        Value one;
        r.read(k, 1, one);
        QCOMPARE(one.kind, v[1].kind);
    }
    QCOMPARE(QString::fromStdString(fixed->damage()), QString());
}

void RowDamageTest::valueTooShort_data()
{
    // The Tag column (binary, 8 bytes but 2 in row 3 and 3 in row 7) is given another kind in the
    // table definition.
    QTest::addColumn<int>("type");
    QTest::addColumn<QList<int>>("shortRows");
    QTest::addColumn<bool>("capped"); // more values than the damage names one by one

    QTest::newRow("Long") << 0x04 << QList<int>{3, 7} << false;
    QTest::newRow("Double") << 0x07 << QList<int>{3, 7} << false;
    QTest::newRow("Decimal") << 0x10 << QList<int>{1, 2, 3, 4, 5} << true;
    QTest::newRow("Replication ID") << 0x0F << QList<int>{1, 2, 3, 4, 5} << true;
}

void RowDamageTest::valueTooShort()
{
    QFETCH(int, type);
    QFETCH(QList<int>, shortRows);
    QFETCH(bool, capped);

    QByteArray data = readAll(fixture);
    const qsizetype named = data.indexOf(QByteArray("T\0a\0g\0", 6));
    QVERIFY(named > 0);
    const qsizetype block = varColumnBlock(data, uint32_t(named / kPage), 2);
    QVERIFY2(block > 0, "the Tag column was not found");
    QCOMPARE(int(uint8_t(data[block])), 0x09);
    data[block] = char(type);
    const QString file = path("short.mdb");
    QVERIFY(writeAll(file, data));

    auto db = Database::open(file.toStdString());
    auto t = db->table("People");
    QCOMPARE(t->rowCount(), uint32_t(kRowCount));
    RowReader r(t);
    std::vector<Value> v;
    for (uint32_t k = 0; k < t->rowCount(); ++k) {
        const int id = int(k) + 1;
        QVERIFY_THROWS_NO_EXCEPTION(r.read(k, v));
        QCOMPARE(v[0].i, int64_t(id));
        QCOMPARE(std::string(v[1].bytes), "name " + std::to_string(id));
        QCOMPARE(std::string(v[2].bytes), "city " + std::to_string(id));
        QCOMPARE(v[3].d, id * 1.5);
        const bool isShort = capped || shortRows.contains(id);
        QCOMPARE(v[4].kind == Value::Kind::Null, isShort);
        if (!isShort && type == 0x04) {
            int32_t expected;
            std::memcpy(&expected, tagBytes(id).data(), 4);
            QCOMPARE(v[4].i, int64_t(expected));
        }
    }
    QStringList notes;
    for (int id : shortRows)
        notes << "column 'Tag' of row " + QString::number(id) +
                " has a value too short for its type, so it reads as Null";
    if (capped)
        notes << "and further values read as Null";
    const QString expected = "The table 'People' is damaged: " + notes.join("; ") + ".";
    QCOMPARE(QString::fromStdString(t->damage()), expected);
    readAllRows(t);
    Value one;
    r.read(kRowCount - 1, 4, one);
    QCOMPARE(one.kind == Value::Kind::Null, capped);
    QCOMPARE(QString::fromStdString(t->damage()), expected);
}

void RowDamageTest::inlineMemo_data()
{
    // Row 3's memo is stored inline: a 12-byte header (its length, the inline flag), then the text.
    QTest::addColumn<int>("lengthChange"); // to the length the header states
    QTest::addColumn<bool>("headerCut");   // the value ends 11 bytes after its start instead
    QTest::addColumn<QString>("reads");    // row 3's memo, or "" for Null
    QTest::addColumn<QString>("note");     // what the damage says of it

    QTest::newRow("length as stored") << 0 << false << "memo 3 text" << QString();
    QTest::newRow("length one short of the value") << -1 << false << "memo 3 tex" << QString();
    QTest::newRow("length one past the row")
        << 1 << false << QString() << "column 'Note' of row 3 has an inline long value longer than its row";
    QTest::newRow("header cut short") << 0 << true << QString()
                                      << "column 'Note' of row 3 has a long value header that is cut short";
}

void RowDamageTest::inlineMemo()
{
    QFETCH(int, lengthChange);
    QFETCH(bool, headerCut);
    QFETCH(QString, reads);
    QFETCH(QString, note);

    jetwriter::Database made;
    auto& notes = made.table("Notes");
    notes.column("ID", jetwriter::Kind::Long)
        .column("Name", jetwriter::Kind::Text, 50)
        .column("Note", jetwriter::Kind::Memo);
    for (int i = 1; i <= kRowCount; ++i)
        notes.row({i, "name " + std::to_string(i), "memo " + std::to_string(i) + " text"});
    const QString source = path("notes.mdb");
    made.write(source.toStdString());
    QByteArray data = readAll(source);
    const RowBytes row = findRow(data, "memo 3 text");
    QVERIFY2(row.at > 0, "row 3 was not found");
    const unsigned numCols = u16(data, row.at);
    QCOMPARE(numCols, 3u);
    const unsigned start = u16(data, varEntry(row, numCols, 1)), end = u16(data, varEntry(row, numCols, 2));
    // The header, then the text compressed: its marker and one byte a character.
    QCOMPARE(end - start, 12u + 2u + 11u);
    QCOMPARE(u32(data, row.at + start), 0x80000000u | 13u);
    QCOMPARE(data.mid(row.at + start + 12, 2), QByteArray("\xFF\xFE", 2));
    put16(data, row.at + start, 13 + lengthChange);
    if (headerCut)
        put16(data, varEntry(row, numCols, 2), start + 11);
    const QString file = path("memo.mdb");
    QVERIFY(writeAll(file, data));

    auto db = Database::open(file.toStdString());
    auto t = db->table("Notes");
    QCOMPARE(t->rowCount(), uint32_t(kRowCount));
    RowReader r(t);
    std::vector<Value> v;
    for (uint32_t k = 0; k < t->rowCount(); ++k) {
        const int id = int(k) + 1;
        QVERIFY_THROWS_NO_EXCEPTION(r.read(k, v));
        QCOMPARE(v[0].i, int64_t(id));
        QCOMPARE(std::string(v[1].bytes), "name " + std::to_string(id));
        if (id != 3) {
            QCOMPARE(std::string(v[2].bytes), "memo " + std::to_string(id) + " text");
        } else if (reads.isEmpty()) {
            QCOMPARE(v[2].kind, Value::Kind::Null);
        } else {
            QCOMPARE(v[2].kind, Value::Kind::Text);
            QCOMPARE(QString::fromStdString(std::string(v[2].bytes)), reads);
        }
    }
    const QString expected = damageOf("Notes", note.isEmpty() ? QStringList() : QStringList{note});
    QCOMPARE(QString::fromStdString(t->damage()), expected);
    // One value at a time, and by another reader: the same, noted once.
    Value one;
    r.read(2, 2, one);
    QCOMPARE(one.kind, reads.isEmpty() ? Value::Kind::Null : Value::Kind::Text);
    readAllRows(t);
    QCOMPARE(QString::fromStdString(t->damage()), expected);
}

void RowDamageTest::jet3Offsets_data()
{
    // The first row of Table1 in an Access 97 file: columns A and B are the variable values "a" and
    // "b", at 32 and 33; offsets of one byte each, counted back from the variable column count.
    QTest::addColumn<int>("entry");               // the offset table entry patched: A's start, B's start, B's end
    QTest::addColumn<int>("offset");              // what it becomes
    QTest::addColumn<QStringList>("nullColumns"); // of that row, noted as damaged in that order

    QTest::newRow("A starts after its end") << 0 << 0x23 << QStringList{"A"};
    QTest::newRow("B ends past the values") << 2 << 0x23 << QStringList{"B"};
    QTest::newRow("A starts in the column count") << 0 << 0 << QStringList{"A"};
    QTest::newRow("A starts right after the column count") << 0 << 1 << QStringList();
}

void RowDamageTest::jet3Offsets()
{
    QFETCH(int, entry);
    QFETCH(int, offset);
    QFETCH(QStringList, nullColumns);

    const QString source = corpusFile("testV1997.mdb");
    if (!QFile::exists(source))
        QSKIP("The corpus folder is absent.");
    QByteArray data = readAll(source);
    // "a", "b", the offset table (B's end, B's start, A's start), the variable column count, on a
    // data page (an index page of the table holds the same bytes).
    const QByteArray values("ab\x22\x21\x20\x02", 6);
    constexpr qsizetype kJet3Page = 2048;
    qsizetype hit = -1;
    for (qsizetype at = data.indexOf(values); at >= 0; at = data.indexOf(values, at + 1)) {
        if (data[at / kJet3Page * kJet3Page] == 0x01) {
            QVERIFY2(hit < 0, "the row was found twice");
            hit = at;
        }
    }
    QVERIFY2(hit > 32, "the row was not found");
    QCOMPARE(int(uint8_t(data[hit - 32])), 9); // the row's column count
    const qsizetype varCount = hit + 5;
    data[varCount - 1 - entry] = char(offset);
    const QString file = path("jet3.mdb");
    QVERIFY(writeAll(file, data));

    auto before = Database::open(source.toStdString())->table("Table1");
    auto db = Database::open(file.toStdString());
    auto t = db->table("Table1");
    QCOMPARE(t->rowCount(), before->rowCount());
    RowReader original(before), r(t);
    std::vector<Value> was, v;
    for (uint32_t k = 0; k < t->rowCount(); ++k) {
        original.read(k, was);
        QVERIFY_THROWS_NO_EXCEPTION(r.read(k, v));
        QCOMPARE(v.size(), was.size());
        for (size_t c = 0; c < v.size(); ++c) {
            const QString name = QString::fromStdString(t->columns()[c].name);
            if (k == 0 && nullColumns.contains(name)) {
                QVERIFY2(v[c].kind == Value::Kind::Null, qPrintable(name));
            } else if (k == 0 && name == "A" && offset == 1) {
                QCOMPARE(v[c].kind, Value::Kind::Text); // the bytes from 1 to 33, damage or not
            } else {
                QCOMPARE(v[c].kind, was[c].kind);
                QCOMPARE(std::string(v[c].bytes), std::string(was[c].bytes));
                if (v[c].kind == Value::Kind::Int || v[c].kind == Value::Kind::Money)
                    QCOMPARE(v[c].i, was[c].i);
                if (v[c].kind == Value::Kind::Double || v[c].kind == Value::Kind::Date)
                    QCOMPARE(v[c].d, was[c].d);
                if (v[c].kind == Value::Kind::Bool)
                    QCOMPARE(v[c].b, was[c].b);
            }
        }
    }
    QStringList notes;
    for (const QString& c : nullColumns)
        notes << "column '" + c + "' of row 1 has a bad variable column offset";
    QCOMPARE(QString::fromStdString(t->damage()), damageOf("Table1", notes));
}

QTEST_GUILESS_MAIN(RowDamageTest)
#include "tst_rowdamage.moc"
