// SPDX-License-Identifier: MIT
// The tables of an Access file as one SQL dialect gets them, for `jetcat --schema` and `--dump`: each
// user table's definition (SqlSchema.h) with the relationships Access enforces as foreign keys, then
// the child tables of its complex columns (ComplexTables.h), with names and widths the server takes:
//   - names cut to the server's length, still unique (fitNames);
//   - PostgreSQL and MySQL: a table without a primary key whose complex columns have child tables
//     gets a row-number column (ColumnDef::rowNumber) as its key, which the children refer to;
//   - MySQL: rows too wide for InnoDB get TEXT for their widest texts (fitMysqlRow), keys too long
//     are indexed by prefixes (fitMysqlKeys), a calculated Decimal is as wide as its stored values;
//   - SQLite: a table named as SQLite's own (sqlite_...) or as the conversion's tables is renamed.
// What was changed and why is said in the notes, as comments for the script.
#pragma once

#include "export/sql/ComplexTables.h"
#include "export/sql/SqlSchema.h"

#include <memory>
#include <string>
#include <vector>

namespace ado::sql {

struct SqlTable {
    TableDef def;
    std::shared_ptr<jet::Table> source; // the Access table; a child table's is its parent's
    int parent = -1;                    // a child table: its parent's place in SqlTables::tables
    std::shared_ptr<const ComplexChild> child;
};

struct SqlTables {
    std::vector<SqlTable> tables; // each user table, then its child tables
    // What the definitions change or leave out (relationships, names, widths), for comments.
    std::vector<std::string> notes;
    // Tables that could not be read at all: the table's name and why.
    std::vector<std::pair<std::string, std::string>> unreadable;
};

struct SqlTablesOptions {
    // Read the autonumber columns, so that an identity or auto-increment column goes on after the
    // highest stored value (a script of the tables alone; a dump sets it after its rows).
    bool highestAutoNumbers = false;
};

// The tables named (in that order; user tables of file) for the dialect. A file that changed while
// open throws; a table that cannot be opened is put in unreadable.
// Each autonumber column's next value: one past the highest stored (identity and auto-increment
// columns go on after the rows).
void setNextAutoNumbers(TableDef& def, const std::shared_ptr<jet::Table>& table);

SqlTables sqlTables(jet::Database& file, const std::vector<std::string>& names, Dialect d,
                    const SqlTablesOptions& options = {});

// The comment at the head of a MySQL script: the collation of its text columns, and why.
std::string mysqlCollationNote();

} // namespace ado::sql
