// SPDX-License-Identifier: MIT
// SQL over an open file: SQLite as the query engine, each user table of the file a table of an
// in-memory SQLite database by its own name, its rows read from the file as a query asks for them
// (nothing is copied). The columns have the types and the values that an SQLite export of the file
// holds (SqliteValue.h), so a query answers the same on both.
//
// Only reading statements run: one SELECT (or WITH ... SELECT, VALUES) at a time. Anything that would
// write, attach a file, load an extension or change a setting is refused before it runs, and the
// database holds nothing of the user's but the tables over the file.
//
//     ado::sql::QueryEngine engine(connection);
//     auto q = engine.prepare("SELECT City, count(*) FROM Orders GROUP BY City");
//     while (q.step()) ... q.columnCount(), q.value(i, scratch) ...
#pragma once

#include "data/Connection.h"
#include "export/TableSink.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ado::sql {

class QueryEngine;

// What a table a statement read was found to lack: its name and jet::Table::damage()'s text.
struct TableDamage {
    std::string table;
    std::string damage;
};

// One prepared statement and its rows.
class Query {
public:
    Query(Query&&) noexcept;
    Query& operator=(Query&&) noexcept;
    ~Query();

    int columnCount() const;
    std::string columnName(int i) const;
    // The declared type of a result column taken straight from a table ("INTEGER", "TEXT"...), or
    // empty for an expression.
    std::string columnType(int i) const;
    // The table of the engine and its column that result column i is taken from as it is (through
    // views and subqueries too); empty for an expression.
    std::string originTable(int i) const;
    std::string originColumn(int i) const;
    // The statement's SQL, and the engine it runs on.
    std::string sql() const;
    QueryEngine& owner() const { return *engine; }
    // Binds a parameter (":name", see AccessSql.h) to a text, which SQLite compares with a column
    // by the column's type. Throws ado::Error (BadSql) when the statement has no such parameter.
    void bind(const std::string& name, const std::string& text);
    // The same with a number.
    void bind(const std::string& name, int64_t number);
    void bind(const std::string& name, double number);
    // Whether the statement has the parameter name (":name").
    bool hasParameter(const std::string& name) const;
    // The next row; false after the last. Throws ado::Error (BadSql) with SQLite's message, or the
    // engine's error when a row of the file cannot be read.
    bool step();
    // The current row's value i as an engine value: Null, Int, Double, Text or Binary. Its views
    // stay valid until the next step().
    jet::Value value(int i) const;
    // What the tables the statement read in its latest run found damaged (rows and values it gave
    // without): each table once, in the order it was first read; empty when all read cleanly. For
    // after the last row: it waits for the row index of each table read.
    std::vector<TableDamage> damage() const;

private:
    friend class QueryEngine;
    Query(QueryEngine* engine, sqlite3_stmt* stmt) : engine(engine), stmt(stmt) {}
    QueryEngine* engine;
    sqlite3_stmt* stmt;
    std::vector<size_t> tablesRead; // the engine's tables a scan of this run read, each once
};

class QueryEngine {
public:
    // How texts compare, sort and group: Binary by their bytes, as SQLite does and as an SQLite
    // export of the file holds them (the dialect of SQL typed by hand); Access as Access's General
    // sort order, which tells accents apart but not case ("Bern" = "bern"; "Muller" < "Müller" <
    // "Mullez"), for the saved queries of the file.
    enum class TextOrder { Binary, Access };

    // Every user table of the connection's file becomes a table of the engine. The connection must
    // stay open while the engine lives. Throws ado::Error when SQLite cannot be set up.
    explicit QueryEngine(Connection& connection, TextOrder order = TextOrder::Binary);
    ~QueryEngine();
    QueryEngine(const QueryEngine&) = delete;
    QueryEngine& operator=(const QueryEngine&) = delete;

    // Prepares one reading statement. Throws ado::Error (BadSql) with SQLite's message for a
    // statement that is wrong, writes or is more than one statement.
    Query prepare(const std::string& sql);
    // Makes name a view of the SQLite query sql, as a saved query is one the others can use.
    // Throws ado::Error (BadSql) with SQLite's message.
    void defineView(const std::string& name, const std::string& sql);
    // Stops the statement running now, from any thread (a signal handler too): its step() fails
    // with "interrupted", also while a scan waits for rows or decodes them.
    void interrupt();
    // The threads a scan of a big table decodes its rows on, ahead of SQLite, in blocks that are
    // handed over in the table's order: 0 (the default) one per core this process may run on, at
    // most 6; 1 decodes them on the calling thread alone. The rows are the same either way.
    void setScanThreads(unsigned threads);
    // Query::damage() of the statement whose run ended last (its last row given, or an error), for
    // a caller that no longer holds it (QueryRows).
    std::vector<TableDamage> lastDamage() const;
    // The file's column behind a column of one of the engine's tables (Query::originTable and
    // originColumn); null when there is none.
    const jet::Column* fileColumn(std::string_view table, std::string_view column) const;
    // The SQL a view of the engine was defined by (defineView); empty when there is no such view.
    std::string viewSql(std::string_view name) const;
    // The tables the engine could not show (a name SQLite keeps for itself), with the reason.
    const std::vector<std::string>& notes() const { return skipped; }

    struct Shared;

private:
    friend class Query;
    [[noreturn]] void fail(const std::string& what);
    std::vector<TableDamage> damageOf(const std::vector<size_t>& tables) const;
    sqlite3* db = nullptr;
    std::unique_ptr<Shared> shared;
    std::vector<std::string> skipped;
};

// Writes the query's rows through a sink, as a table named name: the result columns named and of
// the kinds ResultColumns.h gives them, their values read back to those kinds, then one row a step,
// in blocks. Throws what step() throws; the sink is not finished then.
void writeQuery(Query& query, TableSink& sink, const std::string& name);

} // namespace ado::sql
