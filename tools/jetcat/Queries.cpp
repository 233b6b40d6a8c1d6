// SPDX-License-Identifier: MIT
#include "jetcat/Queries.h"

#include "jetcat/Password.h"

#include "export/JsonWriter.h"
#include "jet/Errors.h"
#include "jet/Queries.h"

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
