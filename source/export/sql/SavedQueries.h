// SPDX-License-Identifier: MIT
// The saved select queries of a file, ready to run: each one's Access SQL translated into SQLite's
// (AccessSql.h) and defined on a QueryEngine as a view of its own name, so that a query can read
// another one as Access lets it, and run by name with its parameters bound.
//
// A query that cannot run keeps the reason in `problem`: what could not be translated and where,
// a parameter of a query that another one reads (SQLite's views take none), a query it reads that
// cannot run itself, SQLite's own error. Nothing is guessed and no query is dropped: every saved
// query of the file is listed, hidden ones ("~sq_...") and the other kinds too, so that a caller can
// say why one is not shown.
//
//     ado::sql::QueryEngine engine(connection, ado::sql::QueryEngine::TextOrder::Access);
//     ado::sql::SavedQueries saved(connection, engine);
//     if (const auto* q = saved.find("Orders by City"); q && q->runnable())
//         auto rows = saved.open(*q, {{"From", "1000"}});
#pragma once

#include "export/sql/QueryEngine.h"

#include "jet/Queries.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ado::sql {

// A select or union query that is not hidden: what a user picks from.
inline bool listedQuery(bool hidden, jet::QueryKind kind)
{
    return !hidden && (kind == jet::QueryKind::Select || kind == jet::QueryKind::Union);
}

struct RunnableQuery {
    std::string name;
    jet::QueryKind kind = jet::QueryKind::Unknown;
    bool hidden = false;   // Access's own ("~sq_...")
    std::string accessSql; // as Access shows it (jet::SavedQuery::sql)
    std::string sqliteSql; // the translation; empty when there is none
    // The declared parameters, in the order Access asks for them, as the query names them.
    // Names the query uses that are neither a column nor a table are parameters too, as Access asks
    // for them, after the declared ones.
    std::vector<std::string> parameters;
    // Each parameter's declared type (jet::ColumnType's numbers; 0 for Value and for an undeclared
    // one): what a value given for it is read as (open()).
    std::vector<int> parameterTypes;
    std::string problem; // why the query cannot run; empty when it can
    bool view = false;   // defined on the engine as a view of its name
    bool runnable() const { return problem.empty(); }
    bool listed() const { return listedQuery(hidden, kind); }
};

class SavedQueries {
public:
    // Reads the saved queries of the connection's file and defines the runnable ones without
    // parameters as views of engine, each after the ones it reads. Never throws for one query:
    // what fails is that query's problem. Throws ado::Error when the queries cannot be read at all.
    SavedQueries(Connection& connection, QueryEngine& engine);

    // Every saved query, in the catalog's order.
    const std::vector<RunnableQuery>& all() const { return list; }
    // The query of that name (compared as Access compares names, without regard to case), or
    // nullptr.
    const RunnableQuery* find(std::string_view name) const;
    // What could not be read of the file's queries (MSysQueries damaged); empty when it read cleanly.
    const std::string& damage() const { return readDamage; }

    // A statement giving the query's rows, its parameters bound by name (compared without regard
    // to case) from values, each read as its declared type reads it (a number, a date as between #
    // signs, Yes/No); a parameter given no value, or an empty one, is Null, as Access's prompt
    // makes it. Throws ado::Error (BadSql) with the problem for a query that cannot run, and for a
    // value its parameter's type cannot read.
    Query open(const RunnableQuery& query, const std::vector<std::pair<std::string, std::string>>& values = {});

private:
    QueryEngine& engine;
    std::vector<RunnableQuery> list;
    std::string readDamage;
};

} // namespace ado::sql
