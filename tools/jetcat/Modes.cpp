// SPDX-License-Identifier: MIT
#include "jetcat/Modes.h"

#include "export/LocaleCsvSink.h"
#include "export/CsvSink.h"
#include "text/NeutralText.h"
#include "export/JsonSink.h"
#include "jetcat/Listing.h"
#include "data/LostData.h"
#include "export/RowPipeline.h"
#include "export/sql/SqliteExport.h"
#include "text/LocaleText.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace jetcat {

namespace {

void reportDamage(const ado::Recordset& rs)
{
    if (auto t = rs.table()) {
        const std::string& d = t->damage();
        if (!d.empty())
            std::fprintf(stderr, "jetcat: %s: %s\n", t->name().c_str(), d.c_str());
    }
}

// The rows are formatted on one thread per core (at most 8); JETCAT_THREADS=n sets the number.
unsigned formatThreads()
{
    const char* threads = std::getenv("JETCAT_THREADS");
    return threads ? unsigned(std::max(1, std::atoi(threads))) : 0u;
}

// The table through sink, its text straight to out; false when rows or values were left out.
bool writeTable(ado::Connection& cnn, const std::string& table, ado::TableSink& sink)
{
    ado::Recordset rs = cnn.OpenTable(table);
    ado::LostData lost(rs);
    ado::writeTable(rs, sink, ado::tableInfo(rs, table), formatThreads());
    if (!lost.finish())
        return true;
    std::fprintf(stderr, "jetcat: %s: %s\n", rs.table()->name().c_str(), lost.summary().c_str());
    reportDamage(rs);
    return false;
}

} // namespace

void openConnection(ado::Connection& cnn, const std::string& path, const std::string& password)
{
    cnn.SetProvider(ado::makeConnectionText(path, false));
    cnn.Open({}, {}, password, -1);
}

std::vector<std::string> listTables(ado::Connection& cnn)
{
    std::vector<std::string> names;
    ado::Recordset rs = cnn.OpenSchema(ado::adSchemaTables);
    const ado::Fields f = rs.Fields();
    const ado::Field type = f.Item("TABLE_TYPE"), name = f.Item("TABLE_NAME");
    while (!rs.Eof()) {
        if (type.raw().bytes == "TABLE")
            names.emplace_back(name.raw().bytes);
        rs.MoveNext();
    }
    rs.Close();
    return names;
}

void writeList(ado::Connection& cnn, Output& out, bool system)
{
    writeTableList(listTables(cnn), *cnn.database(), system, out);
}

bool writeCsv(ado::Connection& cnn, const std::string& table, Output& out)
{
    ado::LocaleCsvSink sink(ado::ValueFormat::system(), [&](std::string_view text) { out.write(text); });
    return writeTable(cnn, table, sink);
}

bool writeJson(ado::Connection& cnn, const std::string& table, Output& out)
{
    ado::JsonSink sink([&](std::string_view text) { out.write(text); });
    return writeTable(cnn, table, sink);
}

void scan(ado::Connection& cnn, Output& out)
{
    uint64_t tables = 0, rows = 0, values = 0;
    std::vector<jet::Value> row;
    const std::string& catalogDamage = cnn.database()->damage();
    if (!catalogDamage.empty())
        std::fprintf(stderr, "jetcat: MSysObjects: %s\n", catalogDamage.c_str());
    // A damaged table is reported and passed over: the others are still read. A file that changed
    // while open ends the scan.
    const std::string changed = jet::err::fileChanged(cnn.database()->path());
    for (const std::string& name : listTables(cnn)) {
        try {
            ado::Recordset rs = cnn.OpenTable(name);
            auto access = rs.rowAccess();
            const uint32_t n = uint32_t(rs.RecordCount());
            for (uint32_t r = 0; r < n; ++r) {
                access->read(r, row);
                values += row.size();
            }
            rows += n;
            ++tables;
            reportDamage(rs);
        } catch (const jet::Error& e) {
            if (e.what() == changed)
                throw;
            std::fprintf(stderr, "jetcat: %s: %s\n", name.c_str(), e.what());
        }
    }
    out.text() += "tables " + std::to_string(tables) + "\nrows " + std::to_string(rows) + "\nvalues " +
        std::to_string(values) + "\n";
}

bool writeDataCsv(ado::Connection& cnn, const std::string& table, const ado::CsvOptions& options, Output& out)
{
    ado::CsvSink sink(options, [&](std::string_view text) { out.write(text); });
    return writeTable(cnn, table, sink);
}

namespace {

// "Orders: 120000 of 1000000 rows, 850000 rows/s", rewritten in place on a terminal.
class Progress {
public:
    Progress() : shown(isatty(STDERR_FILENO)) {}
    ~Progress() { end(); }
    void show(const std::string& table, uint64_t done, uint64_t total)
    {
        if (!shown)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (table != current) {
            end();
            current = table;
            started = now;
        } else if (done != total && now - last < std::chrono::milliseconds(100)) {
            return;
        }
        last = now;
        const double s = std::chrono::duration<double>(now - started).count();
        std::fprintf(stderr, "\r%s: %llu of %llu rows", table.c_str(), (unsigned long long)done,
                     (unsigned long long)total);
        if (s > 0.05)
            std::fprintf(stderr, ", %.0f rows/s", double(done) / s);
        std::fputs("\x1b[K", stderr);
        open = true;
    }
    void end()
    {
        if (open)
            std::fputc('\n', stderr);
        open = false;
    }

private:
    bool shown, open = false;
    std::string current;
    std::chrono::steady_clock::time_point started, last;
};

} // namespace

bool writeSqlite(ado::Connection& cnn, const Command& cmd)
{
    struct stat out {};
    if (::stat(cmd.out.c_str(), &out) == 0 && out.st_dev == cnn.database()->device() &&
        out.st_ino == cnn.database()->inode())
        throw Refused{"'" + cmd.out + "' is the database being read"};
    std::unique_ptr<ado::SqliteFile> db;
    try {
        db = ado::SqliteFile::createNew(cmd.out, cmd.force);
    } catch (const ado::SqliteError& e) {
        throw Refused{e.what()};
    }
    ado::SqliteFile::removeTemporaryOnSignals();
    Progress progress;
    ado::SqliteConversion how;
    how.threads = formatThreads();
    how.progress = [&](const std::string& table, uint64_t done, uint64_t total) { progress.show(table, done, total); };
    how.warn = [&](const std::string& table, const std::string& note) {
        progress.end();
        if (table.empty())
            std::fprintf(stderr, "jetcat: %s\n", note.c_str());
        else
            std::fprintf(stderr, "jetcat: %s: %s\n", table.c_str(), note.c_str());
    };
    const ado::SqliteConverted done = ado::convertDatabase(cnn, *db, how);
    progress.end();
    db->commit();
    return done.complete;
}

void writeSchema(ado::Connection& cnn, ado::sql::Dialect dialect, Output& out)
{
    const std::shared_ptr<jet::Database> file = cnn.database();
    std::vector<ado::sql::TableDef> defs;
    std::vector<std::string> notes;
    for (const std::string& name : listTables(cnn)) {
        std::shared_ptr<jet::Table> t = file->table(name);
        ado::sql::TableDef def = ado::sql::tableDef(*t, file->version());
        // An identity or auto-increment column goes on after the highest stored value.
        if (dialect != ado::sql::Dialect::Sqlite)
            for (size_t c = 0; c < def.columns.size(); ++c) {
                if (!def.columns[c].autoNumber)
                    continue;
                jet::RowReader reader(t);
                jet::Value v;
                int64_t highest = 0;
                for (uint32_t r = 0, n = t->rowCount(); r < n; ++r) {
                    reader.read(r, c, v);
                    if (v.kind == jet::Value::Kind::Int)
                        highest = std::max(highest, v.i);
                }
                def.columns[c].nextAutoNumber = highest + 1;
            }
        if (!t->damage().empty())
            notes.push_back(name + ": " + t->damage());
        defs.push_back(std::move(def));
    }
    ado::sql::addRelationships(defs, file->relationships(), &notes);
    out.text() += ado::sql::schemaScript(defs, dialect, notes);
}

void writeInfo(ado::Connection& cnn, Output& out)
{
    const std::shared_ptr<jet::Database> file = cnn.database();
    const jet::Database::Info info = file->info();
    std::string& o = out.text();
    const auto line = [&](const char* key, const std::string& value) {
        o += key;
        o += value;
        o.push_back('\n');
    };
    line("File: ", file->path());
    line("Format: ", info.formatName);
    line("Engine: ", info.version <= 3 ? "Jet 3" : info.version == 4 ? "Jet 4" : "ACE " + std::to_string(info.version));
    line("Code page: ", std::to_string(info.codePage));
    line("Sort order: ", std::to_string(info.sortOrder));
    line("Tables: ", std::to_string(listTables(cnn).size()));
    line("Encrypted: ", info.encrypted ? "yes" : "no");
    line("Database password: ", info.hasPassword ? "yes" : "no");
    line("Protection: ", info.protection.empty() ? "none" : info.protection);
    line("Password needed: ", info.hasPassword ? "yes" : "no");
    std::string created;
    if (info.created) {
        jet::Value v;
        v.kind = jet::Value::Kind::Date;
        v.d = *info.created;
        ado::appendNeutralText(created, v);
    }
    line("Created: ", created.empty() ? "not stored" : created);
}

} // namespace jetcat
