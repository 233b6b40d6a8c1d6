// SPDX-License-Identifier: MIT
#include "export/sql/SqliteQueries.h"

#include "jet/Queries.h"

#include <sqlite3.h>

namespace ado {

size_t writeAccessQueries(jet::Database& db, SqliteFile& out,
                          const std::function<void(const std::string&, const std::string&)>& note)
{
    std::string damage;
    const std::vector<jet::SavedQuery> queries = jet::readQueries(db, &damage);
    if (!damage.empty())
        note("MSysQueries", damage);
    if (queries.empty())
        return 0;
    out.names().insert(kAccessQueries);
    out.exec(std::string("CREATE TABLE \"") + kAccessQueries +
             "\" (\"name\" TEXT NOT NULL, \"kind\" TEXT NOT NULL, \"sql\" TEXT)");
    SqliteStatement ins(out.handle(), std::string("INSERT INTO \"") + kAccessQueries + "\" VALUES (?1, ?2, ?3)");
    for (const jet::SavedQuery& q : queries) {
        const char* kind = jet::queryKindName(q.kind);
        sqlite3_bind_text(ins.get(), 1, q.name.data(), int(q.name.size()), SQLITE_STATIC);
        sqlite3_bind_text(ins.get(), 2, kind, -1, SQLITE_STATIC);
        if (q.sql.empty())
            sqlite3_bind_null(ins.get(), 3);
        else
            sqlite3_bind_text(ins.get(), 3, q.sql.data(), int(q.sql.size()), SQLITE_STATIC);
        ins.run();
        if (!q.problem.empty())
            note(q.name,
                 "The saved query is kept " +
                     std::string(q.sql.empty() ? "without its SQL" : "with the SQL that could be rebuilt") + ": " +
                     q.problem + ".");
    }
    return queries.size();
}

} // namespace ado
