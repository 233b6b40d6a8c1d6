// SPDX-License-Identifier: MIT
// jetcat: reads an Access file through the engine and the data-access layer.
//
//   jetcat FILE                 the tables the viewer's tree lists, one per line
//   jetcat FILE TABLE           the table as the export writes it (CSV, CR LF, UTF-8)
//   jetcat --json FILE TABLE    a header line, then one JSON array per row
//   jetcat --scan FILE          reads every value of every table; prints tables, rows and values read,
//                               and names each damaged table on stderr (the others are still read)
//   jetcat --help | --version
//
// On failure: "<number> <description>" on one line on standard error, exit code 1; a wrong
// command line: the usage on standard error, exit code 2. A reader that goes away (jetcat F T |
// head) ends jetcat as it ends other tools, by SIGPIPE and without a message.
#include "Ado.h"
#include "CsvWriter.h"
#include "JsonWriter.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct WriteFailed {
    int error;
};

class Output {
public:
    explicit Output(FILE* f) : file(f) { buf.reserve(1 << 20); }
    std::string& text() { return buf; }
    void maybeFlush()
    {
        if (buf.size() >= (1 << 20) - 4096)
            flush();
    }
    // Writes text straight through (after what is buffered).
    void write(std::string_view text)
    {
        flush();
        if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file) != text.size())
            throw WriteFailed{errno};
    }
    void flush()
    {
        if (!buf.empty() && std::fwrite(buf.data(), 1, buf.size(), file) != buf.size())
            throw WriteFailed{errno};
        buf.clear();
    }
    void finish()
    {
        flush();
        if (std::fflush(file) != 0)
            throw WriteFailed{errno};
    }

private:
    FILE* file;
    std::string buf;
};

// The reader of our output has gone: end as the other tools of a pipe do, by the signal
// and silently.
[[noreturn]] void endByClosedPipe()
{
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
    std::_Exit(128 + SIGPIPE);
}

const char* const kUsage = "usage: jetcat FILE | jetcat FILE TABLE | jetcat --json FILE TABLE | jetcat --scan FILE\n"
                           "       jetcat --help | jetcat --version\n";

const char* const kHelp =
    "Reads a Microsoft Access database (.mdb, .accdb) without changing it.\n"
    "\n"
    "  jetcat FILE                 the names of the file's tables, one per line\n"
    "  jetcat FILE TABLE           the table as comma-separated text (CR LF, UTF-8), a header line first\n"
    "  jetcat --json FILE TABLE    a header line, then one JSON array per row\n"
    "  jetcat --scan FILE          reads every value of every table; prints the tables, rows and values read\n"
    "  jetcat --help               this text\n"
    "  jetcat --version            the version\n"
    "\n"
    "Dates and numbers are written as the locale (LC_ALL, LANG) writes them. JETCAT_THREADS=n sets\n"
    "the number of threads that format rows. On failure jetcat writes \"NUMBER DESCRIPTION\" on\n"
    "standard error and exits with 1.\n";

int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

// --help and --version: to standard output, exit code 0 (1 when it cannot be written).
int inform(const std::string& text)
{
    const bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    if (!ok && errno == EPIPE)
        endByClosedPipe();
    return ok ? 0 : 1;
}

void openConnection(ado::Connection& cnn, const std::string& path)
{
    cnn.SetProvider(ado::makeConnectionText(path, false));
    cnn.Open({}, {}, {}, -1);
}

// The names of the tables of type "TABLE", in the schema rowset's order.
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

void reportDamage(const ado::Recordset& rs)
{
    if (auto t = rs.table()) {
        const std::string& d = t->damage();
        if (!d.empty())
            std::fprintf(stderr, "jetcat: %s: %s\n", t->name().c_str(), d.c_str());
    }
}

void writeCsv(ado::Connection& cnn, const std::string& table, Output& out)
{
    ado::Recordset rs = cnn.OpenTable(table);
    const ado::CsvWriter csv(ado::ValueFormat::system());
    std::vector<std::string> names;
    for (const ado::FieldInfo& f : rs.fieldInfo())
        names.push_back(f.name);
    csv.appendHeader(out.text(), names);
    out.flush();
    // The rows are formatted on one thread per core (at most 8); JETCAT_THREADS=n sets the number.
    const char* threads = std::getenv("JETCAT_THREADS");
    ado::writeCsvRows(
        rs, csv, [&](std::string_view block) { out.write(block); },
        threads ? unsigned(std::max(1, std::atoi(threads))) : 0u);
    reportDamage(rs);
}

void writeJson(ado::Connection& cnn, const std::string& table, Output& out)
{
    ado::Recordset rs = cnn.OpenTable(table);
    const uint32_t n = uint32_t(rs.RecordCount());
    ado::appendJsonHeader(out.text(), rs.table() ? rs.table()->name() : table, n, rs.fieldInfo());
    const char* threads = std::getenv("JETCAT_THREADS");
    ado::writeRowLines(
        rs, [](const std::vector<jet::Value>& row, std::string& line) { ado::appendJsonRow(line, row); },
        [&](std::string_view block) { out.write(block); }, threads ? unsigned(std::max(1, std::atoi(threads))) : 0u);
    reportDamage(rs);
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

int fail(int32_t number, const std::string& description)
{
    std::fprintf(stderr, "%d %s\n", int(number), description.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // A failed write is seen where it happens (and a closed pipe ends the program there, see
    // endByClosedPipe), so that the output is flushed or reported, never cut short unseen.
    std::signal(SIGPIPE, SIG_IGN);
    // Past the file-size limit (ulimit -f) the write fails with EFBIG and is reported,
    // instead of the program being killed by SIGXFSZ without a word.
    std::signal(SIGXFSZ, SIG_IGN);

    std::vector<std::string> args(argv + 1, argv + argc);
    const auto isOption = [](const std::string& a) { return a.size() > 1 && a[0] == '-'; };
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h"))
        return inform(std::string(kUsage) + "\n" + kHelp);
    if (args.size() == 1 && args[0] == "--version")
        return inform(std::string("jetcat ") + QUARVEL_VERSION + "\n");
    enum class Mode { List, Csv, Json, Scan } mode = Mode::List;
    if (!args.empty() && args[0] == "--json") {
        mode = Mode::Json;
        args.erase(args.begin());
        if (args.size() != 2)
            return usage();
    } else if (!args.empty() && args[0] == "--scan") {
        mode = Mode::Scan;
        args.erase(args.begin());
        if (args.size() != 1)
            return usage();
    } else if (args.size() == 2 && !isOption(args[0])) {
        mode = Mode::Csv;
    } else if (args.size() != 1 || isOption(args[0])) {
        return usage();
    }

    Output out(stdout);
    try {
        ado::Connection cnn;
        openConnection(cnn, args[0]);
        switch (mode) {
        case Mode::List:
            for (const std::string& name : listTables(cnn)) {
                out.text() += name;
                out.text().push_back('\n');
            }
            break;
        case Mode::Csv: writeCsv(cnn, args[1], out); break;
        case Mode::Json: writeJson(cnn, args[1], out); break;
        case Mode::Scan: scan(cnn, out); break;
        }
        out.finish();
    } catch (const jet::Error& e) {
        return fail(e.number, e.what());
    } catch (const WriteFailed& w) {
        if (w.error == EPIPE)
            endByClosedPipe();
        if (w.error == EFBIG)
            return fail(jet::err::Fail, "Could not write the output: it would pass the file size limit (ulimit -f).");
        return fail(jet::err::Fail, std::string("Could not write the output: ") + std::strerror(w.error));
    } catch (const std::bad_alloc&) {
        return fail(int32_t(0x8007000E), "Out of memory.");
    } catch (const std::exception& e) {
        return fail(jet::err::Fail, e.what());
    }
    return 0;
}
