// SPDX-License-Identifier: MIT
// What the engine reads about a database beyond its rows: index definitions, relationships, the
// autonumber and required marks of columns, attachments' bytes, the hidden version history of an
// append-only memo and the file's own description. Checked against the key dumps an independent
// reader made of the corpus (skipped when it is absent) and against small writer-made files, some
// of them damaged on purpose.
#include "jet/Jet.h"
#include "support/FilePatch.h"
#include "support/JetWriter.h"
#include "support/CorpusComplex.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <map>
#include <set>

using namespace jet;

// Qt Test cases that put the engine's answers beside a known truth. The corpus cases turn a JSON
// dump line and the engine's own object into the same line of text and compare the two. The writer
// cases build a small database with jetwriter at run time, and the damage cases overwrite chosen
// bytes of a copy of it or hand-build an attachment's stored form. initTestCase must run first, as
// it writes the fixture that writerIndexes and indexDamage read. The metatype declarations let the
// data table of writerRelationships carry the two vector types through QTest::addColumn and
// QFETCH.
Q_DECLARE_METATYPE(std::vector<jetwriter::Database::Relationship>)
Q_DECLARE_METATYPE(std::vector<jetwriter::Row>)

namespace {

// QUARVEL_CORPUS_DIR comes from the build and must be a string literal, since QStringLiteral works
// on nothing else. The path is built whether or not the file exists, so a test has to look with
// QFile::exists or skip before it opens the result.
QString corpusFile(const QString& name) { return QDir(QStringLiteral(QUARVEL_CORPUS_DIR)).filePath(name); }

// Reads the bytes as UTF-8, which is what lets names such as "Genève" compare equal to a QString.
QString q(const std::string& s) { return QString::fromStdString(s); }

// An index as the key dumps write it.
QString describe(const Index& ix)
{
    // Ascending is the unmarked case: the fixture's index over Country, descending City and Joined
    // gives "Country, City DESC, Joined".
    QStringList cols;
    for (const IndexColumn& c : ix.columns)
        cols << q(c.name) + (c.ascending ? "" : " DESC");
    // The flags print as 0 or 1. writerIndexes compares against literals in this form, and the
    // JSON overload below has to give the same text, so a change of the pattern must be made in
    // all of these places.
    return QStringLiteral("%1 primary=%2 unique=%3 foreign=%4 (%5)")
        .arg(q(ix.name))
        .arg(ix.primary)
        .arg(ix.unique)
        .arg(ix.foreign)
        .arg(cols.join(", "));
}

// The dump's side of the comparison. Each entry of "columns" is itself an array, the name first
// and then true for ascending. A flag absent from the JSON object reads as false and so prints as
// 0.
QString describe(const QJsonObject& o)
{
    QStringList cols;
    for (const QJsonValue& c : o["columns"].toArray())
        cols << c.toArray()[0].toString() + (c.toArray()[1].toBool() ? "" : " DESC");
    return QStringLiteral("%1 primary=%2 unique=%3 foreign=%4 (%5)")
        .arg(o["index"].toString())
        .arg(o["primary"].toBool())
        .arg(o["unique"].toBool())
        .arg(o["foreign"].toBool())
        .arg(cols.join(", "));
}

// Shows only the first column pair, so corpusKeys does not compare further pairs;
// writerRelationships joins all columns in a pattern of its own. An empty column list prints as
// nothing instead of being indexed.
QString describe(const Relationship& r)
{
    return QStringLiteral("%1: %2(%3) <- %4(%5) integrity=%6")
        .arg(q(r.name), q(r.fromTable), q(r.fromColumns.empty() ? "" : r.fromColumns[0]), q(r.toTable),
             q(r.toColumns.empty() ? "" : r.toColumns[0]))
        .arg(r.integrity);
}

// Has a name of its own because index lines and relationship lines are both QJsonObject, so an
// overload of describe could not tell them apart. The pattern must stay equal to the one in
// describe(const Relationship&).
QString describeRelationship(const QJsonObject& o)
{
    return QStringLiteral("%1: %2(%3) <- %4(%5) integrity=%6")
        .arg(o["relationship"].toString(), o["from"].toString(), o["fromColumns"].toArray()[0].toString(),
             o["to"].toString(), o["toColumns"].toArray()[0].toString())
        .arg(o["integrity"].toBool());
}

// The definition page of the writer-made table whose first column is `column`, and where its parts
// lie: the header's counts, the real index blocks, the logical ones and their names.
struct Tdef {
    // Stays -1 when no page matched; a caller must check it before using the offsets.
    qsizetype page = -1;
    // Offsets from the start of the file, not of the page, so a test can index the file's bytes
    // with them directly.
    qsizetype realStart = 0, logicalStart = 0, namesStart = 0;
    // numIdx counts the logical index blocks and numReal the real ones; the two may differ, and
    // each sizes its own run of blocks.
    unsigned numCols = 0, numIdx = 0, numReal = 0;
};

// Walks the file page by page from the fourth page on, takes the pages whose first byte is 0x02,
// and compares the first column name stored there. All offsets are worked out within that one
// page, so the definition has to fit in it, as the fixture's small tables do. The name's length is
// not compared, so pass a name that no other table's first column begins with.
Tdef findTdef(const QByteArray& d, const QString& column)
{
    const jet::Format& fmt = filepatch::kFormat;
    // Two bytes for each UTF-16 unit, without the closing null: "CustomerID" gives 20 bytes to
    // look for.
    const QByteArray name(reinterpret_cast<const char*>(column.utf16()), column.size() * 2);
    Tdef t;
    for (qsizetype pg = 3 * filepatch::kPage; pg + filepatch::kPage <= d.size(); pg += filepatch::kPage) {
        if (d[pg] != char(0x02))
            continue;
        const QByteArray page = d.mid(pg, filepatch::kPage);
        t.numCols = filepatch::u16(page, fmt.tdefNumCols);
        t.numIdx = filepatch::u32(page, fmt.tdefNumIdx);
        t.numReal = filepatch::u32(page, fmt.tdefNumRealIdx);
        // The column names follow the fixed block, one entry for each real index and one block for
        // each column. At pos stands a two-byte length, and the name's own bytes begin at pos + 2.
        qsizetype pos = fmt.tdefBlockEnd + qsizetype(t.numReal) * fmt.tdefRealIdxSize + t.numCols * fmt.colBlockSize;
        if (pos + 2 + name.size() > page.size() || page.mid(pos + 2, name.size()) != name)
            continue;
        // Names vary in size, so the end of the list is found only by stepping over each one. For
        // the fixture's Customers table, CustomerID, Country, City and Joined take 22 + 16 + 10 +
        // 14 = 62 bytes, each with its two-byte length.
        for (unsigned i = 0; i < t.numCols; ++i)
            pos += 2 + filepatch::u16(page, pos);
        t.page = pg;
        // The three parts lie one after another: real blocks, logical blocks, names. Each start is
        // therefore the previous start plus a count times a block size, and an error in one count
        // shifts all that follow.
        t.realStart = pg + pos;
        t.logicalStart = t.realStart + qsizetype(t.numReal) * fmt.ridxBlockSize;
        t.namesStart = t.logicalStart + qsizetype(t.numIdx) * fmt.lidxBlockSize;
        return t;
    }
    return {};
}

// The stored form of an attachment: kind, length, then the content (header and the file's bytes).
QByteArray attachmentContent(const QByteArray& file, const QString& extension)
{
    QByteArray header;
    // The + 1 takes in the null that utf16() puts at the end, so "pdf" gives 4 units, or 8 bytes.
    const QByteArray ext(reinterpret_cast<const char*>(extension.utf16()), (extension.size() + 1) * 2);
    // The header's length covers its three 4-byte fields and the extension: 12 + 8 = 20 for "pdf".
    // The file's bytes start at that offset of the content.
    const uint32_t len = uint32_t(12 + ext.size());
    header.resize(12);
    filepatch::put32(header, 0, len);
    filepatch::put32(header, 4, 1);
    // Counted in UTF-16 units with the null, not in bytes: 4 for "pdf".
    filepatch::put32(header, 8, uint32_t(extension.size() + 1));
    return header + ext + file;
}

// Writes kind and length just as given and never checks them against the body. The damage rows
// depend on this to claim a length the body does not have.
QByteArray wrapped(uint32_t kind, uint32_t length, const QByteArray& body)
{
    QByteArray w(8, '\0');
    filepatch::put32(w, 0, kind);
    filepatch::put32(w, 4, length);
    return w + body;
}

// A zlib stream of the bytes (qCompress puts their length in front of one).
QByteArray deflated(const QByteArray& b) { return qCompress(b).mid(4); }

} // namespace

// Qt Test runs initTestCase first and then the other private slots in the order they are declared;
// a slot ending in _data fills the table for the test of the same name. A test with such a partner
// runs once for each row of that table.
class MetadataTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void corpusKeys_data();
    void corpusKeys();
    void corpusColumns_data();
    void corpusColumns();
    void corpusInfo_data();
    void corpusInfo();
    void corpusComplexItems_data();
    void corpusComplexItems();
    void corpusAttachments();
    void writerIndexes();
    void writerRelationships_data();
    void writerRelationships();
    void indexDamage_data();
    void indexDamage();
    void attachmentBytes_data();
    void attachmentBytes();

private:
    // Holds each file the tests write, and removes the directory when the test object is
    // destroyed.
    QTemporaryDir tmp;
    // Path of keys.mdb. Tests read it but must not write to it: indexDamage patches its bytes in
    // memory and saves them under another name.
    QString fixture;
};

// Writes the two-table file whose exact content writerIndexes and indexDamage expect: index names
// and order, four columns and two rows in Customers, two indexes on Orders. Change it together
// with them. A failure here keeps the other tests from running.
void MetadataTest::initTestCase()
{
    QVERIFY(tmp.isValid());
    jetwriter::Database db;
    auto& customers = db.table("Customers");
    jetwriter::Column id{"CustomerID", jetwriter::Kind::Long};
    id.autoNumber = true;
    customers.column(id)
        .column("Country", jetwriter::Kind::Text, 40)
        .column("City", jetwriter::Kind::Text, 40)
        .column("Joined", jetwriter::Kind::DateTime);
    // Only the primary flag is given, yet writerIndexes expects unique=1 and required=1 to be read
    // back with it.
    customers.index({"PrimaryKey", {{"CustomerID", true}}, true});
    // Joins the cases that are easy to get wrong: three columns, the middle one descending, and a
    // non-primary index with its other flags set. The column order matters, as it is the key
    // order.
    customers.index({"Place", {{"Country", true}, {"City", false}, {"Joined", true}}, false, true, true, true});
    customers.row({1, "CH", "Genève", jetwriter::Value::date(2001, 2, 3)});
    // The null date gives an index that ignores nulls a row with a null in its key. indexDamage
    // reads "Zürich" from this row to show that rows survive a broken index block.
    customers.row({2, "CH", "Zürich", nullptr});
    auto& orders = db.table("Orders");
    // The first column must not be named CustomerID, because findTdef tells the two tables apart
    // by their first column.
    orders.column("OrderID", jetwriter::Kind::Long)
        .column("Customer", jetwriter::Kind::Long)
        .column("Country", jetwriter::Kind::Text, 40)
        .column("City", jetwriter::Kind::Text, 40);
    orders.index({"PrimaryKey", {{"OrderID", true}}, true});
    jetwriter::Index fk{"CustomersOrders", {{"Customer", true}}};
    fk.foreign = true;
    orders.index(fk);
    orders.row({10, 1, "CH", "Genève"});
    fixture = tmp.filePath("keys.mdb");
    db.write(fixture.toStdString());
}

void MetadataTest::corpusKeys_data()
{
    // Two columns are needed because the file opened and the dump it is checked against are not
    // always of the same name: testV1997.mdb borrows the dump of testV2000.mdb.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("keys"); // the key dump
    for (const char* f :
         {"indexTestV2000.mdb", "testV2000.mdb", "fixedTextTestV2000.mdb", "complexDataTestV2007.accdb"})
        if (QFile::exists(corpusFile(QString(f) + ".expected-keys.jsonl")))
            QTest::newRow(f) << QString(f) << QString(f);
    // The Access 97 file of the same tables has the same keys, in the Jet 3 layout.
    if (QFile::exists(corpusFile("testV1997.mdb")))
        QTest::newRow("testV1997.mdb") << "testV1997.mdb"
                                       << "testV2000.mdb";
    // A skip raised in the data function skips the whole of corpusKeys, so a machine without the
    // corpus reports a skip and not a failure.
    if (!QFile::exists(corpusFile("indexTestV2000.mdb")))
        QSKIP("no corpus");
}

// Every index and relationship the independent reader saw, with the same flags and columns, and no
// other. An index over a column Access keeps out of sight (a memo's version history) is left out.
void MetadataTest::corpusKeys()
{
    QFETCH(QString, file);
    QFETCH(QString, keys);
    QFile dump(corpusFile(keys + ".expected-keys.jsonl"));
    QVERIFY(dump.open(QIODevice::ReadOnly));
    std::map<QString, QStringList> wantIndexes; // by table
    QStringList wantRelationships;
    while (!dump.atEnd()) {
        const QByteArray line = dump.readLine().trimmed();
        if (line.isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.contains("relationship")) {
            wantRelationships << describeRelationship(o);
            continue;
        }
        bool hidden = false;
        for (const QJsonValue& c : o["columns"].toArray())
            hidden = hidden || c.toArray()[0].toString().startsWith("VersionHistory_");
        // The table's entry is made before the hidden check on purpose. A table whose only index
        // is hidden then still has an empty list, and the loop below verifies that the engine
        // shows no index for it.
        QStringList& list = wantIndexes[o["table"].toString()];
        if (!hidden)
            list << describe(o);
    }
    auto db = Database::open(corpusFile(file).toStdString());
    for (auto& [table, want] : wantIndexes) {
        auto t = db->table(table.toStdString());
        // Checked before the lists, so that a definition the engine could not read fails with the
        // engine's own text and not with a bare difference of lists.
        QCOMPARE(q(t->damage()), QString());
        QStringList got;
        for (const Index& ix : t->indexes())
            got << describe(ix);
        // The order of the dump's lines is not part of what is checked, so both sides are sorted.
        // The comparison of whole lists then catches a missing, a surplus and a doubled index
        // alike.
        got.sort();
        want.sort();
        QCOMPARE(got, want);
    }
    QStringList got;
    for (const Relationship& r : db->relationships())
        got << describe(r);
    got.sort();
    wantRelationships.sort();
    // Compared once for the whole file, since a relationship belongs to two tables and not to one.
    QCOMPARE(got, wantRelationships);
}

void MetadataTest::corpusColumns_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<bool>("autoNumber");
    QTest::addColumn<bool>("required");
    // One file stands for the whole corpus here: the rows below open several others without
    // looking for each of them.
    if (!QFile::exists(corpusFile("testV2000.mdb")))
        QSKIP("no corpus");
    QTest::newRow("Jet 3 autonumber") << "testV1997.mdb"
                                      << "Table3"
                                      << "a" << true << false;
    QTest::newRow("Jet 4 autonumber") << "testV2000.mdb"
                                      << "Table3"
                                      << "a" << true << false;
    QTest::newRow("ACE autonumber") << "testV2007.accdb"
                                    << "Table3"
                                    << "a" << true << false;
    // With neither mark set, this row fails if the engine were to report autonumber for every Long
    // column.
    QTest::newRow("plain Long") << "indexTestV2000.mdb"
                                << "Table1"
                                << "otherfk1" << false << false;
    QTest::newRow("required key") << "fixedTextTestV2000.mdb"
                                  << "users"
                                  << "i_user_id" << false << true;
    QTest::newRow("required text") << "fixedTextTestV2000.mdb"
                                   << "users"
                                   << "c_user_name" << false << true;
    // A complex column's flags hold the autonumber bit, but it is no autonumber.
    QTest::newRow("complex column") << "complexDataTestV2007.accdb"
                                    << "Table1"
                                    << "multi-value-data" << false << false;
}

void MetadataTest::corpusColumns()
{
    QFETCH(QString, file);
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(bool, autoNumber);
    QFETCH(bool, required);
    // The database handle is a temporary and is gone after this statement. The test relies on the
    // table alone staying usable.
    auto t = Database::open(corpusFile(file).toStdString())->table(table.toStdString());
    const auto& cols = t->columns();
    const auto c = std::find_if(cols.begin(), cols.end(), [&](const Column& c) { return q(c.name) == column; });
    // Must come before the iterator is used; a misspelt column name then fails here and does not
    // read past the end.
    QVERIFY(c != cols.end());
    QCOMPARE(c->autoNumber, autoNumber);
    QCOMPARE(c->required, required);
}

void MetadataTest::corpusInfo_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("formatName");
    const QDir dir(QStringLiteral(QUARVEL_CORPUS_DIR));
    if (!dir.exists())
        QSKIP("no corpus");
    // The independent reader's names of the formats.
    const std::map<QString, QString> names = {{"V1997", "Access 97"},        {"V2000", "Access 2000"},
                                              {"V2003", "Access 2002-2003"}, {"V2007", "Access 2007"},
                                              {"V2010", "Access 2010"},      {"V2016", "Access 2013-2016"},
                                              {"V2019", "Access 2019"}};
    for (const QString& name : dir.entryList({"*.mdb", "*.accdb"}, QDir::Files, QDir::Name)) {
        QFile expected(dir.filePath(name) + ".expected.jsonl");
        // A corpus file without a dump beside it gives no row, as there is nothing to compare it
        // with.
        if (!expected.open(QIODevice::ReadOnly))
            continue;
        const QString format = QJsonDocument::fromJson(expected.readLine()).object()["format"].toString();
        // Only the first word of the dump's format text counts: a text beginning "V2003 " is
        // looked up as "V2003" and gives "Access 2002-2003".
        const auto it = names.find(format.section(' ', 0, 0));
        // A format that is not in the map fails loudly. Passing over it would leave a new corpus
        // file untested without a sign.
        QVERIFY2(it != names.end(), qPrintable(format));
        QTest::newRow(qPrintable(name)) << name << it->second;
    }
}

void MetadataTest::corpusInfo()
{
    QFETCH(QString, file);
    QFETCH(QString, formatName);
    auto db = Database::open(corpusFile(file).toStdString());
    const Database::Info info = db->info();
    QCOMPARE(q(info.formatName), formatName);
    QCOMPARE(info.version, db->version());
    QCOMPARE(info.codePage, 1252);
    QCOMPARE(info.sortOrder, 1033);
    QVERIFY(!info.encrypted);
    QVERIFY(!info.hasPassword);
    // Every file of the corpus was made in this century (Jet 3 headers keep no date: the catalog does).
    QVERIFY(info.created.has_value());
    // Access counts dates in days from 30 December 1899, so 36526 is 1 January 2000 and 47484 is 1
    // January 2030. The value must lie strictly between them.
    QVERIFY2(*info.created > 36526 && *info.created < 47484, qPrintable(QString::number(*info.created)));
}

void MetadataTest::corpusComplexItems_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<bool>("hidden");
    // The enum travels as an int, so the data table needs no metatype for it; the test casts the
    // engine's value the same way before comparing.
    QTest::addColumn<int>("kind");
    if (!QFile::exists(corpusFile("complexDataTestV2007.accdb")))
        QSKIP("no corpus");
    QTest::newRow("multi-value") << "multi-value-data" << false << int(ComplexItems::Kind::MultiValue);
    QTest::newRow("attachments") << "attach-data" << false << int(ComplexItems::Kind::Attachment);
    QTest::newRow("version history") << "VersionHistory_F5F8918F-0A3F-4DA9-AE71-184EE5012880" << true
                                     << int(ComplexItems::Kind::VersionHistory);
}

// The items of a complex column, its hidden version history included, are reached through the
// item table and each row's complex id: they are the items the grid shows (in any order).
void MetadataTest::corpusComplexItems()
{
    QFETCH(QString, column);
    QFETCH(bool, hidden);
    QFETCH(int, kind);
    auto t = Database::open(corpusFile("complexDataTestV2007.accdb").toStdString())->table("Table1");
    // The version history column is absent from the visible list, so the flag picks the list to
    // search.
    const auto& cols = hidden ? t->hiddenColumns() : t->columns();
    const auto c = std::find_if(cols.begin(), cols.end(), [&](const Column& c) { return q(c.name) == column; });
    QVERIFY(c != cols.end());
    const ComplexItems items = t->complexItems(*c);
    // Without an item table the rest cannot run; the engine's own reason goes into the failure
    // message.
    QVERIFY2(items.table, qPrintable(q(items.problem)));
    QCOMPARE(int(items.kind), kind);
    QVERIFY(items.ownerColumn >= 0);
    // The column that names the item: the file name of an attachment, else the one text column.
    int shown = -1;
    for (size_t k = 0; k < items.table->columns().size(); ++k) {
        const Column& ic = items.table->columns()[k];
        // The conditional binds more loosely than ||, so the part after the colon is the whole
        // test for Text or Memo. An attachment table is matched by name instead, as being a text
        // column is not enough to single out the file name.
        if (items.kind == ComplexItems::Kind::Attachment ? ic.name == "FileName"
                                                         : ic.type == ColumnType::Text || ic.type == ColumnType::Memo)
            shown = int(k);
    }
    QVERIFY(shown >= 0);
    std::map<int64_t, QStringList> byOwner;
    RowReader itemReader(items.table);
    Value owner, text;
    for (uint32_t r = 0; r < items.table->rowCount(); ++r) {
        itemReader.read(r, size_t(items.ownerColumn), owner);
        itemReader.read(r, size_t(shown), text);
        QCOMPARE(owner.kind, Value::Kind::Int);
        // Groups the items by the complex id they belong to. Each row of the main table is then
        // looked up by its own id, and the item table is read only once.
        byOwner[owner.i] << QString::fromUtf8(text.bytes.data(), qsizetype(text.bytes.size()));
    }
    RowReader reader(t);
    for (uint32_t r = 0; r < t->rowCount(); ++r) {
        Value id;
        reader.readComplexId(r, *c, id);
        QCOMPARE(id.kind, Value::Kind::Int);
        QJsonValue want;
        // The helper gets r + 1 because it counts rows from 1 while the reader counts from 0.
        QVERIFY(corpus::complexCell("complexDataTestV2007.accdb", column, int(r + 1), want));
        // A null cell has to become an empty list by itself: splitting an empty string gives one
        // empty entry, which would never equal the list of a row without items.
        QStringList wanted = want.isNull() ? QStringList() : want.toString().split("; ");
        // An id that no item names yields an empty list from the map, which is the right answer
        // for a row with no items.
        QStringList got = byOwner[id.i];
        wanted.sort();
        got.sort();
        QCOMPARE(got, wanted);
    }
}

// The files attached in the corpus are short texts that Access stored compressed.
void MetadataTest::corpusAttachments()
{
    if (!QFile::exists(corpusFile("complexDataTestV2007.accdb")))
        QSKIP("no corpus");
    auto t = Database::open(corpusFile("complexDataTestV2007.accdb").toStdString())->table("Table1");
    const auto& cols = t->columns();
    const auto c = std::find_if(cols.begin(), cols.end(), [](const Column& c) { return c.name == "attach-data"; });
    QVERIFY(c != cols.end());
    const ComplexItems items = t->complexItems(*c);
    QVERIFY(items.table);
    int name = -1, data = -1;
    for (size_t k = 0; k < items.table->columns().size(); ++k) {
        if (items.table->columns()[k].name == "FileName")
            name = int(k);
        if (items.table->columns()[k].name == "FileData")
            data = int(k);
    }
    QVERIFY(name >= 0 && data >= 0);
    const std::map<QString, QByteArray> want = {
        {"test_data.txt", "this is some test data for attachment."},
        {"test_data2.txt", "this is some more test data for attachment."},
    };
    RowReader reader(items.table);
    Value n, v;
    // Three items but only two names in the map, so one file is attached more than once. The fixed
    // count also keeps the loop from passing on an empty table.
    QCOMPARE(items.table->rowCount(), 3u);
    for (uint32_t r = 0; r < items.table->rowCount(); ++r) {
        reader.read(r, size_t(name), n);
        reader.read(r, size_t(data), v);
        QCOMPARE(v.kind, Value::Kind::Binary);
        const auto w = want.find(QString::fromUtf8(n.bytes.data(), qsizetype(n.bytes.size())));
        QVERIFY(w != want.end());
        // The FileData cell holds the stored form with its wrapper and header; attachmentBytes
        // takes both off and inflates the content, leaving the file's own bytes.
        const std::string bytes = jet::attachmentBytes(v.bytes);
        QCOMPARE(QByteArray::fromStdString(bytes), w->second);
    }
}

// Index definitions as written: several columns in key order, a descending one, the flags, the
// primary key and an index kept for a relationship.
void MetadataTest::writerIndexes()
{
    auto db = Database::open(fixture.toStdString());
    auto customers = db->table("Customers");
    QCOMPARE(q(customers->damage()), QString());
    QStringList got;
    for (const Index& ix : customers->indexes())
        got << describe(ix) + QStringLiteral(" ignoreNulls=%1 required=%2").arg(ix.ignoreNulls).arg(ix.required);
    // Not sorted, unlike in corpusKeys: the indexes must come back in the order in which they were
    // written.
    QCOMPARE(got,
             (QStringList{
                 "PrimaryKey primary=1 unique=1 foreign=0 (CustomerID) ignoreNulls=0 required=1",
                 "Place primary=0 unique=1 foreign=0 (Country, City DESC, Joined) ignoreNulls=1 required=1",
             }));
    QVERIFY(customers->columns()[0].autoNumber);
    QVERIFY(!customers->columns()[1].autoNumber);
    auto orders = db->table("Orders");
    QCOMPARE(orders->indexes().size(), size_t(2));
    QCOMPARE(describe(orders->indexes()[1]), QString("CustomersOrders primary=0 unique=0 foreign=1 (Customer)"));
    QVERIFY(!orders->columns()[0].autoNumber);
    // The writer's file: Jet 4 without an Access version of its own, made at its fixed date.
    const Database::Info info = db->info();
    QCOMPARE(q(info.formatName), QString("Access 2000"));
    QCOMPARE(info.version, 4);
    // The fixture never set a date, so a fresh writer object holds the same default value to
    // compare with.
    QCOMPARE(info.created, std::optional<double>(jetwriter::Database().created));
    QVERIFY(!info.encrypted && !info.hasPassword);
}

void MetadataTest::writerRelationships_data()
{
    using R = jetwriter::Database::Relationship;
    QTest::addColumn<std::vector<R>>("given");
    // The fields of a raw row are, in order: name, flags, number of pairs, position of this pair
    // from 0, then table and column of the referring side, then table and column of the side
    // referred to. The last two pairs therefore stand the other way round from the "Customers <-
    // Orders" text expected.
    QTest::addColumn<std::vector<jetwriter::Row>>("rows"); // raw rows after them
    QTest::addColumn<QStringList>("want");
    // The flags 0x1100 stand for both cascades at once, with integrity kept; flags of 0 give
    // integrity without cascades, and 2 gives no integrity.
    const R two{"CustomersOrders", "Customers", {"Country", "City"}, "Orders", {"Country", "City"}, 0x1100};
    QTest::newRow("two pairs, cascades") << std::vector<R>{two} << std::vector<jetwriter::Row>{}
                                         << QStringList{"CustomersOrders: Customers(Country, City) <- "
                                                        "Orders(Country, City) integrity=1 update=1 delete=1"};
    QTest::newRow("no integrity") << std::vector<R>{{"Loose", "Customers", {"CustomerID"}, "Orders", {"Customer"}, 2}}
                                  << std::vector<jetwriter::Row>{}
                                  << QStringList{"Loose: Customers(CustomerID) <- Orders(Customer) integrity=0 "
                                                 "update=0 delete=0"};
    // Pairs stored out of order come back in key order.
    QTest::newRow("pairs out of order")
        << std::vector<R>{}
        << std::vector<jetwriter::Row>{{"Swapped", 0, 2, 1, "Orders", "City", "Customers", "City"},
                                       {"Swapped", 0, 2, 0, "Orders", "Country", "Customers", "Country"}}
        << QStringList{"Swapped: Customers(Country, City) <- Orders(Country, City) integrity=1 update=0 delete=0"};
    // A relationship missing one of its pairs would say less than the file: it is left out.
    QTest::newRow("pair missing") << std::vector<R>{}
                                  << std::vector<jetwriter::Row>{{"Half", 0, 2, 0, "Orders", "Country", "Customers",
                                                                  "Country"}}
                                  << QStringList{};
    // Two rows match the stated count of 2, yet both claim position 0 and none has position 1.
    // Counting rows alone would let this through.
    QTest::newRow("pair twice")
        << std::vector<R>{}
        << std::vector<jetwriter::Row>{{"Twice", 0, 2, 0, "Orders", "Country", "Customers", "Country"},
                                       {"Twice", 0, 2, 0, "Orders", "City", "Customers", "City"}}
        << QStringList{};
    // The second row swaps the two tables, so its columns cannot be joined to those of the first;
    // the whole relationship is dropped and not just the one row.
    QTest::newRow("rows that disagree on the tables")
        << std::vector<R>{}
        << std::vector<jetwriter::Row>{{"Mixed", 0, 2, 0, "Orders", "Country", "Customers", "Country"},
                                       {"Mixed", 0, 2, 1, "Customers", "City", "Orders", "City"}}
        << QStringList{};
    // A nameless row is passed over on its own and does not take the sound relationship beside it
    // along.
    QTest::newRow("row without names")
        << std::vector<R>{two}
        << std::vector<jetwriter::Row>{{nullptr, 0, 1, 0, "Orders", "Country", "Customers", "Country"}}
        << QStringList{"CustomersOrders: Customers(Country, City) <- Orders(Country, City) integrity=1 update=1 "
                       "delete=1"};
    // Access's own relationships between its system tables are no part of the user's data.
    QTest::newRow("between system tables")
        << std::vector<R>{{"Own", "MSysObjects", {"Id"}, "MSysACEs", {"ObjectId"}, 0}} << std::vector<jetwriter::Row>{}
        << QStringList{};
}

void MetadataTest::writerRelationships()
{
    using R = jetwriter::Database::Relationship;
    QFETCH(std::vector<R>, given);
    QFETCH(std::vector<jetwriter::Row>, rows);
    QFETCH(QStringList, want);
    jetwriter::Database db;
    db.table("Customers")
        .column("CustomerID", jetwriter::Kind::Long)
        .column("Country", jetwriter::Kind::Text, 40)
        .column("City", jetwriter::Kind::Text, 40);
    db.table("Orders")
        .column("Customer", jetwriter::Kind::Long)
        .column("Country", jetwriter::Kind::Text, 40)
        .column("City", jetwriter::Kind::Text, 40);
    for (const R& r : given)
        db.relationship(r);
    db.relationshipRows = rows;
    // Every data row writes to this same path, so no row may depend on a file left by the one
    // before.
    const QString path = tmp.filePath("relationships.mdb");
    db.write(path.toStdString());
    QStringList got;
    for (const Relationship& r : Database::open(path.toStdString())->relationships()) {
        QStringList from, to;
        for (const std::string& c : r.fromColumns)
            from << q(c);
        for (const std::string& c : r.toColumns)
            to << q(c);
        got << QStringLiteral("%1: %2(%3) <- %4(%5) integrity=%6 update=%7 delete=%8")
                   .arg(q(r.name), q(r.fromTable), from.join(", "), q(r.toTable), to.join(", "))
                   .arg(r.integrity)
                   .arg(r.cascadeUpdate)
                   .arg(r.cascadeDelete);
    }
    // No sorting is needed, because each data row expects one relationship or none.
    QCOMPARE(got, want);
}

// Names the damage a data row asks for. The values pass through the data table as int and are cast
// back for the switch in indexDamage.
enum IndexPatch { CountPastPage, MissingColumn, MissingRealIndex, NameCutShort, PastDefinitionLength, NoColumns };

void MetadataTest::indexDamage_data()
{
    QTest::addColumn<int>("patch");
    QTest::addColumn<QString>("damage");
    QTest::newRow("index count past the page") << int(CountPastPage) << "its index count is out of range";
    // The number in brackets is the value the test patches in, so the message is shown to name
    // what was really read; the same holds for the 9 in the next row.
    QTest::newRow("column missing") << int(MissingColumn) << "an index names a column that is missing (77)";
    QTest::newRow("real index missing") << int(MissingRealIndex) << "an index uses a key that is missing (9)";
    QTest::newRow("name cut short") << int(NameCutShort) << "its index definitions are cut short";
    QTest::newRow("past the definition's length")
        << int(PastDefinitionLength) << "its index definitions run past the definition's length";
    QTest::newRow("index of no column") << int(NoColumns) << "an index has no columns";
}

// A damaged index block gives no indexes and says so; the columns and rows read as before.
void MetadataTest::indexDamage()
{
    QFETCH(int, patch);
    QFETCH(QString, damage);
    QByteArray data = filepatch::readAll(fixture);
    // Finds the offsets from the undamaged bytes, before the switch changes any of the counts they
    // are worked out from.
    const Tdef t = findTdef(data, "CustomerID");
    QVERIFY(t.page >= 0);
    // The missing-key case patches the second logical block, which exists only if there are two.
    QCOMPARE(t.numIdx, 2u);
    const jet::Format& fmt = filepatch::kFormat;
    switch (IndexPatch(patch)) {
    case CountPastPage: filepatch::put32(data, t.page + fmt.tdefNumIdx, 0x00FFFFFF); break;
    // Sets the low byte of the first column number in the first real index to 77, a number that
    // none of the table's four columns has.
    case MissingColumn: data[t.realStart + fmt.ridxColumns] = char(77); break;
    // Skips one whole logical block to reach the second one, so the first index is still sound.
    // The test then shows that one bad index hides all of the table's indexes.
    case MissingRealIndex: filepatch::put32(data, t.logicalStart + fmt.lidxBlockSize + fmt.lidxRealIndex, 9); break;
    case NameCutShort:
        // The first index name's length becomes 0xFFF0, or 65520 bytes, far more than a page can
        // hold.
        data[t.namesStart] = char(0xF0);
        data[t.namesStart + 1] = char(0xFF);
        break;
    case PastDefinitionLength:
        // The stated length now ends exactly where the logical blocks begin, so these and the
        // names lie beyond it although their bytes are intact.
        filepatch::put32(data, t.page + fmt.tdefDefinitionLength, uint32_t(t.logicalStart - t.page));
        break;
    case NoColumns:
        // An index has ten column slots of three bytes, the column number in the first two, and
        // 0xFFFF marks a slot as unused. The last slot starts at 3 * 9 = 27. The third byte of
        // each is left as it was.
        for (int k = 0; k < 10; ++k) {
            data[t.realStart + fmt.ridxColumns + 3 * k] = char(0xFF);
            data[t.realStart + fmt.ridxColumns + 3 * k + 1] = char(0xFF);
        }
        break;
    }
    const QString copy = tmp.filePath("damaged.mdb");
    QVERIFY(filepatch::writeAll(copy, data));
    auto db = Database::open(copy.toStdString());
    auto table = db->table("Customers");
    QVERIFY(table->indexes().empty());
    // Looks for the text within the message, so other words may stand before it, but the closing
    // part must follow the reason directly.
    QVERIFY2(q(table->damage()).contains(damage + ", so its indexes are not shown"), qPrintable(q(table->damage())));
    QCOMPARE(table->columns().size(), size_t(4));
    QCOMPARE(table->rowCount(), 2u);
    RowReader reader(table);
    Value v;
    // Row 1, column 2 is the City of the second customer, both counted from 0.
    reader.read(1, 2, v);
    QCOMPARE(QString::fromUtf8(v.bytes.data(), qsizetype(v.bytes.size())), QString("Zürich"));
    // The other table keeps its indexes.
    QCOMPARE(db->table("Orders")->indexes().size(), size_t(2));
}

void MetadataTest::attachmentBytes_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("bytes"); // when it reads
    QTest::addColumn<QString>("error");    // else the error's text, in part
    // The explicit 29 is needed because the bytes hold nulls: 24 of text, the four escapes and the
    // literal's closing null. Repeated 40 times that is 1160 bytes, and with the 20-byte header
    // the content has 1180.
    const QByteArray file = QByteArray("%PDF-1.4 some file bytes\0\1\2\3", 29).repeated(40);
    const QByteArray content = attachmentContent(file, "pdf");
    const auto len = uint32_t(content.size());
    // Kind 0 holds the content as it is and kind 1 holds it as a zlib stream. The length is that
    // of the content before compression in both.
    QTest::newRow("plain") << wrapped(0, len, content) << file << QString();
    QTest::newRow("deflated") << wrapped(1, len, deflated(content)) << file << QString();
    // The content is then the 20-byte header alone. The result is empty without being an error.
    QTest::newRow("an empty file") << wrapped(1, uint32_t(attachmentContent({}, "txt").size()),
                                              deflated(attachmentContent({}, "txt")))
                                   << QByteArray() << QString();
    // Three bytes cannot hold the eight of kind and length.
    QTest::newRow("no wrapper") << QByteArray("\1\0\0", 3) << QByteArray() << "is cut short";
    QTest::newRow("unknown kind") << wrapped(7, len, content) << QByteArray() << "its kind (7) is unknown";
    // Claims 1181 bytes where 1180 follow.
    QTest::newRow("plain, cut short") << wrapped(0, len + 1, content) << QByteArray() << "is cut short";
    QTest::newRow("deflated, broken") << wrapped(1, len, QByteArray(64, 'x')) << QByteArray()
                                      << "its compressed bytes are broken";
    QTest::newRow("deflated, cut short") << wrapped(1, len, deflated(content).left(20)) << QByteArray()
                                         << "its compressed bytes are broken";
    // The stream itself is whole here; only the stated length is wrong, 1185 and then 1175 against
    // the 1180 bytes it inflates to. The two directions have messages of their own.
    QTest::newRow("holds less than its length")
        << wrapped(1, len + 5, deflated(content)) << QByteArray() << "it holds less than its length says";
    QTest::newRow("holds more than its length")
        << wrapped(1, len - 5, deflated(content)) << QByteArray() << "it holds more than its length says";
    // A length no stream of that size can fill is refused before anything is allocated for it.
    QTest::newRow("length out of reach") << wrapped(1, 0x3FFFFFFF, deflated(content)) << QByteArray()
                                         << "its length is out of range";
    // One more than the 0x3FFFFFFF of the row above. It is expected to fail on the range and not
    // as "cut short", so the limit has to be tested before the length is compared with the bytes
    // at hand.
    QTest::newRow("length past a long value")
        << wrapped(0, 0x40000000, content) << QByteArray() << "its length is out of range";
    QByteArray badHeader = content;
    // Only the inner header length is wrong, 1181 in a content of 1180 bytes; the wrapper around
    // it agrees with the content.
    filepatch::put32(badHeader, 0, uint32_t(content.size() + 1));
    QTest::newRow("header longer than the content")
        << wrapped(0, len, badHeader) << QByteArray() << "its header length is out of range";
    // Below the 12 bytes of the header's fixed fields. The array can be used again because
    // wrapped() has already built a separate one for the row before.
    filepatch::put32(badHeader, 0, 3);
    QTest::newRow("header shorter than its fields")
        << wrapped(0, len, badHeader) << QByteArray() << "its header length is out of range";
    // The wrapper's length of 6 is true, so the fault shows only when the 12 bytes of fixed header
    // fields are sought.
    QTest::newRow("content shorter than a header")
        << wrapped(0, 6, QByteArray(6, '\0')) << QByteArray() << "its header is cut short";
}

void MetadataTest::attachmentBytes()
{
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    try {
        // The view is given its size, since the stored bytes hold nulls. It points into `stored`,
        // which outlives the call.
        const std::string got = jet::attachmentBytes(std::string_view(stored.constData(), size_t(stored.size())));
        // Reached only when nothing was thrown, so a row that expects an error fails here before
        // its empty `bytes` could match by chance.
        QVERIFY2(error.isEmpty(), "no error");
        QCOMPARE(QByteArray::fromStdString(got), bytes);
    } catch (const Error& e) {
        // The reverse case: a row meant to read has thrown, and the engine's message is shown as
        // the reason.
        QVERIFY2(!error.isEmpty(), e.what());
        QVERIFY2(QString(e.what()).contains(error), e.what());
        QVERIFY(QString(e.what()).startsWith("The attachment is damaged: "));
    }
}

// Runs the tests with a QCoreApplication and needs no display. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(MetadataTest)
#include "tst_metadata.moc"
