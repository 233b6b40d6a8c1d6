// SPDX-License-Identifier: MIT
// The reader of info files and the OEM character table.
#include "infoscroll/Cp437.h"
#include "infoscroll/LineTable.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

using namespace infoscroll;

namespace {

// A run of n plain bytes, so that the expected record lengths below can be read off as numbers.
QByteArray xs(int n) { return QByteArray(n, 'x'); }

// Copies the records into a QByteArrayList, the type of the expected column, so that one QCOMPARE
// covers number, order and content together.
QByteArrayList recordsOf(const LineTable& table)
{
    QByteArrayList list;
    for (const QByteArray& r : table.records)
        list << r;
    return list;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot with the suffix _data
// is not a test itself: it runs before its namesake and fills the rows that QFETCH reads there.
class TestReader : public QObject {
    Q_OBJECT

private slots:
    void pieces_data();
    void pieces();
    void moreThanTwoHundredLines();
    void limit_data();
    void limit();
    void defaultLimit();
    void lineBreakAcrossReadChunks();
    void rowText_data();
    void rowText();
    void files();
    void shippedSample();
    void oemGlyphs_data();
    void oemGlyphs();
    void oemAgreesWithSystemCodec();
};

// The rows pin down three rules: LF or CR LF ends a record and is stored as a single LF, a record
// holds at most 79 bytes with that LF counted in, and Ctrl+Z (0x1A) ends the text wherever it
// stands.
void TestReader::pieces_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArrayList>("records");

    QTest::newRow("CR LF endings") << QByteArray("ab\r\ncd\r\n") << QByteArrayList{"ab\n", "cd\n"};
    QTest::newRow("LF endings") << QByteArray("ab\ncd\n") << QByteArrayList{"ab\n", "cd\n"};
    QTest::newRow("mixed endings") << QByteArray("ab\ncd\r\nef\n") << QByteArrayList{"ab\n", "cd\n", "ef\n"};
    QTest::newRow("last line without a break") << QByteArray("ab\r\ncd") << QByteArrayList{"ab\n", "cd"};
    // A CR is dropped only directly before an LF. Here it stays as text, in "CR CR LF" one of the
    // two stays, and a CR as the last byte stays too.
    QTest::newRow("lone CR stays in the text") << QByteArray("a\rb\r\n") << QByteArrayList{"a\rb\n"};
    QTest::newRow("CR CR LF") << QByteArray("a\r\r\n") << QByteArrayList{"a\r\n"};
    QTest::newRow("CR at the very end") << QByteArray("ab\r") << QByteArrayList{"ab\r"};
    // The longest line that fits one record with its break: 78 bytes and the LF make 79.
    QTest::newRow("78 characters") << xs(78) + "\r\n" << QByteArrayList{xs(78) + "\n"};
    // The text fills the record to 79 bytes, so its LF no longer fits and becomes a record of its
    // own. On screen this gives an extra empty row.
    QTest::newRow("79 characters, then its break alone") << xs(79) + "\r\nz\r\n" << QByteArrayList{xs(79), "\n", "z\n"};
    QTest::newRow("80 characters") << xs(80) + "\r\n" << QByteArrayList{xs(79), "x\n"};
    // 100 bytes are cut into 79 and 21, and the break goes with the second piece.
    QTest::newRow("100 characters") << xs(100) + "\r\n" << QByteArrayList{xs(79), xs(21) + "\n"};
    // 158 is exactly twice 79. With no break to store, no empty third record may follow.
    QTest::newRow("158 characters, no break at the end") << xs(158) << QByteArrayList{xs(79), xs(79)};
    // The literal is written in two parts because a hex escape takes in every hex digit after it:
    // the "e" and "f" would otherwise become part of \x1A. The text before the Ctrl+Z is kept as a
    // record without a break.
    QTest::newRow("Ctrl+Z in the middle of a line") << QByteArray("ab\r\ncd\x1A"
                                                                  "ef\r\ngh\r\n")
                                                    << QByteArrayList{"ab\n", "cd"};
    QTest::newRow("Ctrl+Z after the last break") << QByteArray("ab\r\n\x1A\r\nhidden\r\n") << QByteArrayList{"ab\n"};
    // The LF lies beyond the end of the text, so the CR has no partner and is kept.
    QTest::newRow("Ctrl+Z between CR and LF") << QByteArray("ab\r\x1A\n") << QByteArrayList{"ab\r"};
    // Nothing comes before the end mark, so there is no record at all, not one empty record.
    QTest::newRow("Ctrl+Z first") << QByteArray("\x1A"
                                                "ab\r\n")
                                  << QByteArrayList{};
    QTest::newRow("empty lines") << QByteArray("a\r\n\r\n\r\nb\r\n") << QByteArrayList{"a\n", "\n", "\n", "b\n"};
    QTest::newRow("only line breaks") << QByteArray("\n\r\n") << QByteArrayList{"\n", "\n"};
    QTest::newRow("empty file") << QByteArray() << QByteArrayList{};
    QTest::newRow("OEM bytes pass unchanged")
        << QByteArray("\xC9\xCD\xBB\r\n\xB0\xB1\xB2\xDB\r\n") << QByteArrayList{"\xC9\xCD\xBB\n", "\xB0\xB1\xB2\xDB\n"};
    // Both sizes are given because a QByteArray built from a bare literal would stop at the zero
    // byte. The input is 5 bytes long; the record has 4, as CR LF shrinks to LF.
    QTest::newRow("zero byte is kept in the record")
        << QByteArray("a\0b\r\n", 5) << QByteArrayList{QByteArray("a\0b\n", 4)};
}

void TestReader::pieces()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArrayList, records);

    const LineTable table = readLineTable(bytes);
    QCOMPARE(recordsOf(table), records);
    // For an input without records this expects -1, the value the scroller takes as "nothing to
    // show".
    QCOMPARE(table.lastIndex(), records.size() - 1);
    QVERIFY(!table.truncated);
    // Checks the length against the reader's own constant, while the rows above spell out 79, so
    // the two must agree.
    for (const QByteArray& r : table.records)
        QVERIFY2(r.size() <= LineTable::kPieceLength, r.constData());
}

// 750 numbered lines, each short enough for one record, so that line number and record index are
// the same. Indexes 199 and 200 are looked at because they lie on either side of the two-hundredth
// record.
void TestReader::moreThanTwoHundredLines()
{
    QByteArray bytes;
    for (int i = 0; i < 750; ++i)
        bytes += "line " + QByteArray::number(i) + "\r\n";

    const LineTable table = readLineTable(bytes);
    QCOMPARE(table.size(), 750);
    QCOMPARE(table.lastIndex(), 749);
    QVERIFY(!table.truncated);
    QCOMPARE(table.records[199], QByteArray("line 199\n"));
    QCOMPARE(table.records[200], QByteArray("line 200\n"));
    QCOMPARE(table.records[749], QByteArray("line 749\n"));
}

// The limit counts records, not lines, and truncated tells whether any text was left over once the
// table was full.
void TestReader::limit_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("truncated");
    QTest::addColumn<QByteArray>("lastRecord");

    // The table is full but nothing follows the last break, so this is not a truncation.
    QTest::newRow("exactly the limit") << QByteArray("a\nb\nc\n") << 3 << 3 << false << QByteArray("c\n");
    QTest::newRow("one line more") << QByteArray("a\nb\nc\nd\n") << 3 << 3 << true << QByteArray("c\n");
    // 398 bytes of text need six records: five of 79 bytes, then the last 3 with the break. Four
    // are kept, so the last one kept is a full piece without a break.
    QTest::newRow("a long line fills the table") << xs(79 * 5 + 3) + "\n" << 4 << 4 << true << xs(79);
    QTest::newRow("partial last line beyond the limit") << QByteArray("a\nb\nc") << 2 << 2 << true << QByteArray("b\n");
    // With a limit of 0 there is no last record. The empty value only fills the column and is not
    // compared.
    QTest::newRow("no room at all") << QByteArray("a\n") << 0 << 0 << true << QByteArray();
}

void TestReader::limit()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, max);
    QFETCH(int, stored);
    QFETCH(bool, truncated);
    QFETCH(QByteArray, lastRecord);

    const LineTable table = readLineTable(bytes, max);
    QCOMPARE(table.size(), stored);
    QCOMPARE(table.truncated, truncated);
    // back() must not be called on an empty container, which is what the row with limit 0 gives.
    if (stored > 0)
        QCOMPARE(table.records.back(), lastRecord);
}

// Without a limit of its own the reader keeps 100,000 records and no more.
void TestReader::defaultLimit()
{
    QByteArray bytes;
    // Five lines more than the limit, so that truncated has to be set. The expected size below is
    // written as a number, so a changed constant shows up as a failure here.
    for (int i = 0; i < LineTable::kDefaultMaxRecords + 5; ++i)
        bytes += "a\r\n";
    const LineTable table = readLineTable(bytes);
    QCOMPARE(table.size(), 100000);
    QVERIFY(table.truncated);
    QCOMPARE(table.records.back(), QByteArray("a\n"));
}

// A CR LF pair split over two reads of the file is still one line break.
void TestReader::lineBreakAcrossReadChunks()
{
    // Offsets of the CR, counted from 0. With reads of 16,384 bytes, 16383 makes it the last byte
    // of the first read and the LF the first of the second; 32767 does the same one read later,
    // and 16384 puts the whole pair just behind the border.
    for (int crAt : {16383, 16384, 32767}) {
        QByteArray bytes;
        while (bytes.size() < crAt) {
            const int room = crAt - int(bytes.size());
            // Fills up with 50-byte lines, then with a rest that has no break, so that the CR
            // lands exactly at crAt. For 16383 that is 327 lines, or 16,350 bytes, and 33 more.
            // The filler has no CR, so one found in a record must come from the tested pair.
            bytes += room > 50 ? xs(49) + "\n" : xs(room);
        }
        bytes += "\r\nend\r\n";
        const LineTable table = readLineTable(bytes);
        for (const QByteArray& r : table.records)
            QVERIFY2(!r.contains('\r'), qPrintable(QStringLiteral("CR at %1").arg(crAt)));
        // Had the pair not been taken as a break, "end" would be stuck to the filler before it.
        QCOMPARE(table.records.back(), QByteArray("end\n"));
    }
}

// Here the text to draw is tested, not the stored record: the LF is gone, a zero byte ends the
// text, and an index outside the table gives an empty text.
void TestReader::rowText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("break removed") << QByteArray("abc\r\n") << 0 << QByteArray("abc");
    QTest::newRow("79 characters drawn whole") << xs(79) + "\r\n" << 0 << xs(79);
    QTest::newRow("break read alone is an empty row") << xs(79) + "\r\n" << 1 << QByteArray();
    QTest::newRow("rest of a 100-character line") << xs(100) + "\r\n" << 1 << xs(21);
    QTest::newRow("empty line") << QByteArray("\r\n") << 0 << QByteArray();
    // The record itself keeps the bytes after the zero; only the drawn text stops there. The size
    // 7 keeps the literal from being cut at the same place.
    QTest::newRow("text ends at a zero byte") << QByteArray("ab\0cd\r\n", 7) << 0 << QByteArray("ab");
    QTest::newRow("lone CR is shown") << QByteArray("a\r\r\n") << 0 << QByteArray("a\r");
    QTest::newRow("index past the end") << QByteArray("a\r\n") << 1 << QByteArray();
    // -1 is also the scroller's index before its first tick, so it has to be accepted.
    QTest::newRow("index before the start") << QByteArray("a\r\n") << -1 << QByteArray();
}

void TestReader::rowText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, index);
    QFETCH(QByteArray, text);
    QCOMPARE(readLineTable(bytes).rowText(index), text);
}

void TestReader::files()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    // Has to come before the file is written: the same path must give no value now and a table
    // afterwards.
    QVERIFY(!readInfoFile(dir.filePath("brisel.nfo")).has_value());
    QVERIFY(!readInfoFile(dir.path()).has_value()); // a folder is no file

    QFile file(dir.filePath("brisel.nfo"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("one\r\ntwo\r\n\x1Athree\r\n");
    // Closing writes out the buffered bytes. Without it readInfoFile might find the file still
    // empty.
    file.close();
    const auto table = readInfoFile(file.fileName());
    // QVERIFY leaves the function when it fails, so the table is dereferenced below only if there
    // is one.
    QVERIFY(table.has_value());
    // The extra parentheses keep the commas of the braced list from being read as further macro
    // arguments.
    QCOMPARE(recordsOf(*table), (QByteArrayList{"one\n", "two\n"}));

    // A file that exists but is empty gives a table without records. This differs from a file that
    // can't be read, which gives no table.
    QFile empty(dir.filePath("empty.nfo"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    const auto none = readInfoFile(empty.fileName());
    QVERIFY(none.has_value());
    QVERIFY(none->isEmpty());
    QCOMPARE(none->lastIndex(), -1);
}

// The sample shipped with the program: whole lines with CR LF ends, box art in OEM bytes.
void TestReader::shippedSample()
{
    // The macro must expand to a string literal, as it is joined with the rest of the path at
    // compile time.
    QFile raw(QStringLiteral(QUARVEL_SOURCE_DIR "/infoscroll/brisel.nfo"));
    QVERIFY(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    QVERIFY(bytes.contains("\r\n"));
    // Equal counts mean that no LF stands without a CR before it.
    QCOMPARE(bytes.count("\r\n"), bytes.count('\n'));
    QVERIFY(!bytes.contains('\x1A'));
    // Two box corners and the full block as single bytes. They would be lost if the file were
    // saved again as UTF-8, where each takes three bytes.
    QVERIFY(bytes.contains('\xC9') && bytes.contains('\xBB') && bytes.contains('\xDB'));

    const LineTable table = readLineTable(bytes);
    QVERIFY(table.size() > 20);
    for (const QByteArray& r : table.records) {
        // A line too long for one record would leave a first piece without a break, so this also
        // shows that no line was cut.
        QVERIFY2(r.endsWith('\n'), r.constData());
        QVERIFY(r.size() < LineTable::kPieceLength);
    }
}

// The low bytes are expected as the pictures a screen shows, not as controls: 0x0D is a note here,
// though the reader takes it for part of a line break.
void TestReader::oemGlyphs_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("unicode");

    QTest::newRow("0xAD inverted exclamation") << 0xAD << 0x00A1;
    QTest::newRow("letter A") << 0x41 << 0x0041;
    QTest::newRow("tilde") << 0x7E << 0x007E;
    QTest::newRow("0x00 blank") << 0x00 << 0x0020;
    QTest::newRow("0x01 face") << 0x01 << 0x263A;
    QTest::newRow("0x0D note") << 0x0D << 0x266A;
    QTest::newRow("0x1A arrow") << 0x1A << 0x2192;
    QTest::newRow("0x7F house") << 0x7F << 0x2302;
    QTest::newRow("0x80 C cedilla") << 0x80 << 0x00C7;
    QTest::newRow("0xB0 light shade") << 0xB0 << 0x2591;
    QTest::newRow("0xB1 medium shade") << 0xB1 << 0x2592;
    QTest::newRow("0xB2 dark shade") << 0xB2 << 0x2593;
    QTest::newRow("0xB3 vertical") << 0xB3 << 0x2502;
    QTest::newRow("0xBA double vertical") << 0xBA << 0x2551;
    QTest::newRow("0xBB double down left") << 0xBB << 0x2557;
    QTest::newRow("0xC4 horizontal") << 0xC4 << 0x2500;
    QTest::newRow("0xC5 cross") << 0xC5 << 0x253C;
    QTest::newRow("0xC9 double down right") << 0xC9 << 0x2554;
    QTest::newRow("0xCD double horizontal") << 0xCD << 0x2550;
    QTest::newRow("0xDA down right") << 0xDA << 0x250C;
    QTest::newRow("0xDB full block") << 0xDB << 0x2588;
    QTest::newRow("0xDC lower half") << 0xDC << 0x2584;
    QTest::newRow("0xDD left half") << 0xDD << 0x258C;
    QTest::newRow("0xDE right half") << 0xDE << 0x2590;
    QTest::newRow("0xDF upper half") << 0xDF << 0x2580;
    QTest::newRow("0xE1 sharp s") << 0xE1 << 0x00DF;
    QTest::newRow("0xFE square") << 0xFE << 0x25A0;
    QTest::newRow("0xFF no-break space") << 0xFF << 0x00A0;
}

void TestReader::oemGlyphs()
{
    QFETCH(int, byte);
    QFETCH(int, unicode);
    QCOMPARE(int(oemGlyph(static_cast<unsigned char>(byte)).unicode()), unicode);
}

// The upper half against the system's own code page 437, where it has one.
void TestReader::oemAgreesWithSystemCodec()
{
    // Which names are known depends on the Qt build and the system's converters, so a second name
    // is tried before the test is skipped.
    QStringDecoder system("IBM437");
    if (!system.isValid())
        system = QStringDecoder("CP437");
    if (!system.isValid())
        QSKIP("No code page 437 converter on this system");

    QByteArray upper;
    // 0x7F and the bytes below 0x20 are left out: a converter commonly gives control characters
    // for them, where the table has pictures. That leaves 223 bytes to compare.
    for (int b = 0x20; b <= 0xFF; ++b)
        if (b != 0x7F)
            upper.append(char(b));
    const QString expected = system.decode(upper);
    const QString ours = oemToUnicode(upper);
    // The loop below uses one index for both strings and for the bytes, so the lengths must match
    // first.
    QCOMPARE(ours.size(), expected.size());
    for (qsizetype i = 0; i < ours.size(); ++i) {
        // 0xE6 is the micro sign in Unicode's own table, the Greek mu in some converters.
        if (uchar(upper[i]) == 0xE6 && expected[i] == QChar(0x03BC))
            continue;
        QVERIFY2(ours[i] == expected[i],
                 qPrintable(QStringLiteral("byte 0x%1: ours U+%2, system U+%3")
                                .arg(uchar(upper[i]), 2, 16, QLatin1Char('0'))
                                .arg(ours[i].unicode(), 4, 16, QLatin1Char('0'))
                                .arg(expected[i].unicode(), 4, 16, QLatin1Char('0'))));
    }

    // Every byte has a glyph of its own but the two blanks.
    QSet<QChar> seen;
    // Starts at 1 because 0x00 shares the plain space with 0x20. 0xFF counts as different, being a
    // no-break space, so 255 bytes must give 255 characters.
    for (int b = 1; b <= 0xFF; ++b)
        seen.insert(oemGlyph(static_cast<unsigned char>(b)));
    QCOMPARE(seen.size(), 255);
}

// A main with a QCoreApplication, which is enough without windows. The .moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestReader)
#include "tst_reader.moc"
