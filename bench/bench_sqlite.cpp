// SPDX-License-Identifier: MIT
// The SQLite conversion benchmark's probe (bench/sqlite.sh, `make bench`).
//
//   bench_sqlite floor FILE TABLE OUT      SQLite's own floor: the table's rows are read and made
//                                          ready first (held in memory), then only the inserting is
//                                          timed: a new file with the conversion's settings, one
//                                          transaction, one prepared statement, commit and sync.
//   bench_sqlite dump FILE DIALECT OUT     the SQL script of jetcat --dump, in process, into OUT; its
//                                          time and its peak memory beyond the file
//   bench_sqlite convert FILE OUT          the whole conversion, as jetcat --sqlite does it, in
//                                          process, timed from opening the Access file to the
//                                          renamed result; and its peak memory beyond the file
//
//   bench_sqlite query FILE SQLITE SQL [THREADS]
//                                          one query, timed from opening: through the query engine over
//                                          the Access file (its scans on THREADS threads, 0 = as many
//                                          as the engine takes), with its peak memory beyond the file,
//                                          and on the SQLite file the conversion wrote ("-": none)
//
// Each prints one line of key=value pairs.
#include "data/Connection.h"
#include "export/sql/QueryEngine.h"
#include "export/sql/SqlDump.h"
#include "export/sql/SqliteExport.h"
#include "export/sql/SqliteFile.h"
#include "export/sql/SqliteRows.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

long statusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    return -1;
}

long long fileKb(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size / 1024 : 0;
}

void openFile(ado::Connection& c, const std::string& path)
{
    c.SetProvider(ado::makeConnectionText(path, false));
    c.Open({}, {}, {}, -1);
}

int floorBench(const std::string& path, const std::string& table, const std::string& out)
{
    ado::Connection cnn;
    openFile(cnn, path);
    ado::Recordset rs = cnn.OpenTable(table);
    const ado::sql::TableDef def = ado::sqliteTableDef(rs, cnn.database()->version(), table);
    // Every row decoded and made ready, in memory.
    ado::SqliteRows rows;
    {
        auto access = rs.rowAccess();
        const uint32_t n = uint32_t(rs.RecordCount());
        std::vector<jet::Value> row;
        for (uint32_t r = 0; r < n; ++r) {
            access->read(r, row);
            rows.add(row);
        }
    }
    unlink(out.c_str());
    const auto t0 = Clock::now();
    {
        auto db = ado::SqliteFile::createNew(out, true);
        db->exec(ado::sql::createTable(def, ado::sql::Dialect::Sqlite, db->names()));
        std::string insert = "INSERT INTO " + ado::sql::identifier(def.name, ado::sql::Dialect::Sqlite) + " VALUES (";
        for (size_t i = 0; i < def.columns.size(); ++i)
            insert += i ? ",?" : "?";
        {
            ado::SqliteStatement ins(db->handle(), insert + ")");
            for (size_t r = 0; r < rows.rows(); ++r) {
                rows.bind(ins.get(), r);
                ins.run();
            }
        }
        db->commit();
    }
    const double elapsed = ms(t0, Clock::now());
    std::printf("floor_ms=%.1f rows=%zu out_kb=%lld\n", elapsed, rows.rows(), fileKb(out));
    return 0;
}

int convertBench(const std::string& path, const std::string& out)
{
    unlink(out.c_str());
    const long before = statusKb("VmHWM");
    const auto t0 = Clock::now();
    size_t tables = 0;
    {
        ado::Connection cnn;
        openFile(cnn, path);
        auto db = ado::SqliteFile::createNew(out, true);
        tables = ado::convertDatabase(cnn, *db).tables;
        db->commit();
    }
    const double elapsed = ms(t0, Clock::now());
    const long peak = statusKb("VmHWM");
    std::printf("convert_ms=%.1f tables=%zu peak_kb=%ld start_kb=%ld file_kb=%lld beyond_file_kb=%lld out_kb=%lld\n",
                elapsed, tables, peak, before, fileKb(path), (long long)peak - fileKb(path), fileKb(out));
    return 0;
}

int dumpBench(const std::string& path, const std::string& dialect, const std::string& out)
{
    const auto d = ado::sql::dialectNamed(dialect);
    if (!d)
        throw std::runtime_error("no dialect " + dialect);
    const long before = statusKb("VmHWM");
    const auto t0 = Clock::now();
    size_t tables = 0;
    {
        ado::Connection cnn;
        openFile(cnn, path);
        std::vector<std::string> names;
        for (const jet::CatalogEntry& e : cnn.database()->catalog())
            if (e.type == "TABLE")
                names.push_back(e.name);
        FILE* f = std::fopen(out.c_str(), "wb");
        if (!f)
            throw std::runtime_error("cannot write " + out);
        tables = ado::dumpDatabase(cnn, names, *d, [&](std::string_view text) {
                     if (std::fwrite(text.data(), 1, text.size(), f) != text.size())
                         throw std::runtime_error("cannot write " + out);
                 }).tables;
        if (std::fclose(f) != 0)
            throw std::runtime_error("cannot write " + out);
    }
    const double elapsed = ms(t0, Clock::now());
    const long peak = statusKb("VmHWM");
    std::printf("dump_ms=%.1f tables=%zu peak_kb=%ld start_kb=%ld file_kb=%lld beyond_file_kb=%lld out_kb=%lld\n",
                elapsed, tables, peak, before, fileKb(path), (long long)peak - fileKb(path), fileKb(out));
    return 0;
}

} // namespace

// The rows of the query counted, so that every row is made.
int queryBench(const std::string& path, const std::string& sqlitePath, const std::string& sql, unsigned threads)
{
    const long before = statusKb("VmHWM");
    auto t0 = Clock::now();
    uint64_t rows = 0;
    {
        ado::Connection cnn;
        cnn.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path);
        ado::sql::QueryEngine engine(cnn);
        engine.setScanThreads(threads);
        auto q = engine.prepare(sql);
        while (q.step())
            ++rows;
    }
    const double file = ms(t0, Clock::now());
    const long peak = statusKb("VmHWM");
    if (sqlitePath == "-") {
        std::printf("file_ms=%.1f rows=%llu peak_kb=%ld start_kb=%ld file_kb=%lld beyond_file_kb=%lld\n", file,
                    (unsigned long long)rows, peak, before, fileKb(path), (long long)peak - fileKb(path));
        return 0;
    }

    t0 = Clock::now();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(sqlitePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + sqlitePath);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    uint64_t rows2 = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        ++rows2;
    sqlite3_finalize(st);
    sqlite3_close(db);
    const double onSqlite = ms(t0, Clock::now());
    std::printf("file_ms=%.1f sqlite_ms=%.1f rows=%llu same_rows=%d peak_kb=%ld file_kb=%lld beyond_file_kb=%lld\n",
                file, onSqlite, (unsigned long long)rows, rows == rows2 ? 1 : 0, peak, fileKb(path),
                (long long)peak - fileKb(path));
    return rows == rows2 ? 0 : 1;
}

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "floor" && argc == 5)
            return floorBench(argv[2], argv[3], argv[4]);
        if (mode == "query" && (argc == 5 || argc == 6))
            return queryBench(argv[2], argv[3], argv[4], argc == 6 ? unsigned(std::strtoul(argv[5], nullptr, 10)) : 0);
        if (mode == "convert" && argc == 4)
            return convertBench(argv[2], argv[3]);
        if (mode == "dump" && argc == 5)
            return dumpBench(argv[2], argv[3], argv[4]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_sqlite: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: bench_sqlite floor FILE TABLE OUT | bench_sqlite convert FILE OUT | bench_sqlite dump FILE "
                 "DIALECT OUT | bench_sqlite query FILE SQLITE|- SQL [THREADS]\n");
    return 2;
}
