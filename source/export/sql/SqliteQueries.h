// SPDX-License-Identifier: MIT
// The saved queries of an Access file kept in the SQLite database it is converted into: the table
// _access_queries, one row a query (hidden ones too): name, kind ("select", "make-table", ...) and
// sql, the SQL Access shows for it (NULL when it cannot be rebuilt; the note says why).
#pragma once

#include "export/sql/SqliteFile.h"

#include "jet/Jet.h"

#include <functional>
#include <string>

namespace ado {

inline constexpr const char* kAccessQueries = "_access_queries";

// Writes the queries of db into out, when it has any; returns how many. What cannot be read of
// them is told to note (table, text), as _conversion_notes keeps it.
size_t writeAccessQueries(jet::Database& db, SqliteFile& out,
                          const std::function<void(const std::string&, const std::string&)>& note);

} // namespace ado
