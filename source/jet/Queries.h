// SPDX-License-Identifier: MIT
// Saved queries: what MSysQueries holds of each, and the SQL Access's SQL view shows for it.
//
// MSysQueries keeps a query as rows that share its ObjectId (the query's Id in MSysObjects). Each
// row is one part of the query, told by its Attribute: the kind (1), a parameter (2), the
// DISTINCT / TOP flags (3), a remote database (4), a table (5), a column (6), a join (7), WHERE
// (8), GROUP BY (9), HAVING (10), ORDER BY (11), between a start (0) and an end (255) row. Rows of
// one attribute are ordered by their Order bytes.
//
// buildQuery is a pure function of those rows: it gives the parts (QueryParts, for code that
// works on a query's pieces) and the SQL text. readQueries reads them from a file.
#pragma once

#include "jet/Jet.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jet {

// The kinds of saved query, numbered as the Flag of the kind row stores them.
enum class QueryKind : uint8_t {
    Unknown = 0,
    Select = 1,
    MakeTable = 2, // SELECT ... INTO
    Append = 3,    // INSERT INTO ... SELECT / VALUES
    Update = 4,
    Delete = 5,
    Crosstab = 6, // TRANSFORM ... PIVOT
    DataDefinition = 7,
    PassThrough = 8,
    Union = 9,
};

// "select", "make-table", "append", "update", "delete", "crosstab", "data-definition",
// "pass-through", "union"; "unknown" for Unknown.
const char* queryKindName(QueryKind kind);

// The Attribute numbers of MSysQueries' rows.
namespace queryrow {
constexpr int Start = 0, Kind = 1, Parameter = 2, Flags = 3, RemoteDatabase = 4, Table = 5, Column = 6, Join = 7,
              Where = 8, GroupBy = 9, Having = 10, OrderBy = 11, End = 255;
// Flag bits of the flags row.
constexpr int SelectStar = 0x01, Distinct = 0x02, OwnerAccess = 0x04, DistinctRow = 0x08, Top = 0x10, Percent = 0x20;
// A union's flags row: without this bit the union is UNION ALL.
constexpr int UnionDistinct = 0x02;
// The Flag of a crosstab's column and GROUP BY rows: the column heading (PIVOT) and the row
// headings (SELECT); a column of neither is the value (TRANSFORM).
constexpr int CrosstabPivot = 0x01, CrosstabRowHeading = 0x02;
// The Flag of an append query's column row that is a value of VALUES (...).
constexpr int AppendValue = 0x8000;
} // namespace queryrow

// One row of MSysQueries, its values as stored (nullopt: Null). Text as UTF-8.
struct QueryRow {
    int attribute = 0;
    std::string order; // the Order bytes: rows of one attribute sort by them, as unsigned bytes
    std::optional<std::string> name1, name2, expression;
    std::optional<int> flag;
    std::optional<int64_t> extra; // LvExtra
};

// A remote database: " IN 'path'" and, for another kind of source, " [type]" (an ODBC connect
// string, "dBASE IV;", ...). Passwords in type are masked (maskPasswords).
struct QueryDatabase {
    std::string path, type;
    bool given = false;
};

struct QueryParameter {
    std::string name;
    int type = 0;         // the Jet type code (ColumnType numbers; 0 for a Value)
    std::string typeName; // as the SQL names it: "Text", "Long", "DateTime", ...
    int64_t size = 0;     // a Text parameter's length, when stored
};

// A column row: the select list's items, an update's assignments, an append's target columns.
struct QueryColumn {
    std::string expression;
    std::string alias;  // Name1: AS alias
    std::string target; // Name2: the column an update sets or an append fills
    int flag = 0;       // crosstab: CrosstabPivot / CrosstabRowHeading; append: AppendValue
};

// A table row: a table or query by name, with its alias; a derived table has only an expression.
struct QueryTable {
    std::string name, alias, expression;
    // What joins refer to it by: its alias, else its name.
    const std::string& key() const { return alias.empty() ? name : alias; }
};

struct QueryJoin {
    enum class Kind : uint8_t { Inner = 1, Left = 2, Right = 3 };
    std::string left, right; // the tables' keys (QueryTable::key)
    Kind kind = Kind::Inner;
    std::string expression; // the ON condition
};

struct QueryOrder {
    std::string expression;
    bool descending = false;
};

// A query taken apart. Which parts a kind uses: see buildQuery.
struct QueryParts {
    std::vector<QueryParameter> parameters;
    bool distinct = false, distinctRow = false, top = false, percent = false, ownerAccess = false, selectStar = false;
    std::string topCount; // TOP n: n
    // Make-table and append: the table written, in a remote database when given.
    std::string target;
    QueryDatabase targetDatabase;
    std::vector<QueryColumn> columns;
    std::vector<QueryTable> tables;
    std::vector<QueryJoin> joins;
    QueryDatabase database; // the FROM tables' database
    std::string where, having;
    std::vector<std::string> groupBy;
    std::vector<int> groupByFlags; // crosstab: the GROUP BY row of the column heading has CrosstabPivot
    std::vector<QueryOrder> orderBy;
    // Union: its two SELECT texts as stored, and whether the union keeps duplicates.
    std::vector<std::string> unionParts;
    bool unionAll = false;
    // Data definition and pass-through: the statement as stored (without its closing NULs); a
    // pass-through's connect string, passwords masked.
    std::string text;
    std::string connect;
};

struct SavedQuery {
    std::string name;
    QueryKind kind = QueryKind::Unknown;
    bool hidden = false; // Access's own (a form's or report's record source): "~sq_..."
    // The SQL text, its lines joined by "\n"; empty when the query cannot be rebuilt (problem).
    std::string sql;
    std::string problem; // why the SQL is missing or incomplete; empty when the rows are sound
    QueryParts parts;
};

// The query `name` of the rows of its ObjectId, in any order. Never throws: rows that make no query
// give a problem.
SavedQuery buildQuery(std::string name, std::vector<QueryRow> rows);

// The FROM list of parts: the tables with their joins nested as Access nests them.
std::string fromClause(const QueryParts& parts);

// An identifier as Access writes it in SQL: in brackets when it holds anything but letters A to Z,
// digits and "_" (a name already in brackets stays as it is).
std::string sqlName(std::string_view name);

// A connect string ("ODBC;DSN=x;UID=u;PWD=secret") with the value of every PWD or Password key
// replaced by "…", so it can be shown.
std::string maskPasswords(std::string_view connect);

// Whether name is one of Access's own hidden queries ("~sq_...").
bool hiddenQueryName(std::string_view name);

// Every saved query of the file (the catalog's objects of type VIEW), in catalog order. damage,
// when given, gets what could not be read of MSysQueries (empty when it read cleanly).
std::vector<SavedQuery> readQueries(Database& db, std::string* damage = nullptr);

} // namespace jet
