// SPDX-License-Identifier: MIT
// Access tables into SQLite: the sink of the SQLite format, and the conversion of a whole file.
//
// A table becomes an SQLite table of the same name and columns (SqlSchema.h gives the types), with
// its primary key and indexes; the values as SqliteRows.h writes them. A complex column keeps the
// text of its items, as the grid shows it, and its items go to a child table "Table_Column": the
// parent's key columns (the row's row id when the table has no primary key), then the item's
// columns: "value" for a multi-value column; FileName, FileType, FileData (the file's bytes) and
// the rest of an attachment's fields.
//
// Currency and Decimal values are numbers (SqliteRows.h); the exact digits of those SQLite can keep
// only as their nearest double go to _exact_numbers.
//
// A row SQLite refuses (a key met twice, a Null in a required column: damage in the file) is left
// out and named in the notes; so is a unique index whose rows are not unique (it is made as a plain
// index), and a table that cannot be read to its end (the rows read before are kept).
#pragma once

#include "data/Connection.h"
#include "export/sql/SqliteRows.h"
#include "export/sql/SqlSchema.h"
#include "export/sql/SqliteFile.h"
#include "export/TableSink.h"

#include <functional>
#include <memory>
#include <string>

namespace ado {

class SqliteRows;

class SqliteSink : public TableSink {
public:
    // Writes the table def describes (the rows' values in its column order) into db as def.name.
    // source: the engine's table, for the items of complex columns (may be null).
    SqliteSink(SqliteFile& db, sql::TableDef def, std::shared_ptr<jet::Table> source = {});
    ~SqliteSink() override;

    void begin(const TableInfo& table) override;
    std::unique_ptr<SinkBlock> newBlock() const override;
    void add(SinkBlock& block, const std::vector<jet::Value>& row) const override;
    void take(SinkBlock& block) override;
    // The indexes and the child tables of complex columns. Also to be called after a failed read,
    // so that the rows read so far get them.
    void finish() override;

    uint64_t rowsWritten() const { return written; }
    uint64_t rowsTaken() const { return seen; } // written or left out
    const sql::TableDef& definition() const { return def; }

    // Rows (or items) SQLite refused, by cause: how many, and the first few with their keys. Said
    // once for each cause, by said().
    class Refusals {
    public:
        void add(const std::string& cause, uint64_t row, std::string key);
        // The notes for `table`, one a cause ("Row 12 was left out: ... (ID 5)." or "3 rows were
        // left out: ...; the first: row 2 (ID 1), ..."); what: "row" or "item"; done: what befell
        // them. Starts afresh.
        void said(SqliteFile& db, const std::string& table, const char* what, const char* done = "left out");
    private:
        static constexpr size_t kShown = 5, kCauses = 16;
        struct Cause {
            std::string text;
            uint64_t count = 0;
            std::vector<std::pair<uint64_t, std::string>> first;
        };
        std::vector<Cause> causes; // in the order first met
        uint64_t otherCauses = 0;  // rows refused for causes past kCauses
    };

private:
    void writeComplexColumns();
    // The exact digits of row's amounts that SQLite keeps as their nearest double, for the row just
    // inserted into table (its values from column firstColumn on).
    void keepExactValues(const SqliteRows& rows, size_t row, const sql::TableDef& table, size_t firstColumn);
    std::string keyOf(const SqliteRows& rows, size_t row) const;
    SqliteFile& db;
    sql::TableDef def;
    std::shared_ptr<jet::Table> source;
    std::unique_ptr<SqliteStatement> insert;
    bool explicitRowId = false; // rows get their ordinal as row id (the key of complex items)
    bool finished = false;
    uint64_t written = 0, seen = 0;
    Refusals refused;
    std::vector<std::pair<std::string, size_t>> keyColumns; // the primary key's, by name and position
};

// The definition of a recordset's table for the sink (the columns of fieldInfo when the recordset is
// not a table of the file).
sql::TableDef sqliteTableDef(const Recordset& rs, int version, const std::string& name);

struct SqliteConversion {
    unsigned threads = 0; // 0: one per core, at most 8
    // The tables converted between two calls of SqliteFile::setSchemaAside (0: none), which keeps
    // the work of a new table from growing with the tables before it.
    size_t setAsideEvery = 256;
    // Called now and then while a table is written: its name, the rows done and its row count.
    std::function<void(const std::string& table, uint64_t done, uint64_t total)> progress;
    // Damage and what was left out, as it is noted (the notes go to _conversion_notes as well).
    std::function<void(const std::string& table, const std::string& note)> warn;
};

struct SqliteConverted {
    size_t tables = 0;    // written
    bool complete = true; // false when damage left rows, values or a table out (it is noted)
};

// What a conversion makes of a linked table: the table it leads to, null when the link cannot be
// followed (a file not found, an ODBC source...), and the note that says which. A file changed
// while open throws.
struct LinkedConversion {
    std::shared_ptr<jet::Table> table;
    std::string note;
};
LinkedConversion followLinkedTable(Connection& cnn, const std::string& name);

// Every user table of the connection's file into out (not committed: the caller commits), with the
// relationships Access enforces as foreign keys; a linked table whose file is found as one of them
// (noted), and the saved queries in _access_queries (SqliteQueries.h).
SqliteConverted convertDatabase(Connection& cnn, SqliteFile& out, const SqliteConversion& how = {});

} // namespace ado
