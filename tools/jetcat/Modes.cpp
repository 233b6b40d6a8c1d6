// SPDX-License-Identifier: MIT
#include "jetcat/Modes.h"

#include "jetcat/Queries.h"
#include "jetcat/Password.h"

#include "data/LostData.h"
#include "export/sql/QueryEngine.h"

#include "jetcat/Failures.h"

#include "export/CsvSink.h"
#include "export/JsonSink.h"
#include "export/JsonWriter.h"
#include "export/LocaleCsvSink.h"
#include "export/RowPipeline.h"
#include "export/sql/SqliteExport.h"
#include "export/sql/SqlTables.h"
#include "jet/ColumnKinds.h"
#include "text/LocaleText.h"
#include "text/NeutralText.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace jetcat {

namespace {

// The line that names what the engine found damaged in a table, or else fewer rows than its
// definition counts (a fact, not damage); empty when there is neither. damaged tells which.
std::string damageLine(jet::Table& t, bool& damaged)
{
    const std::string& d = t.damage();
    damaged = !d.empty();
    const std::string& said = damaged ? d : t.rowCountNote();
    return said.empty() ? std::string() : "jetcat: " + t.name() + ": " + said + "\n";
}

// Names what the engine found damaged in a table; false when it found nothing.
bool reportDamage(jet::Table& t)
{
    bool damaged = false;
    if (const std::string line = damageLine(t, damaged); !line.empty())
        std::fputs(line.c_str(), stderr);
    return damaged;
}

// A table takes no parameters: --param is for a saved query or --sql.
void refuseParameters(const Job& job)
{
    if (!job.cmd.params.empty())
        throw Refused{"--param is for --sql and saved queries; '" + job.cmd.table + "' is a table"};
}

// The table through sink, its text straight to standard output; false when rows or values were left out.
bool writeTable(Job& job, ado::TableSink& sink)
{
    refuseParameters(job);
    ado::Recordset rs = job.connection().OpenTable(job.cmd.table);
    ado::LostData lost(rs);
    ado::writeTable(rs, sink, ado::tableInfo(rs, job.cmd.table), job.cmd.threads);
    if (!lost.finish()) {
        reportDamage(*rs.table()); // a short count, if any
        return true;
    }
    std::fprintf(stderr, "jetcat: %s: %s\n", rs.table()->name().c_str(), lost.summary().c_str());
    reportDamage(*rs.table());
    return false;
}

} // namespace

ado::Connection& Job::connection()
{
    if (!cnn) {
        if (const std::string why = notAFile(cmd.file); !why.empty())
            throw Refused{why};
        ado::Connection& c = cnn.emplace();
        // A linked table of a protected file asks its password on the terminal.
        c.SetPasswordPrompt(&askLinkPassword);
        std::string password;
        try {
            password = passwordFor(cmd);
            c.SetProvider(ado::makeConnectionText(cmd.file, false, cmd.codePage));
            c.Open({}, {}, password, -1);
            jet::wipe(password);
        } catch (...) {
            jet::wipe(password);
            cnn.reset();
            throw;
        }
        if (cmd.codePage != 0 && c.database()->version() != 3)
            std::fprintf(stderr,
                         "jetcat: --codepage is for Access 97 (Jet 3) files; '%s' stores its text as Unicode and is "
                         "read as it is\n",
                         cmd.file.c_str());
    }
    return *cnn;
}

std::vector<std::string> listTables(ado::Connection& cnn)
{
    std::vector<std::string> names;
    ado::Recordset rs = cnn.OpenSchema(ado::adSchemaTables);
    const ado::Fields f = rs.Fields();
    // The two fields are fetched once and read again after each MoveNext, following the current
    // row.
    const ado::Field type = f.Item("TABLE_TYPE"), name = f.Item("TABLE_NAME");
    while (!rs.Eof()) {
        if (type.raw().bytes == "TABLE")
            names.emplace_back(name.raw().bytes);
        rs.MoveNext();
    }
    rs.Close();
    return names;
}

bool writeHelp(Job& job)
{
    job.out.text() += usageText() + "\n" + helpText();
    return true;
}

bool writeVersion(Job& job)
{
    job.out.text() += "jetcat " QUARVEL_VERSION "\n";
    return true;
}

bool writeList(Job& job)
{
    ado::Connection& cnn = job.connection();
    // A name may hold a line feed; it holds no NUL.
    const char end = job.cmd.print0 ? '\0' : '\n';
    std::string& o = job.out.text();
    for (const std::string& name : listTables(cnn)) {
        o += name;
        o.push_back(end);
    }
    if (job.cmd.system)
        for (const jet::CatalogEntry& e : cnn.database()->catalog())
            if (e.type == "SYSTEM TABLE" || e.type == "ACCESS TABLE") {
                o += e.name;
                o.push_back(end);
            }
    return true;
}

bool writeLocaleText(Job& job)
{
    ado::LocaleCsvSink sink(ado::ValueFormat::system(), [&](std::string_view text) { job.out.write(text); });
    return namesSavedQuery(job) ? writeSavedQuery(job, sink) : writeTable(job, sink);
}

bool writeCsv(Job& job)
{
    ado::CsvSink sink(job.cmd.csv, [&](std::string_view text) { job.out.write(text); });
    return namesSavedQuery(job) ? writeSavedQuery(job, sink) : writeTable(job, sink);
}

bool writeJson(Job& job)
{
    ado::JsonSink sink([&](std::string_view text) { job.out.write(text); });
    return namesSavedQuery(job) ? writeSavedQuery(job, sink) : writeTable(job, sink);
}

namespace {

// Ctrl-C stops the statement that runs: SQLite checks the flag between its steps, the engine's scans
// while they wait for rows and decode them (QueryEngine::interrupt).
std::atomic<ado::sql::QueryEngine*> runningQuery{nullptr};

void interruptQuery(int)
{
    if (ado::sql::QueryEngine* e = runningQuery.load())
        e->interrupt();
}

} // namespace

InterruptOnCtrlC::InterruptOnCtrlC(ado::sql::QueryEngine& engine)
{
    runningQuery = &engine;
    struct sigaction sa = {};
    sa.sa_handler = interruptQuery;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &before);
}

InterruptOnCtrlC::~InterruptOnCtrlC()
{
    sigaction(SIGINT, &before, nullptr);
    runningQuery = nullptr;
}

bool reportQueryDamage(const std::vector<ado::sql::TableDamage>& damage)
{
    for (const ado::sql::TableDamage& d : damage)
        std::fprintf(stderr, "jetcat: %s: %s\n", d.table.c_str(), d.damage.c_str());
    return damage.empty();
}

bool writeSql(Job& job)
{
    ado::sql::QueryEngine engine(job.connection());
    for (const std::string& note : engine.notes())
        std::fprintf(stderr, "jetcat: %s\n", note.c_str());
    InterruptOnCtrlC ctrlC(engine);
    try {
        auto q = engine.prepare(job.cmd.sql);
        for (const auto& [name, value] : job.cmd.params)
            q.bind(":" + name, value);
        auto write = [&](std::string_view text) { job.out.write(text); };
        if (job.cmd.has("--json")) {
            ado::JsonSink sink(write);
            ado::sql::writeQuery(q, sink, "query");
        } else {
            ado::CsvSink sink(job.cmd.csv, write);
            ado::sql::writeQuery(q, sink, "query");
        }
        return reportQueryDamage(q.damage());
    } catch (const jet::Error& e) {
        if (e.number == ado::err::BadSql)
            throw Refused{std::string("SQL error: ") + e.what()};
        throw;
    }
}

namespace {

// A column's facts as the table's design view shows them.
struct ColumnFacts {
    std::string name, kind, size;
    bool required = false;
    std::optional<bool> allowZeroLength; // text kinds only
    std::optional<std::string> defaultValue, description, format, caption;
};

std::optional<std::string> textProperty(const jet::Table& t, const std::string& column, const char* name)
{
    const jet::Property* p = t.property(column, name);
    if (!p || (p->type != uint8_t(jet::ColumnType::Text) && p->type != uint8_t(jet::ColumnType::Memo)))
        return std::nullopt;
    return p->value;
}

ColumnFacts columnFacts(const jet::Table& t, const jet::Column& c, int version)
{
    ColumnFacts f;
    f.name = c.name;
    f.kind = c.autoNumber ? "AutoNumber" : jet::columnKind(c.type).name;
    switch (c.type) {
    case jet::ColumnType::Text: f.size = std::to_string(version >= 4 ? c.size / 2 : c.size); break;
    case jet::ColumnType::Binary: f.size = std::to_string(c.size); break;
    case jet::ColumnType::Numeric: f.size = std::to_string(c.precision) + "," + std::to_string(c.scale); break;
    default: break; // the kind says the size
    }
    f.required = c.required;
    if (c.type == jet::ColumnType::Text || c.type == jet::ColumnType::Memo) {
        const jet::Property* p = t.property(c.name, "AllowZeroLength");
        f.allowZeroLength = p && p->number() != 0;
    }
    f.defaultValue = textProperty(t, c.name, "DefaultValue");
    f.description = textProperty(t, c.name, "Description");
    f.format = textProperty(t, c.name, "Format");
    f.caption = textProperty(t, c.name, "Caption");
    return f;
}

// A field of a tab-separated line: a backslash, a tab, a CR or an LF as \\, \t, \r, \n.
void appendTabField(std::string& out, std::string_view text)
{
    for (char c : text)
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: out.push_back(c);
        }
}

void appendJsonText(std::string& out, const std::optional<std::string>& text)
{
    if (text)
        ado::appendJsonString(out, *text);
    else
        out += "null";
}

} // namespace

bool writeColumns(Job& job)
{
    const std::shared_ptr<jet::Database> db = job.database();
    const std::shared_ptr<jet::Table> t = db->table(job.cmd.table);
    const bool json = job.cmd.has("--json");
    std::string& o = job.out.text();
    if (!json)
        o += "Name\tKind\tSize\tRequired\tAllow Zero Length\tDefault Value\tDescription\tFormat\tCaption\n";
    const auto yesNo = [](bool b) { return b ? "Yes" : "No"; };
    for (const jet::Column& c : t->columns()) {
        const ColumnFacts f = columnFacts(*t, c, db->version());
        if (json) {
            o += "{\"name\":";
            ado::appendJsonString(o, f.name);
            o += ",\"kind\":";
            ado::appendJsonString(o, f.kind);
            o += ",\"size\":";
            appendJsonText(o, f.size.empty() ? std::nullopt : std::optional<std::string>(f.size));
            o += f.required ? ",\"required\":true" : ",\"required\":false";
            o += ",\"allowZeroLength\":";
            o += !f.allowZeroLength ? "null" : *f.allowZeroLength ? "true" : "false";
            o += ",\"default\":";
            appendJsonText(o, f.defaultValue);
            o += ",\"description\":";
            appendJsonText(o, f.description);
            o += ",\"format\":";
            appendJsonText(o, f.format);
            o += ",\"caption\":";
            appendJsonText(o, f.caption);
            o += "}\n";
            continue;
        }
        const std::string fields[] = {f.name,
                                      f.kind,
                                      f.size,
                                      yesNo(f.required),
                                      f.allowZeroLength ? yesNo(*f.allowZeroLength) : "",
                                      f.defaultValue.value_or(""),
                                      f.description.value_or(""),
                                      f.format.value_or(""),
                                      f.caption.value_or("")};
        for (const std::string& field : fields) {
            appendTabField(o, field);
            o.push_back('\t');
        }
        o.back() = '\n';
    }
    return true;
}

bool scan(Job& job)
{
    ado::Connection& cnn = job.connection();
    uint64_t tables = 0, rows = 0, values = 0;
    bool complete = true;
    std::vector<jet::Value> row;
    const std::string& catalogDamage = cnn.database()->damage();
    if (!catalogDamage.empty()) {
        std::fprintf(stderr, "jetcat: MSysObjects: %s\n", catalogDamage.c_str());
        complete = false;
    }
    // A damaged table is reported and passed over: the others are still read. A file that changed
    // while open ends the scan.
    const std::string changed = jet::err::fileChanged(cnn.database()->path());
    // What is said goes to the unbuffered standard error some kilobytes at a time, not a system call
    // a line: a file of many damaged tables gives as many lines.
    struct Said {
        std::string text;
        void add(const std::string& line)
        {
            text += line;
            if (text.size() >= 64 * 1024)
                flush();
        }
        void flush()
        {
            std::fwrite(text.data(), 1, text.size(), stderr);
            text.clear();
        }
        ~Said() { flush(); }
    } said;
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
            bool damaged = false;
            said.add(damageLine(*rs.table(), damaged));
            if (damaged)
                complete = false;
        } catch (const jet::Error& e) {
            if (e.what() == changed)
                throw; // what was said before is written on the way out
            said.add("jetcat: " + name + ": " + e.what() + "\n");
            complete = false;
        }
    }
    job.out.text() += "tables " + std::to_string(tables) + "\nrows " + std::to_string(rows) + "\nvalues " +
        std::to_string(values) + "\n";
    return complete;
}

namespace {

// "Orders: 120000 of 1000000 rows, 850000 rows/s", rewritten in place on a terminal.
class Progress {
public:
    // Nothing is shown when standard error is not a terminal, so logs get no control sequences.
    Progress() : shown(isatty(STDERR_FILENO)) {}
    // Also runs when an exception passes through, so the error message starts on a fresh line.
    ~Progress() { end(); }
    void show(const std::string& table, uint64_t done, uint64_t total)
    {
        if (!shown)
            return;
        const auto now = std::chrono::steady_clock::now();
        // A new table closes the previous line and restarts the clock, and its first report is
        // always shown.
        if (table != current) {
            end();
            current = table;
            // At most about ten updates a second, but the report with done equal to total always
            // gets through, so the line ends on the full count.
            started = now;
        } else if (done != total && now - last < std::chrono::milliseconds(100)) {
            return;
        }
        last = now;
        const double s = std::chrono::duration<double>(now - started).count();
        std::fprintf(stderr, "\r%s: %llu of %llu rows", table.c_str(), (unsigned long long)done,
                     (unsigned long long)total);
        // A table's first report has s = 0, which must not be divided by. Later, 120000 rows after
        // 2 seconds show as 60000 rows/s.
        if (s > 0.05)
            std::fprintf(stderr, ", %.0f rows/s", double(done) / s);
        // Clears the rest of the line, where a longer earlier text would show through.
        std::fputs("\x1b[K", stderr);
        open = true;
    }
    // May be called repeatedly; a newline is written only if a line is open.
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

bool writeSqlite(Job& job)
{
    const Command& cmd = job.cmd;
    ado::Connection& cnn = job.connection();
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
    how.threads = cmd.threads;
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

bool writeSchema(Job& job)
{
    const Command& cmd = job.cmd;
    ado::Connection& cnn = job.connection();
    const std::shared_ptr<jet::Database> file = cnn.database();
    std::vector<std::string> notes;
    if (cmd.onlyTable) {
        // One table (with its foreign keys to the others): its definition alone.
        std::vector<ado::sql::TableDef> defs;
        // A table written out; the others (with --table) only say which keys the foreign keys may refer to.
        const auto define = [&](const std::shared_ptr<jet::Table>& t, bool written) {
            ado::sql::TableDef def = ado::sql::tableDef(*t, file->version(), cmd.dialect);
            for (const std::string& n : def.notes)
                notes.push_back(def.name + ": " + n); // names changed for the dialect
            // An identity or auto-increment column goes on after the highest stored value.
            if (written && cmd.dialect != ado::sql::Dialect::Sqlite)
                ado::sql::setNextAutoNumbers(def, t);
            if (written && !t->damage().empty())
                notes.push_back(t->name() + ": " + t->damage());
            else if (written && !t->rowCountNote().empty())
                notes.push_back(t->name() + ": " + t->rowCountNote());
            defs.push_back(std::move(def));
        };
        std::vector<jet::Relationship> relationships = file->relationships();
        if (!cmd.onlyTable) {
            for (const std::string& name : listTables(cnn))
                define(file->table(name), true);
        } else {
            // The table first, then the others; its relationships to them become its foreign keys.
            const std::shared_ptr<jet::Table> chosen = file->table(*cmd.onlyTable);
            const std::string key = jet::foldName(chosen->name());
            define(chosen, true);
            for (const std::string& name : listTables(cnn))
                if (jet::foldName(name) != key)
                    define(file->table(name), false);
            std::erase_if(relationships, [&](const jet::Relationship& r) { return jet::foldName(r.toTable) != key; });
        }
        ado::sql::addRelationships(defs, relationships, &notes);
        if (cmd.onlyTable)
            defs.resize(1);
        job.out.text() += ado::sql::schemaScript(defs, cmd.dialect, notes, cmd.dropTables);
        return true;
    }
    ado::sql::SqlTablesOptions options;
    options.highestAutoNumbers = true; // an identity or auto-increment column goes on after the rows
    ado::sql::SqlTables tables = ado::sql::sqlTables(*file, listTables(cnn), cmd.dialect, options);
    if (cmd.dialect == ado::sql::Dialect::Mysql)
        notes.push_back(ado::sql::mysqlCollationNote());
    for (const auto& [name, why] : tables.unreadable)
        notes.push_back(name + ": " + why);
    for (const ado::sql::SqlTable& t : tables.tables) {
        for (const std::string& n : t.def.notes)
            notes.push_back(t.def.name + ": " + n); // names changed for the dialect
        if (t.parent < 0 && !t.source->damage().empty())
            notes.push_back(t.source->name() + ": " + t.source->damage());
        else if (t.parent < 0 && !t.source->rowCountNote().empty())
            notes.push_back(t.source->name() + ": " + t.source->rowCountNote());
    }
    notes.insert(notes.end(), tables.notes.begin(), tables.notes.end());
    std::vector<ado::sql::TableDef> defs;
    for (ado::sql::SqlTable& t : tables.tables)
        defs.push_back(std::move(t.def));
    job.out.text() += ado::sql::schemaScript(defs, cmd.dialect, notes, cmd.dropTables);
    return true;
}

bool writeInfo(Job& job)
{
    if (const std::string why = notAFile(job.cmd.file); !why.empty())
        throw Refused{why};
    // A protected file is described from its first page when no password is given.
    const char* env = std::getenv("JETCAT_PASSWORD");
    if (job.cmd.passwordFile.empty() && (!env || !*env) && jet::Database::protection(job.cmd.file).needsPassword)
        return writeLockedInfo(job.cmd.file, job.out) == 0;
    ado::Connection& cnn = job.connection();
    const std::shared_ptr<jet::Database> file = cnn.database();
    const jet::Database::Info info = file->info();
    std::string& o = job.out.text();
    const auto line = [&](const char* key, const std::string& value) {
        o += key;
        o += value;
        o.push_back('\n');
    };
    line("File: ", file->path());
    line("Format: ", info.formatName);
    line("Engine: ", info.version <= 3 ? "Jet 3" : info.version == 4 ? "Jet 4" : "ACE " + std::to_string(info.version));
    line("Code page: ",
         std::to_string(info.codePage) +
             (info.textCodePage != info.codePage ? " (text read in " + std::to_string(info.textCodePage) + ")" : ""));
    line("Sort order: ", std::to_string(info.sortOrder));
    line("Tables: ", std::to_string(listTables(cnn).size()));
    line("Linked tables: ", std::to_string(cnn.Links().size()));
    size_t queries = 0;
    for (const jet::CatalogEntry& e : file->catalog())
        queries += e.type == "VIEW";
    line("Queries: ", std::to_string(queries));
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
    return true;
}

bool writeCount(Job& job)
{
    if (namesSavedQuery(job))
        return countSavedQuery(job);
    refuseParameters(job);
    // Through the connection: a linked table is counted in its own file.
    const std::shared_ptr<jet::Table> t = job.connection().table(job.cmd.table);
    job.out.text() += std::to_string(t->rowCount()) + "\n";
    return !reportDamage(*t);
}

} // namespace jetcat
