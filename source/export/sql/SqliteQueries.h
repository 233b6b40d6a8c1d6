// SPDX-License-Identifier: MIT
// The saved queries of an Access file kept in the SQLite database it is converted into.
//
// The table _access_queries has one row a query (hidden ones too): name, kind ("select",
// "make-table", ...), sql (the SQL Access shows for it; NULL when it cannot be rebuilt, and the note
// says why) and sqlite_sql, the SQLite text of the view the query became (NULL when it is none).
//
// Each select and union query becomes a view of its name, written in SQLite's own SQL (AccessSql.h,
// SqlTarget::Plain), so that any SQLite program answers it as Access would, after the queries it
// reads. Access's hidden queries ("~sq_...", the record sources of its forms and reports) stay out.
// A query that cannot be a view is named in _conversion_notes with the reason: another kind of query,
// one that asks for parameters (SQLite's views take none), what its SQL has that SQLite's own SQL
// cannot say (and where), a name that a table holds in SQLite already, a table it reads that has
// another name in SQLite, a query it reads that is no view, a circle of queries, or SQLite's own
// refusal of the translation.
#pragma once

#include "export/sql/SqliteFile.h"

#include "jet/Jet.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ado {

inline constexpr const char* kAccessQueries = "_access_queries";

// Writes the queries of db into out, when it has any, after the tables; returns how many. What
// cannot be read of them, and why a query is no view, is told to note (table, text), as
// _conversion_notes keeps it. renamed: the tables that have another name in out (the file's name,
// out's).
size_t writeAccessQueries(jet::Database& db, SqliteFile& out,
                          const std::function<void(const std::string&, const std::string&)>& note,
                          const std::vector<std::pair<std::string, std::string>>& renamed = {});

} // namespace ado
