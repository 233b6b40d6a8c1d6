// SPDX-License-Identifier: MIT
// Relationships between tables, as MSysRelationships stores them: one row for each pair of columns,
// carrying the relationship's name, its column count, the pair's position and the relationship's
// flags.
#include "jet/Internal.h"

#include <algorithm>

namespace jet {

namespace {

// grbit flags of a relationship.
constexpr int64_t kNoIntegrity = 0x00000002;
constexpr int64_t kCascadeUpdates = 0x00000100;
constexpr int64_t kCascadeDeletes = 0x00001000;

struct Pair {
    int64_t position = 0;
    std::string from, to; // the referenced column, the referring one
};

struct Group {
    Relationship r;
    int64_t count = 0;
    std::vector<Pair> pairs;
};

} // namespace

std::vector<Relationship> Database::relationships()
{
    // Relationships between the tables Access keeps for itself are no part of the user's data.
    auto userTable = [&](const std::string& name) {
        for (const CatalogEntry& e : catalog())
            if (equalCi(e.name, name))
                return e.type == "TABLE" || e.type == "LINK";
        return false;
    };
    std::vector<Group> groups;
    std::shared_ptr<Table> t;
    try {
        t = table("MSysRelationships");
        const auto& cols = t->columns();
        const int cName = columnIndex(cols, "szRelationship"), cFlags = columnIndex(cols, "grbit"),
                  cCount = columnIndex(cols, "ccolumn"), cPosition = columnIndex(cols, "icolumn"),
                  cTo = columnIndex(cols, "szObject"), cToColumn = columnIndex(cols, "szColumn"),
                  cFrom = columnIndex(cols, "szReferencedObject"),
                  cFromColumn = columnIndex(cols, "szReferencedColumn");
        if (cName < 0 || cTo < 0 || cToColumn < 0 || cFrom < 0 || cFromColumn < 0)
            return {};
        RowReader reader(t);
        Value v;
        auto text = [&](uint32_t row, int c) {
            reader.read(row, size_t(c), v);
            return v.kind == Value::Kind::Text ? std::string(v.bytes) : std::string();
        };
        auto number = [&](uint32_t row, int c, int64_t otherwise) {
            if (c < 0)
                return otherwise;
            reader.read(row, size_t(c), v);
            return v.kind == Value::Kind::Int ? v.i : otherwise;
        };
        for (uint32_t row = 0, n = t->rowCount(); row < n; ++row) {
            const std::string name = text(row, cName);
            Pair p;
            p.position = number(row, cPosition, 0);
            p.from = text(row, cFromColumn);
            p.to = text(row, cToColumn);
            const std::string from = text(row, cFrom), to = text(row, cTo);
            if (name.empty() || from.empty() || to.empty() || p.from.empty() || p.to.empty())
                continue; // a damaged row
            auto g =
                std::find_if(groups.begin(), groups.end(), [&](const Group& x) { return equalCi(x.r.name, name); });
            if (g == groups.end()) {
                Group fresh;
                fresh.r.name = name;
                fresh.r.fromTable = from;
                fresh.r.toTable = to;
                const int64_t flags = number(row, cFlags, 0);
                fresh.r.integrity = (flags & kNoIntegrity) == 0;
                fresh.r.cascadeUpdate = (flags & kCascadeUpdates) != 0;
                fresh.r.cascadeDelete = (flags & kCascadeDeletes) != 0;
                fresh.count = number(row, cCount, -1);
                groups.push_back(std::move(fresh));
                g = groups.end() - 1;
            } else if (!equalCi(g->r.fromTable, from) || !equalCi(g->r.toTable, to)) {
                g->count = -1; // rows of one name that disagree on its tables: not to be trusted
                continue;
            }
            g->pairs.push_back(std::move(p));
        }
    } catch (const Error&) {
        if (t)
            t->impl().file->checkChanged(); // a file cut short while open is said so, not taken for none
        return {};
    }

    std::vector<Relationship> out;
    for (Group& g : groups) {
        // Every pair once, at positions 0 to count - 1; a relationship missing some is left out,
        // as a key of fewer columns would say something the file does not.
        std::stable_sort(g.pairs.begin(), g.pairs.end(),
                         [](const Pair& a, const Pair& b) { return a.position < b.position; });
        bool whole = g.count == int64_t(g.pairs.size());
        for (size_t k = 0; whole && k < g.pairs.size(); ++k)
            whole = g.pairs[k].position == int64_t(k);
        if (!whole || !userTable(g.r.fromTable) || !userTable(g.r.toTable))
            continue;
        for (const Pair& p : g.pairs) {
            g.r.fromColumns.push_back(p.from);
            g.r.toColumns.push_back(p.to);
        }
        out.push_back(std::move(g.r));
    }
    return out;
}

} // namespace jet
