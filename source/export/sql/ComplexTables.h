// SPDX-License-Identifier: MIT
// The child tables of a table's complex columns (multi-value lists, attachments, the version history
// of an append-only memo), for every SQL output: one table "Table_Column" a column, with a row an
// item. Its columns: the parent's key (its primary key's columns, or "Table_rowid", the parent row's
// number in stored order, when it has none), then the item's columns but the owner's id: "value" for
// a multi-value column; FileName, FileType, FileData (the file's bytes, decoded) and the rest of an
// attachment's. The child refers to the parent by a foreign key with cascades, and is indexed by the
// parent's key.
//
//     sql::NameSet used = ...;                     // the database's names so far
//     for (sql::ComplexChild& c : sql::complexChildren(parentDef, *table, used))
//         sql::complexRows(c, table, rows, {}, [&](const std::vector<jet::Value>& row) { ... }, note);
#pragma once

#include "export/sql/SqlSchema.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ado::sql {

// How a child's rows name their parent row.
struct ParentKey {
    std::vector<ColumnDef> columns; // the child's first columns
    std::vector<size_t> source;     // the parent's primary key columns in its source table's columns()
    bool rowNumber = false;         // none: the child's only key column is the parent row's number
};

struct ComplexChild {
    TableDef def;       // the child table
    jet::Column column; // the complex column of the parent's source table
    jet::ComplexItems items;
    ParentKey key;
    std::vector<size_t> itemSource; // for each item column of def (after the key), its column in items.table
    int fileData = -1;              // items.table's column of an attachment's bytes, decoded for the child
};

// The parent's key for its children; its primary key columns must be columns of source. Empty
// columns when the primary key does not match source (the children cannot be made).
ParentKey parentKey(const TableDef& parent, const jet::Table& source);

// The name of the parent's row-number column, which its children's key has when it has no primary key.
std::string rowNumberName(const TableDef& parent);

// The child tables of the parent's complex columns (and its hidden ones), named in used (cut to
// limit). A column whose items cannot be found gets no child; why goes to notes.
std::vector<ComplexChild> complexChildren(const TableDef& parent, const jet::Table& source, NameSet& used,
                                          NameLimit limit = {}, std::vector<std::string>* notes = nullptr);

// The rows of a child, in the items' stored order: the parent's key values, then the item's values
// (an attachment's bytes decoded). Only items of the first parentRows rows of source are given, and
// of those for which kept(row), when given (0-based rows). row() sees values that stay valid during
// the call. What cannot be read (damage) is said through note and left out.
void complexRows(const ComplexChild& child, const std::shared_ptr<jet::Table>& source, uint32_t parentRows,
                 const std::function<bool(uint32_t row)>& kept,
                 const std::function<void(const std::vector<jet::Value>&)>& row,
                 const std::function<void(const std::string&)>& note);

} // namespace ado::sql
