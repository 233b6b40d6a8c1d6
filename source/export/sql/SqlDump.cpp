// SPDX-License-Identifier: MIT
#include "export/sql/SqlDump.h"
#include "export/sql/SqliteExport.h"

#include "data/LostData.h"
#include "export/RowPipeline.h"
#include "export/sql/SqlTables.h"
#include "export/sql/SqliteFile.h"
#include "export/sql/SqliteValue.h"
#include "text/LocaleText.h"
#include "text/NeutralText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ado {

namespace {

using sql::Dialect;
using Cause = SqlDumpSink::Cause;

// A MySQL or SQLite INSERT of many rows ends when it holds this much (as mysqldump's do), so that it
// stays far below what a server takes in one statement.
constexpr size_t kStatementBytes = 1u << 20;
// MySQL's default max_allowed_packet (client and server).
constexpr size_t kMysqlPacket = 16u << 20;

const char kHex[] = "0123456789abcdef";

struct LostHere {
    size_t column;
    Cause cause;
    uint64_t count, firstRow; // firstRow: within the block
};

struct DumpBlock : TextBlock {
    bool open = false; // an INSERT whose rows go on
    size_t statementStart = 0;
    uint64_t rows = 0; // since the block was last taken
    std::vector<LostHere> lost;
    std::vector<std::pair<size_t, int64_t>> highest;
    bool exactTable = false; // SQLite: the exact numbers' table was made in this block
    size_t largest = 0;      // the longest statement
    void reset()
    {
        clear();
        open = false;
        statementStart = 0;
        rows = 0;
        lost.clear();
        highest.clear();
        largest = 0;
    }
    void count(size_t column, Cause cause)
    {
        for (LostHere& l : lost)
            if (l.column == column && l.cause == cause) {
                ++l.count;
                return;
            }
        lost.push_back({column, cause, 1, rows});
    }
};

// ---- values ---------------------------------------------------------------------------------------

void appendShortestDouble(std::string& out, double x)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, x);
    out.append(buf, r.ptr);
}

// A text for PostgreSQL's COPY (text format): backslash, tab, LF and CR escaped; U+0000, which
// PostgreSQL cannot hold, left out. false when one was left out.
bool appendCopyText(std::string& out, std::string_view s)
{
    bool whole = true;
    for (char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\0': whole = false; break;
        default: out.push_back(c);
        }
    }
    return whole;
}

// A MySQL string literal: quote, backslash, NUL, LF, CR and Ctrl-Z escaped (the script sets no
// NO_BACKSLASH_ESCAPES), so that neither the server nor the client reads a byte of it otherwise.
void appendMysqlText(std::string& out, std::string_view s)
{
    out.push_back('\'');
    for (char c : s) {
        switch (c) {
        case '\'': out += "\\'"; break;
        case '\\': out += "\\\\"; break;
        case '\0': out += "\\0"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\x1a': out += "\\Z"; break;
        default: out.push_back(c);
        }
    }
    out.push_back('\'');
}

void appendHexDigits(std::string& out, std::string_view bytes)
{
    const size_t at = out.size();
    out.resize(at + 2 * bytes.size());
    char* p = out.data() + at;
    for (unsigned char b : bytes) {
        *p++ = kHex[b >> 4];
        *p++ = kHex[b & 15];
    }
}

// An SQLite text literal. The shell reads a script by lines and drops a CR before an LF, and a NUL
// ends a C string: a text with either is written as its bytes, cast to text.
void appendSqliteText(std::string& out, std::string_view s)
{
    if (s.find('\0') != std::string_view::npos || s.find('\r') != std::string_view::npos) {
        out += "CAST(X'";
        appendHexDigits(out, s);
        out += "' AS TEXT)";
        return;
    }
    out.push_back('\'');
    for (char c : s) {
        out.push_back(c);
        if (c == '\'')
            out.push_back('\'');
    }
    out.push_back('\'');
}

// Text for the dialect: COPY's escaping, or a quoted literal.
void appendText(std::string& out, std::string_view s, Dialect d, DumpBlock& block, size_t column)
{
    switch (d) {
    case Dialect::Postgres:
        if (!appendCopyText(out, s))
            block.count(column, Cause::Nul);
        return;
    case Dialect::Mysql: appendMysqlText(out, s); return;
    case Dialect::Sqlite: appendSqliteText(out, s); return;
    }
}

void appendNull(std::string& out, Dialect d) { out += d == Dialect::Postgres ? "\\N" : "NULL"; }

// Whether a Decimal's digits fit numeric(p,s): at most p - s digits before the point; what is past
// s decimals must be zeros (else the server rounds).
Cause decimalFit(std::string_view digits, int p, int s, bool& fits)
{
    const size_t sign = digits.starts_with('-') ? 1 : 0;
    const size_t point = std::min(digits.find('.'), digits.size());
    std::string_view whole = digits.substr(sign, point - sign);
    while (whole.size() > 1 && whole.front() == '0')
        whole.remove_prefix(1);
    const size_t wholeDigits = whole == "0" ? 0 : whole.size();
    fits = wholeDigits <= size_t(std::max(0, p - s));
    if (!fits)
        return Cause::DecimalRange;
    std::string_view fraction = point < digits.size() ? digits.substr(point + 1) : std::string_view();
    if (fraction.size() > size_t(s) && fraction.substr(size_t(s)).find_first_not_of('0') != std::string_view::npos)
        return Cause::DecimalScale;
    return Cause::Nul; // fits as it is
}

} // namespace

void appendSqliteReal(std::string& out, double x)
{
    if (std::isinf(x)) {
        out += x < 0 ? "-9e999" : "9e999";
        return;
    }
    int e = 0;
    const double f = std::frexp(x, &e); // x = f * 2^e, 0.5 <= |f| < 1
    int64_t m = int64_t(std::ldexp(f, 53));
    e -= 53;
    if (m == 0) {
        out += std::signbit(x) ? "-0.0" : "0.0";
        return;
    }
    while ((m & 1) == 0 && e < 0) {
        m /= 2;
        ++e;
    }
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, m);
    if (e == 0) {
        out.append(buf, r.ptr);
        out += ".0";
        return;
    }
    // Each step multiplies or divides by a power of two within 64-bit integers: exact, as x is.
    out.push_back('(');
    out.append(buf, r.ptr);
    out += ".0";
    const char op = e > 0 ? '*' : '/';
    for (int left = std::abs(e); left > 0;) {
        const int step = std::min(left, 62);
        out.push_back(op);
        const auto p = std::to_chars(buf, buf + sizeof buf, int64_t(1) << step);
        out.append(buf, p.ptr);
        left -= step;
    }
    out.push_back(')');
}

// ---- the sink -------------------------------------------------------------------------------------

SqlDumpSink::SqlDumpSink(Dialect d, sql::TableDef t, Output out) : dialect(d), def(std::move(t)), output(std::move(out))
{
    std::string columns;
    for (size_t i = 0; i < def.columns.size(); ++i) {
        const sql::ColumnDef& c = def.columns[i];
        if (c.rowNumber)
            continue;
        if (!columns.empty())
            columns += ", ";
        columns += sql::identifier(c.name, d);
        if (c.autoNumber && c.type == jet::ColumnType::Long)
            autoNumbers.push_back(i);
    }
    if (d == Dialect::Postgres)
        insertPrefix = "COPY " + sql::identifier(def.name, d) + " (" + columns + ") FROM stdin;\n";
    else
        insertPrefix = "INSERT INTO " + sql::identifier(def.name, d) + " (" + columns + ") VALUES\n";
}

void SqlDumpSink::begin(const TableInfo&)
{
    begun = true;
    if (dialect == Dialect::Postgres)
        write(insertPrefix);
}

std::unique_ptr<SinkBlock> SqlDumpSink::newBlock() const { return std::make_unique<DumpBlock>(); }

void SqlDumpSink::add(SinkBlock& sinkBlock, const std::vector<jet::Value>& row) const
{
    using K = jet::Value::Kind;
    auto& block = static_cast<DumpBlock&>(sinkBlock);
    thread_local std::string line, text;
    thread_local std::vector<std::pair<size_t, std::string>> exact; // SQLite: digits kept apart
    line.clear();
    exact.clear();
    const Dialect d = dialect;
    const bool copy = d == Dialect::Postgres;
    if (!copy)
        line.push_back('(');
    const size_t n = std::min(row.size(), def.columns.size());
    for (size_t k = 0; k < n; ++k) {
        const jet::Value& v = row[k];
        const sql::ColumnDef& col = def.columns[k];
        if (k)
            line.push_back(copy ? '\t' : ',');
        switch (v.kind) {
        case K::Null: appendNull(line, d); break;
        case K::Bool:
            if (copy)
                line.push_back(v.b ? 't' : 'f');
            else
                line.push_back(v.b ? '1' : '0');
            break;
        case K::Int: {
            char buf[24];
            line.append(buf, writeInt(buf, v.i));
            if (!autoNumbers.empty() && std::find(autoNumbers.begin(), autoNumbers.end(), k) != autoNumbers.end()) {
                auto h =
                    std::find_if(block.highest.begin(), block.highest.end(), [&](auto& p) { return p.first == k; });
                if (h == block.highest.end())
                    block.highest.emplace_back(k, v.i);
                else
                    h->second = std::max(h->second, v.i);
            }
            break;
        }
        case K::Float:
        case K::Double: {
            const double x = v.kind == K::Float ? double(v.f) : v.d;
            if (std::isnan(x) && d != Dialect::Postgres) {
                block.count(k, Cause::NotANumber);
                appendNull(line, d);
            } else if (std::isinf(x) && d == Dialect::Mysql) {
                block.count(k, Cause::Infinity);
                appendNull(line, d);
            } else if (d == Dialect::Sqlite) {
                appendSqliteReal(line, x);
            } else if (d == Dialect::Postgres && v.kind == K::Float) {
                appendShortest(line, v.f); // PostgreSQL reads a real's own shortest text
            } else if (d == Dialect::Postgres) {
                appendShortest(line, x); // NaN, Infinity, -Infinity as PostgreSQL spells them
            } else {
                // MySQL reads the text as a double, then narrows a FLOAT's: the widened value's
                // digits come back to the very float (its own shortest text may lie past FLT_MAX).
                appendShortestDouble(line, x);
            }
            break;
        }
        case K::Money:
        case K::Decimal: {
            text.clear();
            appendNeutralText(text, v);
            if (d == Dialect::Sqlite) {
                const SqliteAmount a = v.kind == K::Money ? sqliteAmount(v.i) : sqliteAmount(text);
                if (a.storage == SqliteAmount::Storage::Integer) {
                    char buf[24];
                    line.append(buf, writeInt(buf, a.i));
                } else {
                    appendSqliteReal(line, a.d);
                    if (a.storage == SqliteAmount::Storage::Nearest)
                        exact.emplace_back(k, text);
                }
                break;
            }
            // A calculated Decimal's type holds its values (SqlTables.h); another's is the column's.
            if (v.kind == K::Decimal && !col.calculated && col.type == jet::ColumnType::Numeric) {
                const int p = col.precision >= 1 && col.precision <= 28 ? col.precision : 28;
                const int s = std::clamp(col.scale, 0, p);
                bool fits = true;
                const Cause c = decimalFit(text, p, s, fits);
                if (!fits) {
                    block.count(k, c);
                    appendNull(line, d);
                    break;
                }
                if (c == Cause::DecimalScale)
                    block.count(k, c);
            }
            line += text;
            break;
        }
        case K::Date:
            if (!dateToSeconds(v.d)) {
                // No date (damage): SQLite keeps the day number, as --sqlite does.
                if (d == Dialect::Sqlite) {
                    appendSqliteReal(line, v.d);
                } else {
                    block.count(k, Cause::NotADate);
                    appendNull(line, d);
                }
                break;
            }
            [[fallthrough]];
        case K::ExtDate: {
            text.clear();
            if (v.kind == K::ExtDate) {
                char buf[48];
                const size_t len = jet::formatExtDate(v.i, buf);
                if (!len) {
                    if (d == Dialect::Sqlite) {
                        char ib[24];
                        line.append(ib, writeInt(ib, v.i));
                    } else {
                        block.count(k, Cause::NotADate);
                        appendNull(line, d);
                    }
                    break;
                }
                text.assign(buf, len);
                if (d != Dialect::Sqlite) {
                    // Microseconds: the servers keep six digits of the fraction.
                    if (text.back() != '0')
                        block.count(k, Cause::Fraction);
                    text.pop_back();
                }
            } else {
                appendNeutralText(text, v);
            }
            if (copy)
                line += text;
            else
                line += "'" + text + "'";
            break;
        }
        case K::Text: appendText(line, v.bytes, d, block, k); break;
        case K::Binary:
            if (copy) {
                line += "\\\\x";
                appendHexDigits(line, v.bytes);
            } else {
                line += "X'";
                appendHexDigits(line, v.bytes);
                line.push_back('\'');
            }
            break;
        case K::Guid:
            if (v.bytes.size() != 16 && d != Dialect::Sqlite) {
                block.count(k, Cause::BadGuid);
                appendNull(line, d);
                break;
            }
            text.clear();
            appendGuid(text, v.bytes);
            appendText(line, text, d, block, k);
            break;
        case K::Items:
            text.clear();
            appendNeutralText(text, v);
            appendText(line, text, d, block, k);
            break;
        }
    }
    if (copy) {
        line.push_back('\n');
        block.append(line);
        ++block.rows;
        return;
    }
    line.push_back(')');
    const auto close = [&] {
        if (block.open) {
            block.append(";\n");
            block.largest = std::max(block.largest, block.bytes() - block.statementStart);
            block.open = false;
        }
    };
    if (!exact.empty()) {
        // A row of its own, so that the exact digits can name its rowid: the row id's column when the
        // table has one (INTEGER PRIMARY KEY), else the highest rowid, which a new row gets.
        std::string rowid = "(SELECT max(rowid) FROM " + sql::identifier(def.name, d) + ")";
        if (const int key = def.rowIdColumn(); key >= 0 && size_t(key) < row.size() && row[size_t(key)].kind == K::Int)
            rowid = std::to_string(row[size_t(key)].i);
        close();
        block.append(insertPrefix);
        block.append(line);
        block.append(";\n");
        if (!block.exactTable) {
            block.append(std::string("CREATE TABLE IF NOT EXISTS \"") + kExactNumbers +
                         "\" (\"table\" TEXT NOT NULL, \"column\" TEXT NOT NULL, \"row\" INTEGER NOT NULL, "
                         "\"value\" TEXT NOT NULL);\n");
            block.exactTable = true;
        }
        for (const auto& [column, digits] : exact) {
            text = std::string("INSERT INTO \"") + kExactNumbers + "\" VALUES (";
            appendSqliteText(text, def.name);
            text += ", ";
            appendSqliteText(text, def.columns[column].name);
            text += ", " + rowid + ", '" + digits + "');\n";
            block.append(text);
        }
        ++block.rows;
        return;
    }
    if (block.open && block.bytes() - block.statementStart + line.size() > kStatementBytes)
        close();
    if (!block.open) {
        block.statementStart = block.bytes();
        block.append(insertPrefix);
        block.open = true;
    } else {
        block.append(",\n");
    }
    block.append(line);
    ++block.rows;
}

void SqlDumpSink::take(SinkBlock& sinkBlock)
{
    auto& block = static_cast<DumpBlock&>(sinkBlock);
    if (block.open) {
        block.append(";\n");
        block.largest = std::max(block.largest, block.bytes() - block.statementStart);
        block.open = false;
    }
    write(block.text());
    for (const LostHere& l : block.lost) {
        Lost& total = lostValues[{l.column, l.cause}];
        if (total.count == 0)
            total.firstRow = taken + l.firstRow + 1;
        total.count += l.count;
    }
    for (const auto& [column, value] : block.highest) {
        auto [at, fresh] = highestSeen.emplace(column, value);
        if (!fresh)
            at->second = std::max(at->second, value);
    }
    largestStatement = std::max(largestStatement, block.largest);
    taken += block.rows;
    block.reset();
}

void SqlDumpSink::finish()
{
    if (finished || !begun)
        return;
    finished = true;
    if (dialect == Dialect::Postgres)
        write("\\.\n");
    std::string notes;
    for (const std::string& l : lost())
        notes += sql::comment(def.name + ": " + l);
    if (dialect == Dialect::Mysql && largestStatement > kMysqlPacket)
        notes += sql::comment(def.name + ": a row of this table makes a statement of " +
                              std::to_string(largestStatement >> 20) +
                              " MB: mysql takes it with --max-allowed-packet=1G and a server whose max_allowed_packet "
                              "is as large.");
    if (!notes.empty())
        write(notes);
}

std::vector<std::string> SqlDumpSink::lost() const
{
    std::vector<std::string> out;
    const char* server = dialect == Dialect::Postgres ? "PostgreSQL" : dialect == Dialect::Mysql ? "MySQL" : "SQLite";
    for (const auto& [key, l] : lostValues) {
        const std::string& column = def.columns[key.first].name;
        const std::string values = std::to_string(l.count) + (l.count == 1 ? " value" : " values") +
            " of the column '" + column + "' (the first in row " + std::to_string(l.firstRow) + ")";
        const std::string are = l.count == 1 ? " is " : " are ", they = l.count == 1 ? "it is" : "they are";
        switch (key.second) {
        case Cause::Nul:
            out.push_back(values + " held U+0000, which " + server +
                          " cannot hold in a text: it is left out of the text.");
            break;
        case Cause::NotANumber:
            out.push_back(values + are + "NaN, which " + server + " cannot hold: " + they + " Null.");
            break;
        case Cause::Infinity:
            out.push_back(values + are + "infinite, which " + server + " cannot hold: " + they + " Null.");
            break;
        case Cause::NotADate: out.push_back(values + are + "no date (damage): " + they + " Null."); break;
        case Cause::Fraction:
            out.push_back(values + " with tenths of a microsecond, which " + server +
                          " does not keep: they are left out.");
            break;
        case Cause::DecimalRange:
            out.push_back(values + " with more digits than the column's precision: " + they + " Null.");
            break;
        case Cause::DecimalScale:
            out.push_back(values + " with more decimals than the column's scale: " + server + " rounds " +
                          (l.count == 1 ? "it." : "them."));
            break;
        case Cause::BadGuid: out.push_back(values + are + "no Replication ID (damage): " + they + " Null."); break;
        }
    }
    return out;
}

// ---- the whole file -------------------------------------------------------------------------------

namespace {

// Feeds a child table's rows to its sink on this thread, in blocks.
struct ChildFeed {
    SqlDumpSink& sink;
    std::unique_ptr<SinkBlock> block = sink.newBlock();
    void add(const std::vector<jet::Value>& row)
    {
        sink.add(*block, row);
        if (block->bytes() >= (4u << 20))
            sink.take(*block);
    }
    void end()
    {
        if (block->bytes() != 0)
            sink.take(*block);
    }
};

std::string header(Dialect d, const std::string& file)
{
    std::string out;
    switch (d) {
    case Dialect::Postgres:
        out += sql::comment("The Access file '" + file + "' for PostgreSQL: psql -v ON_ERROR_STOP=1 DATABASE < FILE");
        out += "\\set ON_ERROR_STOP on\n"
               "SET client_encoding = 'UTF8';\n"
               "SET standard_conforming_strings = on;\n"
               "BEGIN;\n";
        break;
    case Dialect::Mysql:
        out += sql::comment("The Access file '" + file + "' for MySQL or MariaDB: mysql DATABASE < FILE");
        out += sql::comment(sql::mysqlCollationNote());
        out += "SET NAMES utf8mb4;\n"
               "SET SESSION sql_mode = 'STRICT_ALL_TABLES,NO_AUTO_VALUE_ON_ZERO,NO_ENGINE_SUBSTITUTION';\n"
               "SET SESSION foreign_key_checks = 0;\n"
               "SET SESSION auto_increment_increment = 1, auto_increment_offset = 1;\n";
        break;
    case Dialect::Sqlite:
        out += sql::comment("The Access file '" + file + "' for SQLite: sqlite3 DATABASE < FILE");
        out += ".bail on\n"
               "BEGIN;\n"
               "PRAGMA defer_foreign_keys = ON;\n";
        break;
    }
    return out;
}

} // namespace

SqlDumped dumpDatabase(Connection& cnn, const std::vector<std::string>& names, Dialect d,
                       const SqlDumpSink::Output& out, const SqlDumpOptions& how)
{
    SqlDumped result;
    const std::shared_ptr<jet::Database> file = cnn.database();
    const std::string changed = jet::err::fileChanged(file->path());
    std::vector<std::pair<std::string, std::string>> lostNotes; // for SQLite's _conversion_notes
    const auto lose = [&](const std::string& table, const std::string& note) {
        result.complete = false;
        lostNotes.emplace_back(table, note);
        if (how.warn)
            how.warn(table, note);
    };

    out(header(d, file->path()));
    for (const jet::CatalogEntry& e : file->catalog())
        if (e.type == "LINK") {
            // Noted as --sqlite notes a link that cannot be followed; the script converts none.
            const LinkedConversion linked = followLinkedTable(cnn, e.name);
            const std::string note =
                linked.table ? "A linked table: its rows are in another file and are not converted." : linked.note;
            lostNotes.emplace_back(e.name, note); // for the notes' table, not a loss
            out(sql::comment(e.name + ": " + note));
        }
    if (!file->damage().empty()) {
        lose({}, file->damage());
        out(sql::comment("MSysObjects: " + file->damage()));
    }
    sql::SqlTables tables = sql::sqlTables(*file, names, d);
    for (const auto& [table, why] : tables.unreadable) {
        lose(table, "The table is not converted: " + why);
        out(sql::comment(table + ": The table is not converted: " + why));
    }
    {
        std::string notes;
        for (const std::string& n : tables.notes)
            notes += sql::comment(n);
        out(notes);
    }

    sql::NameSet used;
    for (const sql::SqlTable& t : tables.tables)
        used.insert(t.def.name);
    {
        std::string create;
        for (const sql::SqlTable& t : tables.tables)
            create += "\n" + sql::createTable(t.def, d, used, d == Dialect::Sqlite, d != Dialect::Postgres);
        out(create);
    }
    if (d == Dialect::Mysql)
        out("\nSTART TRANSACTION;\n");

    std::vector<std::map<size_t, int64_t>> highest(tables.tables.size());
    for (size_t i = 0; i < tables.tables.size(); ++i) {
        const sql::SqlTable& t = tables.tables[i];
        if (t.parent >= 0)
            continue; // with its parent
        out("\n");
        SqlDumpSink sink(d, t.def, out);
        Recordset rs = cnn.OpenTable(t.source->name());
        LostData lost(rs);
        sink.begin(tableInfo(rs, t.def.name));
        std::string readFailure;
        try {
            writeRows(rs, sink, how.threads);
        } catch (const jet::Error& e) {
            if (e.what() == changed)
                throw;
            readFailure = "Rows from " + std::to_string(sink.rows() + 1) + " on are not converted: " + e.what();
        }
        sink.finish();
        highest[i] = sink.highest();
        for (const std::string& l : sink.lost())
            lose(t.def.name, l);
        // The table's damage (its cause, and the rows its definition counts against those found)
        // as --sqlite says it, then what the script is short of.
        const bool damaged = lost.finish();
        if (damaged) {
            lose(t.def.name, lost.damage);
            out(sql::comment(t.def.name + ": " + lost.damage));
        }
        if (!readFailure.empty()) {
            lose(t.def.name, readFailure);
            out(sql::comment(t.def.name + ": " + readFailure));
        } else if (damaged) {
            lose(t.def.name, lost.summary());
            out(sql::comment(t.def.name + ": " + lost.summary()));
        } else if (!lost.countNote.empty()) {
            // A count the rows fall short of in a sound table: a fact of the file, not damage.
            lostNotes.emplace_back(t.def.name, lost.countNote);
            if (how.warn)
                how.warn(t.def.name, lost.countNote);
            out(sql::comment(t.def.name + ": " + lost.countNote));
        }
        ++result.tables;

        // The items of its complex columns, for the rows written.
        for (size_t j = i + 1; j < tables.tables.size() && tables.tables[j].parent == int(i); ++j) {
            const sql::SqlTable& c = tables.tables[j];
            out("\n");
            SqlDumpSink childSink(d, c.def, out);
            childSink.begin(TableInfo{});
            ChildFeed feed{childSink};
            std::vector<std::string> notes;
            sql::complexRows(
                *c.child, t.source, uint32_t(std::min<uint64_t>(sink.rows(), UINT32_MAX)), {},
                [&](const std::vector<jet::Value>& row) { feed.add(row); },
                [&](const std::string& note) { notes.push_back(note); });
            feed.end();
            childSink.finish();
            for (const std::string& l : childSink.lost())
                lose(c.def.name, l);
            for (const std::string& n : notes) {
                lose(c.def.name, n);
                out(sql::comment(c.def.name + ": " + n));
            }
        }
    }

    std::string after;
    if (d == Dialect::Mysql)
        after += "\nCOMMIT;\n";
    if (d == Dialect::Postgres)
        for (size_t i = 0; i < tables.tables.size(); ++i) {
            const sql::SqlTable& t = tables.tables[i];
            after += sql::addPrimaryKey(t.def, d, used);
            // An identity column goes on after the highest value loaded.
            for (const auto& [column, value] : highest[i])
                if (value >= 1)
                    after += "ALTER TABLE " + sql::identifier(t.def.name, d) + " ALTER COLUMN " +
                        sql::identifier(t.def.columns[column].name, d) + " RESTART WITH " + std::to_string(value + 1) +
                        ";\n";
        }
    for (const sql::SqlTable& t : tables.tables)
        for (const std::string& s : sql::createIndexes(t.def, d, used))
            after += s;
    if (d != Dialect::Sqlite) {
        std::string fks;
        for (const sql::SqlTable& t : tables.tables)
            for (const std::string& s : sql::addForeignKeys(t.def, d, used))
                fks += s;
        if (!fks.empty()) {
            // MySQL checks the rows as it adds each key.
            if (d == Dialect::Mysql)
                after += "SET SESSION foreign_key_checks = 1;\n";
            after += fks;
        }
    }
    if (d == Dialect::Sqlite && !lostNotes.empty()) {
        after +=
            std::string("CREATE TABLE IF NOT EXISTS \"") + kConversionNotes + "\" (\"table\" TEXT, \"note\" TEXT);\n";
        for (const auto& [table, note] : lostNotes) {
            after += std::string("INSERT INTO \"") + kConversionNotes + "\" VALUES (";
            appendSqliteText(after, table);
            after += ", ";
            appendSqliteText(after, note);
            after += ");\n";
        }
    }
    if (d != Dialect::Mysql)
        after += "COMMIT;\n";
    out("\n" + after);
    return result;
}

} // namespace ado
