// SPDX-License-Identifier: MIT
#include "jetcat/Listing.h"

#include "jetcat/NameOrder.h"

#include <cstdio>

namespace jetcat {

// Answers table lists and row counts straight from jet::Database, with the text going to Output.
// writePlainList collects the names, sorts them and only then hands them to writeTableList, which
// takes the user tables already ordered.
std::vector<std::string> userTables(const jet::Database& db)
{
    std::vector<std::string> names;
    for (const jet::CatalogEntry& e : db.catalog())
        if (e.type == "TABLE" && !e.name.empty())
            names.push_back(e.name);
    return names;
}

void writeTableList(const std::vector<std::string>& users, const jet::Database& db, bool system, Output& out)
{
    for (const std::string& name : users) {
        out.text() += name;
        out.text().push_back('\n');
    }
    if (!system)
        return;
    for (const jet::CatalogEntry& e : db.catalog())
        if (e.type == "SYSTEM TABLE" || e.type == "ACCESS TABLE") {
            out.text() += e.name;
            out.text().push_back('\n');
        }
}

bool writePlainList(const jet::Database& db, bool system, Output& out)
{
    std::vector<std::string> users = userTables(db);
    // Sorting comes before any output, so on false the caller can still produce the list another
    // way without repeated names.
    if (!sortPlainNames(users))
        return false;
    writeTableList(users, db, system, out);
    return true;
}

void writeCount(jet::Database& db, const std::string& table, Output& out)
{
    const std::shared_ptr<jet::Table> t = db.table(table);
    out.text() += std::to_string(t->rowCount()) + "\n";
    // Its damage, or else fewer rows than its definition counts (a fact, not damage).
    if (const std::string& d = t->damage().empty() ? t->rowCountNote() : t->damage(); !d.empty())
        std::fprintf(stderr, "jetcat: %s: %s\n", t->name().c_str(), d.c_str());
}

} // namespace jetcat
