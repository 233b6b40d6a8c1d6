// SPDX-License-Identifier: MIT
// Files made by the fixture writer read back value for value: every column kind, Null, names with
// blanks and accented letters, long values inline, on one page and along page chains, empty
// tables, saved queries and links in the catalog, and a table big enough for a reference usage map.
#include "jet/JetTestUtil.h"
#include "support/JetWriter.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace jet;
using W = jetwriter::Value;
using K = jetwriter::Kind;

namespace {

// The hex digits are kept and braces and hyphens dropped, each pair of digits becomes one byte,
// and the bytes are then reordered. The text must hold 32 digits, since the reordering indexes all
// 16 bytes without a check. The text in the example below gives 33 22 11 00 55 44 77 66 88 99 aa
// bb cc dd ee ff.
std::string guidBytes(const std::string& text)
{
    // "{00112233-4455-6677-8899-aabbccddeeff}" as stored: the first three groups little endian.
    std::string hex;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            hex += c;
    std::string raw;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        raw += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    // Each entry is the place in raw that the output byte is taken from. The last eight bytes stay
    // where they are.
    const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    std::string out;
    for (int i : order)
        out += raw[size_t(i)];
    return out;
}

// Empty when the engine's value is what the writer was given.
QString differs(K kind, const W& w, const Value& v)
{
    auto bad = [&](const std::string& what) { return QString::fromStdString("expected " + what); };
    // Handled before Null, because a Yes/No column has to read back as a Bool even where the row
    // was given nullptr, as in the third row of everyKind. Anything but a Bool tag is judged by
    // whether w.i is nonzero.
    if (kind == K::YesNo)
        return v.kind == Value::Kind::Bool && v.b == (w.tag == W::Tag::Bool ? w.b : w.i != 0) ? QString()
                                                                                              : bad("a Yes/No");
    // From here on w holds a real value, so the cases below may read its fields without asking
    // again.
    if (w.isNull())
        return v.kind == Value::Kind::Null ? QString() : bad("Null");
    switch (kind) {
    case K::Byte:
    case K::Integer:
    case K::Long: return v.kind == Value::Kind::Int && v.i == w.i ? QString() : bad(std::to_string(w.i));
    case K::Currency: {
        // Money is compared as a whole number of ten-thousandths. A Money value already is in that
        // unit, an int is multiplied, and a double is scaled and rounded: the plain 3 in the last
        // row of everyKind is expected as 30000.
        int64_t want = w.tag == W::Tag::Money ? w.i
            : w.tag == W::Tag::Int            ? w.i * 10000
                                              : int64_t(std::llround(w.d * 10000));
        return v.kind == Value::Kind::Money && v.i == want ? QString() : bad("money " + std::to_string(want));
    }
    case K::Single:
        // The expected value is narrowed to float first. A double such as -1.5e-20 loses digits
        // when stored as a Single and would never equal the value read if the two were compared as
        // doubles.
        return v.kind == Value::Kind::Float && v.f == float(w.tag == W::Tag::Int ? double(w.i) : w.d) ? QString()
                                                                                                      : bad("a float");
    case K::Double:
        return v.kind == Value::Kind::Double && v.d == (w.tag == W::Tag::Int ? double(w.i) : w.d) ? QString()
                                                                                                  : bad("a double");
    case K::DateTime: return v.kind == Value::Kind::Date && v.d == w.d ? QString() : bad("date " + std::to_string(w.d));
    case K::Text:
    case K::Memo:
        // The whole texts are compared, but the message quotes only the first 40 bytes of each, so
        // a failing memo of many pages doesn't flood the report.
        return v.kind == Value::Kind::Text && v.bytes == w.s
            ? QString()
            : bad("text '" + w.s.substr(0, 40) + "', got '" + std::string(v.bytes.substr(0, 40)) + "'");
    case K::Binary:
    case K::Ole:
        return v.kind == Value::Kind::Binary && v.bytes == w.s ? QString()
                                                               : bad("bytes " + jettest::hex(w.s.substr(0, 20)));
    case K::Guid: return v.kind == Value::Kind::Guid && v.bytes == guidBytes(w.s) ? QString() : bad("guid " + w.s);
    case K::Decimal: {
        // Decimals are compared as text. The writer's side may be an int, like the 0 in everyKind,
        // which becomes "0" here; both sides then go through trimDecimal.
        std::string want = w.tag == W::Tag::Int ? std::to_string(w.i) : w.s;
        // The value is only turned into text when it really is a Decimal; the message shows "?"
        // for any other kind.
        return v.kind == Value::Kind::Decimal && jettest::trimDecimal(decimalToString(v)) == jettest::trimDecimal(want)
            ? QString()
            : bad("decimal " + want + ", got " + (v.kind == Value::Kind::Decimal ? decimalToString(v) : "?"));
    }
    // A new column kind needs its own case above. Without one it ends here, and the empty result
    // counts as equal.
    default: return {};
    }
}

// Compares the opened table with the description the writer still holds in memory, first the
// definition, then the rows. sampleEvery must not be 0, as it is a divisor. A failed check leaves
// this function only, so the calling test goes on to its next statement.
void checkTable(Database& db, const jetwriter::Table& wt, uint32_t sampleEvery = 1)
{
    auto t = db.table(wt.name());
    QCOMPARE(QString::fromStdString(t->name()), QString::fromStdString(wt.name()));
    QCOMPARE(uint64_t(t->rowCount()), wt.rowCount());
    QCOMPARE(QString::fromStdString(t->damage()), QString());
    // The sizes have to agree before the loop below indexes both lists with the same c.
    QCOMPARE(t->columns().size(), wt.columns().size());
    for (size_t c = 0; c < wt.columns().size(); ++c) {
        QCOMPARE(QString::fromStdString(t->columns()[c].name), QString::fromStdString(wt.columns()[c].name));
        // The two enums are compared by number, so the writer's kinds and the engine's types must
        // keep the same values.
        QCOMPARE(int(t->columns()[c].type), int(wt.columns()[c].kind));
    }
    RowReader reader(t);
    std::vector<Value> got;
    // Counts rows over the whole table, while i below starts again at 0 in each block. The reader
    // wants the first, the block the second.
    uint32_t row = 0;
    jetwriter::Row made;
    for (const auto& block : wt.blocks()) {
        // A block either generates its rows through make, count of them, or lists them in rows.
        const uint64_t n = block.make ? block.count : block.rows.size();
        for (uint64_t i = 0; i < n; ++i, ++row) {
            // The last row is read whatever the step. With a step of 13, the five rows of "Few" in
            // pageLayouts are checked at rows 0 and 4.
            if (row % sampleEvery != 0 && row + 1 != t->rowCount())
                continue;
            // Points at the generated row by default and is turned to the listed row otherwise, so
            // listed rows aren't copied. made is reused from row to row, so make has to replace
            // what the last call left.
            const jetwriter::Row* want = &made;
            if (block.make)
                block.make(i, made);
            else
                want = &block.rows[i];
            reader.read(row, got);
            for (size_t c = 0; c < got.size(); ++c) {
                const QString d = differs(wt.columns()[c].kind, (*want)[c], got[c]);
                // The message counts rows from 1, the reader from 0.
                QVERIFY2(d.isEmpty(),
                         qPrintable(QString("%1 row %2 column %3: %4")
                                        .arg(QString::fromStdString(wt.name()))
                                        .arg(row + 1)
                                        .arg(QString::fromStdString(wt.columns()[c].name), d)));
                // The same value is read once more through the single-column call, which has to
                // agree with the read of the whole row.
                Value one;
                reader.read(row, c, one);
                QVERIFY(differs(wt.columns()[c].kind, (*want)[c], one).isEmpty());
            }
        }
    }
}

} // namespace

// Each test describes a database in memory, writes it to a file, opens that file with the engine
// and compares. Qt Test runs the private slots in order of declaration, and runs a test once for
// each row its _data slot adds.
class RoundTripTest : public QObject {
    Q_OBJECT
private slots:
    void everyKind();
    void catalogObjects();
    void bigTable();
    void wideTable();
    void sharedIndexAcrossReaders();
    void pageLayouts_data();
    void pageLayouts();
    void texts_data();
    void texts();
private:
    // One directory serves all the tests and is removed with this object, so tests need file names
    // of their own.
    QTemporaryDir tmp;
};

void RoundTripTest::everyKind()
{
    jetwriter::Database db;
    auto& t = db.table("Every kind é");
    t.column("Yes no", K::YesNo)
        .column("Byte", K::Byte)
        .column("Integer", K::Integer)
        .column("Long", K::Long)
        .column("Currency", K::Currency)
        .column("Single", K::Single)
        .column("Double", K::Double)
        .column("Date/Time", K::DateTime)
        .column("Text ä", K::Text, 255)
        .column("Memo", K::Memo)
        .column("OLE", K::Ole)
        .column("Binary", K::Binary, 16)
        .column("GUID", K::Guid)
        .decimal("Decimal", 28, 4);
    const std::string guid = "{6B29FC40-CA47-1067-B31D-00DD010662DA}";
    // Low ends and odd cases. The date lies before day zero, 30 December 1899, and has a time of
    // day, so its stored number is negative with a fraction. The byte string is given its length,
    // because a plain C string would end at the leading zero.
    t.row({true, 0, -32768, int64_t(-2147483647) - 1, W::money(-922337203685477580LL), -1.5e-20, 1.7976931348623157e308,
           W::date(1899, 12, 29, 6, 0, 0), "plain ASCII", "short memo", W::bytes(std::string("\x00\x01\xff", 3)),
           W::bytes(std::string(16, '\x7f')), guid, W("-1234567890123456789012.3456")});
    // High ends, a character outside the 16-bit range, which takes a surrogate pair, and a memo
    // and an OLE value far larger than one page.
    t.row({false, 255, 32767, 2147483647, W::money(922337203685477580LL), 3.25, -0.0, W::date(1100, 2, 28, 23, 59, 59),
           "Ünïcödé — 漢字 𝄞", W::repeat("long memo over a chain of pages ✓ ", 3000),
           W::bytes(std::string(70000, '\x5a')), W::bytes(std::string("\x01", 1)),
           "{00000000-0000-0000-0000-000000000001}", W("0.0001")});
    // One nullptr for each of the 14 columns.
    t.row({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
           nullptr, nullptr});
    // Empty text and empty binary beside the Nulls above, long values of 3000 bytes that fit on
    // one page, and plain ints given to Currency and Decimal.
    t.row({true, 7, 1, 2, 3, 4.0, 5.0, W::date(9999, 12, 31, 23, 59, 59), "", W::repeat("x", 3000),
           W::bytes(std::string(3000, '\x01')), W::bytes(std::string()), guid, 0});
    // With no rows, checkTable compares only the name, the count of 0, the damage text and the
    // columns.
    db.table("Empty").column("Only", K::Long);
    const std::string file = tmp.filePath("kinds.mdb").toStdString();
    db.write(file);
    auto r = Database::open(file);
    QCOMPARE(r->version(), 4);
    checkTable(*r, db.tables()[0]);
    checkTable(*r, db.tables()[1]);
}

void RoundTripTest::catalogObjects()
{
    jetwriter::Database db;
    db.table("Zeta").column("A", K::Long);
    db.table("alpha").column("A", K::Long);
    db.query("Everything", "SELECT * FROM [Zeta]", "Zeta");
    db.link("Far away", "C:\\data\\other.mdb", "Customers");
    const std::string file = tmp.filePath("catalog.mdb").toStdString();
    db.write(file);
    auto r = Database::open(file);
    std::map<std::string, std::string> types;
    // Collected by name, so the order of the catalog doesn't matter. A missing entry reads as an
    // empty string below and fails its comparison.
    for (const CatalogEntry& e : r->catalog())
        types[e.name] = e.type;
    QCOMPARE(QString::fromStdString(types["Zeta"]), QString("TABLE"));
    QCOMPARE(QString::fromStdString(types["alpha"]), QString("TABLE"));
    QCOMPARE(QString::fromStdString(types["Everything"]), QString("VIEW"));
    QCOMPARE(QString::fromStdString(types["Far away"]), QString("LINK"));
    QCOMPARE(QString::fromStdString(types["MSysObjects"]), QString("SYSTEM TABLE"));
    // Only local tables open; a name is found without regard to case.
    QCOMPARE(r->table("ZETA")->name(), std::string("Zeta"));
    // The same object, not just an equal one: a different spelling must not load the table a
    // second time.
    QCOMPARE(r->table("zeta").get(), r->table("Zeta").get());
    for (const char* name : {"Everything", "Far away", "nothing"}) {
        try {
            r->table(name);
            // Reached only when table() didn't throw.
            QFAIL(name);
        } catch (const Error& e) {
            // A query, a link and an unknown name must give the same error, with the name as it
            // was asked for.
            QCOMPARE(e.number, err::NoSuchTable);
            QCOMPARE(QString(e.what()), QString::fromStdString(err::noSuchTable(name)));
        }
    }
}

void RoundTripTest::bigTable()
{
    jetwriter::Database db;
    jetwriter::addOrders(db, 120000);
    const std::string file = tmp.filePath("orders.mdb").toStdString();
    db.write(file);
    auto r = Database::open(file);
    // Reads rows 0, 97, 194 and so on up to 119989, then the last one, 119999.
    checkTable(*r, db.tables()[0], 97);
}

void RoundTripTest::wideTable()
{
    // 250 columns: the table definition continues over several pages, rows are long.
    jetwriter::Database db;
    auto& t = db.table("Wide");
    for (int c = 0; c < 250; ++c)
        t.column("Column number " + std::to_string(c), c % 3 == 0 ? K::Long : c % 3 == 1 ? K::Text : K::Double, 20);
    for (int r = 0; r < 40; ++r) {
        jetwriter::Row row;
        for (int c = 0; c < 250; ++c) {
            if ((r + c) % 7 == 0)
                row.push_back(nullptr);
            else if (c % 3 == 0)
                row.push_back(r * 1000 + c);
            else if (c % 3 == 1)
                row.push_back(QStringLiteral("r%1c%2").arg(r).arg(c).toStdString());
            else
                row.push_back(r + c / 1000.0);
        }
        t.row(row);
    }
    const std::string file = tmp.filePath("wide.mdb").toStdString();
    db.write(file);
    auto r = Database::open(file);
    checkTable(*r, db.tables()[0]);
}

void RoundTripTest::sharedIndexAcrossReaders()
{
    // Readers of one table share its index and decode independently, also on other threads.
    jetwriter::Database db;
    jetwriter::addOrders(db, 20000);
    const std::string file = tmp.filePath("shared.mdb").toStdString();
    db.write(file);
    auto r = Database::open(file);
    auto t = r->table("Orders");
    std::vector<std::thread> pool;
    std::atomic<int> bad{0};
    // k is captured by value because the loop changes it while the threads run. Thread 1 takes
    // rows 1, 5, 9 and so on, so the four together read each row once.
    for (int k = 0; k < 4; ++k)
        pool.emplace_back([&, k] {
            RowReader reader(t);
            jetwriter::Row want;
            std::vector<Value> got;
            for (uint32_t i = uint32_t(k); i < t->rowCount(); i += 4) {
                jetwriter::ordersRow(i, want);
                reader.read(i, got);
                // Mismatches are only counted here and checked on the test's own thread, as a
                // failing QCOMPARE would merely return from the lambda.
                if (got[0].i != want[0].i || got[2].bytes != want[2].s)
                    ++bad;
            }
        });
    // All threads are joined before the first check. They hold references to locals, and a check
    // that returned earlier would destroy running threads, which ends the program.
    for (auto& th : pool)
        th.join();
    QCOMPARE(bad.load(), 0);
    QCOMPARE(t->rowCount(), 20000u);
}

void RoundTripTest::pageLayouts_data()
{
    // Names and types must match the QFETCH lines in pageLayouts.
    QTest::addColumn<bool>("mixed");
    QTest::addColumn<int>("orders");
    QTest::addColumn<int>("numbers");
    // Mixed: the tables' pages interleaved, partly filled, with deleted rows and maps of both kinds.
    QTest::newRow("packed") << false << 30000 << 7000;
    // Same counts as the packed row, so only the page layout differs.
    QTest::newRow("mixed") << true << 30000 << 7000;
    QTest::newRow("mixed, one table far smaller") << true << 40000 << 90;
    QTest::newRow("mixed, within one map window") << true << 900 << 300;
}

void RoundTripTest::pageLayouts()
{
    QFETCH(bool, mixed);
    QFETCH(int, orders);
    QFETCH(int, numbers);
    jetwriter::Database db;
    if (mixed)
        db.pages = jetwriter::Database::Pages::Mixed;
    jetwriter::addOrders(db, uint64_t(orders));
    jetwriter::addGenerated(db.table("Numbers"), "numbers", uint64_t(numbers));
    auto& few = db.table("Few");
    few.column("A", K::Long).column("B", K::Text, 10);
    for (int i = 0; i < 5; ++i)
        few.row({i, QStringLiteral("b%1").arg(i).toStdString()});
    const std::string file =
        tmp.filePath(QString("layout-%1-%2-%3.mdb").arg(mixed).arg(orders).arg(numbers)).toStdString();
    db.write(file);
    auto r = Database::open(file);
    for (const auto& t : db.tables())
        checkTable(*r, t, 13);
}

void RoundTripTest::texts_data()
{
    // Stored compressed where that is shorter: short ones are converted by the reader itself, so
    // each kind of character and its place in a short text, then a longer one.
    QTest::addColumn<QString>("text");
    // One character takes two bytes as UCS-2, less than the marker and one byte, so this one stays
    // uncompressed.
    QTest::newRow("one Latin-1 letter") << QString::fromUtf8("é");
    QTest::newRow("Latin-1 letter first") << QString::fromUtf8("Åre");
    QTest::newRow("Latin-1 letter inside") << QString::fromUtf8("Zürich");
    QTest::newRow("Latin-1 letter last") << QString::fromUtf8("Ørstedå");
    QTest::newRow("Latin-1 letters only") << QString::fromUtf8("ÄÖÜäöüß");
    // (Compressed only when the one-byte characters outweigh the switches and the marker.)
    QTest::newRow("short, switching to UCS-2 and back") << QString::fromUtf8("abcdefgh–ij");
    QTest::newRow("short, ending in UCS-2") << QString::fromUtf8("abcdefghij漢");
    QTest::newRow("short, Latin-1, then UCS-2") << QString::fromUtf8("äöüabcdef€x");
    // 22 characters here, 27 in the next row.
    QTest::newRow("the longest short one") << QString::fromUtf8("abcdefghijklmnopqrstué");
    QTest::newRow("longer than a short one") << QString::fromUtf8("abcdefghijklmnopqrstuvwxyzé");
    QTest::newRow("ASCII") << "plain";
    // Plain ASCII of up to 16 characters is looked at as two words: either side of each word's end.
    QTest::newRow("ASCII, one word") << "abcdefgh";
    QTest::newRow("ASCII, one word and one") << "abcdefghi";
    QTest::newRow("ASCII, two words") << "abcdefghijklmnop";
    QTest::newRow("ASCII, two words and one") << "abcdefghijklmnopq";
    // The accented letter is the 8th character here, then the 9th, 16th and 17th in the rows that
    // follow.
    QTest::newRow("Latin-1 letter last of the first word") << QString::fromUtf8("abcdefgé");
    QTest::newRow("Latin-1 letter first of the second word") << QString::fromUtf8("abcdefghé");
    QTest::newRow("Latin-1 letter last of the second word") << QString::fromUtf8("abcdefghijklmnoé");
    QTest::newRow("Latin-1 letter after the second word") << QString::fromUtf8("abcdefghijklmnopé");
    QTest::newRow("empty") << "";
}

void RoundTripTest::texts()
{
    QFETCH(QString, text);
    const std::string utf8 = text.toStdString();
    jetwriter::Database db;
    auto& t = db.table("Texts");
    t.column("ID", K::Long).column("Text", K::Text, 255).column("Memo", K::Memo);
    // The digit added to the memo makes it one character longer than the text, so each length is
    // also tried plus one, and the empty text gives a memo of "0".
    for (int i = 0; i < 3; ++i)
        t.row({i, utf8, utf8 + std::to_string(i)});
    // The same file is written again for each data row; the database opened on it is local and
    // gone by then.
    const std::string file = tmp.filePath("texts.mdb").toStdString();
    db.write(file);
    auto r = Database::open(file);
    checkTable(*r, db.tables()[0]);
}

// Runs without a GUI. The moc file is included below because the Q_OBJECT class is defined in this
// source file, not in a header.
QTEST_GUILESS_MAIN(RoundTripTest)
#include "tst_roundtrip.moc"
