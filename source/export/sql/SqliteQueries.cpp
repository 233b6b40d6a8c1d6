// SPDX-License-Identifier: MIT
#include "export/sql/SqliteQueries.h"

#include "export/sql/AccessSql.h"
#include "export/sql/SqlSchema.h"

#include "jet/Queries.h"

#include <sqlite3.h>

#include <map>
#include <optional>

namespace ado {

namespace {

bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && sqlite3_strnicmp(s.data(), prefix.data(), int(prefix.size())) == 0;
}

// What holds name in out already ("table", "view", "index"...), or nothing.
std::optional<std::string> objectNamed(SqliteFile& out, const std::string& name)
{
    SqliteStatement q(out.handle(), "SELECT type FROM sqlite_master WHERE name = ?1 COLLATE NOCASE");
    sqlite3_bind_text(q.get(), 1, name.data(), int(name.size()), SQLITE_STATIC);
    if (sqlite3_step(q.get()) != SQLITE_ROW)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0)));
}

std::string listed(const std::vector<std::string>& names)
{
    std::string s;
    for (size_t i = 0; i < names.size(); ++i)
        s += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + ("'" + names[i] + "'");
    return s;
}

// A view to be: the query, its translation, and why it is none (empty while it may be one).
struct Candidate {
    size_t query;
    sql::TranslatedSql plain;
    std::string why;
};

} // namespace

size_t writeAccessQueries(jet::Database& db, SqliteFile& out,
                          const std::function<void(const std::string&, const std::string&)>& note,
                          const std::vector<std::pair<std::string, std::string>>& renamed)
{
    std::string damage;
    const std::vector<jet::SavedQuery> queries = jet::readQueries(db, &damage);
    if (!damage.empty())
        note("MSysQueries", damage);
    if (queries.empty())
        return 0;
    out.names().insert(kAccessQueries);
    out.restoreSchema(); // the views are checked against the tables

    std::vector<std::string> notes(queries.size()); // why a query is no view
    std::vector<Candidate> candidates;
    std::map<std::string, size_t> byName; // folded name -> candidate
    for (size_t i = 0; i < queries.size(); ++i) {
        const jet::SavedQuery& q = queries[i];
        if (!q.problem.empty())
            note(q.name,
                 "The saved query is kept " +
                     std::string(q.sql.empty() ? "without its SQL" : "with the SQL that could be rebuilt") + ": " +
                     q.problem + ".");
        if (q.hidden || q.sql.empty())
            continue; // a form's own, or no SQL to make a view of (the note above says why)
        if (q.kind != jet::QueryKind::Select && q.kind != jet::QueryKind::Union) {
            const std::string kind = jet::queryKindName(q.kind);
            notes[i] = "only select and union queries become views, and this is " +
                std::string(kind.find_first_of("aeiu") == 0 ? "an " : "a ") + kind + " query";
            continue;
        }
        if (!q.problem.empty()) {
            notes[i] = "its SQL could not be rebuilt whole";
            continue;
        }
        Candidate c{i, {}, {}};
        try {
            c.plain = sql::translateAccessSql(q.sql, sql::SqlTarget::Plain);
        } catch (const sql::UntranslatableSql& e) {
            notes[i] = e.what();
            continue;
        }
        if (!c.plain.parameters.empty()) {
            notes[i] = "it asks for " +
                std::string(c.plain.parameters.size() == 1 ? "the parameter " : "the parameters ") +
                listed(c.plain.parameters) + ", and a view of SQLite takes none";
            continue;
        }
        for (const auto& [was, now] : renamed)
            for (const std::string& n : c.plain.names)
                if (c.why.empty() && jet::foldName(n) == jet::foldName(was))
                    c.why = "it reads the table '" + was + "', which is named '" + now + "' here";
        if (c.why.empty() &&
            (startsWithNoCase(q.name, "sqlite_") || jet::foldName(q.name) == jet::foldName(kAccessQueries) ||
             jet::foldName(q.name) == jet::foldName(kConversionNotes) ||
             jet::foldName(q.name) == jet::foldName(kExactNumbers)))
            c.why = "SQLite or this conversion keeps its name for itself";
        if (c.why.empty())
            if (auto other = objectNamed(out, q.name))
                c.why = "the database has a" + std::string(*other == "index" ? "n " : " ") + *other + " named '" +
                    q.name + "' already";
        if (!c.why.empty()) {
            notes[i] = c.why;
            continue;
        }
        byName.emplace(jet::foldName(q.name), candidates.size());
        candidates.push_back(std::move(c));
    }

    // Each view after the views it reads.
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> reads;
    for (const Candidate& c : candidates) {
        names.push_back(queries[c.query].name);
        reads.push_back(c.plain.names);
    }
    std::vector<size_t> circular;
    const std::vector<size_t> order = sql::dependencyOrder(names, reads, &circular);
    for (size_t k : circular)
        notes[candidates[k].query] = "it reads itself, through the queries it reads";

    // A query that another one reads by name but is no view itself: the other cannot be one.
    std::map<std::string, std::string> noView; // folded name -> name
    for (size_t i = 0; i < queries.size(); ++i)
        if (!byName.count(jet::foldName(queries[i].name)) || !notes[i].empty())
            noView.emplace(jet::foldName(queries[i].name), queries[i].name);
    std::vector<std::string> viewSql(queries.size());
    for (size_t k : order) {
        Candidate& c = candidates[k];
        const jet::SavedQuery& q = queries[c.query];
        for (const std::string& n : c.plain.names) {
            auto it = noView.find(jet::foldName(n));
            if (it != noView.end() && !objectNamed(out, n)) {
                notes[c.query] = "it reads the query '" + it->second + "', which is no view";
                break;
            }
        }
        if (notes[c.query].empty()) {
            const std::string view = sql::identifier(q.name, sql::Dialect::Sqlite);
            out.exec("CREATE VIEW " + view + " AS " + c.plain.sql);
            // SQLite takes a view as it is written: what it reads is looked up when it is read.
            sqlite3_stmt* check = nullptr;
            const std::string select = "SELECT * FROM " + view;
            if (sqlite3_prepare_v2(out.handle(), select.c_str(), -1, &check, nullptr) != SQLITE_OK) {
                notes[c.query] = std::string("SQLite refuses its translation: ") + sqlite3_errmsg(out.handle());
                sqlite3_finalize(check);
                out.exec("DROP VIEW " + view);
            } else {
                sqlite3_finalize(check);
                out.names().insert(q.name);
                viewSql[c.query] = c.plain.sql;
            }
        }
        if (!notes[c.query].empty())
            noView.emplace(jet::foldName(q.name), q.name);
    }

    out.exec(std::string("CREATE TABLE \"") + kAccessQueries +
             "\" (\"name\" TEXT NOT NULL, \"kind\" TEXT NOT NULL, \"sql\" TEXT, \"sqlite_sql\" TEXT)");
    SqliteStatement ins(out.handle(), std::string("INSERT INTO \"") + kAccessQueries + "\" VALUES (?1, ?2, ?3, ?4)");
    for (size_t i = 0; i < queries.size(); ++i) {
        const jet::SavedQuery& q = queries[i];
        const char* kind = jet::queryKindName(q.kind);
        sqlite3_bind_text(ins.get(), 1, q.name.data(), int(q.name.size()), SQLITE_STATIC);
        sqlite3_bind_text(ins.get(), 2, kind, -1, SQLITE_STATIC);
        if (q.sql.empty())
            sqlite3_bind_null(ins.get(), 3);
        else
            sqlite3_bind_text(ins.get(), 3, q.sql.data(), int(q.sql.size()), SQLITE_STATIC);
        if (viewSql[i].empty())
            sqlite3_bind_null(ins.get(), 4);
        else
            sqlite3_bind_text(ins.get(), 4, viewSql[i].data(), int(viewSql[i].size()), SQLITE_STATIC);
        ins.run();
        if (!notes[i].empty())
            note(q.name, "The query is no view: " + notes[i] + ".");
    }
    return queries.size();
}

} // namespace ado
