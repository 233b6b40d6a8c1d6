// SPDX-License-Identifier: MIT
// Reads every file of the shared corpus and compares tables, columns and values, in stored order,
// with NAME.expected.jsonl, the dump an independent reader made of the same file.
#include "jet/CivilDate.h"
#include "jet/JetTestUtil.h"
#include "support/CorpusComplex.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>

using namespace jet;

namespace {

// The spellings must match the "type" strings of the dump's columns, since files() compares the
// two as text. A value outside the listed enumerators falls through to "?", which then shows up as
// a mismatch there.
const char* typeName(ColumnType t)
{
    switch (t) {
    case ColumnType::Boolean: return "BOOLEAN";
    case ColumnType::Byte: return "BYTE";
    case ColumnType::Int: return "INT";
    case ColumnType::Long: return "LONG";
    case ColumnType::Money: return "MONEY";
    case ColumnType::Float: return "FLOAT";
    case ColumnType::Double: return "DOUBLE";
    case ColumnType::DateTime: return "SHORT_DATE_TIME";
    case ColumnType::Binary: return "BINARY";
    case ColumnType::Text: return "TEXT";
    case ColumnType::Ole: return "OLE";
    case ColumnType::Memo: return "MEMO";
    case ColumnType::Guid: return "GUID";
    case ColumnType::Numeric: return "NUMERIC";
    case ColumnType::Complex: return "COMPLEX_TYPE";
    case ColumnType::BigInt: return "BIG_INT";
    case ColumnType::ExtDateTime: return "EXT_DATE_TIME";
    }
    return "?";
}

// An ISO local date-time "YYYY-MM-DDTHH:MM[:SS[.fraction]]" as a Date/Time Extended value's
// 100 ns units since 0001-01-01; -1 when it is none.
int64_t extTicksOf(const QString& s)
{
    // Seconds are optional, and a fraction can only follow seconds. Groups that take no part in
    // the match capture as empty text, which toInt() turns into 0, so "HH:MM" needs no case of its
    // own.
    static const QRegularExpression iso(
        QStringLiteral(R"(^(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d)(?::(\d\d)(?:\.(\d{1,9}))?)?$)"));
    const QRegularExpressionMatch m = iso.match(s);
    if (!m.hasMatch())
        return -1;
    const int64_t day =
        daysFromCivil(m.captured(1).toInt(), m.captured(2).toUInt(), m.captured(3).toUInt()) - kDay00010101;
    const int64_t secs = m.captured(4).toInt() * 3600 + m.captured(5).toInt() * 60 + m.captured(6).toInt();
    // Pads on the right, then cuts to seven digits, the number that 100 ns units need. ".5"
    // becomes 5000000, half a second; ".123456789" becomes 1234567, its last two digits dropped
    // rather than rounded; no fraction becomes 0.
    const QString frac = (m.captured(7) + QStringLiteral("0000000")).left(7);
    // For example, 0001-01-01T00:00:01.5 gives 0 days + 1 * 10000000 + 5000000 = 15000000. A full
    // day of seconds times 10000000 exceeds 32 bits, so secs has to be 64 bits wide.
    return day * kExtTicksPerDay + secs * 10000000 + frac.toLongLong();
}

// Compares one value with its expected JSON form; returns an empty string when they agree.
QString compare(const Column& c, const Value& v, const QJsonValue& e)
{
    // Gives the value as text for the mismatch message. For Text, Binary and Items it is also the
    // text that gets compared, so a change of format in those cases changes what passes.
    auto got = [&]() -> QString {
        switch (v.kind) {
        case Value::Kind::Null: return "null";
        case Value::Kind::Bool: return v.b ? "true" : "false";
        case Value::Kind::Int: return QString::number(v.i);
        // Nine significant digits tell any two floats apart, and 17 any two doubles, so a message
        // never shows the same text for two different finite numbers.
        case Value::Kind::Float: return QString::number(double(v.f), 'g', 9);
        case Value::Kind::Double: return QString::number(v.d, 'g', 17);
        case Value::Kind::Money: return QString::fromStdString(jettest::money(v.i));
        case Value::Kind::Decimal: return QString::fromStdString(decimalToString(v));
        case Value::Kind::Date: return QString::fromStdString(jettest::isoDate(v.d));
        case Value::Kind::Binary: return QString::fromStdString(jettest::hex(v.bytes));
        case Value::Kind::Guid: return QString::fromStdString(jettest::hex(v.bytes));
        case Value::Kind::ExtDate: {
            char buf[48];
            return QString::fromLatin1(buf, qsizetype(formatExtDate(v.i, buf)));
        }
        case Value::Kind::Text: return QString::fromUtf8(v.bytes.data(), qsizetype(v.bytes.size()));
        case Value::Kind::Items: {
            // The items' texts, joined as the viewer shows them.
            QStringList texts;
            // An Items value must carry its list: the pointer is dereferenced without a check.
            for (const Value& item : *v.items)
                texts << QString::fromUtf8(item.bytes.data(), qsizetype(item.bytes.size()));
            return texts.join(QStringLiteral("; "));
        }
        }
        return "?";
    };
    // Built for every value, even one that agrees. The expected value is wrapped in an array
    // because a QJsonDocument holds only an array or an object, so it prints as ["12"]. All three
    // texts go into one arg() call, so a "%1" inside a name or value is not replaced.
    const QString mismatch =
        QString("column %1: expected %2, got %3")
            .arg(QString::fromStdString(c.name), QJsonDocument(QJsonArray{e}).toJson(QJsonDocument::Compact), got());
    if (e.isNull())
        return v.kind == Value::Kind::Null ? QString() : mismatch;
    // Booleans are settled before toString(), which gives empty text for anything but a JSON
    // string. Numbers are therefore expected as strings in the dump.
    if (e.isBool())
        return v.kind == Value::Kind::Bool && v.b == e.toBool() ? QString() : mismatch;
    const QString s = e.toString();
    bool ok = true;
    switch (v.kind) {
    // JSON null and booleans have returned by now, so a Null or Bool value cannot agree with what
    // is left.
    case Value::Kind::Null:
    case Value::Kind::Bool: ok = false; break;
    // The second test rejects text that is not the plain decimal form. Without it, "" or "abc"
    // would parse as 0 and agree with a stored 0.
    case Value::Kind::Int: ok = s.toLongLong() == v.i && s == QString::number(s.toLongLong()); break;
    // The expected number is narrowed to float before the exact comparison: 0.1 as a double
    // differs from 0.1 as a float, though both stand for the same stored value.
    case Value::Kind::Float: ok = float(s.toDouble()) == v.f; break;
    case Value::Kind::Double: ok = s.toDouble() == v.d; break;
    case Value::Kind::Money:
        ok = jettest::trimDecimal(s.toStdString()) == jettest::trimDecimal(jettest::money(v.i));
        break;
    case Value::Kind::Decimal:
        ok = jettest::trimDecimal(s.toStdString()) == jettest::trimDecimal(decimalToString(v));
        break;
    // Sixteen characters are "YYYY-MM-DDTHH:MM", so "2001-02-03T04:05" gains ":00". Longer text is
    // cut to 19 characters, which drops a fraction: "2001-02-03T04:05:06.789" is compared as
    // "2001-02-03T04:05:06".
    case Value::Kind::Date: {
        // ISO local date-time; the seconds are left out when zero.
        QString want = s.length() == 16 ? s + ":00" : s.left(19);
        ok = want == QString::fromStdString(jettest::isoDate(v.d));
        break;
    }
    case Value::Kind::ExtDate: ok = extTicksOf(s) == v.i; break; // to the 100 ns
    case Value::Kind::Guid: {
        QString g = s;
        g.remove('{').remove('}').remove('-');
        // Stored as a little-endian Windows GUID: the first three groups are byte-swapped.
        std::string b(v.bytes);
        std::string canon;
        // Byte k of the canonical form is stored byte order[k]: stored 33 22 11 00 55 44 77 66
        // becomes 00112233 4455 6677, and the last eight bytes keep their places. The value must
        // hold 16 bytes, as the loop does not check.
        const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
        for (int i : order)
            canon += b[size_t(i)];
        // mid(2) drops the two characters that hex() puts before the digits. Only the expected
        // side is lowered, so hex() has to give lower-case digits.
        ok = g.toLower() == QString::fromStdString(jettest::hex(canon)).mid(2);
        break;
    }
    case Value::Kind::Text: {
        // The independent reader shows a character it could not decode as U+FFFD; any one
        // non-ASCII character of ours stands in that place.
        const QList<uint> want = s.toUcs4(), have = got().toUcs4();
        // Both sides are code points, not UTF-16 units, so a character outside the basic plane
        // counts once and can match a single U+FFFD. The sizes are compared first because the loop
        // indexes both lists with the same i.
        ok = want.size() == have.size();
        for (qsizetype i = 0; ok && i < want.size(); ++i)
            ok = want[i] == have[i] || (want[i] == 0xFFFD && have[i] >= 0x80);
        break;
    }
    case Value::Kind::Binary:
    case Value::Kind::Items: ok = got() == s; break;
    }
    return ok ? QString() : mismatch;
}

} // namespace

// files_data() makes one test row for each corpus file that has a dump; files() then walks that
// dump line by line beside the open database.
class CorpusTest : public QObject {
    Q_OBJECT
private slots:
    void files_data();
    void files();
};

void CorpusTest::files_data()
{
    QTest::addColumn<QString>("path");
    QDir dir(QStringLiteral(QUARVEL_CORPUS_DIR));
    const QStringList names = dir.entryList({"*.mdb", "*.accdb"}, QDir::Files, QDir::Name);
    if (names.isEmpty())
        QSKIP("The corpus folder is absent.");
    // A database without a dump beside it is left out without a message.
    for (const QString& n : names)
        if (QFile::exists(dir.filePath(n + ".expected.jsonl")))
            QTest::newRow(qPrintable(n)) << dir.filePath(n);
}

// The dump's first line is an object listing the tables. After it, an object opens each table and
// the arrays that follow are its rows, in stored order. The variables declared before the loop
// hold the state of the table currently open.
void CorpusTest::files()
{
    QFETCH(QString, path);
    QFile f(path + ".expected.jsonl");
    QVERIFY(f.open(QIODevice::ReadOnly));
    QList<QJsonValue> lines;
    while (!f.atEnd()) {
        QByteArray line = f.readLine().trimmed();
        if (line.isEmpty())
            continue;
        QJsonParseError pe;
        QJsonDocument doc = QJsonDocument::fromJson(line, &pe);
        QVERIFY2(pe.error == QJsonParseError::NoError, qPrintable(pe.errorString()));
        lines.push_back(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()));
    }
    QVERIFY(!lines.isEmpty());

    std::shared_ptr<Database> db;
    try {
        db = Database::open(path.toStdString());
    } catch (const Error& e) {
        QFAIL(e.what());
    }

    // The local user tables, sorted without regard to case.
    QStringList tables, links;
    for (const CatalogEntry& e : db->catalog()) {
        if (e.type == "TABLE")
            tables << QString::fromStdString(e.name);
        else if (e.type == "LINK")
            links << QString::fromStdString(e.name);
    }
    std::sort(tables.begin(), tables.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QStringList expectedTables;
    for (const QJsonValue& t : lines[0].toObject()["tables"].toArray())
        expectedTables << t.toString();
    // The dump's list is not sorted here, so its order has to match as well as its names.
    QCOMPARE(tables, expectedTables);

    std::shared_ptr<Table> table;
    std::unique_ptr<RowReader> reader;
    uint32_t row = 0;
    std::vector<Value> values;
    QList<qsizetype> shown, histories; // positions in the dump's columns
    for (qsizetype li = 1; li < lines.size(); ++li) {
        if (lines[li].isObject()) {
            // A new header ends the table before it. Without this check, rows missing from the end
            // of that table's dump would go unnoticed.
            if (table)
                QCOMPARE(row, table->rowCount());
            QJsonObject h = lines[li].toObject();
            const QString name = h["table"].toString();
            // For a linked table only the name is checked. Resetting table makes a row line after
            // this header fail, and keeps the next header from checking the earlier table's row
            // count again.
            if (h["linked"].toBool()) {
                QVERIFY2(links.contains(name), qPrintable(name));
                table.reset();
                continue;
            }
            QVERIFY2(!h.contains("error") && !h.contains("rowsError"), "the independent reader failed here");
            try {
                table = db->table(name.toStdString());
            } catch (const Error& e) {
                QFAIL(e.what());
            }
            QCOMPARE(QString::fromStdString(table->name()), name);
            QCOMPARE(qint64(table->rowCount()), h["rowCount"].toInteger());
            QCOMPARE(QString::fromStdString(table->damage()), QString());
            // The dump lists the version history of an append-only memo among the columns; Access
            // keeps it out of sight, and so does the table: it is among the hidden columns.
            const QJsonArray cols = h["columns"].toArray();
            shown.clear();
            histories.clear();
            // Splits the dump's positions in two. With columns ID, VersionHistory_X and Note,
            // shown is {0, 2} and histories is {1}, so values[1] of a row is compared with
            // expected[2].
            for (qsizetype i = 0; i < cols.size(); ++i) {
                const QJsonObject col = cols[i].toObject();
                const bool history =
                    col["type"].toString() == "COMPLEX_TYPE" && col["name"].toString().startsWith("VersionHistory_");
                (history ? histories : shown) << i;
            }
            QCOMPARE(qsizetype(table->columns().size()), shown.size());
            for (qsizetype k = 0; k < shown.size(); ++k) {
                const Column& c = table->columns()[size_t(k)];
                QCOMPARE(QString::fromStdString(c.name), cols[shown[k]].toObject()["name"].toString());
                QCOMPARE(QString(typeName(c.type)), cols[shown[k]].toObject()["type"].toString());
            }
            QCOMPARE(qsizetype(table->hiddenColumns().size()), histories.size());
            for (qsizetype k = 0; k < histories.size(); ++k)
                QCOMPARE(QString::fromStdString(table->hiddenColumns()[size_t(k)].name),
                         cols[histories[k]].toObject()["name"].toString());
            reader = std::make_unique<RowReader>(table);
            row = 0;
            continue;
        }
        QVERIFY2(table, "a row without its table");
        QVERIFY2(row < table->rowCount(), "more rows expected than the table has");
        const QJsonArray expected = lines[li].toArray();
        try {
            reader->read(row, values);
        } catch (const Error& e) {
            QFAIL(e.what());
        }
        // Rows are read without the hidden columns. Equal counts also keep shown[i] within range
        // in the loop below.
        QCOMPARE(qsizetype(values.size()), shown.size());
        // A hidden column reads as the complex id that the dump gives.
        for (qsizetype k = 0; k < histories.size(); ++k) {
            Value id;
            reader->readComplexId(row, table->hiddenColumns()[size_t(k)], id);
            const QJsonValue want = expected[histories[k]];
            QCOMPARE(id.kind == Value::Kind::Null ? QJsonValue(QJsonValue::Null) : QJsonValue(QString::number(id.i)),
                     want);
        }
        for (qsizetype i = 0; i < qsizetype(values.size()); ++i) {
            const Column& c = table->columns()[size_t(i)];
            // A complex column shows its items, not the id that the dump gives.
            QJsonValue want = expected[shown[i]];
            // want is replaced by the expected items, looked up by file name, column name and row
            // number counted from 1. A cell without an entry fails the test instead of being
            // compared with the id.
            if (c.type == ColumnType::Complex)
                QVERIFY2(
                    corpus::complexCell(QFileInfo(path).fileName(), QString::fromStdString(c.name), int(row + 1), want),
                    qPrintable("no expected items for complex column " + QString::fromStdString(c.name)));
            const QString m = compare(c, values[size_t(i)], want);
            QVERIFY2(
                m.isEmpty(),
                qPrintable(QString("%1 row %2 %3").arg(QString::fromStdString(table->name())).arg(row + 1).arg(m)));
            // Reading one column alone gives the same value.
            Value one;
            reader->read(row, size_t(i), one);
            QVERIFY2(compare(c, one, want).isEmpty(), "single-column read differs");
        }
        ++row;
    }
    // No header follows the last table, so its row count is checked here. After a linked table
    // there is nothing to check.
    if (table)
        QCOMPARE(row, table->rowCount());
}

QTEST_GUILESS_MAIN(CorpusTest)
#include "tst_corpus.moc"
