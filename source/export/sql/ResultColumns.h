// SPDX-License-Identifier: MIT
// A query's result columns as Access shows them: the one rule of their names and kinds, for the
// sinks (writeQuery) and the window's grid (QueryRows).
//
// Kinds. A column taken as it is from a table (through views and subqueries too) has that table
// column's kind, size, precision and scale, and its values are read back to that kind
// (fromSqlite, SqliteValue.h): a Date/Time shows as the table's dates do, a Currency as an amount.
// An expression whose kind is clear from what it calls has that kind, as Access gives it:
//   CDate, DateSerial, DateAdd, Date, Now     Date/Time
//   CCur                                      Currency
//   Min, Max of a column                      the column's kind
//   Sum, Avg of a Currency column             Currency
// where the column may be one of a query the statement reads (a view), whose own column is then
// looked at the same way. Any other expression keeps the kind of its values: whole numbers Large
// Number, other numbers Double, texts Memo, blobs OLE Object, taken from the first row. A value not
// of its column's form (a text that is no date) stays as it is.
//
// Names. A column is named as SQLite names it: by its alias (AS x) or, for a column of a table, by
// the column's name. Columns that would share a name are named by their table as Access names them,
// "Table1.col1" and "Table2.col1", the table as the query writes it (its alias, the query it reads),
// or, for the columns of a bare *, the table SQLite took them from; a unique name stays bare and an
// alias is never changed.
#pragma once

#include "export/sql/QueryEngine.h"

#include <string>
#include <vector>

namespace ado::sql {

struct ResultColumn {
    FieldInfo field; // name, kind, ADO type, size, precision, scale
    // Whether the values are read back to field.column (fromSqlite); else kept as SQLite gives them.
    bool typed = false;
    int scale = 0; // fromSqlite's: a Decimal's places (negative: each value its own), an extended date's digits
};

// The result columns of a prepared (or stepped) query. first: the values of its first row
// (Query::value), or null when it has none.
std::vector<ResultColumn> resultColumns(const Query& query, const std::vector<jet::Value>* first);

// Value i of a row as the column shows it (Query::value's value read back when the column is typed).
// store: bytes the value may view (a Replication ID's), one per column, kept while the value is used.
jet::Value resultValue(const ResultColumn& column, const jet::Value& sqlite, std::string& store);

} // namespace ado::sql
