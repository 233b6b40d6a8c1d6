// SPDX-License-Identifier: MIT
// The export's fast path: numbers rounded from their shortest digits against an exact rounding, the
// raw writers against the appending ones and their room, and whole tables written on worker threads
// against a row-by-row loop (order, progress steps, a row that cannot be read, a failing sink).
#include "export/LocaleCsvSink.h"
#include "export/LocaleCsvWriter.h"
#include "export/JsonSink.h"
#include "export/JsonWriter.h"
#include "export/RowPipeline.h"
#include "text/LocaleText.h"

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <sched.h>
#include <stdexcept>
#include <thread>

namespace {

using K = jet::Value::Kind;

jet::Value number(K kind, double x)
{
    jet::Value v;
    v.kind = kind;
    v.d = x;
    v.f = float(x);
    return v;
}

// x rounded to sig significant digits by the C library (exact), read back; and the writer's text of
// x read back. Two decimals of at most 15 (or 7) digits that read back alike are the same decimal.
double exactRounding(double x, int sig)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", sig - 1, x);
    return std::strtod(buf, nullptr);
}

double written(const ado::ValueFormat& fmt, const jet::Value& v) { return std::strtod(fmt.text(v).c_str(), nullptr); }

// Rows of every kind the export writes, with fields that need quotes and Nulls among them.
std::vector<ado::FieldInfo> mixedFields()
{
    std::vector<ado::FieldInfo> f(9);
    const char* names[] = {"ID", "Name", "When", "Price", "Amount", "Ok", "Ratio", "Blob", "Exact"};
    for (size_t i = 0; i < f.size(); ++i)
        f[i].name = names[i];
    return f;
}

std::vector<jet::Value> mixedRow(uint32_t r, std::string& textStore, std::string& blobStore, size_t padTo = 0)
{
    std::vector<jet::Value> row(9);
    row[0].kind = K::Int;
    row[0].i = int64_t(r) * 7 - 1000;
    switch (r % 5) {
    case 0: textStore = "plain " + std::to_string(r); break;
    case 1: textStore = "comma, " + std::to_string(r); break;
    case 2: textStore = "say \"" + std::to_string(r) + "\" twice, eight-byte steps"; break;
    case 3: textStore = "Zürich\r\nline " + std::to_string(r); break;
    default: textStore.clear(); break;
    }
    if (textStore.size() < padTo)
        textStore.append(padTo - textStore.size(), 'x');
    row[1].kind = r % 11 == 0 ? K::Null : K::Text;
    row[1].bytes = row[1].kind == K::Text ? std::string_view(textStore) : std::string_view();
    row[2].kind = K::Date;
    row[2].d = -700 + double(r / 3) + (r % 4) * 0.25 + (r % 7 == 0 ? 0.000011574 : 0.0); // days repeat
    row[3].kind = K::Double;
    row[3].d = r % 13 == 0 ? 1.0 / double(r + 3) : double(r % 100000) / 100.0 - 250.0;
    row[4].kind = K::Money;
    row[4].i = int64_t(r) * 12345 - 500000000;
    row[5].kind = K::Bool;
    row[5].b = r % 2 == 0;
    row[6].kind = r % 17 == 0 ? K::Null : K::Float;
    row[6].f = float(r) / 7.0f;
    blobStore.assign(size_t(r % 5), char(r & 0xFF));
    row[7].kind = K::Binary;
    row[7].bytes = blobStore;
    row[8].kind = K::Decimal;
    row[8].dec.negative = r % 3 == 0;
    row[8].dec.scale = uint8_t(r % 6);
    row[8].dec.words[0] = r * 2654435761u;
    return row;
}

// Rows made on demand (mixed kinds, or one whole number), so that big tables cost no memory; reading
// the row `bad`, when set, fails as a damaged row does.
class GeneratedRows : public ado::RowSource {
public:
    GeneratedRows(uint32_t n, bool mixed, int64_t bad = -1, size_t textBytes = 0)
        : count(n), badRow(bad), cols(mixed ? mixedFields() : std::vector<ado::FieldInfo>(1)), isMixed(mixed),
          padTo(textBytes)
    {
    }
    const std::vector<ado::FieldInfo>& fields() const override { return cols; }
    uint32_t rowCount() override { return count; }
    std::unique_ptr<ado::RowAccess> newAccess() override
    {
        class Access : public ado::RowAccess {
        public:
            explicit Access(const GeneratedRows& r) : rows(r) {}
            void read(uint32_t row, std::vector<jet::Value>& out) override
            {
                if (row >= rows.count)
                    throw std::out_of_range("no such row");
                if (rows.readCount)
                    rows.readCount->fetch_add(1, std::memory_order_relaxed);
                if (int64_t(row) == rows.outOfMemoryAt && std::this_thread::get_id() != rows.mainThread &&
                    !rows.outOfMemoryDone.exchange(true))
                    throw std::bad_alloc();
                if (int64_t(row) == rows.badRow)
                    jet::err::raise(jet::err::Fail, "row " + std::to_string(row + 1) + " is damaged");
                if (rows.isMixed) {
                    out = mixedRow(row, text, blob, rows.padTo);
                    return;
                }
                out.resize(1);
                out[0].kind = K::Int;
                out[0].i = row;
            }
            void read(uint32_t row, size_t column, jet::Value& out) override
            {
                std::vector<jet::Value> all;
                read(row, all);
                out = all.at(column);
            }

        private:
            const GeneratedRows& rows;
            std::string text, blob;
        };
        return std::make_unique<Access>(*this);
    }

    // Counts the rows read; reading row outOfMemoryAt on a thread other than this one fails once
    // for want of memory.
    std::atomic<uint64_t>* readCount = nullptr;
    int64_t outOfMemoryAt = -1;
    std::thread::id mainThread = std::this_thread::get_id();
    mutable std::atomic<bool> outOfMemoryDone{false};

private:
    uint32_t count;
    int64_t badRow;
    std::vector<ado::FieldInfo> cols;
    bool isMixed;
    size_t padTo;
};

ado::Recordset generated(uint32_t n, bool mixed, int64_t bad = -1, size_t textBytes = 0)
{
    return ado::Recordset::fromSource(std::make_shared<GeneratedRows>(n, mixed, bad, textBytes));
}

// Length and FNV-1a hash of a text handed over in parts.
struct Digest {
    uint64_t size = 0, hash = 1469598103934665603ull;
    void add(std::string_view s)
    {
        size += s.size();
        for (unsigned char c : s)
            hash = (hash ^ c) * 1099511628211ull;
    }
    bool operator==(const Digest&) const = default;
};

// The text a plain loop over the rows writes.
std::string rowByRow(const ado::Recordset& rs, const ado::LocaleCsvWriter& csv, uint32_t upTo)
{
    std::string out;
    auto access = rs.rowAccess();
    std::vector<jet::Value> row;
    for (uint32_t r = 0; r < upTo; ++r) {
        access->read(r, row);
        csv.appendRow(out, row);
    }
    return out;
}

// The rows of rs as CSV lines through the pipeline, their text to out.
void csvRows(const ado::Recordset& rs, const ado::LocaleCsvWriter& csv,
             const std::function<void(std::string_view)>& out, unsigned threads, const ado::RowProgress& progress = {})
{
    ado::LocaleCsvSink sink(csv.format(), out);
    ado::writeRows(rs, sink, threads, progress);
}

} // namespace

class CsvExportTest : public QObject {
    Q_OBJECT
private slots:
    void doubleCases_data();
    void doubleCases();
    void roundingMatchesExact();
    void rawWriters_data();
    void rawWriters();
    void wholeTable_data();
    void wholeTable();
    void progressSteps_data();
    void progressSteps();
    void damagedRow_data();
    void damagedRow();
    void failingSink();
    void longValues_data();
    void longValues();
    void textInFlight();
    void workerOutOfMemory_data();
    void workerOutOfMemory();
    void tableHead_data();
    void tableHead();
    void copiedRows_data();
    void copiedRows();
    void workersPerUsableCore_data();
    void workersPerUsableCore();
};

void CsvExportTest::doubleCases_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("expected");
    // Values where the shortest digits and the 15-digit rounding part ways, or nearly do.
    QTest::newRow("price") << 4357.86 << "4357.86";
    QTest::newRow("negative price") << -0.05 << "-0.05";
    QTest::newRow("four decimals below 1E11") << 99999999999.9999 << "99999999999.9999";
    QTest::newRow("at 1E11") << 1e11 << "100000000000";
    QTest::newRow("sixteenth digit 5, exact value below") << 0.1234567890123455 << "0.123456789012345";
    QTest::newRow("sixteenth digit 5, exact value above") << 0.1710549243647405 << "0.171054924364741";
    QTest::newRow("seventeen digits") << 0.30000000000000004 << "0.3";
    QTest::newRow("nines carry") << 0.99999999999999994 << "1";
    QTest::newRow("nines carry to exponent") << 999999999999999.94 << "1E+15";
    QTest::newRow("power of two") << 1152921504606846976.0 << "1.15292150460685E+18";
    QTest::newRow("power of two, small") << std::ldexp(1.0, -60) << "8.67361737988404E-19";
    QTest::newRow("subnormal") << 1.7150620675830284e-311 << "1.71506206758303E-311";
    QTest::newRow("smallest subnormal") << 5e-324 << "4.94065645841247E-324";
    QTest::newRow("largest") << 1.7976931348623157e308 << "1.79769313486232E+308";
    QTest::newRow("just below 1E-5") << 9.99999999999999e-6 << "9.99999999999999E-06";
}

void CsvExportTest::doubleCases()
{
    QFETCH(double, x);
    QFETCH(QString, expected);
    const ado::ValueFormat fmt{QLocale::c()};
    QCOMPARE(QString::fromStdString(fmt.text(number(K::Double, x))), expected);
    // The same digits with another decimal sign.
    const ado::ValueFormat de{QLocale(QLocale::German, QLocale::Germany)};
    QCOMPARE(QString::fromStdString(de.text(number(K::Double, x))), QString(expected).replace(u'.', u','));
}

void CsvExportTest::roundingMatchesExact()
{
    const ado::ValueFormat fmt{QLocale::c()};
    std::mt19937_64 rng(20240601);
    int bad = 0;
    auto check = [&](double x) {
        if (!std::isfinite(x))
            return;
        const double got = written(fmt, number(K::Double, x)), want = exactRounding(x, 15);
        if (got != want && bad++ < 5)
            qWarning("Double %.17g: written %s", x, fmt.text(number(K::Double, x)).c_str());
        const float f = float(x);
        if (std::isfinite(f)) {
            const double gotF = written(fmt, number(K::Float, f)), wantF = exactRounding(double(f), 7);
            if (gotF != wantF && bad++ < 5)
                qWarning("Single %.9g: written %s", double(f), fmt.text(number(K::Float, f)).c_str());
        }
    };
    for (int i = 0; i < 200000; ++i) {
        uint64_t bits = rng();
        double x;
        std::memcpy(&x, &bits, sizeof x);
        check(x);                                                                     // any bit pattern
        check(double(int64_t(rng() % 2000000000000ull) - 1000000000000ll) / 10000.0); // four decimals
        check(double(int64_t(rng() % 100000000000000000ull)) * std::pow(10.0, int(rng() % 40) - 30));
        // Fifteen digits and a 5, and its neighbours: the ties of the shortest digits.
        const double tie = (double(rng() % 100000000000000ull) * 10 + 5) * std::pow(10.0, int(rng() % 30) - 20);
        check(tie);
        check(std::nextafter(tie, 0.0));
        check(std::nextafter(tie, 1e300));
        check(std::ldexp(1.0, int(rng() % 2100) - 1074)); // powers of two
    }
    QCOMPARE(bad, 0);
}

void CsvExportTest::rawWriters_data()
{
    QTest::addColumn<QString>("locale");
    for (const char* l : {"C", "en_US", "de_DE", "fr_FR", "ja_JP", "ko_KR", "fa_IR", "ar_EG", "bg_BG", "zh_CN", "ru_RU",
                          "pt_BR", "fi_FI", "vi_VN"})
        QTest::newRow(l) << QString::fromLatin1(l);
}

void CsvExportTest::rawWriters()
{
    // writeValue gives appendValue's field and stays inside fieldRoom; writeRow inside rowRoom.
    QFETCH(QString, locale);
    const ado::ValueFormat fmt{QLocale(locale)};
    const ado::LocaleCsvWriter csv(fmt);
    std::vector<jet::Value> values;
    std::vector<std::string> store;
    store.reserve(16);
    auto add = [&](jet::Value v) { values.push_back(v); };
    for (int m = 0; m < 12; ++m) // each month and weekday, morning and afternoon, and the time alone
        for (double t : {0.0, 0.3, 0.8})
            add(number(K::Date, 27293 + m * 31 + m % 7 + t));
    for (double x : {0.0, 0.25, 0.75, -0.5, -657434.0, 2958465.999988, 1e300})
        add(number(K::Date, x));
    for (double x : {-1.234567890123456e-300, -123456789012345.6, 1.5, 1e-5, 0.1 + 0.2})
        add(number(K::Double, x)), add(number(K::Float, x));
    // Date/Time Extended: midnight, the day 0, the last 100 ns of 9999, year 1, at 1 and 7 digits.
    for (int64_t ticks : {int64_t(693594) * jet::kExtTicksPerDay, int64_t(693593) * jet::kExtTicksPerDay + 123,
                          (jet::kExtLastDay + 1) * jet::kExtTicksPerDay - 1, int64_t(5)})
        for (uint8_t digits : {1, 7}) {
            jet::Value x;
            x.kind = K::ExtDate;
            x.i = ticks;
            x.dec.scale = digits;
            add(x);
        }
    jet::Value money;
    money.kind = K::Money;
    money.i = std::numeric_limits<int64_t>::min();
    add(money);
    jet::Value dec;
    dec.kind = K::Decimal;
    dec.dec = {true, 255, 28, {4294967295u, 4294967295u, 4294967295u}};
    add(dec);
    dec.dec.scale = 28;
    add(dec);
    // Short values, and long ones that ask for room of their own within a row.
    const std::string longText = std::string(3000, 'x') + ",\"" + std::string(100, 'y');
    for (const std::string& s :
         {std::string(), std::string("a,b"), std::string("\"\"\"\"\"\"\"\"\""), std::string("0123456789abcdef\n"),
          std::string("1974-09-21 12:00:00.0000000"), std::string("not a date, no"), longText, std::string(200, 'z')}) {
        store.emplace_back(s);
        jet::Value t;
        t.kind = K::Text;
        t.bytes = store.back();
        add(t);
        t.kind = K::Binary;
        add(t);
    }
    store.emplace_back("0123456789abcdef");
    jet::Value g;
    g.kind = K::Guid;
    g.bytes = store.back();
    add(g);
    add(jet::Value{});

    ado::DateTextCache cache;
    for (const jet::Value& v : values) {
        std::string want;
        csv.appendValue(want, v);
        std::string plain;
        fmt.append(plain, v);
        QCOMPARE(want == plain, !ado::LocaleCsvWriter::needsQuotes(plain));
        const size_t room = csv.fieldRoom(v);
        std::vector<char> buf(room + 64, '\x7F');
        for (ado::DateTextCache* c : {static_cast<ado::DateTextCache*>(nullptr), &cache, &cache}) {
            std::fill(buf.begin(), buf.end(), '\x7F');
            const char* end = csv.writeValue(buf.data(), v, c);
            QCOMPARE(std::string(static_cast<const char*>(buf.data()), end), want);
            QVERIFY(size_t(end - buf.data()) <= room);
            for (size_t i = room; i < buf.size(); ++i)
                QCOMPARE(buf[i], '\x7F');
        }
    }
    std::string row;
    csv.appendRow(row, values);
    const size_t room = csv.rowRoom(values);
    std::vector<char> buf(room + 64, '\x7F');
    const char* end = csv.writeRow(buf.data(), values, &cache);
    QCOMPARE(std::string(static_cast<const char*>(buf.data()), end), row);
    for (size_t i = room; i < buf.size(); ++i)
        QCOMPARE(buf[i], '\x7F');
}

void CsvExportTest::wholeTable_data()
{
    QTest::addColumn<uint32_t>("rows");
    QTest::addColumn<unsigned>("threads");
    QTest::newRow("empty") << 0u << 4u;
    QTest::newRow("one row") << 1u << 4u;
    QTest::newRow("small, one thread") << 1000u << 1u;
    QTest::newRow("big, one thread") << 100003u << 1u;
    QTest::newRow("big, two threads") << 100003u << 2u;
    QTest::newRow("big, three threads") << 100003u << 3u;
    QTest::newRow("big, eight threads") << 100003u << 8u;
    QTest::newRow("big, one per core") << 100003u << 0u;
}

void CsvExportTest::wholeTable()
{
    QFETCH(uint32_t, rows);
    QFETCH(unsigned, threads);
    const ado::ValueFormat de{QLocale(QLocale::German, QLocale::Germany)}; // numbers need quotes there
    const ado::LocaleCsvWriter csv(de);
    ado::Recordset rs = generated(rows, true);
    if (rows > 0)
        rs.Move(rows / 2);
    std::string got;
    csvRows(
        rs, csv, [&](std::string_view text) { got += text; }, threads);
    QCOMPARE(got.size(), rowByRow(rs, csv, rows).size());
    QVERIFY(got == rowByRow(rs, csv, rows));
    if (rows > 0)
        QCOMPARE(rs.Bookmark(), int64_t(rows / 2 + 1)); // the cursor stayed where it was

    // Another sink through the same blocks: jetcat's JSON lines.
    std::string json, jsonByRow;
    ado::JsonSink jsonSink([&](std::string_view text) { json += text; });
    ado::writeRows(rs, jsonSink, threads);
    auto access = rs.rowAccess();
    std::vector<jet::Value> row;
    for (uint32_t r = 0; r < rows; ++r) {
        access->read(r, row);
        ado::appendJsonRow(jsonByRow, row);
    }
    QVERIFY(json == jsonByRow);
}

void CsvExportTest::progressSteps_data()
{
    QTest::addColumn<uint32_t>("rows");
    QTest::addColumn<unsigned>("threads");
    QTest::newRow("fewer rows than percents") << 37u << 4u;
    QTest::newRow("a few hundred") << 333u << 1u;
    QTest::newRow("threaded") << 100003u << 4u;
    QTest::newRow("blocks within a percent") << 2000001u << 4u;
}

void CsvExportTest::progressSteps()
{
    // Every whole percentage is reported, after the rows it counts were handed over, in order.
    QFETCH(uint32_t, rows);
    QFETCH(unsigned, threads);
    const ado::ValueFormat fmt{QLocale::c()};
    const ado::LocaleCsvWriter csv(fmt);
    ado::Recordset rs = generated(rows, false);
    uint32_t linesSeen = 0;
    std::vector<uint32_t> reported;
    csvRows(
        rs, csv, [&](std::string_view text) { linesSeen += uint32_t(std::count(text.begin(), text.end(), '\n')); },
        threads,
        [&](uint32_t done) {
            QCOMPARE(done, linesSeen);
            reported.push_back(done);
        });
    QCOMPARE(reported.back(), rows);
    QVERIFY(std::is_sorted(reported.begin(), reported.end()));
    QVERIFY(std::adjacent_find(reported.begin(), reported.end()) == reported.end());
    for (uint32_t p = 1; p <= 100; ++p) {
        const auto first = uint32_t((uint64_t(rows) * p + 99) / 100); // the first count at p percent
        QVERIFY2(std::binary_search(reported.begin(), reported.end(), first), qPrintable(QString::number(p)));
    }
    for (size_t i = 1; i < reported.size(); ++i)
        QVERIFY(reported[i] - reported[i - 1] <= std::max<uint32_t>(16384, rows / 100 + 1));
}

void CsvExportTest::damagedRow_data()
{
    QTest::addColumn<uint32_t>("bad");
    QTest::addColumn<unsigned>("threads");
    QTest::newRow("first row") << 0u << 4u;
    QTest::newRow("inside a block, one thread") << 70001u << 1u;
    QTest::newRow("inside a block, threads") << 70001u << 4u;
    QTest::newRow("first of a block") << 10001u << 3u;
    QTest::newRow("last row") << 100002u << 8u;
}

void CsvExportTest::damagedRow()
{
    // The rows before the bad one are written, then its error comes out; nothing after it.
    QFETCH(uint32_t, bad);
    QFETCH(unsigned, threads);
    const ado::ValueFormat fmt{QLocale(QLocale::English, QLocale::UnitedStates)};
    const ado::LocaleCsvWriter csv(fmt);
    ado::Recordset rs = generated(100003, true, bad);
    std::string got;
    try {
        csvRows(
            rs, csv, [&](std::string_view text) { got += text; }, threads);
        QFAIL("no error");
    } catch (const jet::Error& e) {
        QCOMPARE(e.number, jet::err::Fail);
        QCOMPARE(QString::fromStdString(e.what()), QStringLiteral("row %1 is damaged").arg(bad + 1));
    }
    QVERIFY(got == rowByRow(generated(100003, true), csv, bad));
}

void CsvExportTest::failingSink()
{
    // A write failure stops the workers and comes out of the call (no hang, no lost exception).
    const ado::ValueFormat fmt{QLocale::c()};
    const ado::LocaleCsvWriter csv(fmt);
    ado::Recordset rs = generated(200000, true);
    for (unsigned threads : {1u, 4u}) {
        int calls = 0;
        try {
            csvRows(
                rs, csv,
                [&](std::string_view) {
                    if (++calls == 3)
                        throw std::runtime_error("disk full");
                },
                threads);
            QFAIL("no error");
        } catch (const std::runtime_error& e) {
            QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("disk full"));
        }
        QCOMPARE(calls, 3);
    }
}

void CsvExportTest::longValues_data()
{
    QTest::addColumn<unsigned>("threads");
    QTest::addColumn<int64_t>("bad");
    QTest::newRow("one thread") << 1u << int64_t(-1);
    QTest::newRow("threads") << 4u << int64_t(-1);
    QTest::newRow("threads, a damaged row after pieces") << 4u << int64_t(45678);
}

void CsvExportTest::longValues()
{
    // Blocks of long texts reach the sink in pieces of bounded size, still in order and complete.
    QFETCH(unsigned, threads);
    QFETCH(int64_t, bad);
    const ado::ValueFormat fmt{QLocale::c()};
    const ado::LocaleCsvWriter csv(fmt);
    constexpr uint32_t rows = 70000;
    constexpr size_t textBytes = 8000; // 700 rows a percent: 5.6 MB blocks
    Digest got;
    size_t biggest = 0, calls = 0;
    try {
        csvRows(
            generated(rows, true, bad, textBytes), csv,
            [&](std::string_view text) {
                got.add(text);
                biggest = std::max(biggest, text.size());
                ++calls;
            },
            threads);
        QCOMPARE(bad, int64_t(-1));
    } catch (const jet::Error&) {
        QVERIFY(bad >= 0);
    }
    Digest want;
    ado::Recordset whole = generated(rows, true, -1, textBytes);
    auto access = whole.rowAccess();
    std::vector<jet::Value> row;
    std::string line;
    for (uint32_t r = 0; r < (bad >= 0 ? uint32_t(bad) : rows); ++r) {
        access->read(r, row);
        line.clear();
        csv.appendRow(line, row);
        want.add(line);
    }
    QVERIFY(got == want);
    QVERIFY(biggest < (4u << 20) + 2 * textBytes + 1000); // a piece, and the row that filled it
    if (bad < 0)
        QVERIFY(calls > 100); // more than one a block: the blocks came in pieces
}

void CsvExportTest::textInFlight()
{
    // On eight threads, the text formatted but not yet handed to the sink stays within a bound of
    // bytes, whatever the number of rows that makes.
    const ado::ValueFormat fmt{QLocale::c()};
    const ado::LocaleCsvWriter csv(fmt);
    constexpr uint32_t rows = 70000;
    constexpr size_t textBytes = 5000; // blocks of 3.5 MB: under the size that is handed in pieces
    auto source = std::make_shared<GeneratedRows>(rows, true, -1, textBytes);
    std::atomic<uint64_t> read{0};
    source->readCount = &read;
    // Where each row's line ends in the whole text.
    std::vector<uint64_t> ends;
    {
        const ado::Recordset whole = generated(rows, true, -1, textBytes);
        auto access = whole.rowAccess();
        std::vector<jet::Value> row;
        std::string line;
        uint64_t at = 0;
        for (uint32_t r = 0; r < rows; ++r) {
            access->read(r, row);
            line.clear();
            csv.appendRow(line, row);
            ends.push_back(at += line.size());
        }
    }
    uint64_t sunk = 0, worst = 0;
    csvRows(
        ado::Recordset::fromSource(source), csv,
        [&](std::string_view text) {
            sunk += text.size();
            const uint64_t done = uint64_t(std::upper_bound(ends.begin(), ends.end(), sunk) - ends.begin());
            const uint64_t inFlight = read.load() > done ? read.load() - done : 0;
            worst = std::max(worst, inFlight);
        },
        8);
    QCOMPARE(sunk, ends.back());
    const uint64_t bytesInFlight = worst * (ends.back() / rows);
    QVERIFY2(bytesInFlight < (40u << 20), qPrintable(QString::number(bytesInFlight)));
}

void CsvExportTest::workerOutOfMemory_data()
{
    QTest::addColumn<int64_t>("row");
    QTest::newRow("first block") << int64_t(5);
    QTest::newRow("a later block") << int64_t(80000);
}

void CsvExportTest::workerOutOfMemory()
{
    // A worker that runs out of memory: the export goes on with this thread alone, from the start of
    // that block, and the text is the same.
    QFETCH(int64_t, row);
    const ado::ValueFormat fmt{QLocale::c()};
    const ado::LocaleCsvWriter csv(fmt);
    auto source = std::make_shared<GeneratedRows>(100003, true);
    source->outOfMemoryAt = row;
    std::string got;
    csvRows(
        ado::Recordset::fromSource(source), csv, [&](std::string_view text) { got += text; }, 4);
    QVERIFY(source->outOfMemoryDone.load());
    QVERIFY(got == rowByRow(generated(100003, true), csv, 100003));
}

void CsvExportTest::tableHead_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("expected");
    // Rows of one unnamed whole-number column; the recordset is no table of a file, so the name
    // given is the table's.
    QTest::newRow("CSV: the names line, then the rows") << "csv" << QByteArray("\r\n0\r\n1\r\n2\r\n");
    QTest::newRow("JSON: the header object, then the rows")
        << "json"
        << QByteArray(
               "{\"table\":\"Given\",\"rowCount\":3,\"columns\":[{\"name\":\"\",\"type\":202,\"kind\":\"Text\"}]}\n"
               "[0]\n[1]\n[2]\n");
}

void CsvExportTest::tableHead()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, expected);
    const ado::ValueFormat fmt{QLocale::c()};
    std::string got;
    auto out = [&](std::string_view text) { got += text; };
    std::unique_ptr<ado::TableSink> sink;
    if (format == QLatin1String("csv"))
        sink = std::make_unique<ado::LocaleCsvSink>(fmt, out);
    else
        sink = std::make_unique<ado::JsonSink>(out);
    const ado::Recordset rs = generated(3, false);
    ado::writeTable(rs, *sink, ado::tableInfo(rs, "Given"), 1);
    QCOMPARE(QByteArray::fromStdString(got), expected);
}

void CsvExportTest::copiedRows_data()
{
    QTest::addColumn<unsigned>("threads");
    QTest::addColumn<uint32_t>("rows");
    QTest::addColumn<int>("textBytes");
    QTest::newRow("one thread") << 1u << 1000u << 0;
    QTest::newRow("threads") << 4u << 100003u << 0;
    QTest::newRow("threads, long texts taken in pieces") << 4u << 70000u << 8000;
}

void CsvExportTest::copiedRows()
{
    // A sink that keeps the typed values (copies made on the workers, used on this thread after the
    // readers have moved on) sees every row as it was read, in order.
    QFETCH(unsigned, threads);
    QFETCH(uint32_t, rows);
    QFETCH(int, textBytes);
    const ado::ValueFormat fmt{QLocale::c()};
    const ado::LocaleCsvWriter csv(fmt);

    class CopySink : public ado::TableSink {
    public:
        explicit CopySink(const ado::LocaleCsvWriter& w) : csv(w) {}
        void begin(const ado::TableInfo&) override {}
        std::unique_ptr<ado::SinkBlock> newBlock() const override { return std::make_unique<ado::RowCopies>(); }
        void add(ado::SinkBlock& block, const std::vector<jet::Value>& row) const override
        {
            static_cast<ado::RowCopies&>(block).add(row);
        }
        void take(ado::SinkBlock& block) override
        {
            auto& copies = static_cast<ado::RowCopies&>(block);
            std::vector<jet::Value> row;
            for (size_t i = 0; i < copies.rows(); ++i) {
                row.assign(copies.row(i), copies.row(i) + copies.columns(i));
                line.clear();
                csv.appendRow(line, row);
                got.add(line);
            }
            copies.clear();
            QCOMPARE(copies.bytes(), size_t(0));
        }
        void finish() override {}
        Digest got;

    private:
        const ado::LocaleCsvWriter& csv;
        std::string line;
    } sink(csv);

    ado::writeRows(generated(rows, true, -1, size_t(textBytes)), sink, threads);
    Digest want;
    const ado::Recordset whole = generated(rows, true, -1, size_t(textBytes));
    auto access = whole.rowAccess();
    std::vector<jet::Value> row;
    std::string line;
    for (uint32_t r = 0; r < rows; ++r) {
        access->read(r, row);
        line.clear();
        csv.appendRow(line, row);
        want.add(line);
    }
    QVERIFY(sink.got == want);
}

namespace {

size_t threadsOfProcess()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

} // namespace

void CsvExportTest::workersPerUsableCore_data()
{
    QTest::addColumn<int>("cores");
    QTest::addColumn<size_t>("workers");
    QTest::newRow("one core: the calling thread alone") << 1 << size_t(0);
    QTest::newRow("two cores") << 2 << size_t(2);
    QTest::newRow("three cores") << 3 << size_t(3);
}

void CsvExportTest::workersPerUsableCore()
{
    // By default the rows are formatted by one worker per core the process may run on (taskset, a
    // container's cpuset), not per core of the machine: more only take turns on the same cores.
    QFETCH(int, cores);
    QFETCH(size_t, workers);
    cpu_set_t mine;
    QVERIFY(sched_getaffinity(0, sizeof mine, &mine) == 0);
    if (CPU_COUNT(&mine) < cores)
        QSKIP("fewer cores to run on than the case needs");
    cpu_set_t fewer;
    CPU_ZERO(&fewer);
    for (int c = 0, kept = 0; c < CPU_SETSIZE && kept < cores; ++c)
        if (CPU_ISSET(c, &mine)) {
            CPU_SET(c, &fewer);
            ++kept;
        }
    QVERIFY(sched_setaffinity(0, sizeof fewer, &fewer) == 0);
    const size_t before = threadsOfProcess();
    size_t most = before;
    std::string got;
    const ado::ValueFormat fmt{QLocale::c()};
    const ado::LocaleCsvWriter csv(fmt);
    const ado::Recordset rs = generated(100003, true);
    csvRows(
        rs, csv, [&](std::string_view text) { got += text; }, 0,
        [&](uint32_t) { most = std::max(most, threadsOfProcess()); });
    sched_setaffinity(0, sizeof mine, &mine);
    QCOMPARE(most - before, workers);
    QVERIFY(got == rowByRow(rs, csv, 100003));
}

QTEST_GUILESS_MAIN(CsvExportTest)
#include "tst_csvexport.moc"
