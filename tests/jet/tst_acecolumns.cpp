// SPDX-License-Identifier: MIT
// Calculated and complex columns of ACE files on damaged copies of the corpus files: a property
// blob whose records have bad lengths, and flat tables (where complex items live) that are missing,
// damaged or not listed. Each copy must open, name what is damaged once, and give every other column
// as it is. The copies live in a temporary folder; the corpus itself is never touched.
#include "support/FilePatch.h"
#include "jet/Jet.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace jet;

namespace {

using filepatch::kPage;
using filepatch::put32;
using filepatch::u16;
using filepatch::u32;

QString corpusFile(const char* name) { return QStringLiteral(QUARVEL_CORPUS_DIR "/") + QLatin1String(name); }

QString text(const Value& v)
{
    switch (v.kind) {
    case Value::Kind::Null: return QStringLiteral("<null>");
    case Value::Kind::Bool: return v.b ? QStringLiteral("true") : QStringLiteral("false");
    case Value::Kind::Int: return QString::number(v.i);
    case Value::Kind::Float: return QString::number(double(v.f), 'g', 8);
    case Value::Kind::Money: return QString::number(double(v.i) / 10000.0, 'f', 4);
    case Value::Kind::Decimal: return QString::fromStdString(decimalToString(v));
    case Value::Kind::Text: return QString::fromUtf8(v.bytes.data(), qsizetype(v.bytes.size()));
    case Value::Kind::Items: {
        QStringList texts;
        for (const Value& item : *v.items)
            texts << text(item);
        return texts.join(QStringLiteral("; "));
    }
    case Value::Kind::Double:
    case Value::Kind::Date:
    case Value::Kind::ExtDate:
    case Value::Kind::Binary:
    case Value::Kind::Guid: return QStringLiteral("<other>");
    }
    return QStringLiteral("<other>");
}

// Where the property blob of the table begins: its signature and first block. Access leaves the
// earlier versions of a blob on pages of their own, so there are several; all are patched alike.
QList<qsizetype> findBlobs(const QByteArray& data)
{
    // "MR2\0", then the name list (kind 0x80) of Table1's blob.
    const QByteArray head = QByteArray("MR2\0", 4) + QByteArray::fromHex("52050000") + QByteArray::fromHex("8000");
    QList<qsizetype> at;
    for (qsizetype i = data.indexOf(head); i >= 0; i = data.indexOf(head, i + 1))
        at << i;
    return at;
}

enum Damage {
    BlobBlockZero,    // the first block's length is 0
    BlobBlockHuge,    // the first block runs far past the blob
    BlobValueZero,    // the first value record of a column's block has length 0
    FlatTableMissing, // the multi-value items' flat table definition is no definition page
    FlatTableRows,    // rows of the attachments' flat table lie outside their page
    NoComplexEntry,   // a complex column whose id MSysComplexColumns does not list
};

} // namespace

class AceColumnsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void damaged_data();
    void damaged();
    void properties();
    void calculatedLength_data();
    void calculatedLength();

private:
    QTemporaryDir tmp;
};

void AceColumnsTest::initTestCase()
{
    if (!QFile::exists(corpusFile("calcFieldTestV2010.accdb")) ||
        !QFile::exists(corpusFile("complexDataTestV2007.accdb")))
        QSKIP("The corpus folder is absent.");
    QVERIFY(tmp.isValid());
}

void AceColumnsTest::damaged_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("damage");
    QTest::addColumn<QString>("note");        // a part of the table's damage text
    QTest::addColumn<QStringList>("columns"); // columns whose values must still read
    QTest::addColumn<QStringList>("row2");    // their values in row 2
    QTest::addColumn<QStringList>("nulls");   // columns that must read as Null in row 2

    const QString calc = QStringLiteral("calcFieldTestV2010.accdb");
    const QString complex = QStringLiteral("complexDataTestV2007.accdb");
    const QStringList plain{"ID", "FirstName", "Salary", "Popularity"};
    const QStringList plainRow2{"2", "Bart", "-1.0000", "-36.222200"};
    QTest::newRow("blob block of length 0")
        << calc << int(BlobBlockZero) << "property blob has a block of a bad length (0)" << plain << plainRow2
        << QStringList();
    QTest::newRow("blob block past its end")
        << calc << int(BlobBlockHuge) << "property blob has a block of a bad length" << plain << plainRow2
        << QStringList();
    QTest::newRow("blob value of length 0")
        << calc << int(BlobValueZero) << "of a bad length (0)" << plain << plainRow2 << QStringList();
    QTest::newRow("flat table missing") << complex << int(FlatTableMissing)
                                        << "the items of column 'multi-value-data' lie in a table that cannot be read"
                                        << QStringList{"id", "memo-data", "attach-data"}
                                        << QStringList{"row2", "row2-memo", "test_data.txt; test_data2.txt"}
                                        << QStringList{"multi-value-data"};
    QTest::newRow("flat table rows damaged")
        << complex << int(FlatTableRows) << "the items of column 'attach-data' lie in a damaged table"
        << QStringList{"id", "multi-value-data"} << QStringList{"row2", "value1; value4"} << QStringList();
    QTest::newRow("no entry for the column")
        << complex << int(NoComplexEntry) << "the items of column 'attach-data' have no entry in MSysComplexColumns"
        << QStringList{"id", "multi-value-data"} << QStringList{"row2", "value1; value4"} << QStringList{"attach-data"};
}

void AceColumnsTest::damaged()
{
    QFETCH(QString, file);
    QFETCH(int, damage);
    QFETCH(QString, note);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, row2);
    QFETCH(QStringList, nulls);

    QByteArray data = filepatch::readAll(corpusFile(file.toLatin1().constData()));
    QVERIFY(!data.isEmpty());
    switch (Damage(damage)) {
    case BlobBlockZero:
    case BlobBlockHuge:
        QVERIFY(!findBlobs(data).isEmpty());
        for (qsizetype at : findBlobs(data))
            put32(data, at + 4, damage == BlobBlockZero ? 0 : 0x7FFFFFF0);
        break;
    case BlobValueZero:
        QVERIFY(!findBlobs(data).isEmpty());
        for (qsizetype at : findBlobs(data)) {
            // Past the name list: the first object's block, its name block, then its first value.
            const qsizetype block = at + 4 + qsizetype(u32(data, at + 4));
            const qsizetype value = block + 6 + qsizetype(u32(data, block + 6));
            QVERIFY(value + 2 < (at / kPage + 1) * kPage);
            data[value] = 0;
            data[value + 1] = 0;
        }
        break;
    case FlatTableMissing:
        // FlatTableID 60 in MSysComplexColumns: its definition page.
        QCOMPARE(int(data[60 * kPage]), 0x02);
        data[60 * kPage] = 0x00;
        break;
    case FlatTableRows:
        // The attachments' flat table has its definition on page 46.
        QVERIFY(filepatch::pointFirstRowsPastPage(data, [](uint32_t tdef) { return tdef == 46; }) > 0);
        break;
    case NoComplexEntry: {
        // Table1's definition (page 109): the column blocks follow the index row counts.
        const qsizetype pg = 109 * kPage;
        QCOMPARE(int(data[pg]), 0x02);
        const unsigned numCols = u16(data, pg + 45);
        const qsizetype cols = pg + 63 + qsizetype(u32(data, pg + 51)) * 12;
        bool patched = false;
        for (unsigned i = 0; i < numCols; ++i) {
            const qsizetype c = cols + qsizetype(i) * 25;
            if (uint8_t(data[c]) == 0x12 && u32(data, c + 11) == 4) { // attach-data's complex id
                put32(data, c + 11, 99);
                patched = true;
            }
        }
        QVERIFY(patched);
        break;
    }
    }
    const QString copy = tmp.filePath(QString::number(damage) + "-" + file);
    QVERIFY(filepatch::writeAll(copy, data));

    std::shared_ptr<Database> db;
    std::shared_ptr<Table> t;
    try {
        db = Database::open(copy.toStdString());
        t = db->table("Table1");
    } catch (const Error& e) {
        QFAIL(e.what());
    }
    RowReader reader(t);
    auto column = [&](const QString& name) -> size_t {
        for (size_t i = 0; i < t->columns().size(); ++i)
            if (QString::fromStdString(t->columns()[i].name) == name)
                return i;
        return SIZE_MAX;
    };
    // Every row and value reads; the damage is named, once.
    std::vector<Value> values;
    for (uint32_t r = 0; r < t->rowCount(); ++r)
        reader.read(r, values);
    const QString what = QString::fromStdString(t->damage());
    QVERIFY2(what.contains(note), qPrintable(what));
    QCOMPARE(what.count(note), 1);
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const size_t c = column(columns[i]);
        QVERIFY2(c != SIZE_MAX, qPrintable(columns[i]));
        Value v;
        reader.read(1, c, v);
        QCOMPARE(text(v), row2[i]);
    }
    for (const QString& n : nulls) {
        Value v;
        reader.read(1, column(n), v);
        QCOMPARE(text(v), QStringLiteral("<null>"));
    }
}

// The property API on a sound file: the table's own map, a column's map, names without regard to
// case, numbers and texts.
void AceColumnsTest::properties()
{
    auto db = Database::open(corpusFile("calcFieldTestV2010.accdb").toStdString());
    auto t = db->table("Table1");
    QVERIFY(!t->properties().empty());
    QVERIFY(t->properties().front().name.empty());
    const Property* expr = t->property("LastFirstLen", "expression");
    QVERIFY(expr);
    QCOMPARE(QString::fromStdString(expr->value), QStringLiteral("Len([LastFirst])"));
    const Property* rt = t->property("lastfirstlen", "ResultType");
    QVERIFY(rt);
    QCOMPARE(rt->number(), int64_t(ColumnType::Long));
    QVERIFY(!t->property("LastFirstLen", "NoSuchProperty"));
    QVERIFY(!t->property("NoSuchColumn", "ResultType"));
    // The declared type stays known beside the result type.
    for (const Column& c : t->columns())
        if (c.name == "MonthlySalary") {
            QVERIFY(c.calculated);
            QCOMPARE(int(c.type), int(ColumnType::Money));
            QCOMPARE(int(c.declaredType), int(ColumnType::Double));
        }
}

void AceColumnsTest::calculatedLength_data()
{
    QTest::addColumn<int>("length"); // the data length written into the value's wrapper
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("note"); // a part of the table's damage text; empty: none
    QTest::newRow("as stored") << 8 << "83333.3333" << QString();
    QTest::newRow("no data: a Null result") << 0 << "<null>" << QString();
    QTest::newRow("cut short: damage") << 3 << "<null>"
                                       << "column 'MonthlySalary' of row 1 has a value too short for its type";
}

void AceColumnsTest::calculatedLength()
{
    // Row 1's calculated Currency MonthlySalary (83333.3333): its 20-byte wrapper ends in the data's
    // length, then the 8 bytes of the value.
    QFETCH(int, length);
    QFETCH(QString, value);
    QFETCH(QString, note);
    QByteArray data = filepatch::readAll(corpusFile("calcFieldTestV2010.accdb"));
    QVERIFY(!data.isEmpty());
    const int64_t money = 833333333;
    const QByteArray stored =
        QByteArray::fromRawData("\x08\0\0\0", 4) + QByteArray(reinterpret_cast<const char*>(&money), 8);
    const qsizetype at = data.indexOf(stored);
    QVERIFY(at > 0);
    QCOMPARE(data.indexOf(stored, at + 1), qsizetype(-1));
    put32(data, at, uint32_t(length));
    const QString copy = tmp.filePath(QStringLiteral("calc-%1.accdb").arg(length));
    QVERIFY(filepatch::writeAll(copy, data));

    auto db = Database::open(copy.toStdString());
    auto t = db->table("Table1");
    size_t column = 0;
    while (column < t->columns().size() && t->columns()[column].name != "MonthlySalary")
        ++column;
    QVERIFY(column < t->columns().size());
    RowReader reader(t);
    std::vector<Value> values;
    for (uint32_t r = 0; r < t->rowCount(); ++r)
        reader.read(r, values);
    Value v;
    reader.read(0, column, v);
    QCOMPARE(text(v), value);
    const QString what = QString::fromStdString(t->damage());
    if (note.isEmpty())
        QVERIFY2(what.isEmpty(), qPrintable(what));
    else
        QVERIFY2(what.contains(note), qPrintable(what));
}

QTEST_GUILESS_MAIN(AceColumnsTest)
#include "tst_acecolumns.moc"
