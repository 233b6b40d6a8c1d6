#include "Modes.h"

#include "CsvSink.h"
#include "JsonSink.h"
#include "RowPipeline.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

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

void openConnection(ado::Connection& cnn, const std::string& path)
{
    cnn.SetProvider(ado::makeConnectionText(path, false));
    cnn.Open({}, {}, {}, -1);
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

void writeList(ado::Connection& cnn, Output& out)
{
    for (const std::string& name : listTables(cnn)) {
        out.text() += name;
        out.text().push_back('\n');
    }
}

bool writeCsv(ado::Connection& cnn, const std::string& table, Output& out)
{
    ado::CsvSink sink(ado::ValueFormat::system(), [&](std::string_view text) { out.write(text); });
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

} // namespace jetcat
