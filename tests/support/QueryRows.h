// SPDX-License-Identifier: MIT
// The MSysQueries rows of a saved query, built part by part as Access stores them, for
// jetwriter::Database::queryRows:
//
//     db.queryRows("Big orders", jetwriter::QueryRows()
//                                    .table("Orders")
//                                    .column("Orders.ID")
//                                    .where("Orders.Amount>=100")
//                                    .orderBy("Orders.Amount", true));
#pragma once

#include "support/JetWriter.h"

#include <map>
#include <string>
#include <vector>

namespace jetwriter {

class QueryRows {
public:
    // kind: the Flag of the kind row (1 select, 4 update, 9 union...).
    explicit QueryRows(int kind = 1) { add(1, nullptr, nullptr, nullptr, kind); }

    // The flags row: DISTINCT 0x02, TOP 0x10 (top: its count); a union's 0x02 makes it UNION.
    QueryRows& flags(int f, std::string top = {})
    {
        return add(3, top.empty() ? Value() : Value(top), nullptr, nullptr, f);
    }
    // A declared parameter of a Jet type (10 Text, 4 Long, 8 DateTime, ...).
    QueryRows& parameter(std::string name, int type) { return add(2, name, nullptr, nullptr, type); }
    QueryRows& table(std::string name, std::string alias = {})
    {
        return add(5, name, alias.empty() ? Value() : Value(alias), nullptr, nullptr);
    }
    // One SELECT of a union, as text.
    QueryRows& unionPart(std::string sql) { return add(5, nullptr, nullptr, sql, nullptr); }
    QueryRows& column(std::string expression, std::string alias = {})
    {
        return add(6, alias.empty() ? Value() : Value(alias), nullptr, expression, 0);
    }
    // kind: 1 inner, 2 left, 3 right.
    QueryRows& join(std::string left, std::string right, std::string on, int kind = 1)
    {
        return add(7, left, right, on, kind);
    }
    QueryRows& where(std::string expression) { return add(8, nullptr, nullptr, expression, nullptr); }
    QueryRows& groupBy(std::string expression) { return add(9, nullptr, nullptr, expression, 0); }
    QueryRows& having(std::string expression) { return add(10, nullptr, nullptr, expression, nullptr); }
    QueryRows& orderBy(std::string expression, bool descending = false)
    {
        return add(11, descending ? Value("D") : Value(), nullptr, expression, nullptr);
    }
    // The remote database of the FROM tables (IN 'path').
    QueryRows& database(std::string path) { return add(4, path, nullptr, nullptr, nullptr); }

    operator std::vector<Row>() const { return rows; }

private:
    QueryRows& add(int attribute, Value name1, Value name2, Value expression, Value flag)
    {
        rows.push_back({attribute, ++order[attribute], std::move(name1), std::move(name2), std::move(expression),
                        std::move(flag), nullptr});
        return *this;
    }
    std::vector<Row> rows;
    std::map<int, int> order;
};

} // namespace jetwriter
