// SPDX-License-Identifier: MIT
#include "jetcat/Queries.h"

#include "jetcat/Failures.h"
#include "jetcat/Password.h"

#include "data/Errors.h"
#include "export/JsonWriter.h"
#include "export/sql/SavedQueries.h"
#include "jet/Errors.h"
#include "jet/Queries.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <unordered_map>

namespace jetcat {

namespace {

// The names of the schema rowset's rows of one type, in its order (the order the tables are
// listed in).
std::vector<std::string> namesOfType(ado::Connection& cnn, std::string_view type)
{
    std::vector<std::string> names;
    ado::Recordset rs = cnn.OpenSchema(ado::adSchemaTables);
    const ado::Fields f = rs.Fields();
    const ado::Field t = f.Item("TABLE_TYPE"), name = f.Item("TABLE_NAME");
    while (!rs.Eof()) {
        if (t.raw().bytes == type)
            names.emplace_back(name.raw().bytes);
        rs.MoveNext();
    }
    rs.Close();
    return names;
}

// The saved queries in the listing's order, Access's hidden ones last.
std::vector<jet::SavedQuery> orderedQueries(ado::Connection& cnn)
{
    std::string damage;
    std::vector<jet::SavedQuery> all = jet::readQueries(*cnn.database(), &damage);
    if (!damage.empty())
        std::fprintf(stderr, "jetcat: MSysQueries: %s\n", damage.c_str());
    std::unordered_map<std::string, size_t> byName;
    for (size_t i = 0; i < all.size(); ++i)
        byName.try_emplace(jet::foldName(all[i].name), i);
    std::vector<jet::SavedQuery> shown, hidden;
    for (const std::string& name : namesOfType(cnn, "VIEW")) {
        auto at = byName.find(jet::foldName(name));
        if (at == byName.end())
            continue;
        jet::SavedQuery& q = all[at->second];
        (q.hidden ? hidden : shown).push_back(std::move(q));
        byName.erase(at);
    }
    for (jet::SavedQuery& q : hidden)
        shown.push_back(std::move(q));
    return shown;
}

} // namespace

bool writeQueries(Job& job)
{
    ado::Connection& cnn = job.connection();
    Output& out = job.out;
    const bool json = job.cmd.has("--json");
    bool complete = true;
    for (const jet::SavedQuery& q : orderedQueries(cnn)) {
        std::string& o = out.text();
        if (json) {
            o += "{\"name\":";
            ado::appendJsonString(o, q.name);
            o += ",\"kind\":";
            ado::appendJsonString(o, jet::queryKindName(q.kind));
            o += ",\"sql\":";
            ado::appendJsonString(o, q.sql);
            if (!q.problem.empty()) {
                o += ",\"problem\":";
                ado::appendJsonString(o, q.problem);
            }
            o += "}\n";
        } else {
            o += q.name;
            o += '\t';
            o += jet::queryKindName(q.kind);
            o += '\n';
        }
        if (!q.problem.empty()) {
            out.flush();
            std::fprintf(stderr, "jetcat: %s: %s\n", q.name.c_str(), q.problem.c_str());
            complete = false;
        }
    }
    return complete;
}

bool writeQuery(Job& job)
{
    ado::Connection& cnn = job.connection();
    Output& out = job.out;
    const std::string& name = job.cmd.query;
    for (const jet::SavedQuery& q : jet::readQueries(*cnn.database())) {
        if (jet::foldName(q.name) != jet::foldName(name))
            continue;
        if (q.sql.empty())
            throw jet::Error(jet::err::Fail,
                             "The SQL of the query '" + q.name + "' cannot be rebuilt: " + q.problem + ".");
        out.text() += q.sql;
        out.text() += '\n';
        if (q.problem.empty())
            return true;
        out.flush();
        std::fprintf(stderr, "jetcat: %s: %s\n", q.name.c_str(), q.problem.c_str());
        return false;
    }
    throw jet::Error(jet::err::NoSuchTable, jet::err::noSuchTable(name));
}

namespace {

// A line of standard input, without its line end; nullopt at its end.
std::optional<std::string> readLine()
{
    std::string line;
    for (int c; (c = std::getc(stdin)) != EOF;) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return line;
        }
        line.push_back(char(c));
    }
    return line.empty() ? std::nullopt : std::optional(line);
}

// The saved query TABLE ready to run: the engine over the file and the statement, its parameters
// bound.
struct SavedQueryRun {
    explicit SavedQueryRun(Job& job)
        : engine(job.connection(), ado::sql::QueryEngine::TextOrder::Access), saved(job.connection(), engine)
    {
        for (const std::string& note : engine.notes())
            std::fprintf(stderr, "jetcat: %s\n", note.c_str());
        query = saved.find(job.cmd.table);
        if (!query) // named in the catalog, but MSysQueries holds nothing of it
            throw Refused{job.cmd.table + ": " +
                          (saved.damage().empty() ? "MSysQueries holds no rows of it" : saved.damage())};
        if (!query->runnable())
            throw Refused{query->name + ": " + query->problem};
        std::vector<std::pair<std::string, std::string>> values;
        for (const auto& param : job.cmd.params) {
            const std::string& name = param.first; // (a structured binding cannot be captured by clang 14)
            const auto same = [&](const std::string& p) { return jet::foldName(p) == jet::foldName(name); };
            if (std::none_of(query->parameters.begin(), query->parameters.end(), same))
                throw Refused{query->name + ": the query has no parameter '" + name + "'" +
                              (query->parameters.empty() ? std::string() : " (its parameters: " + listed() + ")")};
        }
        const bool terminal = ::isatty(STDIN_FILENO);
        for (const std::string& p : query->parameters) {
            auto given = std::find_if(job.cmd.params.begin(), job.cmd.params.end(),
                                      [&](const auto& v) { return jet::foldName(v.first) == jet::foldName(p); });
            if (given != job.cmd.params.end()) {
                values.emplace_back(p, given->second);
                continue;
            }
            if (!terminal)
                throw Refused{query->name + ": the parameter '" + p + "' is not given (--param '" + p + "=VALUE')"};
            // As Access asks: the box "Enter Parameter Value" with the parameter's name above the answer.
            std::fprintf(stderr, "Enter Parameter Value\n%s: ", p.c_str());
            std::fflush(stderr);
            auto answer = readLine();
            if (!answer)
                throw Refused{query->name + ": no value was given for the parameter '" + p + "'"};
            values.emplace_back(p, std::move(*answer));
        }
        try {
            statement.emplace(saved.open(*query, values));
        } catch (const jet::Error& e) {
            throw Refused{query->name + ": " + e.what()};
        }
    }
    std::string listed() const
    {
        std::string s;
        for (const std::string& p : query->parameters)
            s += (s.empty() ? "'" : ", '") + p + "'";
        return s;
    }
    // Runs body; an SQL error of a step (interrupted, an error of a function) names the query.
    template <typename F>
    void run(F&& body)
    {
        InterruptOnCtrlC ctrlC(engine);
        try {
            body(*statement);
        } catch (const jet::Error& e) {
            if (e.number == ado::err::BadSql)
                throw Refused{query->name + ": " + e.what()};
            throw;
        }
    }

    ado::sql::QueryEngine engine;
    ado::sql::SavedQueries saved;
    const ado::sql::RunnableQuery* query = nullptr;
    std::optional<ado::sql::Query> statement;
};

} // namespace

bool namesSavedQuery(Job& job)
{
    const std::string name = jet::foldName(job.cmd.table);
    bool query = false;
    for (const jet::CatalogEntry& e : job.database()->catalog()) {
        if (jet::foldName(e.name) != name)
            continue;
        if (e.type != "VIEW")
            return false; // a table of that name wins
        query = true;
    }
    return query;
}

bool writeSavedQuery(Job& job, ado::TableSink& sink)
{
    SavedQueryRun r(job);
    r.run([&](ado::sql::Query& q) { ado::sql::writeQuery(q, sink, r.query->name); });
    return reportQueryDamage(r.statement->damage());
}

bool countSavedQuery(Job& job)
{
    SavedQueryRun r(job);
    uint64_t n = 0;
    r.run([&](ado::sql::Query& q) {
        while (q.step())
            ++n;
    });
    job.out.text() += std::to_string(n) + "\n";
    return reportQueryDamage(r.statement->damage());
}

bool writeLinks(Job& job)
{
    ado::Connection& cnn = job.connection();
    Output& out = job.out;
    std::unordered_map<std::string, const jet::LinkedTable*> byName;
    for (const jet::LinkedTable& l : cnn.Links())
        byName.try_emplace(jet::foldName(l.name), &l);
    for (const std::string& name : namesOfType(cnn, "LINK")) {
        auto at = byName.find(jet::foldName(name));
        if (at == byName.end())
            continue;
        const jet::LinkedTable& l = *at->second;
        std::string& o = out.text();
        o += l.name;
        o += '\t';
        if (l.odbc) {
            o += "ODBC\t";
            o += jet::maskPasswords(l.connect);
        } else {
            o += l.database;
            o += '\t';
            o += l.foreignName;
        }
        o += '\n';
    }
    return true;
}

std::optional<std::string> askLinkPassword(const std::string& file)
{
    if (!::isatty(STDIN_FILENO))
        return std::nullopt;
    return fromTerminal(file);
}

} // namespace jetcat
