// SPDX-License-Identifier: MIT
// Engine benchmark probes, each run in a process of its own by bench/run.sh:
//
//   bench_engine tables FILE [REPEAT]                connection and the tables schema rowset, timed
//   bench_engine open FILE TABLE [ROWS] [REPEAT]     connection, table recordset and its first ROWS
//                                                    rows decoded to text (default 50), timed
//   bench_engine find FILE TABLE CRITERIA [REPEAT]   Recordset::Find from the first row, timed
//   bench_engine count FILE TABLE [REPEAT]           a table recordset opened and its whole count,
//                                                    timed: until the first rows, and until the last
//                                                    is counted (each run on a connection of its own)
//   bench_engine threads FILE TABLE [MAX]            every row decoded (and written as CSV) by 1, 2, 4 ...
//                                                    MAX threads, each with its own reader and buffer
//   bench_engine memory FILE TABLE                   peak memory of opening the recordset and
//                                                    reading its last row
//   bench_engine scan FILE                           every value of every table, as jetcat --scan
//                                                    reads them: whole time, row reads alone, memory
//   bench_engine encrypted FILE TABLE [REPEAT]       the whole table as CSV from FILE and from a copy
//                                                    encrypted with a database key (FILE.key.mdb,
//                                                    made once), timed, and the copy's peak memory
//
// Each prints one line "key=value ..." that run.sh reads.
#include "data/Connection.h"
#include "export/LocaleCsvSink.h"
#include "export/RowPipeline.h"

#include "support/FilePatch.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

std::string connectionText(const std::string& path)
{
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";Persist Security Info=False";
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// kB figures from /proc/self/status.
long statusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    size_t n = strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    return -1;
}

int tablesBench(const std::string& path, int repeat)
{
    std::vector<double> times;
    int count = 0;
    for (int r = 0; r < repeat; ++r) {
        auto t0 = Clock::now();
        ado::Connection c;
        c.Open(connectionText(path));
        ado::Recordset rs = c.OpenSchema(ado::adSchemaTables);
        count = 0;
        for (; !rs.Eof(); rs.MoveNext())
            if (rs.Fields().Item("TABLE_TYPE").raw().bytes == "TABLE")
                ++count;
        times.push_back(ms(t0, Clock::now()));
    }
    printf("first_ms=%.3f median_ms=%.3f tables=%d\n", times.front(), median(times), count);
    return 0;
}

int openBench(const std::string& path, const std::string& table, int rows, int repeat)
{
    std::vector<double> times;
    uint64_t chars = 0;
    uint32_t count = 0;
    for (int r = 0; r < repeat; ++r) {
        auto t0 = Clock::now();
        ado::Connection c;
        c.Open(connectionText(path));
        ado::Recordset rs = c.OpenTable(table);
        std::string text;
        auto fields = rs.Fields();
        int nf = fields.Count();
        for (int i = 0; i < rows && !rs.Eof(); ++i) {
            for (int f = 0; f < nf; ++f) {
                text.clear();
                ado::ValueFormat::system().append(text, fields.Item(f).raw());
                chars += text.size();
            }
            rs.MoveNext();
        }
        auto t1 = Clock::now();
        times.push_back(ms(t0, t1));
        count = uint32_t(rs.RecordCount());
    }
    printf("first_ms=%.2f median_ms=%.2f rows=%u decoded=%d chars=%llu\n", times.front(), median(times), count, rows,
           (unsigned long long)chars);
    return 0;
}

int findBench(const std::string& path, const std::string& table, const std::string& criteria, int repeat)
{
    ado::Connection c;
    c.Open(connectionText(path));
    ado::Recordset rs = c.OpenTable(table);
    std::vector<double> times;
    bool found = false;
    for (int r = 0; r < repeat; ++r) {
        rs.MoveFirst();
        auto t0 = Clock::now();
        rs.Find(criteria, 0, ado::adSearchForward);
        auto t1 = Clock::now();
        found = !rs.Eof();
        times.push_back(ms(t0, t1));
    }
    printf("first_ms=%.2f median_ms=%.2f rows=%u found=%d\n", times.front(), median(times), uint32_t(rs.RecordCount()),
           found ? 1 : 0);
    return 0;
}

// How the engine's readers and the CSV writer scale over threads: contiguous slices of the rows,
// one RowAccess and one output buffer per thread, nothing shared but the table.
int threadsBench(const std::string& path, const std::string& table, unsigned maxThreads)
{
    ado::Connection c;
    c.Open(connectionText(path));
    ado::Recordset rs = c.OpenTable(table);
    const uint32_t n = uint32_t(rs.RecordCount());
    const ado::LocaleCsvWriter csv(ado::ValueFormat::system());
    for (int withCsv = 0; withCsv < 2; ++withCsv) {
        for (unsigned t = 1; t <= maxThreads; t *= 2) {
            std::vector<std::unique_ptr<ado::RowAccess>> readers;
            for (unsigned k = 0; k < t; ++k)
                readers.push_back(rs.rowAccess());
            std::vector<uint64_t> sizes(t * 8); // one cache line apart
            auto t0 = Clock::now();
            std::vector<std::thread> pool;
            for (unsigned k = 0; k < t; ++k)
                pool.emplace_back([&, k] {
                    std::vector<jet::Value> row;
                    std::string out;
                    uint64_t bytes = 0;
                    const uint32_t from = uint32_t(uint64_t(n) * k / t), to = uint32_t(uint64_t(n) * (k + 1) / t);
                    for (uint32_t r = from; r < to; ++r) {
                        readers[k]->read(r, row);
                        if (withCsv) {
                            csv.appendRow(out, row);
                            if (out.size() > (1 << 20)) {
                                bytes += out.size();
                                out.clear();
                            }
                        } else {
                            bytes += row.size();
                        }
                    }
                    sizes[k * 8] = bytes + out.size();
                });
            for (auto& th : pool)
                th.join();
            double elapsed = ms(t0, Clock::now());
            printf("%s threads=%u ms=%.1f rows=%u\n", withCsv ? "decode+csv" : "decode", t, elapsed, n);
        }
    }
    return 0;
}

int memoryBench(const std::string& path, const std::string& table)
{
    struct stat st {};
    stat(path.c_str(), &st);
    long before = statusKb("VmHWM");
    ado::Connection c;
    c.Open(connectionText(path));
    ado::Recordset rs = c.OpenTable(table);
    rs.MoveLast();
    uint64_t chars = 0;
    auto fields = rs.Fields();
    for (int f = 0; f < fields.Count(); ++f)
        chars += ado::ValueFormat::system().toQString(fields.Item(f).raw()).size();
    long hwm = statusKb("VmHWM"), rssFile = statusKb("RssFile"), rssAnon = statusKb("RssAnon");
    printf("peak_kb=%ld file_kb=%lld beyond_file_kb=%lld anon_kb=%ld rss_file_kb=%ld start_kb=%ld rows=%u "
           "last_chars=%llu\n",
           hwm, (long long)st.st_size / 1024, (long long)hwm - (long long)st.st_size / 1024, rssAnon, rssFile, before,
           uint32_t(rs.RecordCount()), (unsigned long long)chars);
    return 0;
}

// Every value of every table, as jetcat --scan reads them (the schema rowset, then each table's
// recordset through a row reader of its own): the whole time, the time of the row reads alone,
// and the peak memory beyond the file.
int scanBench(const std::string& path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    auto t0 = Clock::now();
    ado::Connection c;
    c.Open(connectionText(path));
    std::vector<std::string> names;
    {
        ado::Recordset rs = c.OpenSchema(ado::adSchemaTables);
        const ado::Fields f = rs.Fields();
        const ado::Field type = f.Item("TABLE_TYPE"), name = f.Item("TABLE_NAME");
        for (; !rs.Eof(); rs.MoveNext())
            if (type.raw().bytes == "TABLE")
                names.emplace_back(name.raw().bytes);
    }
    uint64_t rows = 0, values = 0;
    double readMs = 0;
    std::vector<jet::Value> row;
    for (const std::string& name : names) {
        ado::Recordset rs = c.OpenTable(name);
        auto access = rs.rowAccess();
        const uint32_t n = uint32_t(rs.RecordCount());
        const auto r0 = Clock::now();
        for (uint32_t r = 0; r < n; ++r) {
            access->read(r, row);
            values += row.size();
        }
        readMs += ms(r0, Clock::now());
        rows += n;
    }
    const double total = ms(t0, Clock::now());
    const long hwm = statusKb("VmHWM");
    printf("scan_ms=%.1f rows_ms=%.1f tables=%zu rows=%llu values=%llu peak_kb=%ld file_kb=%lld beyond_file_kb=%lld\n",
           total, readMs, names.size(), (unsigned long long)rows, (unsigned long long)values, hwm,
           (long long)st.st_size / 1024, (long long)hwm - (long long)st.st_size / 1024);
    return 0;
}

// Every row of the table as CSV into a counting sink, on the export's threads; milliseconds.
double exportMs(const std::string& path, const std::string& table, uint64_t& bytes)
{
    auto t0 = Clock::now();
    ado::Connection c;
    c.Open(connectionText(path));
    ado::Recordset rs = c.OpenTable(table);
    bytes = 0;
    ado::LocaleCsvSink sink(ado::ValueFormat::system(), [&](std::string_view text) { bytes += text.size(); });
    ado::writeRows(rs, sink);
    return ms(t0, Clock::now());
}

int encryptedBench(const std::string& path, const std::string& table, int repeat)
{
    const std::string copy = path + ".key.mdb";
    struct stat a {
    }, b{};
    if (stat(copy.c_str(), &b) != 0 || stat(path.c_str(), &a) != 0 || b.st_mtime < a.st_mtime) {
        QFile in(QString::fromStdString(path));
        if (!in.open(QIODevice::ReadOnly))
            return 1;
        QByteArray data = in.readAll();
        filepatch::encryptPages(data, 0x2468ACE1u);
        if (!filepatch::writeAll(QString::fromStdString(copy), data))
            return 1;
    }
    double plain = 1e300, encrypted = 1e300;
    uint64_t plainBytes = 0, encryptedBytes = 0;
    for (int i = 0; i < repeat; ++i) {
        plain = std::min(plain, exportMs(path, table, plainBytes));
        encrypted = std::min(encrypted, exportMs(copy, table, encryptedBytes));
    }
    stat(copy.c_str(), &b);
    printf("plain_ms=%.1f encrypted_ms=%.1f ratio=%.2f same=%d peak_kb=%ld file_kb=%lld\n", plain, encrypted,
           encrypted / plain, int(plainBytes == encryptedBytes), statusKb("VmHWM"), (long long)b.st_size / 1024);
    return 0;
}

int countBench(const std::string& path, const std::string& table, int repeat)
{
    std::vector<double> firsts, wholes;
    long found = 0, count = 0;
    for (int r = 0; r < repeat; ++r) {
        auto t0 = Clock::now();
        ado::Connection c;
        c.Open(connectionText(path));
        ado::Recordset rs = c.OpenTable(table);
        found = rs.RecordsFound();
        firsts.push_back(ms(t0, Clock::now()));
        count = rs.RecordCount();
        wholes.push_back(ms(t0, Clock::now()));
    }
    printf("open_ms=%.2f whole_ms=%.2f first_whole_ms=%.2f found_at_open=%ld rows=%ld\n", median(firsts),
           median(wholes), wholes.front(), found, count);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3 || (argc < 4 && std::string(argv[1]) != "tables" && std::string(argv[1]) != "scan")) {
        fprintf(stderr, "usage: bench_engine tables FILE | bench_engine open|find|memory FILE TABLE [...]\n");
        return 2;
    }
    std::string mode = argv[1], path = argv[2], table = argc > 3 ? argv[3] : "";
    try {
        if (mode == "tables")
            return tablesBench(path, argc > 3 ? atoi(argv[3]) : 5);
        if (mode == "open")
            return openBench(path, table, argc > 4 ? atoi(argv[4]) : 50, argc > 5 ? atoi(argv[5]) : 5);
        if (mode == "find" && argc > 4)
            return findBench(path, table, argv[4], argc > 5 ? atoi(argv[5]) : 5);
        if (mode == "count")
            return countBench(path, table, argc > 4 ? atoi(argv[4]) : 5);
        if (mode == "threads")
            return threadsBench(path, table, argc > 4 ? unsigned(atoi(argv[4])) : 4u);
        if (mode == "memory")
            return memoryBench(path, table);
        if (mode == "scan")
            return scanBench(path);
        if (mode == "encrypted")
            return encryptedBench(path, table, argc > 4 ? atoi(argv[4]) : 3);
    } catch (const jet::Error& e) {
        fprintf(stderr, "%d %s\n", e.number, e.what());
        return 1;
    }
    fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
