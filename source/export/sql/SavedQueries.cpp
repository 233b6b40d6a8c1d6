// SPDX-License-Identifier: MIT
#include "export/sql/SavedQueries.h"

#include "export/sql/AccessSql.h"

#include "data/Errors.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace ado::sql {

namespace {

// The name in SQLite's "no such table: NAME" (a schema in front left out), or nullopt for another
// message.
std::optional<std::string> missingTable(const std::string& message)
{
    static const std::string prefix = "no such table: ";
    if (message.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    std::string name = message.substr(prefix.size());
    for (const char* schema : {"main.", "temp."})
        if (name.compare(0, std::strlen(schema), schema) == 0)
            name.erase(0, std::strlen(schema));
    return name;
}

// The name in SQLite's "no such column: NAME" when it is a bare name (no table in front).
std::optional<std::string> missingColumn(const std::string& message)
{
    static const std::string prefix = "no such column: ";
    if (message.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    std::string name = message.substr(prefix.size());
    if (name.empty() || name.find('.') != std::string::npos)
        return std::nullopt;
    return name;
}

std::string quotedName(const std::string& name) { return "'" + name + "'"; }

// A parameter's value as its declared type reads it. Throws ado::Error for a value of the wrong
// kind, as Access refuses one.
void bindValue(Query& q, const std::string& bound, const std::string& declared, int type, const std::string& text)
{
    if (text.empty() || !q.hasParameter(bound))
        return; // an empty answer is Null, as Access's prompt makes it; a parameter left unused
    const auto wrong = [&](const char* what) {
        return Error(err::BadSql, "the value '" + text + "' given for the parameter '" + declared + "' is not " + what);
    };
    const auto number = [&]() -> double {
        const char* s = text.c_str();
        char* end = nullptr;
        errno = 0;
        const double d = std::strtod(s, &end);
        while (end && (*end == ' ' || *end == '\t'))
            ++end;
        if (end == s || *end || errno == ERANGE || !std::isfinite(d))
            throw wrong("a number");
        return d;
    };
    switch (jet::ColumnType(type)) {
    case jet::ColumnType::Boolean: {
        const std::string f = jet::foldName(text);
        if (f == "true" || f == "yes" || f == "on")
            return q.bind(bound, int64_t(1));
        if (f == "false" || f == "no" || f == "off")
            return q.bind(bound, int64_t(0));
        return q.bind(bound, int64_t(number() != 0));
    }
    case jet::ColumnType::Byte:
    case jet::ColumnType::Int:
    case jet::ColumnType::Long:
    case jet::ColumnType::BigInt: {
        // Access rounds a fraction to the nearest whole number, halves to even.
        const double d = std::nearbyint(number());
        if (std::fabs(d) > 9.2e18)
            throw wrong("a whole number of that size");
        return q.bind(bound, int64_t(d));
    }
    case jet::ColumnType::Money:
    case jet::ColumnType::Float:
    case jet::ColumnType::Double:
    case jet::ColumnType::Numeric: return q.bind(bound, number());
    case jet::ColumnType::DateTime:
    case jet::ColumnType::ExtDateTime: {
        auto d = accessDateText(text);
        if (!d)
            throw wrong("a date");
        return q.bind(bound, *d);
    }
    default: return q.bind(bound, text);
    }
}

} // namespace

SavedQueries::SavedQueries(Connection& connection, QueryEngine& engine) : engine(engine)
{
    auto database = connection.database();
    std::vector<jet::SavedQuery> saved = jet::readQueries(*database, &readDamage);

    std::unordered_set<std::string> tables; // what a name reads before any query of that name
    for (const jet::CatalogEntry& e : database->catalog())
        if (e.type != "VIEW")
            tables.insert(jet::foldName(e.name));

    std::unordered_map<std::string, size_t> byName;
    list.reserve(saved.size());
    for (size_t i = 0; i < saved.size(); ++i) {
        jet::SavedQuery& s = saved[i];
        RunnableQuery q;
        q.name = s.name;
        q.kind = s.kind;
        q.hidden = s.hidden;
        q.accessSql = s.sql;
        byName.try_emplace(jet::foldName(q.name), i);
        list.push_back(std::move(q));
    }

    // Each query's own problems, before the ones it has through the queries it reads.
    std::vector<std::vector<std::string>> undeclared(saved.size());
    auto translate = [&](size_t i) {
        RunnableQuery& q = list[i];
        const jet::SavedQuery& s = saved[i];
        try {
            TranslatedSql t = translateAccessSql(s.sql, undeclared[i]);
            q.sqliteSql = std::move(t.sql);
            q.parameters = std::move(t.parameters);
        } catch (const UntranslatableSql& e) {
            q.sqliteSql.clear();
            q.parameters.clear();
            q.parameterTypes.clear();
            q.problem = e.what();
            return;
        }
        q.parameterTypes.assign(q.parameters.size(), 0);
        for (size_t k = 0; k < q.parameters.size(); ++k)
            for (const jet::QueryParameter& p : s.parts.parameters)
                if (jet::foldName(p.name) == jet::foldName(q.parameters[k]))
                    q.parameterTypes[k] = p.type;
    };
    for (size_t i = 0; i < saved.size(); ++i) {
        RunnableQuery& q = list[i];
        const jet::SavedQuery& s = saved[i];
        if (s.kind != jet::QueryKind::Select && s.kind != jet::QueryKind::Union) {
            q.problem = s.kind == jet::QueryKind::Unknown
                ? (s.problem.empty() ? "its kind is unknown" : s.problem)
                : std::string(s.kind == jet::QueryKind::Append || s.kind == jet::QueryKind::Update ? "it is an "
                                                                                                   : "it is a ") +
                    jet::queryKindName(s.kind) + " query: only select queries are run";
            continue;
        }
        if (!s.problem.empty()) {
            q.problem = "its SQL cannot be rebuilt in full: " + s.problem;
            continue;
        }
        if (s.parts.database.given) {
            q.problem = "it reads the tables of another database (" + s.parts.database.path + ")";
            continue;
        }
        if (tables.count(jet::foldName(q.name))) {
            q.problem = "a table of the file has the same name, and the name reads the table";
            continue;
        }
        translate(i);
    }

    // Each runnable query checked by SQLite, those it reads first: SQLite names a missing table,
    // and when that is a saved query, that query is defined before this one is tried again. A query
    // with parameters is checked but not defined (a view takes none). The chain of queries being
    // defined finds a cycle.
    enum class State : uint8_t { Waiting, Busy, Done };
    std::vector<State> state(list.size(), State::Waiting);
    std::vector<size_t> chain;
    auto define = [&](auto& self, size_t i) -> void {
        RunnableQuery& q = list[i];
        state[i] = State::Busy;
        chain.push_back(i);
        std::unordered_set<size_t> tried;
        while (q.runnable()) {
            std::string message;
            try {
                if (q.parameters.empty()) {
                    engine.defineView(q.name, q.sqliteSql);
                    q.view = true;
                } else {
                    Query check = engine.prepare(q.sqliteSql);
                }
                break;
            } catch (const Error& e) {
                message = e.what();
            }
            // A bare name that is neither a column nor a table is a parameter, as Access asks for it.
            if (auto column = missingColumn(message)) {
                const std::string f = jet::foldName(*column);
                const auto same = [&](const std::string& n) { return jet::foldName(n) == f; };
                if (std::none_of(undeclared[i].begin(), undeclared[i].end(), same)) {
                    undeclared[i].push_back(*column);
                    translate(i);
                    if (!q.runnable())
                        break;
                    if (std::any_of(q.parameters.begin(), q.parameters.end(), same))
                        continue; // the translation binds it now
                }
                q.problem = "SQLite: " + message;
                break;
            }
            const auto table = missingTable(message);
            const auto dep = table ? byName.find(jet::foldName(*table)) : byName.end();
            if (dep == byName.end() || !tried.insert(dep->second).second) {
                q.problem = "SQLite: " + message;
                break;
            }
            const size_t d = dep->second;
            const RunnableQuery& p = list[d];
            if (state[d] == State::Busy) {
                // Every query of the cycle gets the same problem.
                std::string path;
                auto from = std::find(chain.begin(), chain.end(), d);
                for (auto it = from; it != chain.end(); ++it)
                    path += quotedName(list[*it].name) + " -> ";
                path += quotedName(p.name);
                const std::string problem =
                    d == i ? "it reads itself" : "the queries read each other in a circle: " + path;
                for (auto it = from; it != chain.end(); ++it)
                    list[*it].problem = problem;
                break;
            }
            if (state[d] == State::Waiting)
                self(self, d);
            if (!q.runnable())
                break; // a cycle through this query was found meanwhile
            if (!p.runnable()) {
                q.problem = "it reads the query " + quotedName(p.name) + ", which cannot run: " + p.problem;
                break;
            }
            if (!p.view) {
                q.problem = "it reads the query " + quotedName(p.name) +
                    ", which has parameters (a query that another one reads can have none)";
                break;
            }
        }
        chain.pop_back();
        state[i] = State::Done;
    };
    for (size_t i = 0; i < list.size(); ++i)
        if (state[i] == State::Waiting)
            define(define, i);
}

const RunnableQuery* SavedQueries::find(std::string_view name) const
{
    const std::string f = jet::foldName(name);
    for (const RunnableQuery& q : list)
        if (jet::foldName(q.name) == f)
            return &q;
    return nullptr;
}

Query SavedQueries::open(const RunnableQuery& query, const std::vector<std::pair<std::string, std::string>>& values)
{
    if (!query.runnable())
        throw Error(err::BadSql, query.problem);
    Query q = engine.prepare(query.sqliteSql);
    for (size_t k = 0; k < query.parameters.size(); ++k) {
        const std::string& declared = query.parameters[k];
        const std::string f = jet::foldName(declared);
        for (const auto& [name, text] : values) {
            if (jet::foldName(name) != f)
                continue;
            bindValue(q, parameterName(declared), declared,
                      k < query.parameterTypes.size() ? query.parameterTypes[k] : 0, text);
            break;
        }
    }
    return q;
}

} // namespace ado::sql
